#include "InstallerSignature.h"

#include "framework/UniqueResource.h"
#include "InstallerFile.h"
#include "SignerCertificate.h"

#include <wincrypt.h>
#include <wintrust.h>

#include <softpub.h>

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
    const CERT_SIMPLE_CHAIN* chain =
        signer->pChainContext->cChain > 0 ? signer->pChainContext->rgpChain[0] : nullptr;
    if (chain == nullptr || chain->cElement == 0)
        return signature;
    // Wine's trust provider accepts a signature whose root nobody trusts, and a chain left
    // partial: the signer is judged once more, as a manifest's signer is.
    const PCCERT_CONTEXT leaf = chain->rgpElement[0]->pCertContext;
    signature.m_hrChain = JudgeSignerChain(leaf);
    signature.m_strSigner = SubjectCommonName(leaf);
    return signature;
}
