#pragma once

#include <windows.h>

// The waits of the updater built in tests/short-waits, for the whole runs that let them
// pass. The answer time-out leaves a loaded machine ample time to find and answer an offer.
inline constexpr DWORD kShortAnswerTimeout = 20000;
inline constexpr DWORD kShortInstallerTimeout = 5000;
// The most an installer whose entry gives no "size" may bring: above every test installer.
inline constexpr ULONGLONG kShortInstallerMaxBytes = 8 << 20;
// The time limits of transfers: a manifest's, an installer's no one watches, and the
// download dialog's. Whole seconds, as the log tells them.
inline constexpr DWORD kShortManifestTimeLimit = 4000;
inline constexpr DWORD kShortUnwatchedInstallerTimeLimit = 5000;
inline constexpr DWORD kShortDownloadDialogTimeLimit = 6000;

// Its folder below the test programs' own.
inline constexpr wchar_t kShortWaitsUpdater[] = L"short-waits\\updater.exe";
