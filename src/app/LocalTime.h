#pragma once

#include <windows.h>

// One moment as local wall-clock time and its offset: `nBias` is UTC minus local time in
// minutes, as the time-zone functions give it, so the two always name the same moment.
struct LocalMoment
{
    SYSTEMTIME local;
    LONG nBias;
};

// The UTC moment in the zone: the zone's daylight-saving rule is applied to that moment,
// so moments on either side of a change get their own offsets. A moment the zone cannot
// convert is given in UTC, with no offset.
LocalMoment LocalMomentIn(const TIME_ZONE_INFORMATION& zone, const SYSTEMTIME& utc) noexcept;
