/*
 * Turns dotted version text into one comparable 64-bit number, judges how a text departs from a
 * strict version, and prints a number back as four components. CheckVersion scans the text on its
 * own, and calls ParseVersion only to learn whether the part its scan left out changes the
 * reading.
 */
#include "Version.h"

#include <cwchar>
#include <string>

int64_t ParseVersion(const std::wstring& text)
{
    // Components never reached stay 0, so "1.2" reads as 1.2.0.0.
    int64_t components[4] = {};
    const wchar_t* position = text.c_str();
    for (int64_t& component : components)
    {
        wchar_t* end = nullptr;
        // Each component is read as the C library reads an unsigned number and then taken
        // as signed: large components turn negative, as stored versions always did.
        component = static_cast<int32_t>(std::wcstoul(position, &end, 10));
        // The C library skips leading spaces and takes a sign, so " 1" and "+1" still read as 1.
        if (*end != L'.')
            break;
        position = end + 1;
    }
    uint64_t value = 0;
    for (const int64_t component : components)
        value = value * 65536 + static_cast<uint64_t>(component);
    return static_cast<int64_t>(value);
}

namespace
{
constexpr size_t kMaxComponents = 4;
constexpr unsigned long kMaxComponent = 65535;

bool IsDigit(wchar_t c)
{
    return c >= L'0' && c <= L'9';
}
} // namespace

CVersionCheck CheckVersion(const std::wstring& text)
{
    // The longest start of the text made of dotted runs of digits, and what it holds.
    size_t end = 0;
    size_t components = 0;
    bool tooLarge = false;
    for (size_t position = 0; position < text.size() && IsDigit(text[position]);)
    {
        size_t digits = position;
        unsigned long value = 0;
        for (; digits < text.size() && IsDigit(text[digits]); ++digits)
            value = value > kMaxComponent ? value : value * 10 + (text[digits] - L'0');
        ++components;
        tooLarge = tooLarge || value > kMaxComponent;
        end = digits;
        // Only a dot followed by a digit continues the scan: "1.2." ends with 2 components and end
        // 3.
        if (end + 1 >= text.size() || text[end] != L'.' || !IsDigit(text[end + 1]))
            break;
        position = end + 1;
    }
    CVersionCheck check;
    // Component count comes first, then size.
    if (components > kMaxComponents)
        check.m_nFault = VERSION_TOO_MANY_COMPONENTS;
    else if (tooLarge)
        check.m_nFault = VERSION_COMPONENT_TOO_LARGE;
    else if (end == text.size() && end > 0)
        check.m_nFault = VERSION_PLAIN;
    else if (end == 0)
        check.m_nFault = ParseVersion(text) == 0 ? VERSION_NO_DIGITS : VERSION_NOT_DECIMAL;
    else if (ParseVersion(text) == ParseVersion(text.substr(0, end)))
    {
        check.m_nFault = VERSION_TRAILING_TEXT;
        check.m_strRead = text.substr(0, end);
    }
    else
        check.m_nFault = VERSION_NOT_DECIMAL;
    return check;
}

std::wstring VersionText(int64_t version)
{
    const auto value = static_cast<uint64_t>(version);
    std::wstring text;
    for (int shift = 48; shift >= 0; shift -= 16)
    {
        if (!text.empty())
            text += L'.';
        text += std::to_wstring((value >> shift) & 0xFFFF);
    }
    return text;
}
