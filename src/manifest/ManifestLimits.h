#pragma once

#include <windows.h>

// The largest manifest the updater takes, in bytes (about 30,000 entries fit below it): a
// manifest transfer that brings more is stopped, and a larger manifest file is never read
// into memory. The updater and the manifest check both measure against this one figure.
constexpr DWORD kMaxManifestBytes = 8 * 1024 * 1024;
