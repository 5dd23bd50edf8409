#include "InstallerLaunch.h"

#include "framework/UniqueResource.h"
#include "InstallerFile.h"
#include "InstallerSignature.h"

#include <shellapi.h>

bool VerifyInstaller(const CInstallerFile& installer, const CPublisherPin& pin,
                     CInstallerSignature* pSignature)
{
    const CInstallerSignature signature = CInstallerSignature::Check(installer);
    const bool admitted = signature.IsTrusted() && pin.Admits(signature.m_strSigner);
    if (pSignature != nullptr)
        *pSignature = signature;
    return admitted;
}

unique_handle LaunchInstaller(const CInstallerFile& installer, const std::wstring& parameters,
                              HRESULT* pError)
{
    HRESULT unused = S_OK;
    HRESULT& error = pError != nullptr ? *pError : unused;
    // A file that is not held was never verified and could change before it starts; the
    // shell would also report its failure in a message box, which the updater never shows.
    if (!installer.IsOpen())
    {
        error = HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE);
        return unique_handle();
    }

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
    {
        error = HRESULT_FROM_WIN32(::GetLastError());
        return unique_handle();
    }
    error = execute.hProcess != nullptr ? S_OK : S_FALSE;
    return unique_handle(execute.hProcess);
}

std::optional<DWORD> WaitForInstaller(const unique_handle& process, DWORD dwTimeout)
{
    if (::WaitForSingleObject(process.get(), dwTimeout) == WAIT_TIMEOUT)
        return std::nullopt;
    DWORD result = 0xFFFFFFFF;
    // A code that cannot be read stays 0xFFFFFFFF, as for a launch that started nothing.
    ::GetExitCodeProcess(process.get(), &result);
    return result;
}
