/*
 * Turns a rollout's start, its length in days and the current moment into an elapsed/duration
 * pair. An installation's 64-bit place is compared against that pair in integer arithmetic; the
 * floating fraction and its text serve only the log.
 */
#include "decision/RolloutShare.h"

#include <cstdio>
#include <iterator>

namespace
{
constexpr int64_t kSecondsPerDay = 86400;
}

double CRolloutShare::Fraction() const
{
    return IsWhole() ? 1.0 : static_cast<double>(m_nElapsed) / static_cast<double>(m_nDuration);
}

CRolloutShare RolloutShare(int64_t start, uint32_t days, int64_t now)
{
    CRolloutShare share;
    // The days widen to 64 bits before the multiply. Zero days leave a duration of 0, which
    // IsWhole reads as whole at once, so Fraction never divides by it.
    share.m_nDuration = static_cast<uint64_t>(days) * kSecondsPerDay;
    if (now <= start)
        return share;
    const auto elapsed = static_cast<uint64_t>(now - start);
    // The cap makes a rollout past its end read whole: two days after a 1-day start gives 86400 of
    // 86400.
    share.m_nElapsed = elapsed < share.m_nDuration ? elapsed : share.m_nDuration;
    return share;
}

std::wstring ShareText(double fraction)
{
    wchar_t text[16] = {};
    std::swprintf(text, std::size(text), L"%.1f %%", fraction * 100.0);
    return text;
}

int64_t RolloutEnd(int64_t start, uint32_t days)
{
    return start + static_cast<int64_t>(days) * kSecondsPerDay;
}

bool IsOfferedAt(const CRolloutShare& share, uint64_t position)
{
    if (share.IsWhole())
        return true;
    // position × duration < elapsed × 2^64 holds exactly when the product's upper 64 bits
    // are below elapsed. The duration is below 2^25, so the halves' products stay in 64 bits.
    const uint64_t high = position >> 32;
    const uint64_t low = position & 0xFFFFFFFF;
    // With place 2^63 and a 10-day rollout of 864000 seconds, upper is 432000, so that place is
    // offered once more than 432000 seconds have passed.
    const uint64_t upper = (high * share.m_nDuration + (low * share.m_nDuration >> 32)) >> 32;
    return upper < share.m_nElapsed;
}
