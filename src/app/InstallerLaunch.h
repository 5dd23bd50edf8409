#pragma once

#include "framework/UniqueResource.h"
#include "PublisherPin.h"

#include <string>

class CInstallerFile;
class CInstallerSignature;

// True only when the held file carries a valid Authenticode signature whose certificate
// chain ends at a root the system trusts, and the product's publisher pin admits its signer.
// What the check found goes to `pSignature` when one is given.
bool VerifyInstaller(const CInstallerFile& installer, const CPublisherPin& pin = {},
                     CInstallerSignature* pSignature = nullptr);

// Starts the installer elevated with `parameters`: the installer's process, or none when
// nothing was started or no process came back to wait for. The file need stay held only
// until this returns, so an installer may then move, replace or delete its own file.
unique_handle LaunchInstaller(const CInstallerFile& installer, const std::wstring& parameters);

// Waits without time limit for a launched installer to end: its exit code.
DWORD WaitForInstaller(const unique_handle& process);
