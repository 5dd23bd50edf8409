#include "decision/ManifestExpiry.h"

#include "decision/UtcTime.h"

namespace
{
// Seconds from the FILETIME epoch, 1601-01-01, to the Unix one, 1970-01-01.
constexpr ULONGLONG kSecondsFrom1601To1970 = 11644473600ULL;
constexpr ULONGLONG kUnitsPerSecond = 10000000ULL;
} // namespace

std::optional<ULONGLONG> ParseExpiry(std::wstring_view text)
{
    // The form a staged rollout's start is written in, read by the same rule.
    const std::optional<int64_t> seconds = ParseUtcTime(text);
    if (!seconds)
        return std::nullopt;
    return (static_cast<ULONGLONG>(*seconds) + kSecondsFrom1601To1970) * kUnitsPerSecond;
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
