#pragma once

#include <windows.h>

#include <string>

// The largest detached signature of a manifest, in bytes: a few certificates and one signer
// fit many times over.
constexpr DWORD kMaxSignatureBytes = 64 * 1024;

// What was found of a manifest's detached signature, before anything is decided about it:
// its transfer, its structure, its digest, its signer and its chain, as read by the CMS
// reader of the installers' library. Filled once per manifest address in a run.
struct CSignatureReading
{
    // Where the signature was looked for.
    std::wstring m_strAddress;
    // The transfer of the signature: S_OK, or why none came, and the server's last status
    // (0 when none came).
    HRESULT m_hrFetch = E_FAIL;
    DWORD m_dwHttpStatus = 0;
    // A signature came, but larger than a signature may be: one is there, and is refused.
    bool m_bTooLarge = false;
    // The bytes decode as a detached CMS SignedData.
    bool m_bDecoded = false;
    DWORD m_dwSigners = 0;
    // The signed attributes of the one signer: content type, message digest, signing time.
    bool m_bContentType = false;
    bool m_bMessageDigest = false;
    bool m_bSigningTime = false;
    // The digest algorithm named in the signer's info.
    std::string m_strDigestOid;
    // The signer's key verifies the signature over the signed attributes.
    bool m_bSignatureHolds = false;
    // The digest computed over the manifest's bytes equals the message digest attribute.
    bool m_bContentMatches = false;
    // The signer's chain, judged as an installer's: S_OK, or why it is not trusted.
    HRESULT m_hrChain = E_FAIL;
    // The name of that code ("CERT_E_CHAINING"), as the installers' verdicts name it; empty
    // for a code without one.
    std::wstring m_strChainError;
    // The subject common name of the signer's certificate; empty when it has none, or more
    // than one.
    std::wstring m_strSigner;
    // The signing time, a FILETIME in UTC as one number.
    ULONGLONG m_ullSigned = 0;
};
