/*
 * Walks the release stages in a fixed order and returns the first one that decides, with its
 * verdict. A refusing or damaged prefix therefore outranks any rollout, and a share that is whole
 * or not yet started is settled before the installation id is needed.
 */
#include "decision/ReleaseDecision.h"

ReleaseDecision DecideRelease(const ReleaseReading& reading)
{
    if (reading.nPrefix == TARGET_PREFIX_REFUSES || reading.nPrefix == TARGET_PREFIX_DAMAGED)
        return {RELEASE_HELD_BACK, RELEASE_BY_TARGET_PREFIX};
    if (!reading.share)
        return {RELEASE_OFFERED, RELEASE_WITHOUT_ROLLOUT};
    if (reading.bIgnoreRollouts)
        return {RELEASE_OFFERED, RELEASE_BY_PILOT};
    if (reading.share->IsWhole())
        return {RELEASE_OFFERED, RELEASE_BY_SHARE};
    if (reading.share->IsNone())
        return {RELEASE_HELD_BACK, RELEASE_BY_SHARE};
    if (!reading.bIdRead)
        return {RELEASE_UNDECIDED, RELEASE_BY_POSITION};
    // A missing position, whether there is no id or the hash failed, holds the release back rather
    // than offering it.
    const bool offered = reading.position && IsOfferedAt(*reading.share, *reading.position);
    return {offered ? RELEASE_OFFERED : RELEASE_HELD_BACK, RELEASE_BY_POSITION};
}
