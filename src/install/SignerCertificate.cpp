#include "SignerCertificate.h"

#include "framework/ErrorHandling.h"
#include "framework/UniqueResource.h"

#include <cstring>
#include <vector>

namespace
{
// The chain's own errors, most telling first. Wine's chain policy passes a partial chain,
// so these are judged whatever the policy says; Windows' policy refuses them too.
HRESULT TrustStatusResult(DWORD errors)
{
    if (errors == CERT_TRUST_NO_ERROR)
        return S_OK;
    if ((errors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) != 0)
        return CERT_E_WRONG_USAGE;
    if ((errors & CERT_TRUST_IS_PARTIAL_CHAIN) != 0)
        return CERT_E_CHAINING;
    if ((errors & CERT_TRUST_IS_UNTRUSTED_ROOT) != 0)
        return CERT_E_UNTRUSTEDROOT;
    if ((errors & CERT_TRUST_IS_NOT_TIME_VALID) != 0)
        return CERT_E_EXPIRED;
    if ((errors & CERT_TRUST_IS_NOT_SIGNATURE_VALID) != 0)
        return TRUST_E_CERT_SIGNATURE;
    return TRUST_E_FAIL;
}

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

// Whether the certificate itself names code signing among its extended key usages. A
// certificate without the extension is valid for every usage to the chain engine; a signer
// must say it signs code.
bool NamesCodeSigning(PCCERT_CONTEXT certificate)
{
    DWORD size = 0;
    if (!::CertGetEnhancedKeyUsage(certificate, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr,
                                   &size) ||
        size < sizeof(CERT_ENHKEY_USAGE))
        return false;
    std::vector<BYTE> buffer(size);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    if (!::CertGetEnhancedKeyUsage(certificate, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size))
        return false;
    for (DWORD index = 0; index < usage->cUsageIdentifier; ++index)
    {
        if (std::strcmp(usage->rgpszUsageIdentifier[index], szOID_PKIX_KP_CODE_SIGNING) == 0)
            return true;
    }
    return false;
}
} // namespace

HRESULT JudgeSignerChain(PCCERT_CONTEXT signer)
{
    if (signer == nullptr)
        return TRUST_E_NO_SIGNER_CERT;
    if (!NamesCodeSigning(signer))
        return CERT_E_WRONG_USAGE;
    LPSTR codeSigning[] = {const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING)};
    CERT_CHAIN_PARA para = {};
    para.cbSize = sizeof(para);
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = codeSigning;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    // At the current time, with the signature's own certificates beside the machine's.
    if (!::CertGetCertificateChain(nullptr, signer, nullptr, signer->hCertStore, &para, 0, nullptr,
                                   &built))
        return HResultFromLastError();
    const unique_cert_chain chain(built);
    if (const HRESULT hr = TrustStatusResult(chain.get()->TrustStatus.dwErrorStatus); FAILED(hr))
        return hr;
    return ChainPolicyResult(chain.get());
}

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
