/*
 * Formats the pieces the run log's lines are built from: a local time stamp with its UTC offset, a
 * URL without user information, query or fragment, a failure code with any known name, UTF-8 for
 * the file, and the wording of launch failures and dropped manifest entries. Nothing here keeps
 * state, and CheckLogText builds its lines on LoggedUrl and LoggedResult.
 */
#include "RunLogText.h"

#include "download/TransferErrorNames.h"
#include "install/InstallerErrorNames.h"

#include <cstdio>
#include <cstdlib>

std::wstring LogTimeStamp(const SYSTEMTIME& local, LONG biasMinutes)
{
    // The bias is UTC minus local time, so its sign is flipped: a bias of -60 gives "+01:00", one
    // of 300 gives "-05:00" and one of -330 gives "+05:30".
    const LONG offset = -biasMinutes;
    const LONG magnitude = std::labs(offset);
    // The stamp is 29 characters, so 40 leave room.
    wchar_t text[40] = {};
    std::swprintf(text, std::size(text), L"%04u-%02u-%02uT%02u:%02u:%02u.%03u%lc%02ld:%02ld",
                  local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                  local.wMilliseconds, offset < 0 ? L'-' : L'+', magnitude / 60, magnitude % 60);
    return text;
}

std::wstring LoggedUrl(const std::wstring& url)
{
    std::wstring logged = url.substr(0, url.find_first_of(L"?#"));
    // User information sits between the scheme's "//" and the first "@" before the path.
    const size_t authority = logged.find(L"//");
    const size_t start = authority == std::wstring::npos ? 0 : authority + 2;
    const size_t end = logged.find(L'/', start);
    // Only an "@" before the first "/" of the path counts, so an "@" inside the path is kept;
    // without a "//" the search starts at the string's beginning.
    const size_t at = logged.rfind(L'@', end == std::wstring::npos ? logged.size() : end);
    if (at != std::wstring::npos && at >= start)
        logged.erase(start, at + 1 - start);
    return logged;
}

std::wstring LoggedResult(HRESULT hr)
{
    wchar_t code[16] = {};
    // The code is always eight hex digits, a negative HRESULT included.
    std::swprintf(code, std::size(code), L"%08lX", static_cast<unsigned long>(hr));
    std::wstring text = code;
    const TrustError* trust = FindTrustError(hr);
    // Only one name is added, tried in order: internet error, then trust error, then launch error.
    if (const wchar_t* name = InternetErrorName(hr))
        text += std::wstring(L" ") + name;
    else if (trust != nullptr)
        text += std::wstring(L" ") + trust->pszName;
    else if (const wchar_t* launch = LaunchErrorName(hr))
        text += std::wstring(L" ") + launch;
    return text;
}

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    // Two passes: the first measures the UTF-8 size, the second fills a buffer of that size; a
    // failed measurement leaves an empty string.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                              size, nullptr, nullptr);
    return bytes;
}

std::wstring LaunchFailureText(HRESULT error)
{
    // The shell gives ERROR_CANCELLED when the user refuses the elevation prompt.
    if (error == HRESULT_FROM_WIN32(ERROR_CANCELLED))
        return L"the elevation prompt was declined (" + LoggedResult(error) + L")";
    // S_FALSE stands for a launch that returned no process handle to wait on.
    if (error == S_FALSE)
        return L"no process came back to wait for";
    return LoggedResult(error);
}

const wchar_t* EntryFaultText(EntryFault fault)
{
    switch (fault)
    {
    case ENTRY_NO_APPID:
        return L"no \"appid\"";
    case ENTRY_NO_VERSION:
        return L"no \"ver\"";
    case ENTRY_VERSION_TOO_LONG:
        return L"a \"ver\" longer than 259 characters";
    case ENTRY_UNKNOWN_TYPE:
        return L"no known \"type\"";
    case ENTRY_NO_DOWNLOADLINK:
        return L"no \"downloadlink\"";
    case ENTRY_NO_DOWNLOADPAGE:
        return L"no \"downloadpage\"";
    case ENTRY_NO_MESSAGE:
        return L"no \"message\"";
    case ENTRY_BAD_SHA256:
        return L"a malformed \"sha256\"";
    case ENTRY_BAD_SIZE:
        return L"a malformed \"size\"";
    case ENTRY_ROLLOUT_INCOMPLETE:
        return L"a staged rollout needs both \"rolloutstart\" and \"rolloutdays\"";
    case ENTRY_BAD_ROLLOUT_START:
        return L"\"rolloutstart\" is not a UTC time YYYY-MM-DDThh:mm:ssZ";
    case ENTRY_BAD_ROLLOUT_DAYS:
        return L"\"rolloutdays\" is not a number of days from 1 to 365";
    case ENTRY_VALID:
        break;
    }
    // ENTRY_VALID, and any value not listed above, read as "kept".
    return L"kept";
}
