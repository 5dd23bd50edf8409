/*
 * Maps a transfer's status reports to a status line and a progress position, and a failure code to
 * message text, all without a window.
 */
#include "DownloadDlgValues.h"

#include "TransferErrorNames.h"

#include <urlmon.h>

#include <cwchar>

namespace
{
std::wstring WithText(const wchar_t* format, LPCWSTR statusText)
{
    const std::wstring text = statusText != nullptr ? statusText : L"";
    std::wstring line(format);
    // Each format passed here holds one "%s", which is replaced by the report's text; a "%" in
    // that text is kept as it is.
    line.replace(line.find(L"%s"), 2, text);
    return line;
}
} // namespace

std::optional<std::wstring> DownloadStatusLine(ULONG statusCode, LPCWSTR statusText)
{
    switch (statusCode)
    {
    case BINDSTATUS_FINDINGRESOURCE:
        return WithText(L"Finding resource %s...", statusText);
    case BINDSTATUS_CONNECTING:
        return WithText(L"Connecting %s...", statusText);
    case BINDSTATUS_BEGINDOWNLOADDATA:
        return WithText(L"Downloading %s", statusText);
    case BINDSTATUS_SENDINGREQUEST:
        return std::wstring(L"Sending request...");
    case BINDSTATUS_MIMETYPEAVAILABLE:
        return WithText(L"Mime type %s", statusText);
    case BINDSTATUS_PROXYDETECTING:
        return std::wstring(L"Proxy detecting...");
    case BINDSTATUS_COOKIE_SENT:
        return std::wstring(L"Cookie sent");
    default:
        return std::nullopt;
    }
}

bool IsDownloadProgressStatus(ULONG statusCode)
{
    return statusCode == BINDSTATUS_BEGINDOWNLOADDATA || statusCode == BINDSTATUS_DOWNLOADINGDATA ||
           statusCode == BINDSTATUS_ENDDOWNLOADDATA;
}

int DownloadProgressPosition(ULONG progress, ULONG progressMax)
{
    if (progressMax == 0)
        return 0;
    // The product is taken in 64 bits so that progress × 100 cannot overflow: 50,000 of 200,000
    // gives 25.
    return static_cast<int>(static_cast<unsigned long long>(progress) * 100ULL / progressMax);
}

std::wstring DownloadErrorText(HRESULT hr)
{
    wchar_t head[32];
    // 0x800C0005 gives "Download error 800C0005h" and a line break; 32 characters hold it with its
    // NUL.
    std::swprintf(head, std::size(head), L"Download error %08Xh\r\n", static_cast<unsigned>(hr));
    std::wstring text(head);
    // The name is appended only when InternetErrorName knows the code.
    if (const wchar_t* name = InternetErrorName(hr))
        text += name;
    return text;
}
