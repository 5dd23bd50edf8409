#include "report/RunLogText.h"

#include "download/TransferErrorNames.h"
#include "policy/DownloadHold.h"

#include <cstdio>
#include <cstdlib>

std::wstring LogTimeStamp(const SYSTEMTIME& local, LONG biasMinutes)
{
    const LONG offset = -biasMinutes;
    const LONG magnitude = std::labs(offset);
    wchar_t text[40] = {};
    std::swprintf(text, std::size(text), L"%04u-%02u-%02uT%02u:%02u:%02u.%03u%lc%02ld:%02ld",
                  local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond,
                  local.wMilliseconds, offset < 0 ? L'-' : L'+', magnitude / 60, magnitude % 60);
    return text;
}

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
        else if (IsLayoutControl(c) || IS_HIGH_SURROGATE(c) || IS_LOW_SURROGATE(c))
            AppendHex(escaped, L"\\u", c, 4);
        else
            escaped += c;
    }
    return escaped;
}

std::wstring LoggedUrl(const std::wstring& url)
{
    std::wstring logged = url.substr(0, url.find_first_of(L"?#"));
    // User information sits between the scheme's "//" and the first "@" before the path.
    const size_t authority = logged.find(L"//");
    const size_t start = authority == std::wstring::npos ? 0 : authority + 2;
    const size_t end = logged.find(L'/', start);
    const size_t at = logged.rfind(L'@', end == std::wstring::npos ? logged.size() : end);
    if (at != std::wstring::npos && at >= start)
        logged.erase(start, at + 1 - start);
    return logged;
}

std::wstring LoggedResult(HRESULT hr)
{
    wchar_t code[16] = {};
    std::swprintf(code, std::size(code), L"%08lX", static_cast<unsigned long>(hr));
    std::wstring text = code;
    if (const wchar_t* name = InternetErrorName(hr))
        text += std::wstring(L" ") + name;
    return text;
}

std::wstring PolicySettingText(const CPolicySetting& setting)
{
    std::wstring text = PolicySettingName(setting);
    if (setting.m_value.IsValid())
        text += L" = " + PolicyValueText(*setting.m_pPolicy, setting.m_value);
    return text +
           (setting.m_nSource == POLICY_FROM_MACHINE ? L" (machine policy)" : L" (user policy)");
}

std::wstring NotCheckedText(const CPolicySetting& modeSetting)
{
    return L"not checked: " + PolicySettingText(modeSetting);
}

std::wstring ManifestNotHttpsText(const std::wstring& url, const CPolicySetting& requireHttps)
{
    return L"manifest " + LoggedUrl(url) + L": not fetched, not https: " +
           PolicySettingText(requireHttps);
}

std::wstring ManifestFetchText(const std::wstring& url, const ManifestFetch& fetch)
{
    std::wstring text = L"manifest " + LoggedUrl(url);
    if (fetch.bEarlier)
        text += L": fetched earlier in this run";
    else if (FAILED(fetch.hr))
        text += L": fetch failed, " + LoggedResult(fetch.hr);
    else
        text += L": fetched";
    if (!fetch.bEarlier && fetch.dwHttpStatus != 0)
        text += L", HTTP " + std::to_wstring(fetch.dwHttpStatus);
    if (!FAILED(fetch.hr) && !fetch.bLoaded)
        text += L", unusable";
    return text;
}

std::wstring EntryMatchText(std::optional<EntryFault> entry)
{
    if (!entry)
        return L"no entry for this product";
    if (*entry == ENTRY_VALID)
        return L"entry found";
    return L"entry dropped: " + std::wstring(EntryFaultText(*entry));
}

std::wstring ComparedText(const std::wstring& installed, const CUpdateInfo& update, bool newer)
{
    const wchar_t* kind =
        update.m_nType == UPDATE_UNKNOWN ? L"unknown" : UpdateTypeKeyword(update.m_nType);
    return L"installed " + (installed.empty() ? L"(none)" : installed) + L", offered " +
           update.m_strVersion + L" (" + kind + (newer ? L")" : L"): not newer");
}

const wchar_t* PostponedText(bool offer)
{
    return offer ? L"postponed: no one can see an offer now"
                 : L"postponed: its elevation prompt would interrupt the user or go unseen";
}

std::wstring PageNotHttpsText(const std::wstring& page)
{
    return L"offer not shown: download page not https: " + LoggedUrl(page);
}

std::wstring DownloadHeldText(unsigned hold, UpdateType type)
{
    const wchar_t* reason = hold == HOLD_METERED ? L"a metered connection"
                            : hold == HOLD_BATTERY_SAVER
                                ? L"battery saver"
                                : L"a metered connection and battery saver";
    return std::wstring(L"download held: ") + reason +
           (type == UPDATE_SILENT ? L": postponed" : L": offered before it is downloaded");
}

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                              size, nullptr, nullptr);
    return bytes;
}

const wchar_t* EntryFaultText(EntryFault fault)
{
    switch (fault)
    {
    case ENTRY_NO_APPID:
        return L"no \"appid\"";
    case ENTRY_NO_VERSION:
        return L"no \"ver\"";
    case ENTRY_UNKNOWN_TYPE:
        return L"no known \"type\"";
    case ENTRY_NO_DOWNLOADLINK:
        return L"no \"downloadlink\"";
    case ENTRY_NO_DOWNLOADPAGE:
        return L"no \"downloadpage\"";
    case ENTRY_NO_MESSAGE:
        return L"no \"message\"";
    case ENTRY_VALID:
        break;
    }
    return L"kept";
}
