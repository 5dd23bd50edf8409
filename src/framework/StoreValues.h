#pragma once

#include <windows.h>

#include <string>

// How the maker key's values are read, by the updater and by the explanation of its next run
// alike (the strings by ReadStoreString, MakerKey.h).

// A REG_BINARY value of at most 8 bytes, a shorter one filling the low-order bytes; 0 for a
// missing value, another type or a longer value.
FILETIME ReadStoreTime(HKEY key, const wchar_t* valueName);

// The maker key's "Interval" in milliseconds; one day when it is missing or no REG_DWORD.
DWORD ReadStoredInterval(HKEY makerKey);
