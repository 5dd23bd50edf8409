#pragma once

#include "decision/RolloutShare.h"

#include <cstdint>
#include <optional>

// Whether a newer version is released to this installation now: the target version prefix,
// then the staged rollout.
enum ReleaseVerdict
{
    RELEASE_OFFERED,
    // The prefix does not take it, or the rollout has not reached this installation.
    RELEASE_HELD_BACK,
    // The rollout has reached part of the installations, and this one has no id yet to place
    // it: the run makes one.
    RELEASE_UNDECIDED,
};

// How the administrator's target version prefix for the product judges the offered version.
enum TargetPrefixReading
{
    TARGET_PREFIX_NONE, // no prefix is set for the product
    TARGET_PREFIX_TAKES,
    TARGET_PREFIX_REFUSES,
    // The setting cannot be read: it holds every version back, so a damaged policy never
    // allows more than a valid one.
    TARGET_PREFIX_DAMAGED,
};

// What the release of a newer version is decided from.
struct ReleaseReading
{
    TargetPrefixReading nPrefix = TARGET_PREFIX_NONE;
    // How far the entry's staged rollout has come now; none when the entry has none.
    std::optional<CRolloutShare> share;
    // The pilot policy: every staged rollout is whole here.
    bool bIgnoreRollouts = false;
    // Whether the installation id was looked for: until it is, a rollout that reaches part of
    // the installations is undecided. `position` is this installation's place (RolloutPosition),
    // none when there is no id or it cannot be hashed.
    bool bIdRead = false;
    std::optional<uint64_t> position;
};

// The stage whose answer decides.
enum ReleaseStage
{
    RELEASE_BY_TARGET_PREFIX, // the prefix holds the version back
    RELEASE_WITHOUT_ROLLOUT,  // the entry stages no rollout
    RELEASE_BY_PILOT,         // the pilot policy takes the rollout whole
    RELEASE_BY_SHARE,         // the rollout has not started, or has reached everyone
    RELEASE_BY_POSITION,      // this installation's place in a rollout under way
};

struct ReleaseDecision
{
    ReleaseVerdict nVerdict = RELEASE_OFFERED;
    ReleaseStage nStage = RELEASE_WITHOUT_ROLLOUT;
};

// In this order: the target version prefix, the pilot policy, the rollout's share, this
// installation's place. The id is needed only when the answer is RELEASE_UNDECIDED with
// `bIdRead` false: a caller reads (or makes) it then and asks again.
ReleaseDecision DecideRelease(const ReleaseReading& reading);
