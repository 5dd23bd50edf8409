#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Why a REG_SZ's data holds no usable text.
enum RegistryTextFault
{
    REGISTRY_TEXT_VALID,
    REGISTRY_TEXT_ODD_SIZE,  // an odd number of bytes: no whole UTF-16 units
    REGISTRY_TEXT_EMPTY,     // nothing but NULs, or no data at all
    REGISTRY_TEXT_INNER_NUL, // a NUL inside the text, which would cut it short
    REGISTRY_TEXT_TOO_LONG,  // more than the reader's limit
};

// The longest text a product's "Publisher" and a policy's text may hold: the 260-unit
// buffer of the registry store less its NUL.
inline constexpr size_t kRegistryTextMaxChars = 259;

// The text of a REG_SZ's data as stored. Its trailing NULs are dropped, however many a
// writer left (none, one, or padding); what is left must be 1 to `maxChars` characters
// with no NUL among them.
RegistryTextFault ReadRegistryText(std::span<const uint8_t> bytes, size_t maxChars,
                                   std::wstring& text);

// Whether two key or value names are one name to the registry, which compares names
// ordinally with the case of every letter ignored (so "Äpp" is "äpp", not only "App" "app").
bool EqualsAsRegistryName(std::wstring_view a, std::wstring_view b) noexcept;

// More than any text value the updater takes (259 characters and a NUL), so that one padded
// with NULs, or somewhat too long, is still read and told apart.
inline constexpr DWORD kMaxRegistryValueBytes = 4096;

// One value's type and data as stored. ERROR_MORE_DATA for a value larger than
// kMaxRegistryValueBytes, whose type is still given.
LSTATUS QueryRegistryBytes(HKEY key, const wchar_t* name, DWORD& type, std::vector<uint8_t>& bytes);
