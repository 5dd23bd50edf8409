#pragma once

#include <windows.h>

#include <string>

class CInstallerFile;

// What the Authenticode check of a held installer file found: the trust provider's verdict,
// whether the signer's chain ends at a root this machine trusts, and who signed it.
class CInstallerSignature
{
  public:
    // Checks the held file, without any user interface; a file not held is not checked.
    static CInstallerSignature Check(const CInstallerFile& installer);

    // An intact signature whose chain ends at a trusted root.
    bool IsTrusted() const { return m_hrVerdict == S_OK && m_hrChain == S_OK; }

    // The trust provider's verdict: S_OK, or why the signature does not hold
    // (TRUST_E_NOSIGNATURE, TRUST_E_BAD_DIGEST, CERT_E_UNTRUSTEDROOT and the like).
    HRESULT m_hrVerdict = E_FAIL;
    // The signer's certificate as JudgeSignerChain judges it: S_OK, or why it does not hold.
    HRESULT m_hrChain = E_FAIL;
    // The subject common name of the signing certificate; empty when the file has no signer,
    // or its certificate has no common name or more than one.
    std::wstring m_strSigner;
};
