#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The pieces of what a crash leaves behind; none needs a window or a file.

// The crash's line in the run log for a structured exception: its code, its name where it
// has one, and where it happened: "crash: exception C0000005 EXCEPTION_ACCESS_VIOLATION at
// updater.exe+0x1A2B". `module` is empty when the address lies in no module; `offset` is
// then the address itself.
std::wstring StructuredCrashLine(DWORD code, const std::wstring& module, ULONG_PTR offset);

// The crash's line for a C++ exception nothing caught: "crash: uncaught C++ exception:
// std::bad_alloc"; `what` is null when the exception is of no standard type.
std::wstring UncaughtCrashLine(const char* what);

// The minidump's file name for the UTC moment, "updater-20261218T001502.123Z.dmp": names
// sort as their moments do.
std::wstring DumpFileName(const SYSTEMTIME& utc);

// Of the dumps' file names in a folder, the ones to delete so that the `keep` newest stay.
std::vector<std::wstring> DumpsToRemove(std::vector<std::wstring> names, size_t keep);
