#pragma once

#include <windows.h>

#include <string>

// Runs the built updater.exe as its users' systems start it: no arguments, no console.
// Returns its exit code; throws when it cannot be started or does not end in time.
DWORD RunUpdaterProcess();

// ASCII text for URLs, paths and XML built by tests.
std::string Narrow(const std::wstring& text);
