#pragma once

#include <windows.h>

#include <optional>
#include <string>

// What the download dialog shows, worked out without a window.

// The status line that a progress report with `statusCode` puts up, the report's text (null
// counting as empty) in its place; none for the codes that leave the line alone.
std::optional<std::wstring> DownloadStatusLine(ULONG statusCode, LPCWSTR statusText);

// Whether a report with `statusCode` moves the progress bar.
bool IsDownloadProgressStatus(ULONG statusCode);

// The progress bar's position on a scale of 0 to 100: progress × 100 ÷ maximum, truncated,
// or 0 when the maximum is unknown (0).
int DownloadProgressPosition(ULONG progress, ULONG progressMax);

// The message box text for a failed download: "Download error 800C0005h", a line break and
// the code's name when it has one.
std::wstring DownloadErrorText(HRESULT hr);
