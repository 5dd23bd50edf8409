#pragma once

#include <windows.h>

// The names of the errors a transfer ends with, for whatever tells of a failed transfer:
// the download dialog, the run log and the manifest check.

// The name of an internet download error code, or of the transfer's own kTransferNotHttps,
// kTransferTooLarge and kTransferDiskFull; null for a code without one.
const wchar_t* InternetErrorName(HRESULT hr);
