#pragma once

#include <windows.h>

#include <accctrl.h>

#include <string>
#include <string_view>

#include "framework/UniqueResource.h"

// Where downloads go: "Quorvane" in the user's temporary folder, holding only the files the
// updater names "FH...". Manifests are deleted once read; installers stay for their
// launch and are removed by a later run once they are old. The temporary folder may be
// shared (TMP=C:\Temp, a service's C:\Windows\Temp), so the folder is used only when it is
// the user's own, and then only the user, SYSTEM and Administrators may reach its files.

// The name every download's file begins with.
inline constexpr std::wstring_view kDownloadFilePrefix = L"FH";
// How old an installer left in the folder must be before a run removes it: a run in
// another session may still be waiting to offer it.
inline constexpr ULONGLONG kDownloadExpiryMilliseconds = 24ULL * 60 * 60 * 1000;

// The folder's path with a trailing backslash, created when it is missing: "Quorvane" in
// the temporary folder, or, when that one is not the user's own, "Quorvane-" and the user's
// SID beside it (never inside it: whoever made the first could reach anything below it).
// The folder used is given an access list of its own, inheriting nothing: full control for
// the user, SYSTEM and Administrators, passed on to every file within. `held` is the folder,
// judged through it (a plain folder of the user's own, see IsOwnFolder): the caller holds it
// while it makes its file there, so that nobody can put a junction in the folder's place.
// Fails when neither folder can be used.
HRESULT OpenDownloadFolder(std::wstring& folder, unique_hfile& held);

// The same in the temporary folder `temporary` (ending in a backslash).
HRESULT OpenDownloadFolderIn(const std::wstring& temporary, std::wstring& folder,
                             unique_hfile& held);

// The call that gives the folder its access list, SetSecurityInfo unless a test puts in
// another (nullptr puts it back): Wine keeps no access lists on files, so a test records what
// the folder is given.
using FolderSecurityFunction = DWORD(WINAPI*)(HANDLE, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID,
                                              PSID, PACL, PACL);
void SetFolderSecurityFunction(FolderSecurityFunction function) noexcept;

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
