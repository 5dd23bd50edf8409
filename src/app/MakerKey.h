#pragma once

#include "framework/UniqueResource.h"

// The maker key HKEY_CURRENT_USER\software\Quorvane. Every store operation opens it
// afresh (creating it empty when it is missing) and closes it before it returns.
// On failure the returned key is empty and `error` holds the system error code.
unique_hkey OpenMakerKey(LSTATUS* error = nullptr);

// An existing product subkey of the maker key; never creates one.
unique_hkey OpenProductKey(HKEY makerKey, const wchar_t* productName, REGSAM access,
                           LSTATUS* error = nullptr);
