#pragma once

#include "framework/UniqueResource.h"

#include <windows.h>

#include <cstdio>

// The registry work an idle run cannot do without, and nothing else: opens the maker key
// once, enumerates its product subkeys and reads each one's "CurrentVersion", "UpdateURL"
// and "LastUpdate" into buffers as large as the updater's. Prints the number of products
// that have an "UpdateURL". Returns the program's exit code.
inline int ReadProductsOnce()
{
    unique_hkey makerKey;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\Quorvane", 0, KEY_READ, makerKey.put()) !=
        ERROR_SUCCESS)
        return 1;
    unsigned products = 0;
    wchar_t name[260];
    for (DWORD index = 0; ::RegEnumKeyW(makerKey.get(), index, name, 260) == ERROR_SUCCESS; ++index)
    {
        unique_hkey productKey;
        if (::RegOpenKeyExW(makerKey.get(), name, 0, KEY_READ, productKey.put()) != ERROR_SUCCESS)
            continue;
        wchar_t version[260];
        wchar_t url[260];
        FILETIME lastUpdate;
        DWORD size = sizeof(version);
        ::RegQueryValueExW(productKey.get(), L"CurrentVersion", nullptr, nullptr,
                           reinterpret_cast<BYTE*>(version), &size);
        size = sizeof(url);
        if (::RegQueryValueExW(productKey.get(), L"UpdateURL", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(url), &size) == ERROR_SUCCESS &&
            size > sizeof(wchar_t))
            ++products;
        size = sizeof(lastUpdate);
        ::RegQueryValueExW(productKey.get(), L"LastUpdate", nullptr, nullptr,
                           reinterpret_cast<BYTE*>(&lastUpdate), &size);
    }
    std::printf("%u\n", products);
    return 0;
}
