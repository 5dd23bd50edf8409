#pragma once

#include <cstdint>
#include <string>

// How far a staged rollout has come at one moment: `m_nElapsed` of its `m_nDuration`
// seconds. The share of installations offered the release is their quotient: 0 before the
// start, growing by the second, 1 from the end on. Kept as the two numbers so that the
// decision is exact; only the log rounds.
struct CRolloutShare
{
    uint64_t m_nElapsed = 0;
    uint64_t m_nDuration = 1;

    bool IsNone() const { return m_nElapsed == 0; }
    bool IsWhole() const { return m_nElapsed >= m_nDuration; }
    // The share as a fraction, for the log.
    double Fraction() const;
};

// A share or a place as the log and the check show it, rounded to 0.1 %: "35.2 %". Only the
// text rounds; the decision takes the exact values.
std::wstring ShareText(double fraction);

// The longest and shortest rollout, in days.
inline constexpr uint32_t kMinRolloutDays = 1;
inline constexpr uint32_t kMaxRolloutDays = 365;

// The share at `now` of a rollout from `start` over `days` days (moments in UTC seconds,
// UtcTime.h).
CRolloutShare RolloutShare(int64_t start, uint32_t days, int64_t now);

// The moment a rollout reaches every installation.
int64_t RolloutEnd(int64_t start, uint32_t days);

// Whether an installation at `position` (of 2^64, RolloutPosition.h) is offered the
// release: position / 2^64 < elapsed / duration, compared without rounding.
bool IsOfferedAt(const CRolloutShare& share, uint64_t position);
