#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

class CInstallerFile;

using Sha256Digest = std::array<BYTE, 32>;

// The digest as 64 lower-case hexadecimal digits.
std::wstring Sha256Text(const Sha256Digest& digest);

// What a manifest entry binds its installer to, and what the held file was found to be: its
// exact size and its SHA-256 digest, each when the entry gives it. Read through the handle
// that holds the file, so the bytes judged are the bytes that run.
class CInstallerBinding
{
  public:
    enum Verdict
    {
        BINDING_HOLDS,        // the file is what the entry gives, or the entry binds nothing
        BINDING_UNREADABLE,   // the held file could not be read (m_hrRead)
        BINDING_WRONG_SIZE,   // its size is not the entry's "size"
        BINDING_WRONG_SHA256, // its digest is not the entry's "sha256"
    };

    // Whether the entry gives a size or a digest.
    bool IsBound() const { return m_ullSize || m_sha256; }
    // Reads the held file as far as the binding asks (its size, then, when that holds, its
    // digest) and judges it; the verdict is also kept in m_nVerdict. A file not held is
    // unreadable.
    Verdict Check(const CInstallerFile& installer);

    // What the entry gives.
    std::optional<ULONGLONG> m_ullSize;
    std::optional<Sha256Digest> m_sha256;
    // What the file was found to be, as far as it was read.
    Verdict m_nVerdict = BINDING_HOLDS;
    HRESULT m_hrRead = S_OK;
    std::optional<ULONGLONG> m_ullFoundSize;
    std::optional<Sha256Digest> m_foundSha256;
};
