#pragma once

#include <windows.h>

#include <optional>
#include <string>

// How far ahead of this machine's clock a signing time may be, in 100-nanosecond units:
// 24 hours, for clocks that are wrong by a time zone or a day.
inline constexpr ULONGLONG kMaxSigningTimeAhead = 24ULL * 60 * 60 * 10000000;

enum Freshness
{
    MANIFEST_FRESH,  // signed when or after the last manifest the product accepted
    MANIFEST_REPLAY, // signed before it: an older manifest served again
    MANIFEST_AHEAD,  // signed more than a day ahead of this machine's clock
};

// Holds a manifest's signing time to the one the product kept from the last manifest it
// accepted (none before its first) and to this machine's clock, all FILETIMEs in UTC as
// numbers. A time ahead is refused and never kept: it would hold back every real
// manifest signed before it.
Freshness JudgeFreshness(ULONGLONG signedAt, std::optional<ULONGLONG> kept, ULONGLONG now);

// A FILETIME in UTC as "2026-12-14T10:00:00Z".
std::wstring UtcTimeText(ULONGLONG time);
