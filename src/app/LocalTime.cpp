#include "LocalTime.h"

namespace
{
LONGLONG FileTimeUnits(const SYSTEMTIME& time)
{
    FILETIME file = {};
    ::SystemTimeToFileTime(&time, &file);
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(file.dwHighDateTime) << 32) |
                                 file.dwLowDateTime);
}
} // namespace

FILETIME CurrentLocalFileTime() noexcept
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    FILETIME result = {};
    ::SystemTimeToFileTime(&now, &result);
    return result;
}

LocalMoment LocalMomentIn(const TIME_ZONE_INFORMATION& zone, const SYSTEMTIME& utc) noexcept
{
    SYSTEMTIME local = {};
    if (!::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local))
        return {utc, 0};
    // The conversion moves the time by whole minutes; the difference is the offset it used.
    constexpr LONGLONG kUnitsPerMinute = 60LL * 10000000;
    return {local,
            static_cast<LONG>((FileTimeUnits(utc) - FileTimeUnits(local)) / kUnitsPerMinute)};
}

LocalMoment CurrentLocalMoment() noexcept
{
    SYSTEMTIME utc = {};
    ::GetSystemTime(&utc);
    // The zone is read for each moment: a run may last hours, and the user may change the
    // zone meanwhile.
    TIME_ZONE_INFORMATION zone = {};
    if (::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID)
        return {utc, 0};
    return LocalMomentIn(zone, utc);
}
