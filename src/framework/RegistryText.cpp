#include "RegistryText.h"

#include <cstring>

RegistryTextFault ReadRegistryText(std::span<const uint8_t> bytes, size_t maxChars,
                                   std::wstring& text)
{
    if (bytes.size() % sizeof(wchar_t) != 0)
        return REGISTRY_TEXT_ODD_SIZE;
    std::wstring units(bytes.size() / sizeof(wchar_t), L'\0');
    if (!bytes.empty())
        std::memcpy(units.data(), bytes.data(), bytes.size());
    const size_t end = units.find_last_not_of(L'\0');
    if (end == std::wstring::npos)
        return REGISTRY_TEXT_EMPTY;
    units.resize(end + 1);
    if (units.find(L'\0') != std::wstring::npos)
        return REGISTRY_TEXT_INNER_NUL;
    if (units.size() > maxChars)
        return REGISTRY_TEXT_TOO_LONG;
    text = std::move(units);
    return REGISTRY_TEXT_VALID;
}

bool EqualsAsRegistryName(std::wstring_view a, std::wstring_view b) noexcept
{
    // An empty view may hold no pointer, which the comparison refuses; names longer than an
    // int can count are no registry names.
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    if (a.size() > 0x7FFFFFFF || b.size() > 0x7FFFFFFF)
        return false;
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

LSTATUS QueryRegistryBytes(HKEY key, const wchar_t* name, DWORD& type, std::vector<uint8_t>& bytes)
{
    // One call into room for the largest value taken: every registry call is a round trip
    // to the registry's server, and most values read here are short. A larger value fails
    // with ERROR_MORE_DATA and its type.
    bytes.resize(kMaxRegistryValueBytes);
    DWORD size = kMaxRegistryValueBytes;
    const LSTATUS status = ::RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size);
    bytes.resize(status == ERROR_SUCCESS ? size : 0);
    return status;
}
