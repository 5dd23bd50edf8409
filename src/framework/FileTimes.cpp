/*
 * Joins a FILETIME's two halves into one 64-bit count, and reads the clock in UTC as such a count
 * or in local time as a FILETIME.
 */
#include "framework/FileTimes.h"

ULONGLONG FileTimeNumber(const FILETIME& time) noexcept
{
    // The high half goes into the upper 32 bits and the low half is ORed in, so high 1 and low 2
    // give 0x100000002.
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

ULONGLONG CurrentUtcFileTimeNumber() noexcept
{
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    return FileTimeNumber(now);
}

FILETIME CurrentLocalFileTime() noexcept
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    FILETIME result = {};
    ::SystemTimeToFileTime(&now, &result);
    return result;
}
