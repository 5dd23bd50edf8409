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

// A product's "CurrentVersion" or "UpdateURL" as the store reads it: a REG_SZ or
// REG_EXPAND_SZ (taken literally) that fits 260 units with its terminating NUL, up to its
// first NUL; anything else reads as missing, an empty text.
std::wstring ReadStoreString(HKEY key, const wchar_t* valueName);
