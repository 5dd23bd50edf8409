#include "EscapedLogText.h"

#include <windows.h>

namespace
{
// The characters that move or reorder what follows them on a reader's screen: the line
// and paragraph separators and every bidirectional control (marks, embeddings, overrides
// and isolates).
bool IsLayoutControl(wchar_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Written as it is, whatever follows it.
bool IsPlain(wchar_t c)
{
    return c >= 0x20 && c != L'\\' && (c < 0x7F || c > 0x9F) && !IsLayoutControl(c) &&
           !IS_HIGH_SURROGATE(c) && !IS_LOW_SURROGATE(c);
}

void AppendHex(std::wstring& text, const wchar_t* prefix, unsigned value, int digits)
{
    constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    text += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        text += kDigits[(value >> shift) & 0xF];
}
} // namespace

std::wstring EscapedLogText(std::wstring_view text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A run of plain characters, most lines whole, goes in as one piece.
        const size_t plain = i;
        while (i < text.size() && IsPlain(text[i]))
            ++i;
        escaped.append(text.substr(plain, i - plain));
        if (i == text.size())
            break;
        const wchar_t c = text[i];
        // A pair is one character, written as it is.
        if (IS_HIGH_SURROGATE(c) && i + 1 < text.size() && IS_LOW_SURROGATE(text[i + 1]))
        {
            escaped += c;
            escaped += text[++i];
        }
        else if (c == L'\\')
            escaped += L"\\\\";
        else if (c == L'\r')
            escaped += L"\\r";
        else if (c == L'\n')
            escaped += L"\\n";
        else if (c == L'\t')
            escaped += L"\\t";
        else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            AppendHex(escaped, L"\\x", c, 2);
        // A layout control, or half of a pair.
        else
            AppendHex(escaped, L"\\u", c, 4);
    }
    return escaped;
}
