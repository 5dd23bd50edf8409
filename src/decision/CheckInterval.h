#pragma once

#include <windows.h>

// The longest interval the maker key stores: thirty days, the longest minimum an
// administrator may set, so that no one product's server can stop every product's checks
// for longer.
inline constexpr DWORD kMaxStoredIntervalMs = 30u * 24 * 60 * 60 * 1000;

// The interval stored for the one the manifests prescribe.
inline DWORD StoredInterval(DWORD manifestInterval)
{
    return manifestInterval > kMaxStoredIntervalMs ? kMaxStoredIntervalMs : manifestInterval;
}
