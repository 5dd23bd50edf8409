#pragma once

#include <windows.h>

#include <optional>
#include <string>

// The daily time in which the administrator lets no run check anything: from a local
// wall-clock time, for a number of minutes, across midnight too.
struct CSuppressionWindow
{
    // Minutes after midnight, 0 to 1439.
    DWORD m_dwStartMinute = 0;
    // 1 to 960.
    DWORD m_dwDurationMinutes = 0;
};

// The seconds from `secondOfDay` (local wall-clock time, 0 to 86399) to the window's end
// when it lies inside the window, its start included and its end not; none outside.
std::optional<DWORD> SecondsLeftInWindow(const CSuppressionWindow& window, DWORD secondOfDay);

// The minute after midnight at which the window ends.
DWORD WindowEndMinute(const CSuppressionWindow& window);

// A minute after midnight as a clock shows it: "22:05".
std::wstring ClockText(DWORD minuteOfDay);
