#pragma once

#include <algorithm>
#include <string>
#include <string_view>

// Keys and keywords fold only the ASCII letters A to Z; every other character, accented
// capitals included, compares as it is.
inline wchar_t ToLowerAscii(wchar_t c) noexcept
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

inline std::wstring ToLowerAscii(std::wstring_view text)
{
    std::wstring lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](wchar_t c) { return ToLowerAscii(c); });
    return lower;
}

inline bool EqualsIgnoringAsciiCase(std::wstring_view a, std::wstring_view b) noexcept
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return ToLowerAscii(x) == ToLowerAscii(y); });
}
