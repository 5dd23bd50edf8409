#pragma once

#include <string>
#include <vector>

// The signed test installers that the build makes in its tests/installers folder:
// signed.exe (signed under the test root by "Updater Test Publisher"), other-publisher.exe
// (the same program signed under the same root by "Updater Other Publisher"), unsigned.exe,
// tampered.exe (signed.exe with one byte changed after signing), untrusted.exe (signed under
// a root nobody trusts), self-signed.exe (signed by a self-signed certificate whose name
// holds a line break, a forged run log line and a terminal's escape sequence: see
// make-test-installers.sh), signed-library.dll (a library signed under the test root, which
// no launch can start) and test-ca.cer (the test root). The program behind them takes
// /record=PATH, /exit=N and more; see tests/installers/test_installer.cpp.

// The absolute Windows path of a file in that folder; throws when the folder is missing.
std::wstring TestInstallerPath(const wchar_t* fileName);

// Trusts the test root in this Wine prefix; throws when it cannot. Calling again does no
// harm. Call it before the process builds its first certificate chain: Wine's chain engine
// reads the trusted roots once per process.
void TrustTestCertificateAuthority();

// Adds the DER certificate at `cerPath` to the machine's trusted root certificates,
// keeping an existing copy. False when the file cannot be read or the store refuses it.
bool TrustRootCertificate(const std::wstring& cerPath);

// The command lines the test installer appended to `recordPath`, oldest first; none when
// the file does not exist.
std::vector<std::wstring> ReadInstallerRecord(const std::wstring& recordPath);
