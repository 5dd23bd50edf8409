#pragma once

#include "ManifestReadReport.h"

#include <windows.h>

#include <string>

// Why the manifest that reading told of was not loaded, as a maker reads it: "it has no
// \"update\" element (names are case-sensitive)", "it is not well-formed XML; the parser
// says ..."; empty for a loaded one. `hrLoad` is the reading's result; `nSize` the file's
// size, 0 when it is not known. The manifest check and the run log say it alike.
std::wstring ManifestFaultReason(const CManifestReadReport& read, HRESULT hrLoad, ULONGLONG nSize);

// What a byte-order mark does to the updater's reading: "the file starts with a UTF-8
// byte-order mark, which the updater decodes as text before the first element".
std::wstring ByteOrderMarkText(ByteOrderMark mark);
