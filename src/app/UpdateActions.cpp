#include "UpdateActions.h"

#include "DesktopPresence.h"
#include "download/DownloadDlg.h"
#include "download/Downloader.h"
#include "DownloadPage.h"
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
// started nothing is never a successful installation, whatever code is expected. A
// product that names its publisher runs only installers that publisher signed.
bool InstallFile(const CProductInfo& product, const std::wstring& path)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    unique_handle process;
    {
        const CInstallerFile installer(path);
        if (!VerifyInstaller(installer, product.m_publisher))
            return false;
        process = LaunchInstaller(installer, update.m_strParameters);
    }
    if (!process)
        return false;
    return InstallationSucceeded(update, WaitForInstaller(process));
}

// Shows the entry's offer and waits for the answer: IDOK, IDCANCEL or IDTIMEOUT.
INT_PTR Offer(const CUpdateInfo& update, DWORD dwAnswerTimeout)
{
    CMessageDlg dialog(update.m_strTitle, update.m_strMessage, ActionButtonCaption(update.m_nType),
                       update.m_pTheme, dwAnswerTimeout);
    return dialog.DoModal();
}

// An offer nobody answered is postponed; any other answer but IDOK declines.
UpdateOutcome Declined(INT_PTR answer)
{
    return answer == IDTIMEOUT ? UPDATE_POSTPONED : UPDATE_HANDLED;
}

void PerformSilentUpdate(CProductInfo& product)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    const CDownloader download(update.m_strDownloadLink);
    if (FAILED(download.m_hr))
        return;
    if (InstallFile(product, download.m_strFile))
        RecordVersion(product);
}

// The version is never recorded: the same offer comes back at the next due check, until
// the product's own installation raises its version.
UpdateOutcome PerformLinkUpdate(const CUpdateInfo& update, DWORD dwAnswerTimeout)
{
    if (const INT_PTR answer = Offer(update, dwAnswerTimeout); answer != IDOK)
        return Declined(answer);
    // A page that is no web address opens nothing, as if the offer had been declined.
    if (!IsWebPageAddress(update.m_strDownloadPage))
        return UPDATE_HANDLED;
    OpenDownloadPage(update.m_strDownloadPage);
    return UPDATE_HANDLED;
}

UpdateOutcome PerformDownloadLinkUpdate(CProductInfo& product, DWORD dwAnswerTimeout)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    if (const INT_PTR answer = Offer(update, dwAnswerTimeout); answer != IDOK)
        return Declined(answer);
    // The dialog itself reports a failed download before it ends.
    CDownloadDlg download(update.m_strDownloadLink);
    if (download.DoModal() != IDOK)
        return UPDATE_HANDLED;
    if (InstallFile(product, download.m_strFile))
        RecordVersion(product);
    return UPDATE_HANDLED;
}

// The installer arrives before the user is asked; a failed download asks nothing.
UpdateOutcome PerformPredownloadUpdate(CProductInfo& product, DWORD dwAnswerTimeout)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    const CDownloader download(update.m_strDownloadLink);
    if (FAILED(download.m_hr))
        return UPDATE_HANDLED;
    if (const INT_PTR answer = Offer(update, dwAnswerTimeout); answer != IDOK)
        return Declined(answer);
    if (InstallFile(product, download.m_strFile))
        RecordVersion(product);
    return UPDATE_HANDLED;
}
} // namespace

void ProcessProduct(CProductInfo& product, DWORD dwAnswerTimeout)
{
    if (product.m_pUpdate == nullptr)
        return;
    const CUpdateInfo& update = *product.m_pUpdate;

    // The difference wraps like the stored numbers always did: an offered version that
    // reads as negative can still be newer.
    const auto current = static_cast<uint64_t>(ParseVersion(product.m_strVersion));
    const auto offered = static_cast<uint64_t>(ParseVersion(update.m_strVersion));
    if (static_cast<int64_t>(current - offered) < 0 &&
        PerformUpdate(product, dwAnswerTimeout) == UPDATE_POSTPONED)
        return;

    // Whatever the update did, the check itself is recorded.
    if (!update.m_strCheckURL.empty() && update.m_strCheckURL != product.m_strUpdateURL)
    {
        product.m_strUpdateURL = update.m_strCheckURL;
        product.WriteUpdateURL();
    }
    product.WriteLastUpdate();
}

UpdateOutcome PerformUpdate(CProductInfo& product, DWORD dwAnswerTimeout)
{
    const UpdateType type = product.m_pUpdate->m_nType;
    // Decided before anything is downloaded: an offer no one can see now is made again by
    // a later run, and an elevation prompt no one can see is never asked for.
    if (!CanUpdateNow(ReadDesktopPresence(), type))
        return UPDATE_POSTPONED;
    switch (type)
    {
    case UPDATE_SILENT:
        PerformSilentUpdate(product);
        return UPDATE_HANDLED;
    case UPDATE_LINK:
        return PerformLinkUpdate(*product.m_pUpdate, dwAnswerTimeout);
    case UPDATE_DOWNLOADLINK:
        return PerformDownloadLinkUpdate(product, dwAnswerTimeout);
    case UPDATE_PREDOWNLOAD:
        return PerformPredownloadUpdate(product, dwAnswerTimeout);
    default:
        // A manifest keeps no entry of another kind.
        return UPDATE_HANDLED;
    }
}

const wchar_t* ActionButtonCaption(UpdateType type)
{
    switch (type)
    {
    case UPDATE_LINK:
        return L"Open";
    case UPDATE_DOWNLOADLINK:
        return L"Download";
    case UPDATE_PREDOWNLOAD:
        return L"Install";
    default:
        return nullptr;
    }
}
