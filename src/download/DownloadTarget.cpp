#include "DownloadTarget.h"

#include "DownloadFolder.h"

#include "framework/AsciiCase.h"
#include "framework/ErrorHandling.h"

#include <urlmon.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

namespace
{
bool StartsWithIgnoringAsciiCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Characters that a Windows file name cannot hold, besides the path separators that
// would make the suffix a path.
bool IsForbiddenInFileName(wchar_t c)
{
    return c < 0x20 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos;
}
} // namespace

std::wstring CompleteUrlScheme(const std::wstring& url)
{
    constexpr std::array<std::wstring_view, 3> schemes = {L"http://", L"https://", L"ftp://"};
    for (const std::wstring_view scheme : schemes)
    {
        if (StartsWithIgnoringAsciiCase(url, scheme))
            return url;
    }
    return L"http://" + url;
}

bool IsHttpsAddress(std::wstring_view url) noexcept
{
    return StartsWithIgnoringAsciiCase(url, L"https://");
}

std::wstring DownloadFileSuffix(const std::wstring& url)
{
    // A URL's path never holds a raw "?" or "#": the first of them starts the query or
    // the fragment, which name no file type.
    const std::wstring_view path = std::wstring_view(url).substr(0, url.find_first_of(L"?#"));
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring_view::npos)
        return std::wstring();
    const std::wstring_view suffix = path.substr(dot);
    if (std::any_of(suffix.begin(), suffix.end(), IsForbiddenInFileName))
        return std::wstring();
    return std::wstring(suffix);
}

HRESULT CreateDownloadFile(const std::wstring& url, std::wstring& path)
{
    std::wstring folder;
    // Held until the file is made in it.
    unique_hfile held;
    RETURN_IF_FAILED(OpenDownloadFolder(folder, held));
    // Once a run, before its first download: a run that downloads nothing touches nothing.
    static std::once_flag sweep;
    std::call_once(sweep, [&folder] {
        FILETIME now;
        ::GetSystemTimeAsFileTime(&now);
        RemoveExpiredDownloads(folder, now);
    });
    return CreateUniqueDownloadFile(folder, DownloadFileSuffix(url), path);
}

HRESULT CheckTransferResult(HRESULT reported, DWORD httpStatus, ULONG received, ULONG expected)
{
    if (FAILED(reported))
        return reported;
    if (httpStatus == 404 || httpStatus == 410)
        return INET_E_RESOURCE_NOT_FOUND;
    if (httpStatus >= 400 || received < expected)
        return INET_E_DOWNLOAD_FAILURE;
    return reported;
}
