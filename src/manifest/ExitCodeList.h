#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

// The installer exit codes an "exitcode" element counts as success: "0,3010,1641" for a
// package that may ask for a restart.
struct CExitCodeList
{
    std::vector<DWORD> m_aCodes;
    // Items that read as a code other than they seem, for a maker's check: without digits
    // (read as 0) or above 4294967295 (read as 4294967295).
    std::vector<std::wstring> m_aOddItems;

    bool Contains(DWORD code) const;
};

// Reads the codes separated by commas; spaces around an item and empty items are ignored.
// Each item is read the way wcstoul reads it in base 10 (a sign is taken, reading stops at
// the first character that is no digit), so one code reads as it always did. A text without
// any item is one code, 0, as an empty code always was.
CExitCodeList ParseExitCodeList(std::wstring_view text);

// The codes as the log shows them: "0, 3010".
std::wstring ExitCodeListText(const CExitCodeList& list);
