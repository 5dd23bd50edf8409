#include "InstallerSignature.h"

#include "framework/ErrorHandling.h"
#include "framework/UniqueResource.h"
#include "InstallerFile.h"

#include <wincrypt.h>
#include <wintrust.h>

#include <softpub.h>

#include <cstring>

namespace
{
// A verification keeps the trust provider's state until it is closed with the same
// action and data, whatever the verification decided.
class TrustStateCloser
{
  public:
    TrustStateCloser(GUID& action, WINTRUST_DATA& data) noexcept : m_action(action), m_data(data) {}
    ~TrustStateCloser()
    {
        m_data.dwStateAction = WTD_STATEACTION_CLOSE;
        ::WinVerifyTrust(nullptr, &m_action, &m_data);
    }
    TrustStateCloser(const TrustStateCloser&) = delete;
    TrustStateCloser& operator=(const TrustStateCloser&) = delete;

  private:
    GUID& m_action;
    WINTRUST_DATA& m_data;
};

// Wine's trust provider accepts a signature whose root nobody trusts, so the signer's
// chain is held to the Authenticode policy once more.
HRESULT ChainPolicyResult(PCCERT_CHAIN_CONTEXT chain)
{
    CERT_CHAIN_POLICY_PARA policy = {};
    policy.cbSize = sizeof(policy);
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &policy,
                                            &status))
        return HResultFromLastError();
    return static_cast<HRESULT>(status.dwError);
}

// The one common name in the certificate's subject. A subject with several is ambiguous
// about who signed, so it names nobody, and so does one with a NUL inside.
std::wstring SubjectCommonName(PCCERT_CONTEXT certificate)
{
    void* decoded = nullptr;
    DWORD size = 0;
    const CERT_NAME_BLOB& subject = certificate->pCertInfo->Subject;
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_UNICODE_NAME, subject.pbData, subject.cbData,
                               CRYPT_DECODE_ALLOC_FLAG, nullptr, &decoded, &size))
        return std::wstring();
    const unique_hlocal owner(decoded);
    const auto* name = static_cast<const CERT_NAME_INFO*>(decoded);
    std::wstring commonName;
    int count = 0;
    for (DWORD rdn = 0; rdn < name->cRDN; ++rdn)
    {
        for (DWORD index = 0; index < name->rgRDN[rdn].cRDNAttr; ++index)
        {
            const CERT_RDN_ATTR& attribute = name->rgRDN[rdn].rgRDNAttr[index];
            if (std::strcmp(attribute.pszObjId, szOID_COMMON_NAME) != 0)
                continue;
            ++count;
            // Decoded as Unicode, the value is UTF-16 text of cbData bytes; Wine counts
            // the terminating NUL in them, Windows does not.
            commonName.assign(reinterpret_cast<const wchar_t*>(attribute.Value.pbData),
                              attribute.Value.cbData / sizeof(wchar_t));
            if (!commonName.empty() && commonName.back() == L'\0')
                commonName.pop_back();
        }
    }
    // A NUL inside would let the name seem to end before it does.
    if (count != 1 || commonName.find(L'\0') != std::wstring::npos)
        return std::wstring();
    return commonName;
}
} // namespace

CInstallerSignature CInstallerSignature::Check(const CInstallerFile& installer)
{
    CInstallerSignature signature;
    if (!installer.IsOpen())
        return signature;

    // The held handle is what gets hashed, so no other file can stand in for it.
    WINTRUST_FILE_INFO file = {};
    file.cbStruct = sizeof(file);
    file.pcwszFilePath = installer.Path().c_str();
    file.hFile = installer.Handle();

    WINTRUST_DATA data = {};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &file;
    data.dwStateAction = WTD_STATEACTION_VERIFY;

    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const TrustStateCloser closer(action, data);
    signature.m_hrVerdict = static_cast<HRESULT>(::WinVerifyTrust(nullptr, &action, &data));

    // The signer is looked at whatever the verdict, so that a refused file still tells who
    // signed it.
    CRYPT_PROVIDER_DATA* provider = data.hWVTStateData != nullptr
                                        ? ::WTHelperProvDataFromStateData(data.hWVTStateData)
                                        : nullptr;
    const CRYPT_PROVIDER_SGNR* signer =
        provider != nullptr ? ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    if (signer == nullptr || signer->pChainContext == nullptr)
        return signature;
    signature.m_hrChain = ChainPolicyResult(signer->pChainContext);
    const CERT_SIMPLE_CHAIN* chain =
        signer->pChainContext->cChain > 0 ? signer->pChainContext->rgpChain[0] : nullptr;
    if (chain != nullptr && chain->cElement > 0)
        signature.m_strSigner = SubjectCommonName(chain->rgpElement[0]->pCertContext);
    return signature;
}
