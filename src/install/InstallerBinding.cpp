/*
 * Judges a held installer against what its manifest entry binds it to. Check reads the file's size
 * through the held handle first and, only when that size holds or none is given, hashes the whole
 * file with SHA-256. The hash is computed through the CryptoAPI provider and hash handles, owned
 * by UniqueResource aliases local to this file. Sha256Text renders a digest for the run log and
 * messages.
 */
#include "InstallerBinding.h"

#include "framework/ErrorHandling.h"
#include "framework/UniqueResource.h"
#include "InstallerFile.h"

#include <wincrypt.h>

#include <memory>
#include <new>

namespace
{
struct CryptProviderTraits
{
    using pointer = HCRYPTPROV;
    // A provider handle of 0 counts as none held, so reset skips CryptReleaseContext for it.
    static pointer Invalid() noexcept { return 0; }
    static void Close(pointer value) noexcept { ::CryptReleaseContext(value, 0); }
};
using unique_hcryptprov = UniqueResource<CryptProviderTraits>;

struct CryptHashTraits
{
    using pointer = HCRYPTHASH;
    static pointer Invalid() noexcept { return 0; }
    static void Close(pointer value) noexcept { ::CryptDestroyHash(value); }
};
using unique_hcrypthash = UniqueResource<CryptHashTraits>;

// The piece read at a time.
constexpr DWORD kReadBytes = 1 << 20;

HRESULT SeekToStart(HANDLE file)
{
    LARGE_INTEGER start = {};
    return ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ? S_OK : HResultFromLastError();
}

// Hashes the whole file from its start, and leaves the file at its start again for the
// signature check that reads it next.
HRESULT HashFile(HANDLE file, Sha256Digest& digest)
{
    // The system's own provider, from the library the updater imports at start-up already.
    unique_hcryptprov provider;
    // PROV_RSA_AES is a provider type that offers CALG_SHA_256; CRYPT_VERIFYCONTEXT needs no key
    // container, and CRYPT_SILENT forbids any prompt.
    if (!::CryptAcquireContextW(provider.put(), nullptr, nullptr, PROV_RSA_AES,
                                CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        return HResultFromLastError();
    unique_hcrypthash hash;
    if (!::CryptCreateHash(provider.get(), CALG_SHA_256, 0, 0, hash.put()))
        return HResultFromLastError();
    const std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kReadBytes]);
    if (!buffer)
        return E_OUTOFMEMORY;
    RETURN_IF_FAILED(SeekToStart(file));
    for (;;)
    {
        DWORD read = 0;
        if (!::ReadFile(file, buffer.get(), kReadBytes, &read, nullptr))
            return HResultFromLastError();
        // ReadFile reports the end of the file as success with zero bytes read, which ends the
        // loop.
        if (read == 0)
            break;
        if (!::CryptHashData(hash.get(), buffer.get(), read, 0))
            return HResultFromLastError();
    }
    // size goes in as the buffer's 32 bytes and comes back as the count written; any other count
    // is treated as unexpected.
    DWORD size = static_cast<DWORD>(digest.size());
    if (!::CryptGetHashParam(hash.get(), HP_HASHVAL, digest.data(), &size, 0))
        return HResultFromLastError();
    if (size != digest.size())
        return E_UNEXPECTED;
    return SeekToStart(file);
}
} // namespace

std::wstring Sha256Text(const Sha256Digest& digest)
{
    constexpr wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text;
    text.reserve(2 * digest.size());
    for (const BYTE byte : digest)
    {
        // High nibble first: the byte 0x3A gives "3" and then "a".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

CInstallerBinding::Verdict CInstallerBinding::Check(const CInstallerFile& installer)
{
    // An entry that gives neither size nor digest holds without the file being touched.
    m_nVerdict = BINDING_HOLDS;
    if (!IsBound())
        return m_nVerdict;
    // Every early return below that is not a mismatch leaves this verdict, with m_hrRead telling
    // why.
    m_nVerdict = BINDING_UNREADABLE;
    if (!installer.IsOpen())
    {
        m_hrRead = E_HANDLE;
        return m_nVerdict;
    }
    LARGE_INTEGER size = {};
    if (!::GetFileSizeEx(installer.Handle(), &size))
    {
        m_hrRead = HResultFromLastError();
        return m_nVerdict;
    }
    // Recorded before any comparison, so a wrong size can still be reported with the size found.
    m_ullFoundSize = static_cast<ULONGLONG>(size.QuadPart);
    // A file of the wrong size is not worth hashing.
    if (m_ullSize && *m_ullSize != *m_ullFoundSize)
        return m_nVerdict = BINDING_WRONG_SIZE;
    // m_foundSha256 is set only after a successful hash, so it stays empty when hashing failed or
    // was skipped.
    if (m_sha256)
    {
        Sha256Digest digest = {};
        m_hrRead = HashFile(installer.Handle(), digest);
        if (FAILED(m_hrRead))
            return m_nVerdict;
        m_foundSha256 = digest;
        if (digest != *m_sha256)
            return m_nVerdict = BINDING_WRONG_SHA256;
    }
    return m_nVerdict = BINDING_HOLDS;
}
