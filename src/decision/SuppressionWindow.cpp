#include "decision/SuppressionWindow.h"

#include <cstdio>
#include <iterator>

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

std::wstring ClockText(DWORD minuteOfDay)
{
    wchar_t text[8] = {};
    std::swprintf(text, std::size(text), L"%02lu:%02lu", minuteOfDay / 60, minuteOfDay % 60);
    return text;
}

DWORD WindowEndMinute(const CSuppressionWindow& window)
{
    return (window.m_dwStartMinute + window.m_dwDurationMinutes) % kMinutesPerDay;
}
