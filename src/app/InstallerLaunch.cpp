#include "InstallerLaunch.h"

#include "framework/UniqueResource.h"
#include "InstallerFile.h"

#include <shellapi.h>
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

// Wine's trust provider accepts a signature whose root nobody trusts, so the signer's
// chain is held to the Authenticode policy once more.
bool SignerChainIsTrusted(HANDLE stateData)
{
    CRYPT_PROVIDER_DATA* provider = ::WTHelperProvDataFromStateData(stateData);
    if (provider == nullptr)
        return false;
    const CRYPT_PROVIDER_SGNR* signer = ::WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
    if (signer == nullptr || signer->pChainContext == nullptr)
        return false;
    CERT_CHAIN_POLICY_PARA policy = {};
    policy.cbSize = sizeof(policy);
    CERT_CHAIN_POLICY_STATUS status = {};
    status.cbSize = sizeof(status);
    return ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, signer->pChainContext,
                                              &policy, &status) &&
           status.dwError == ERROR_SUCCESS;
}
} // namespace

bool VerifyInstaller(const CInstallerFile& installer)
{
    if (!installer.IsOpen())
        return false;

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
    if (::WinVerifyTrust(nullptr, &action, &data) != ERROR_SUCCESS)
        return false;
    return SignerChainIsTrusted(data.hWVTStateData);
}

unique_handle LaunchInstaller(const CInstallerFile& installer, const std::wstring& parameters)
{
    // A file that is not held was never verified and could change before it starts; the
    // shell would also report its failure in a message box, which the updater never shows.
    if (!installer.IsOpen())
        return unique_handle();

    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof(execute);
    // The updater shows no error messages: a failed launch is told by the result alone,
    // not by the shell's message box, which would wait for a user who may not be there.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"runas";
    execute.lpFile = installer.Path().c_str();
    execute.lpParameters = parameters.c_str();
    execute.nShow = SW_SHOW;
    if (!::ShellExecuteExW(&execute))
        return unique_handle();
    return unique_handle(execute.hProcess);
}

DWORD WaitForInstaller(const unique_handle& process)
{
    DWORD result = 0xFFFFFFFF;
    ::WaitForSingleObject(process.get(), INFINITE);
    // A code that cannot be read stays 0xFFFFFFFF, as for a launch that started nothing.
    ::GetExitCodeProcess(process.get(), &result);
    return result;
}
