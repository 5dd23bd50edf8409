#pragma once

#include <windows.h>

#include <optional>
#include <string_view>

enum Expiry
{
    EXPIRY_NONE,      // no "expires" attribute
    EXPIRY_VALID,     // not yet passed
    EXPIRY_PASSED,    // passed: the manifest is stale, wherever it came from
    EXPIRY_MALFORMED, // not a time of the form YYYY-MM-DDThh:mm:ssZ
};

// The time of an "expires" value, YYYY-MM-DDThh:mm:ssZ in UTC, as a FILETIME number; none
// when the text is not exactly of that form or names no real time.
std::optional<ULONGLONG> ParseExpiry(std::wstring_view text);

// Whether a manifest with the "expires" attribute (`present`, its text `text`) may still be
// used at `now` (a FILETIME in UTC). A manifest is good up to its expiry time, not at it.
Expiry JudgeExpiry(bool present, std::wstring_view text, ULONGLONG now);
