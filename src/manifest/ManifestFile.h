#pragma once

#include <windows.h>

#include <string>

// Reads a downloaded manifest file as text in the ANSI code page of the calling thread,
// up to its first zero byte. Neither a byte-order mark nor an encoding named in the XML
// declaration changes the decoding. A file larger than kMaxManifestBytes is not read.
// S_OK or E_FAIL.
HRESULT ReadManifestFile(const std::wstring& path, std::wstring& text);
