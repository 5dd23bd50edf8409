#pragma once

#include "manifest/ManifestMap.h"
#include "manifest/UpdateInfo.h"
#include "policy/PolicyStore.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

// The pieces of the run log's lines; none needs a window or a file.

// Local time in ISO 8601 with milliseconds and the offset from UTC:
// "2026-12-15T21:10:33.123+01:00". `biasMinutes` is UTC minus local time, as the time-zone
// functions give it.
std::wstring LogTimeStamp(const SYSTEMTIME& local, LONG biasMinutes);

// A line's text as the log writes it, so that no text from a manifest, a server, a
// certificate or the registry can start a line of its own or change how the log reads:
// the backslash is doubled; control characters (C0, DEL, C1) become "\r", "\n", "\t" or
// "\x1B"; the line and paragraph separators, the bidirectional controls and a surrogate
// that is not half of a pair (which UTF-8 cannot carry) become "\u2028", "\u202E",
// "\uD800" and the like.
std::wstring EscapedLogText(std::wstring_view text);

// A URL as the log names it: without user information, query or fragment, which may carry
// secrets.
std::wstring LoggedUrl(const std::wstring& url);

// A failure code with its name where it has one: "800C0005 INET_E_RESOURCE_NOT_FOUND".
std::wstring LoggedResult(HRESULT hr);

// Why an entry was passed over: "no \"ver\"", "an unknown \"type\"" and the like.
const wchar_t* EntryFaultText(EntryFault fault);

// A policy value as the log names it: `RequireHttps = 1 (machine policy)`.
std::wstring PolicySettingText(const CPolicySetting& setting);

// The lines about a product that the run log writes and the explanation of the next run
// gives as its reasons.

// "not checked: ProductUpdate for "Alpha" = 0 (machine policy)".
std::wstring NotCheckedText(const CPolicySetting& modeSetting);
// "manifest http://h/a.xml: not fetched, not https: RequireHttps = 1 (machine policy)".
std::wstring ManifestNotHttpsText(const std::wstring& url, const CPolicySetting& requireHttps);
// "manifest http://h/a.xml: fetched, HTTP 200", "...: fetch failed, 800C0005 ..., HTTP 404",
// "...: fetched earlier in this run", with ", unusable" for a manifest that cannot be read.
std::wstring ManifestFetchText(const std::wstring& url, const ManifestFetch& fetch);
// "entry found", "entry dropped: no \"ver\"" or, without an entry of the id, "no entry for
// this product".
std::wstring EntryMatchText(std::optional<EntryFault> entry);
// "installed 1.0, offered 2.0 (silent)", with ": not newer" when it is not.
std::wstring ComparedText(const std::wstring& installed, const CUpdateInfo& update, bool newer);
// Why an update is put off: no one can see its offer (`offer`), or its elevation prompt.
const wchar_t* PostponedText(bool offer);
inline constexpr wchar_t kAskFirstText[] = L"ask first: offered before it is downloaded";
std::wstring PageNotHttpsText(const std::wstring& page);
// "download held: battery saver: postponed" for `hold` (DownloadHold flags), a silent update
// postponed, a predownload offered first.
std::wstring DownloadHeldText(unsigned hold, UpdateType type);

// UTF-8 for the log file.
std::string Utf8(const std::wstring& text);
