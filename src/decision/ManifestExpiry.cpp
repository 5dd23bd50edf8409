#include "decision/ManifestExpiry.h"

namespace
{
// The number of `count` digits at `position`; none when any of them is not a digit.
std::optional<WORD> Digits(std::wstring_view text, size_t position, size_t count)
{
    WORD value = 0;
    for (size_t index = position; index < position + count; ++index)
    {
        if (text[index] < L'0' || text[index] > L'9')
            return std::nullopt;
        value = static_cast<WORD>(value * 10 + (text[index] - L'0'));
    }
    return value;
}
} // namespace

std::optional<ULONGLONG> ParseExpiry(std::wstring_view text)
{
    // 0123456789012345678
    // YYYY-MM-DDThh:mm:ssZ
    if (text.size() != 20 || text[4] != L'-' || text[7] != L'-' || text[10] != L'T' ||
        text[13] != L':' || text[16] != L':' || text[19] != L'Z')
        return std::nullopt;
    const auto year = Digits(text, 0, 4);
    const auto month = Digits(text, 5, 2);
    const auto day = Digits(text, 8, 2);
    const auto hour = Digits(text, 11, 2);
    const auto minute = Digits(text, 14, 2);
    const auto second = Digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;
    SYSTEMTIME utc = {};
    utc.wYear = *year;
    utc.wMonth = *month;
    utc.wDay = *day;
    utc.wHour = *hour;
    utc.wMinute = *minute;
    utc.wSecond = *second;
    // The conversion refuses a month, day or hour that does not exist (February 30, 24:00).
    FILETIME fileTime = {};
    if (!::SystemTimeToFileTime(&utc, &fileTime))
        return std::nullopt;
    return (static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}

Expiry JudgeExpiry(bool present, std::wstring_view text, ULONGLONG now)
{
    if (!present)
        return EXPIRY_NONE;
    const std::optional<ULONGLONG> expires = ParseExpiry(text);
    if (!expires)
        return EXPIRY_MALFORMED;
    return now >= *expires ? EXPIRY_PASSED : EXPIRY_VALID;
}
