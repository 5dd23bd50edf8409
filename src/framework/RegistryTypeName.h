#pragma once

#include <windows.h>

#include <string>

// A registry value's type as a log line names it: "REG_DWORD", or "a value of type 12" for a
// type without a name.
std::wstring RegistryTypeName(DWORD type);
