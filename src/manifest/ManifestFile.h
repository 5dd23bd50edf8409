#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

// The byte-order mark a manifest file starts with, which the updater does not take for one.
enum ByteOrderMark
{
    MARK_NONE,
    MARK_UTF8,
    MARK_UTF16,
};

// The mark the bytes start with, and its length in bytes.
std::pair<ByteOrderMark, size_t> FindByteOrderMark(std::string_view bytes);

// A manifest's bytes as text in the ANSI code page of the calling thread, up to their first
// zero byte. Neither a byte-order mark nor an encoding named in the XML declaration changes
// the decoding. S_OK, or E_FAIL without memory for the text. The mark the bytes start with
// goes to `pMark` when one is given.
HRESULT DecodeManifestBytes(std::string_view bytes, std::wstring& text,
                            ByteOrderMark* pMark = nullptr);

// Reads a downloaded manifest file and decodes it as DecodeManifestBytes does. A file larger
// than kMaxManifestBytes is not read. S_OK or E_FAIL.
HRESULT ReadManifestFile(const std::wstring& path, std::wstring& text,
                         ByteOrderMark* pMark = nullptr);
