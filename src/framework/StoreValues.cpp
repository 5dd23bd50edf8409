/*
 * Reads the maker key's and the product keys' non-string values with RegQueryValueExW, each into a
 * fixed-size local. A value that is missing, of the wrong type or too large gives a fallback
 * instead.
 */
#include "StoreValues.h"

#include "FileTimes.h"

namespace
{
constexpr DWORD kDefaultInterval = 86400000; // one day in milliseconds
} // namespace

FILETIME ReadStoreTime(HKEY key, const wchar_t* valueName)
{
    // The time is zeroed first, so a shorter REG_BINARY fills only the low-order bytes and leaves
    // the rest 0.
    FILETIME time = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(time);
    if (::RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&time), &size) !=
            ERROR_SUCCESS ||
        type != REG_BINARY)
        return {};
    return time;
}

bool ReadSignedManifest(HKEY productKey)
{
    DWORD type = REG_NONE;
    DWORD required = 0;
    DWORD size = sizeof(required);
    const LSTATUS status = ::RegQueryValueExW(productKey, L"SignedManifest", nullptr, &type,
                                              reinterpret_cast<BYTE*>(&required), &size);
    // Only an absent value or a 4-byte REG_DWORD 0 gives false. A wrong type, another size, a
    // value longer than 4 bytes (ERROR_MORE_DATA) or a refused read all give true.
    return status != ERROR_FILE_NOT_FOUND && !(status == ERROR_SUCCESS && type == REG_DWORD &&
                                               size == sizeof(required) && required == 0);
}

std::optional<ULONGLONG> ReadManifestSigned(HKEY productKey)
{
    FILETIME kept = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof(kept);
    if (::RegQueryValueExW(productKey, L"ManifestSigned", nullptr, &type,
                           reinterpret_cast<BYTE*>(&kept), &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size != sizeof(kept))
        return std::nullopt;
    return FileTimeNumber(kept);
}

DWORD ReadStoredInterval(HKEY makerKey)
{
    DWORD interval = 0;
    DWORD type = REG_NONE;
    DWORD size = sizeof(interval);
    // Any REG_DWORD is taken as stored, 0 included. A value longer than 4 bytes fails the query
    // and gets one day.
    if (::RegQueryValueExW(makerKey, L"Interval", nullptr, &type,
                           reinterpret_cast<BYTE*>(&interval), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return kDefaultInterval;
    return interval;
}

bool ReadInstallationId(HKEY makerKey, std::array<uint8_t, 16>& id, LSTATUS& status, DWORD& type,
                        DWORD& size)
{
    type = REG_NONE;
    size = static_cast<DWORD>(id.size());
    status = ::RegQueryValueExW(makerKey, L"InstallationId", nullptr, &type, id.data(), &size);
    return status == ERROR_SUCCESS && type == REG_BINARY && size == id.size();
}
