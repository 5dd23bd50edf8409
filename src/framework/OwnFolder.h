#pragma once

#include "TokenSids.h"
#include "UniqueResource.h"

#include <windows.h>

#include <string>

// The folders a run trusts with what it writes (its downloads, its log) must be the user's
// own, judged through the handle that is then used: a folder judged by its path could be
// swapped for another between the judging and the use.

// Whether a folder may hold what a run writes: a plain folder, not a reparse point (a
// junction or link leads wherever its maker chose), owned by the token's user or by its
// default owner (Administrators in an elevated run). A folder that someone else made first
// may let its maker in.
bool IsOwnFolder(DWORD attributes, PSID owner, PSID tokenUser, PSID tokenOwner);

// Opens the folder at `path` (without a trailing backslash) as it is, never following a
// reparse point, for `access` besides what judging it takes, and judges it through that
// handle: E_ACCESSDENIED when it is not the user's own. The handle does not share deletion,
// so while it is held nobody can move the folder away and put another in its place: a path
// through the folder leads where it was judged. (Wine moves a held folder all the same.)
HRESULT OpenOwnFolder(const std::wstring& path, DWORD access, const CTokenSids& token,
                      unique_hfile& folder);

// The call that reads the opened folder's attributes (its FileBasicInfo),
// GetFileInformationByHandleEx unless a test puts in another (nullptr puts it back): Wine makes
// no junctions, so a test makes a folder read as one.
using FolderInformationFunction = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
void SetFolderInformationFunction(FolderInformationFunction function) noexcept;
