#pragma once

#include "UniqueResource.h"

#include <windows.h>

#include <string>

// How long an open waits out a program that has a fresh file open for itself: virus
// scanners and indexers open a file the moment it is written.
inline constexpr DWORD kFileOpenPatienceMilliseconds = 5000;

// Opens an existing file for `access`, sharing `share`. A sharing violation or a denied
// access is tried again until `patience` has passed; any other failure, or the last one,
// gives no handle, with the last error set.
unique_hfile OpenExistingFile(const std::wstring& path, DWORD access, DWORD share,
                              DWORD patience = kFileOpenPatienceMilliseconds);

// The call that opens the file, CreateFileW unless a test puts in another.
using FileOpenFunction = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                         HANDLE);
void SetFileOpenFunction(FileOpenFunction function) noexcept;
