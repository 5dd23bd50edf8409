#include "StoreValues.h"

namespace
{
constexpr DWORD kStringBufferUnits = 260;
constexpr DWORD kDefaultInterval = 86400000; // one day in milliseconds
} // namespace

std::wstring ReadStoreString(HKEY key, const wchar_t* valueName)
{
    wchar_t buffer[kStringBufferUnits];
    DWORD type = REG_NONE;
    DWORD size = sizeof(buffer);
    if (::RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                           &size) != ERROR_SUCCESS)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return {};
    if (size % sizeof(wchar_t) != 0)
        return {};
    const DWORD units = size / sizeof(wchar_t);
    if (units == 0 || buffer[units - 1] != L'\0')
        return {};
    return buffer;
}

FILETIME ReadStoreTime(HKEY key, const wchar_t* valueName)
{
    FILETIME time = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(time);
    if (::RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&time), &size) !=
            ERROR_SUCCESS ||
        type != REG_BINARY)
        return {};
    return time;
}

DWORD ReadStoredInterval(HKEY makerKey)
{
    DWORD interval = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof(interval);
    if (::RegQueryValueExW(makerKey, L"Interval", nullptr, &type,
                           reinterpret_cast<BYTE*>(&interval), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return kDefaultInterval;
    return interval;
}
