#pragma once

#include <windows.h>

#include <string>
#include <string_view>

// Where downloads go: "Quorvane" in the user's temporary folder, holding only the files the
// updater names "FH...". Manifests are deleted once read; installers stay for their
// launch and are removed by a later run once they are old.

// The name every download's file begins with.
inline constexpr std::wstring_view kDownloadFilePrefix = L"FH";
// How old an installer left in the folder must be before a run removes it: a run in
// another session may still be waiting to offer it.
inline constexpr ULONGLONG kDownloadExpiryMilliseconds = 24ULL * 60 * 60 * 1000;

// The folder's path with a trailing backslash, created when it is missing.
HRESULT OpenDownloadFolder(std::wstring& folder);

// Creates a new empty file in `folder` named "FH", eight hexadecimal digits and `suffix`
// (".tmp" when it is empty). The name is taken exclusively: a name a file already holds is
// never reused, and another number is tried instead.
HRESULT CreateUniqueDownloadFile(const std::wstring& folder, const std::wstring& suffix,
                                 std::wstring& path);

// Whether a file of the folder is an old download to remove: named "FH..." and last
// written more than a day before `now` (both UTC).
bool IsExpiredDownload(std::wstring_view name, const FILETIME& lastWrite, const FILETIME& now);

// Removes the folder's old downloads that no process holds open: an installer still
// running, or read by its own child processes, stays. Failures leave the file for a later
// run.
void RemoveExpiredDownloads(const std::wstring& folder, const FILETIME& now);
