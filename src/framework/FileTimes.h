#pragma once

#include <windows.h>

// A FILETIME as the one number of 100-nanosecond units it stands for.
ULONGLONG FileTimeNumber(const FILETIME& time) noexcept;

// The machine's clock now, in UTC, as such a number.
ULONGLONG CurrentUtcFileTimeNumber() noexcept;

// The current local wall-clock time as a FILETIME. Check times are kept in local time,
// not UTC, so a change of daylight-saving time moves every due time with it.
FILETIME CurrentLocalFileTime() noexcept;
