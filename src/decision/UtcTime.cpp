/*
 * Converts between a strict "YYYY-MM-DDTHH:MM:SSZ" text, seconds since 1970 in UTC, and FILETIME
 * values. Parsing checks the shape first, then reads each field's digits and checks its range
 * before counting days with the civil-date algorithm. The date text goes back through the inverse
 * algorithm, flooring a negative moment to the day it falls in.
 */
#include "decision/UtcTime.h"

#include "framework/FileTimes.h"

#include <cstdio>

namespace
{
constexpr int64_t kSecondsPerDay = 86400;
// FILETIME counts 100-nanosecond units from 1601-01-01; 1970-01-01 is this many seconds on.
constexpr int64_t kFileTimeEpochSeconds = 11644473600;

bool IsLeapYear(int64_t year)
{
    // The Gregorian rule: 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int64_t year, int month)
{
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12; ParseUtcTime's range checks come before this call in the same
    // condition, so they run first.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date, by the proleptic Gregorian calendar (the civil-date
// algorithm: years start in March, so the leap day ends a year).
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    // Counting January and February with the year before puts February 29 last, so the leap day
    // needs no special case below.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 first makes the division floor, not truncate, for negative years.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // The day within a March-based year: March 1 gives 0 and January 1 gives 306.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The epoch day itself comes out as 0. Year 1969 gives era 4 and yearOfEra 369, and dayOfEra
    // is 135080. Then 584388 + 135080 − 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    // Moves the count to the algorithm's own origin, undoing the last step of DaysFromCivil.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// The decimal digits at `text[at]`, `count` of them; none when one is no digit.
std::optional<int> Digits(std::wstring_view text, size_t at, size_t count)
{
    int value = 0;
    // The caller keeps at + count inside the text; ParseUtcTime checks the length before any call.
    for (size_t index = at; index < at + count; ++index)
    {
        if (text[index] < L'0' || text[index] > L'9')
            return std::nullopt;
        value = value * 10 + (text[index] - L'0');
    }
    return value;
}
} // namespace

std::optional<int64_t> ParseUtcTime(std::wstring_view text)
{
    // In the shape, each '0' marks a digit position; every other character must match as it
    // stands.
    constexpr std::wstring_view kShape = L"0000-00-00T00:00:00Z";
    if (text.size() != kShape.size())
        return std::nullopt;
    for (size_t index = 0; index < kShape.size(); ++index)
        if (kShape[index] != L'0' && text[index] != kShape[index])
            return std::nullopt;
    const std::optional<int> year = Digits(text, 0, 4);
    const std::optional<int> month = Digits(text, 5, 2);
    const std::optional<int> day = Digits(text, 8, 2);
    const std::optional<int> hour = Digits(text, 11, 2);
    const std::optional<int> minute = Digits(text, 14, 2);
    const std::optional<int> second = Digits(text, 17, 2);
    // Years before 1970 are refused, so the result is never negative. The day is checked against
    // its month, so February 29 passes only in a leap year.
    if (!year || !month || !day || !hour || !minute || !second || *year < 1970 || *month < 1 ||
        *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month) || *hour > 23 ||
        *minute > 59 || *second > 59)
        return std::nullopt;
    // Each time field is an int of at most 82800, which fits before it joins the 64-bit day count.
    return DaysFromCivil(*year, *month, *day) * kSecondsPerDay + *hour * 3600 + *minute * 60 +
           *second;
}

std::wstring UtcDateText(int64_t seconds)
{
    int64_t days = seconds / kSecondsPerDay;
    // Integer division truncates toward zero, so a negative moment not on a day boundary steps
    // back one day: −1 second falls on the day before the epoch.
    if (seconds % kSecondsPerDay < 0)
        --days;
    int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    wchar_t text[32] = {};
    std::swprintf(text, std::size(text), L"%04lld-%02d-%02d", static_cast<long long>(year), month,
                  day);
    return text;
}

int64_t UtcSecondsFromFileTime(const FILETIME& time)
{
    // The division drops the sub-second units before the cast, and the epoch offset then moves the
    // count's origin from 1601 to 1970.
    return static_cast<int64_t>(FileTimeNumber(time) / 10000000) - kFileTimeEpochSeconds;
}
