#include "LocalTime.h"

#include "framework/FileTimes.h"

namespace
{
LONGLONG FileTimeUnits(const SYSTEMTIME& time)
{
    FILETIME file = {};
    ::SystemTimeToFileTime(&time, &file);
    return static_cast<LONGLONG>(FileTimeNumber(file));
}
} // namespace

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
