/*
 * Opens the maker key under HKEY_CURRENT_USER, creating it when missing, and existing product keys
 * beneath it. Both share one helper that gives an empty key on failure.
 */
#include "MakerKey.h"

namespace
{
constexpr wchar_t kMakerKeyPath[] = L"software\\Quorvane";

unique_hkey KeyOrError(LSTATUS status, HKEY key, LSTATUS* error)
{
    // The caller's error is written on success too, so it then reads ERROR_SUCCESS.
    if (error != nullptr)
        *error = status;
    return unique_hkey(status == ERROR_SUCCESS ? key : nullptr);
}
} // namespace

unique_hkey OpenMakerKey(LSTATUS* error)
{
    HKEY key = nullptr;
    const LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, kMakerKeyPath, 0, nullptr,
                                             REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                             nullptr);
    return KeyOrError(status, key, error);
}

unique_hkey OpenProductKey(HKEY makerKey, const wchar_t* productName, REGSAM access, LSTATUS* error)
{
    HKEY key = nullptr;
    const LSTATUS status = ::RegOpenKeyExW(makerKey, productName, 0, access, &key);
    return KeyOrError(status, key, error);
}
