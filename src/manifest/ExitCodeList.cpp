/*
 * Splits an "exitcode" text at commas, trims each item and reads each non-empty one with wcstoul
 * in base 10, keeping every value read even when the item is odd.
 */
#include "ExitCodeList.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>

namespace
{
constexpr std::wstring_view kSpace = L" \t\r\n";

std::wstring_view Trimmed(std::wstring_view item)
{
    const size_t first = item.find_first_not_of(kSpace);
    if (first == std::wstring_view::npos)
        return {};
    // The last non-space exists once the first does; for " 3010 " first is 1, last is 4, giving
    // "3010".
    return item.substr(first, item.find_last_not_of(kSpace) - first + 1);
}

void AddCode(CExitCodeList& list, std::wstring_view item)
{
    const std::wstring text(item);
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long code = std::wcstoul(text.c_str(), &end, 10);
    // Kept before the check, so "abc" still counts as code 0 while also listed as odd.
    list.m_aCodes.push_back(static_cast<DWORD>(code));
    if (end == text.c_str() || errno == ERANGE)
        list.m_aOddItems.push_back(text);
}
} // namespace

bool CExitCodeList::Contains(DWORD code) const
{
    return std::find(m_aCodes.begin(), m_aCodes.end(), code) != m_aCodes.end();
}

CExitCodeList ParseExitCodeList(std::wstring_view text)
{
    CExitCodeList list;
    size_t start = 0;
    // The `<=` reads the item after the last comma: for "0,3010" the items are "0", then "3010"
    // ending at size 6, and start 7 stops.
    while (start <= text.size())
    {
        const size_t comma = std::min(text.find(L',', start), text.size());
        if (const std::wstring_view item = Trimmed(text.substr(start, comma - start));
            !item.empty())
            AddCode(list, item);
        start = comma + 1;
    }
    // A text with no item, such as "" or " , ", is read whole: it gives 0 and, lacking digits, is
    // also listed as odd.
    if (list.m_aCodes.empty())
        AddCode(list, text);
    return list;
}

std::wstring ExitCodeListText(const CExitCodeList& list)
{
    std::wstring text;
    for (const DWORD code : list.m_aCodes)
        text += (text.empty() ? L"" : L", ") + std::to_wstring(code);
    return text;
}
