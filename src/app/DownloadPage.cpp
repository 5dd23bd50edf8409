#include "DownloadPage.h"

#include "framework/AsciiCase.h"

#include <windows.h>

#include <shellapi.h>

namespace
{
bool StartsWithIgnoringAsciiCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}
} // namespace

bool IsWebPageAddress(std::wstring_view page)
{
    return StartsWithIgnoringAsciiCase(page, L"http://") ||
           StartsWithIgnoringAsciiCase(page, L"https://");
}

void OpenDownloadPage(const std::wstring& page)
{
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof(execute);
    // The shell may hand the page on from a thread of its own; waiting for it keeps the
    // process from ending first.
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"open";
    execute.lpFile = page.c_str();
    execute.nShow = SW_SHOW;
    ::ShellExecuteExW(&execute);
}
