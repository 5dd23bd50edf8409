/*
 * Judges a manifest's signing time against the kept time and the clock, and formats FILETIME
 * numbers as UTC text for messages.
 */
#include "decision/ManifestFreshness.h"

#include <cstdio>
#include <iterator>

Freshness JudgeFreshness(ULONGLONG signedAt, std::optional<ULONGLONG> kept, ULONGLONG now)
{
    // signedAt > now is tested first so the unsigned subtraction cannot wrap; a time equal to the
    // kept one is fresh.
    if (signedAt > now && signedAt - now > kMaxSigningTimeAhead)
        return MANIFEST_AHEAD;
    if (kept && signedAt < *kept)
        return MANIFEST_REPLAY;
    return MANIFEST_FRESH;
}

std::wstring UtcTimeText(ULONGLONG time)
{
    FILETIME fileTime = {static_cast<DWORD>(time), static_cast<DWORD>(time >> 32)};
    SYSTEMTIME utc = {};
    if (!::FileTimeToSystemTime(&fileTime, &utc))
        return L"(no time)";
    wchar_t text[32] = {};
    std::swprintf(text, std::size(text), L"%04u-%02u-%02uT%02u:%02u:%02uZ", utc.wYear, utc.wMonth,
                  utc.wDay, utc.wHour, utc.wMinute, utc.wSecond);
    return text;
}
