#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Moments in UTC as whole seconds since 1970-01-01T00:00:00Z, the way a staged rollout
// names its start.

// Reads "YYYY-MM-DDThh:mm:ssZ" exactly: four-digit year from 1970, a real day of its month
// (leap years included), hours 0 to 23, minutes and seconds 0 to 59, the "T" and the "Z"
// in capitals. Anything else is none: a typo must not start a rollout at another time.
std::optional<int64_t> ParseUtcTime(std::wstring_view text);

// The UTC day of a moment, "2027-01-10".
std::wstring UtcDateText(int64_t seconds);

// A system time (GetSystemTimeAsFileTime) in whole seconds, rounded down.
int64_t UtcSecondsFromFileTime(const FILETIME& time);
