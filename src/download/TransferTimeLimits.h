#pragma once

#include <windows.h>

// How long a transfer may take from its request (connection and redirects included),
// whatever it still brings: a server that keeps a transfer moving just above the stall
// rule would otherwise hold the run, and with it every later run, for days.
//
// A manifest is small: two minutes are ample on the slowest line. An installer that no one
// watches (a silent update, a predownload) has four hours, as long as an offer waits for
// its answer; so has the download dialog, from its opening, before it gives the transfer
// up and the update is postponed.
inline constexpr DWORD kManifestTransferTimeLimit = 120 * 1000;
inline constexpr DWORD kUnwatchedInstallerTimeLimit = 4 * 60 * 60 * 1000;
inline constexpr DWORD kDownloadDialogTimeLimit = 4 * 60 * 60 * 1000;

// Once a stop has been asked (a stall, a time limit, a cancel), how long the transfer's end
// is waited for before it is given up, its thread left to end on its own: ample for an
// abort that takes effect, short against the limits, so that they are what the run waits.
inline constexpr DWORD kStopGrace = 5000;

// The limits a run applies, kept together so that a test build can shorten them.
struct CTransferTimeLimits
{
    DWORD m_dwManifest = kManifestTransferTimeLimit;
    DWORD m_dwUnwatchedInstaller = kUnwatchedInstallerTimeLimit;
    DWORD m_dwDownloadDialog = kDownloadDialogTimeLimit;
};
