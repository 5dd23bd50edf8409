#include "UpdateActions.h"

#include "download/Downloader.h"
#include "InstallerFile.h"
#include "InstallerLaunch.h"
#include "manifest/UpdateInfo.h"
#include "Version.h"

namespace
{
bool InstallationSucceeded(const CUpdateInfo& update, DWORD exitCode)
{
    return !update.m_bCheckExitCode || exitCode == update.m_dwExitCode;
}

void RecordVersion(CProductInfo& product)
{
    product.m_strVersion = product.m_pUpdate->m_strVersion;
    product.WriteCurrentVersion();
}

// Runs a downloaded installer only when its signature holds. The file is held from before
// the check until the launch has returned, so the checked file is the one that starts;
// then it is let go, so the installer may move, replace or delete it. A launch that
// started nothing is never a successful installation, whatever code is expected.
bool InstallFile(const CUpdateInfo& update, const std::wstring& path)
{
    unique_handle process;
    {
        const CInstallerFile installer(path);
        if (!VerifyInstaller(installer))
            return false;
        process = LaunchInstaller(installer, update.m_strParameters);
    }
    if (!process)
        return false;
    return InstallationSucceeded(update, WaitForInstaller(process));
}

void PerformSilentUpdate(CProductInfo& product)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    const CDownloader download(update.m_strDownloadLink);
    if (FAILED(download.m_hr))
        return;
    if (InstallFile(update, download.m_strFile))
        RecordVersion(product);
}
} // namespace

void ProcessProduct(CProductInfo& product)
{
    if (product.m_pUpdate == nullptr)
        return;
    const CUpdateInfo& update = *product.m_pUpdate;

    // The difference wraps like the stored numbers always did: an offered version that
    // reads as negative can still be newer.
    const auto current = static_cast<uint64_t>(ParseVersion(product.m_strVersion));
    const auto offered = static_cast<uint64_t>(ParseVersion(update.m_strVersion));
    if (static_cast<int64_t>(current - offered) < 0)
        PerformUpdate(product);

    // Whatever the update did, the check itself is recorded.
    if (!update.m_strCheckURL.empty() && update.m_strCheckURL != product.m_strUpdateURL)
    {
        product.m_strUpdateURL = update.m_strCheckURL;
        product.WriteUpdateURL();
    }
    product.WriteLastUpdate();
}

void PerformUpdate(CProductInfo& product)
{
    switch (product.m_pUpdate->m_nType)
    {
    case UPDATE_SILENT:
        PerformSilentUpdate(product);
        break;
    default:
        // The kinds that ask the user arrive with the notification windows.
        break;
    }
}
