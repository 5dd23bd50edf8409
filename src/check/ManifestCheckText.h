#pragma once

#include "check/ManifestCheck.h"

#include <string>

// The exit codes of manifestcheck.exe.
enum ManifestCheckExit
{
    CHECK_ALL_KEPT = 0,     // loaded, and the updater keeps and finds every "app" element
    CHECK_ENTRIES_LOST = 1, // loaded, but some "app" element is dropped, never found or never read
    CHECK_NOT_LOADED = 2,   // the manifest fails as a whole
    CHECK_NOT_FETCHED = 3,  // the download failed, or the file cannot be opened
    CHECK_STORE_NOT_READ = 3,    // with --explain: the updater's store cannot be read
    CHECK_USAGE = 4,             // not one manifest named on the command line, or unknown options
    CHECK_INSTALLER_REFUSED = 5, // an installer fails to download, its signature does not hold,
                                 // or the updater's launch would not start it
    CHECK_PUBLISHER_MISMATCH =
        6,                       // an installer is signed by another publisher than the one held to
    CHECK_SIGNATURE_REFUSED = 7, // a signature beside the manifest does not hold
};

// The check told as text for the maker, one finding a line, lines ending in "\n".
std::wstring FormatManifestCheck(const CManifestCheck& check);

// The exit code that sums the check up.
ManifestCheckExit ManifestCheckExitCode(const CManifestCheck& check);
