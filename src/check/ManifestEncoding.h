#pragma once

#include "manifest/ManifestFile.h"

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

// What a manifest file's bytes show about its encoding. The updater decodes the bytes in
// the ANSI code page of the calling thread up to the first zero byte, so a byte-order mark,
// a zero byte or text outside ASCII can make it read other text than its maker wrote.
class CManifestEncoding
{
  public:
    // A place in the file: line and byte column, both counted from 1.
    struct Position
    {
        size_t m_nLine = 1;
        size_t m_nColumn = 1;
        bool operator==(const Position&) const = default;
    };

    ByteOrderMark m_mark = MARK_NONE;
    // The first zero byte: the text ends there.
    std::optional<Position> m_zeroByte;
    // The first byte above 127 after the mark and before the first zero byte.
    std::optional<Position> m_nonAscii;
    // Whether the bytes outside ASCII all form UTF-8 sequences.
    bool m_bLooksUtf8 = false;
    // The start of the first line holding bytes that are no character in the code page.
    std::optional<Position> m_undefined;
    UINT m_nCodePage = 0;
};

// Looks at the bytes as the updater decodes them in the code page.
CManifestEncoding ScanManifestBytes(const std::string& bytes, UINT codePage);
