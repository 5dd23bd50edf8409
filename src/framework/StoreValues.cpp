#include "StoreValues.h"

namespace
{
constexpr DWORD kDefaultInterval = 86400000; // one day in milliseconds
} // namespace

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
