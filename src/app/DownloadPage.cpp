#include "DownloadPage.h"

#include "framework/AsciiCase.h"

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
