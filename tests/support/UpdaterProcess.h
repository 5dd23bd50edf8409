#pragma once

#include <windows.h>

#include <string>

// Runs the built updater.exe as its users' systems start it: no arguments, no console.
// Returns its exit code; throws when it cannot be started or does not end in time.
DWORD RunUpdaterProcess();

// Runs a program built beside updater.exe with the arguments; its standard output and
// error go to `output` (an inheritable handle) when one is given. Returns its exit code;
// throws when it cannot be started or does not end in time.
DWORD RunBuiltProgram(const std::wstring& name, const std::wstring& arguments,
                      HANDLE output = nullptr);

// Runs the program at a full path, as RunBuiltProgram runs one built beside updater.exe.
DWORD RunProgram(const std::wstring& program, const std::wstring& arguments,
                 HANDLE output = nullptr);

// The full path of a program built beside updater.exe.
std::wstring BuiltProgramPath(const std::wstring& name);

// ASCII text for URLs, paths and XML built by tests.
std::string Narrow(const std::wstring& text);
