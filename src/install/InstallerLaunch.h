#pragma once

#include "framework/UniqueResource.h"
#include "PublisherPin.h"

#include <optional>
#include <string>

class CInstallerFile;
class CInstallerSignature;

// True only when the held file carries a valid Authenticode signature whose certificate
// chain ends at a root the system trusts, and the product's publisher pin admits its signer.
// What the check found goes to `pSignature` when one is given.
bool VerifyInstaller(const CInstallerFile& installer, const CPublisherPin& pin = {},
                     CInstallerSignature* pSignature = nullptr);

// Starts the installer elevated with `parameters`: the installer's process, or none when
// nothing was started or no process came back to wait for. A program's file need stay held
// only until this returns (its image is mapped by then), so an installer may then move,
// replace or delete its own file; a package is opened by Windows Installer afterwards and
// stays held until its installer has ended. When none came back, `pError` is told why: the
// launch's error (ERROR_CANCELLED for a declined elevation prompt), ERROR_INVALID_HANDLE for
// a file not held, S_FALSE for a launch that started something without a process.
unique_handle LaunchInstaller(const CInstallerFile& installer, const std::wstring& parameters,
                              HRESULT* pError = nullptr);

// How long the run waits for an installer to end: four hours.
inline constexpr DWORD INSTALLER_WAIT_TIMEOUT = 4 * 60 * 60 * 1000;

// Waits for a launched installer to end, but no longer than `dwTimeout`: its exit code, or
// none when it still runs (it is left running; its code would read as still active, 259).
std::optional<DWORD> WaitForInstaller(const unique_handle& process,
                                      DWORD dwTimeout = INSTALLER_WAIT_TIMEOUT);
