#pragma once

#include "framework/EscapedLogText.h"
#include "manifest/UpdateInfo.h"

#include <windows.h>

#include <string>
#include <string_view>

// The pieces of the run log's lines; none needs a window or a file.

// Local time in ISO 8601 with milliseconds and the offset from UTC:
// "2026-12-15T21:10:33.123+01:00". `biasMinutes` is UTC minus local time, as the time-zone
// functions give it.
std::wstring LogTimeStamp(const SYSTEMTIME& local, LONG biasMinutes);

// A URL as the log names it: without user information, query or fragment, which may carry
// secrets.
std::wstring LoggedUrl(const std::wstring& url);

// A failure code with its name where it has one: "800C0005 INET_E_RESOURCE_NOT_FOUND",
// "800B0100 TRUST_E_NOSIGNATURE", "800704C7 ERROR_CANCELLED".
std::wstring LoggedResult(HRESULT hr);

// Why an installer's launch started nothing, `error` as LaunchInstaller tells it: "the
// elevation prompt was declined (800704C7 ERROR_CANCELLED)", "800700C1 ERROR_BAD_EXE_FORMAT".
std::wstring LaunchFailureText(HRESULT error);

// Why an entry was passed over: "no \"ver\"", "an unknown \"type\"" and the like.
const wchar_t* EntryFaultText(EntryFault fault);

// UTF-8 for the log file.
std::string Utf8(const std::wstring& text);
