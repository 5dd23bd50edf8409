#include "UpdateActions.h"

#include "download/DownloadDlg.h"
#include "download/Downloader.h"
#include "DownloadPage.h"
#include "InstallerFile.h"
#include "InstallerLaunch.h"
#include "manifest/UpdateInfo.h"
#include "ui/MessageDlg.h"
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

// The version is never recorded: the same offer comes back at the next due check, until
// the product's own installation raises its version.
void PerformLinkUpdate(const CUpdateInfo& update)
{
    CMessageDlg dialog(&update);
    if (dialog.DoModal() != IDOK)
        return;
    // A page that is no web address opens nothing, as if the offer had been declined.
    if (!IsWebPageAddress(update.m_strDownloadPage))
        return;
    OpenDownloadPage(update.m_strDownloadPage);
}

void PerformDownloadLinkUpdate(CProductInfo& product)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    CMessageDlg offer(&update);
    if (offer.DoModal() != IDOK)
        return;
    // The dialog itself reports a failed download before it ends.
    CDownloadDlg download(&update);
    if (download.DoModal() != IDOK)
        return;
    if (InstallFile(update, download.m_strFile))
        RecordVersion(product);
}

// The installer arrives before the user is asked; a failed download asks nothing.
void PerformPredownloadUpdate(CProductInfo& product)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    const CDownloader download(update.m_strDownloadLink);
    if (FAILED(download.m_hr))
        return;
    CMessageDlg offer(&update);
    if (offer.DoModal() != IDOK)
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
    case UPDATE_LINK:
        PerformLinkUpdate(*product.m_pUpdate);
        break;
    case UPDATE_DOWNLOADLINK:
        PerformDownloadLinkUpdate(product);
        break;
    case UPDATE_PREDOWNLOAD:
        PerformPredownloadUpdate(product);
        break;
    default:
        // A manifest keeps no entry of another kind.
        break;
    }
}
