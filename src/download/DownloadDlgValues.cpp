#include "DownloadDlgValues.h"

#include <urlmon.h>

#include <array>
#include <cwchar>
#include <utility>

namespace
{
std::wstring WithText(const wchar_t* format, LPCWSTR statusText)
{
    const std::wstring text = statusText != nullptr ? statusText : L"";
    std::wstring line(format);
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
    return static_cast<int>(static_cast<unsigned long long>(progress) * 100ULL / progressMax);
}

const wchar_t* InternetErrorName(HRESULT hr)
{
    static constexpr std::array<std::pair<HRESULT, const wchar_t*>, 26> names = {{
        {INET_E_INVALID_URL, L"INET_E_INVALID_URL"},
        {INET_E_NO_SESSION, L"INET_E_NO_SESSION"},
        {INET_E_CANNOT_CONNECT, L"INET_E_CANNOT_CONNECT"},
        {INET_E_RESOURCE_NOT_FOUND, L"INET_E_RESOURCE_NOT_FOUND"},
        {INET_E_OBJECT_NOT_FOUND, L"INET_E_OBJECT_NOT_FOUND"},
        {INET_E_DATA_NOT_AVAILABLE, L"INET_E_DATA_NOT_AVAILABLE"},
        {INET_E_DOWNLOAD_FAILURE, L"INET_E_DOWNLOAD_FAILURE"},
        {INET_E_AUTHENTICATION_REQUIRED, L"INET_E_AUTHENTICATION_REQUIRED"},
        {INET_E_NO_VALID_MEDIA, L"INET_E_NO_VALID_MEDIA"},
        {INET_E_CONNECTION_TIMEOUT, L"INET_E_CONNECTION_TIMEOUT"},
        {INET_E_INVALID_REQUEST, L"INET_E_INVALID_REQUEST"},
        {INET_E_UNKNOWN_PROTOCOL, L"INET_E_UNKNOWN_PROTOCOL"},
        {INET_E_SECURITY_PROBLEM, L"INET_E_SECURITY_PROBLEM"},
        {INET_E_CANNOT_LOAD_DATA, L"INET_E_CANNOT_LOAD_DATA"},
        {INET_E_CANNOT_INSTANTIATE_OBJECT, L"INET_E_CANNOT_INSTANTIATE_OBJECT"},
        {INET_E_REDIRECT_FAILED, L"INET_E_REDIRECT_FAILED"},
        {INET_E_REDIRECT_TO_DIR, L"INET_E_REDIRECT_TO_DIR"},
        {INET_E_CANNOT_LOCK_REQUEST, L"INET_E_CANNOT_LOCK_REQUEST"},
        {INET_E_USE_EXTEND_BINDING, L"INET_E_USE_EXTEND_BINDING"},
        {INET_E_TERMINATED_BIND, L"INET_E_TERMINATED_BIND"},
        {INET_E_INVALID_CERTIFICATE, L"INET_E_INVALID_CERTIFICATE"},
        {INET_E_CODE_DOWNLOAD_DECLINED, L"INET_E_CODE_DOWNLOAD_DECLINED"},
        {INET_E_RESULT_DISPATCHED, L"INET_E_RESULT_DISPATCHED"},
        {INET_E_CANNOT_REPLACE_SFP_FILE, L"INET_E_CANNOT_REPLACE_SFP_FILE"},
        {INET_E_CODE_INSTALL_SUPPRESSED, L"INET_E_CODE_INSTALL_SUPPRESSED"},
        {INET_E_CODE_INSTALL_BLOCKED_BY_HASH_POLICY, L"INET_E_CODE_INSTALL_BLOCKED_BY_HASH_POLICY"},
    }};
    for (const auto& [code, name] : names)
    {
        if (code == hr)
            return name;
    }
    return nullptr;
}

std::wstring DownloadErrorText(HRESULT hr)
{
    wchar_t head[32];
    std::swprintf(head, std::size(head), L"Download error %08Xh\r\n", static_cast<unsigned>(hr));
    std::wstring text(head);
    if (const wchar_t* name = InternetErrorName(hr))
        text += name;
    return text;
}
