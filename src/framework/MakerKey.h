#pragma once

#include "framework/UniqueResource.h"

#include <string>

// The maker key HKEY_CURRENT_USER\software\Quorvane. Every store operation opens it
// afresh (creating it empty when it is missing) and closes it before it returns; only a
// product read or write that finds its product key opens that key without it.
// On failure the returned key is empty and `error` holds the system error code.
unique_hkey OpenMakerKey(LSTATUS* error = nullptr);

// The maker key as it is, for reading only: never created; empty when it is missing or
// cannot be opened, with `error` holding the system error code.
unique_hkey OpenExistingMakerKey(LSTATUS* error = nullptr);

// An existing product subkey of the maker key; never creates one.
unique_hkey OpenProductKey(HKEY makerKey, const wchar_t* productName, REGSAM access,
                           LSTATUS* error = nullptr);

// The same product subkey opened in one call, without opening the maker key: empty when
// the key does not exist, cannot be opened, or the name is not a single key name (empty,
// or with a backslash). Creates nothing, so a caller that needs the maker key's rules
// (created when missing, errors told apart) takes the two calls above after a failure.
unique_hkey OpenExistingProductKey(const std::wstring& productName, REGSAM access);

// How one of a product's string values read, for the run log to name what it could not use.
enum StringValueState
{
    STRING_READ,
    STRING_MISSING,
    // Of another type than a string.
    STRING_WRONG_TYPE,
    // Longer than a product's value may be.
    STRING_TOO_LONG,
    // Not a whole, NUL-terminated UTF-16 text.
    STRING_NOT_TEXT,
    // The registry refused the read.
    STRING_UNREADABLE,
};

struct StringValueReading
{
    StringValueState nState = STRING_READ;
    // The value's type, as the registry gave it.
    DWORD dwType = REG_NONE;
};

// A product's "CurrentVersion" or "UpdateURL" as the store reads it: a REG_SZ or
// REG_EXPAND_SZ (taken literally) that fits 260 units with its terminating NUL, up to its
// first NUL; anything else reads as missing, an empty text. How it read goes to `pReading`
// when one is given, for the run log to name what it could not use.
std::wstring ReadStoreString(HKEY key, const wchar_t* valueName,
                             StringValueReading* pReading = nullptr);
