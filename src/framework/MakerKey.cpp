/*
 * Opens the per-user maker key and its product subkeys, and reads a product's string values. Each
 * open passes its registry status through KeyOrError to an optional out-parameter. ReadStoreString
 * reads into a fixed stack buffer and sorts each failure into a StringValueState.
 */
#include "MakerKey.h"

#include <new>

namespace
{
constexpr wchar_t kMakerKeyPath[] = L"software\\Quorvane";
// A product's string values, their NUL included.
constexpr DWORD kStringBufferUnits = 260;

// The status is stored even on success, so a caller's error then reads ERROR_SUCCESS. A failed
// open gives an empty key, whatever `key` holds.
unique_hkey KeyOrError(LSTATUS status, HKEY key, LSTATUS* error)
{
    if (error != nullptr)
        *error = status;
    return unique_hkey(status == ERROR_SUCCESS ? key : nullptr);
}
} // namespace

unique_hkey OpenMakerKey(LSTATUS* error)
{
    HKEY key = nullptr;
    const LSTATUS status =
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kMakerKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_ALL_ACCESS, nullptr, &key, nullptr);
    return KeyOrError(status, key, error);
}

unique_hkey OpenExistingMakerKey(LSTATUS* error)
{
    HKEY key = nullptr;
    const LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, kMakerKeyPath, 0, KEY_READ, &key);
    return KeyOrError(status, key, error);
}

unique_hkey OpenProductKey(HKEY makerKey, const wchar_t* productName, REGSAM access, LSTATUS* error)
{
    HKEY key = nullptr;
    const LSTATUS status = ::RegOpenKeyExW(makerKey, productName, 0, access, &key);
    return KeyOrError(status, key, error);
}

unique_hkey OpenExistingProductKey(const std::wstring& productName, REGSAM access)
{
    // A path joined from a name with a backslash, or from none, could reach a key other
    // than the maker key's subkey of that name.
    if (productName.empty() || productName.find(L'\\') != std::wstring::npos)
        return unique_hkey();
    std::wstring path;
    // A failed allocation while joining the path gives an empty key, like any other failure here.
    try
    {
        path.append(kMakerKeyPath).append(1, L'\\').append(productName);
    }
    catch (const std::bad_alloc&)
    {
        return unique_hkey();
    }
    HKEY key = nullptr;
    const LSTATUS status = ::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &key);
    return KeyOrError(status, key, nullptr);
}

std::wstring ReadStoreString(HKEY key, const wchar_t* valueName, StringValueReading* pReading)
{
    StringValueReading unused;
    // With no reading asked for, the results go to a local that is thrown away, so the code below
    // can write through one reference either way.
    StringValueReading& reading = pReading != nullptr ? *pReading : unused;
    reading = {};
    wchar_t buffer[kStringBufferUnits];
    // The size is in bytes: 520 for 260 units.
    DWORD size = sizeof(buffer);
    const LSTATUS status = ::RegQueryValueExW(key, valueName, nullptr, &reading.dwType,
                                              reinterpret_cast<BYTE*>(buffer), &size);
    if (status != ERROR_SUCCESS)
    {
        reading.nState = status == ERROR_FILE_NOT_FOUND ? STRING_MISSING
                         : status == ERROR_MORE_DATA    ? STRING_TOO_LONG
                                                        : STRING_UNREADABLE;
        return std::wstring();
    }
    if (reading.dwType != REG_SZ && reading.dwType != REG_EXPAND_SZ)
    {
        reading.nState = STRING_WRONG_TYPE;
        return std::wstring();
    }
    const DWORD units = size / sizeof(wchar_t);
    // A 520-byte value whose last unit is NUL passes. An odd byte count, no data at all, or a last
    // unit other than NUL fails.
    if (size % sizeof(wchar_t) != 0 || units == 0 || buffer[units - 1] != L'\0')
    {
        reading.nState = STRING_NOT_TEXT;
        return std::wstring();
    }
    // The string is built from the buffer as a C string, so the text stops at its first NUL.
    return buffer;
}
