#include "decision/SuppressionWindow.h"

namespace
{
constexpr DWORD kSecondsPerDay = 86400;
constexpr DWORD kMinutesPerDay = 1440;
} // namespace

std::optional<DWORD> SecondsLeftInWindow(const CSuppressionWindow& window, DWORD secondOfDay)
{
    // The time since the window's start today or, before it, yesterday: a window that
    // crosses midnight is still running in the small hours.
    const DWORD start = window.m_dwStartMinute * 60;
    const DWORD sinceStart = (secondOfDay + kSecondsPerDay - start) % kSecondsPerDay;
    const DWORD length = window.m_dwDurationMinutes * 60;
    if (sinceStart >= length)
        return std::nullopt;
    return length - sinceStart;
}

DWORD WindowEndMinute(const CSuppressionWindow& window)
{
    return (window.m_dwStartMinute + window.m_dwDurationMinutes) % kMinutesPerDay;
}
