#pragma once

#include <windows.h>

#include <string>

class CInstallerFile;

// True only when the held file carries a valid Authenticode signature whose certificate
// chain ends at a root the system trusts.
bool VerifyInstaller(const CInstallerFile& installer);

// Runs the installer elevated with `parameters` and waits for it: its exit code, or
// 0xFFFFFFFF when no process was started or none came back to wait for.
DWORD RunInstaller(const CInstallerFile& installer, const std::wstring& parameters);
