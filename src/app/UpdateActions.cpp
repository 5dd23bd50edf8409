#include "UpdateActions.h"

#include "DesktopPresence.h"
#include "download/DownloadDlg.h"
#include "download/Downloader.h"
#include "DownloadPage.h"
#include "install/InstallerFile.h"
#include "install/InstallerLaunch.h"
#include "install/InstallerSignature.h"
#include "manifest/UpdateInfo.h"
#include "RunLog.h"
#include "RunLogText.h"
#include "Version.h"

namespace
{
// One line of the run log about the product.
void Log(const CProductInfo& product, const std::wstring& text)
{
    CRunLog::Write(product.m_strName + L": " + text);
}

const wchar_t* KindName(UpdateType type)
{
    switch (type)
    {
    case UPDATE_SILENT:
        return L"silent";
    case UPDATE_LINK:
        return L"link";
    case UPDATE_DOWNLOADLINK:
        return L"downloadlink";
    case UPDATE_PREDOWNLOAD:
        return L"predownload";
    default:
        return L"unknown";
    }
}

void LogDownload(const CProductInfo& product, HRESULT hr, DWORD httpStatus)
{
    std::wstring text =
        SUCCEEDED(hr) ? L"download: complete" : L"download failed: " + LoggedResult(hr);
    if (httpStatus != 0)
        text += L", HTTP " + std::to_wstring(httpStatus);
    Log(product, text);
}

void LogSignature(const CProductInfo& product, const CInstallerSignature& signature, bool admitted)
{
    const std::wstring signer = signature.m_strSigner.empty()
                                    ? L"no signer named"
                                    : L"signed by \"" + signature.m_strSigner + L"\"";
    if (admitted)
        return Log(product, L"signature: trusted, " + signer);
    if (!signature.IsTrusted())
        return Log(product, L"signature refused: " +
                                LoggedResult(FAILED(signature.m_hrVerdict) ? signature.m_hrVerdict
                                                                           : signature.m_hrChain) +
                                L", " + signer);
    if (product.m_publisher.m_nState == CPublisherPin::PIN_UNREADABLE)
        return Log(product,
                   L"signature refused: the product's Publisher value cannot be read, " + signer);
    Log(product, L"signature refused: " + signer + L", not the pinned publisher \"" +
                     product.m_publisher.m_strName + L"\"");
}
bool InstallationSucceeded(const CUpdateInfo& update, DWORD exitCode)
{
    return !update.m_bCheckExitCode || exitCode == update.m_dwExitCode;
}

void RecordVersion(CProductInfo& product)
{
    product.m_strVersion = product.m_pUpdate->m_strVersion;
    product.WriteCurrentVersion();
    Log(product, L"recorded: CurrentVersion " + product.m_strVersion);
}

// Runs a downloaded installer only when its signature holds. The file is held from before
// the check until the launch has returned, so the checked file is the one that starts;
// then it is let go, so the installer may move, replace or delete it. A launch that
// started nothing is never a successful installation, whatever code is expected. A
// product that names its publisher runs only installers that publisher signed. An
// installer still running after `dwInstallerTimeout` is left running and is not waited
// for: it is no successful installation, whatever code is expected, and the run goes on.
bool InstallFile(const CProductInfo& product, const std::wstring& path, DWORD dwInstallerTimeout)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    unique_handle process;
    {
        const CInstallerFile installer(path);
        CInstallerSignature signature;
        const bool admitted = VerifyInstaller(installer, product.m_publisher, &signature);
        LogSignature(product, signature, admitted);
        if (!admitted)
            return false;
        process = LaunchInstaller(installer, update.m_strParameters);
    }
    if (!process)
    {
        Log(product, L"installer not started");
        return false;
    }
    const std::optional<DWORD> exitCode = WaitForInstaller(process, dwInstallerTimeout);
    if (!exitCode)
    {
        Log(product, L"installer still running after " +
                         std::to_wstring(dwInstallerTimeout / 1000) +
                         L" s: no longer waited for, not installed");
        return false;
    }
    const bool succeeded = InstallationSucceeded(update, *exitCode);
    Log(product, L"installer exit code " + std::to_wstring(*exitCode) +
                     (succeeded ? L": installed"
                                : L": failed, expected " + std::to_wstring(update.m_dwExitCode)));
    return succeeded;
}

// Shows the entry's offer and waits for the answer: IDOK, IDCANCEL, IDTIMEOUT, or -1 when
// its window could not be made.
INT_PTR Offer(const CProductInfo& product, CThemeCache& themes, DWORD dwAnswerTimeout)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    CMessageDlg dialog(update.m_strTitle, update.m_strMessage, ActionButtonCaption(update.m_nType),
                       OfferTheme(update, themes), dwAnswerTimeout);
    const INT_PTR answer = dialog.DoModal();
    Log(product, answer == IDOK        ? L"offer accepted"
                 : answer == IDTIMEOUT ? L"offer postponed: not answered in time"
                 : answer == -1        ? L"offer postponed: its window could not be made"
                                       : L"offer declined");
    return answer;
}

// An offer nobody answered, or whose window could not be made, is postponed; any other
// answer but IDOK declines.
UpdateOutcome Declined(INT_PTR answer)
{
    return answer == IDTIMEOUT || answer == -1 ? UPDATE_POSTPONED : UPDATE_HANDLED;
}

void PerformSilentUpdate(CProductInfo& product, DWORD dwInstallerTimeout)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    const CDownloader download(update.m_strDownloadLink);
    LogDownload(product, download.m_hr, download.m_dwHttpStatus);
    if (FAILED(download.m_hr))
        return;
    if (InstallFile(product, download.m_strFile, dwInstallerTimeout))
        RecordVersion(product);
}

// The version is never recorded: the same offer comes back at the next due check, until
// the product's own installation raises its version.
UpdateOutcome PerformLinkUpdate(const CProductInfo& product, CThemeCache& themes,
                                DWORD dwAnswerTimeout)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    if (const INT_PTR answer = Offer(product, themes, dwAnswerTimeout); answer != IDOK)
        return Declined(answer);
    // A page that is no web address opens nothing, as if the offer had been declined.
    if (!IsWebPageAddress(update.m_strDownloadPage))
    {
        Log(product, L"download page not opened: no web address");
        return UPDATE_HANDLED;
    }
    OpenDownloadPage(update.m_strDownloadPage);
    Log(product, L"download page opened: " + LoggedUrl(update.m_strDownloadPage));
    return UPDATE_HANDLED;
}

UpdateOutcome PerformDownloadLinkUpdate(CProductInfo& product, CThemeCache& themes,
                                        DWORD dwAnswerTimeout, DWORD dwInstallerTimeout)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    if (const INT_PTR answer = Offer(product, themes, dwAnswerTimeout); answer != IDOK)
        return Declined(answer);
    // The dialog itself reports a failed download before it ends. It waits for "Install",
    // and its report for OK, as long as the offer waited for its answer.
    CDownloadDlg download(update.m_strDownloadLink, dwAnswerTimeout);
    const INT_PTR installPressed = download.DoModal();
    if (installPressed == -1)
    {
        // No transfer started and no one saw a window: the offer comes back next run.
        Log(product, L"download dialog postponed: its window could not be made");
        return UPDATE_POSTPONED;
    }
    LogDownload(product, download.m_hr, 0);
    if (installPressed == IDTIMEOUT && SUCCEEDED(download.m_hr))
    {
        // The installer is left to the sweep of day-old downloads; the next run offers it
        // again.
        Log(product, L"download dialog postponed: \"Install\" not answered in time");
        return UPDATE_POSTPONED;
    }
    if (installPressed == IDTIMEOUT)
        Log(product, L"download error report not answered in time");
    if (installPressed != IDOK)
    {
        if (SUCCEEDED(download.m_hr))
            Log(product, L"download dialog closed without installing");
        return UPDATE_HANDLED;
    }
    if (InstallFile(product, download.m_strFile, dwInstallerTimeout))
        RecordVersion(product);
    return UPDATE_HANDLED;
}

// The installer arrives before the user is asked; a failed download asks nothing.
UpdateOutcome PerformPredownloadUpdate(CProductInfo& product, CThemeCache& themes,
                                       DWORD dwAnswerTimeout, DWORD dwInstallerTimeout)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    const CDownloader download(update.m_strDownloadLink);
    LogDownload(product, download.m_hr, download.m_dwHttpStatus);
    if (FAILED(download.m_hr))
        return UPDATE_HANDLED;
    if (const INT_PTR answer = Offer(product, themes, dwAnswerTimeout); answer != IDOK)
        return Declined(answer);
    if (InstallFile(product, download.m_strFile, dwInstallerTimeout))
        RecordVersion(product);
    return UPDATE_HANDLED;
}
} // namespace

void ProcessProduct(CProductInfo& product, CThemeCache& themes, DWORD dwAnswerTimeout,
                    DWORD dwInstallerTimeout)
{
    if (product.m_pUpdate == nullptr)
        return;
    const CUpdateInfo& update = *product.m_pUpdate;

    // The difference wraps like the stored numbers always did: an offered version that
    // reads as negative can still be newer.
    const auto current = static_cast<uint64_t>(ParseVersion(product.m_strVersion));
    const auto offered = static_cast<uint64_t>(ParseVersion(update.m_strVersion));
    const bool newer = static_cast<int64_t>(current - offered) < 0;
    Log(product, L"installed " + (product.m_strVersion.empty() ? L"(none)" : product.m_strVersion) +
                     L", offered " + update.m_strVersion + L" (" + KindName(update.m_nType) +
                     (newer ? L")" : L"): not newer"));
    if (newer &&
        PerformUpdate(product, themes, dwAnswerTimeout, dwInstallerTimeout) == UPDATE_POSTPONED)
    {
        Log(product, L"recorded nothing: the product stays due");
        return;
    }

    // Whatever the update did, the check itself is recorded.
    if (!update.m_strCheckURL.empty() && update.m_strCheckURL != product.m_strUpdateURL)
    {
        product.m_strUpdateURL = update.m_strCheckURL;
        product.WriteUpdateURL();
        Log(product, L"recorded: UpdateURL " + LoggedUrl(product.m_strUpdateURL));
    }
    product.WriteLastUpdate();
    Log(product, L"recorded: LastUpdate");
}

UpdateOutcome PerformUpdate(CProductInfo& product, CThemeCache& themes, DWORD dwAnswerTimeout,
                            DWORD dwInstallerTimeout)
{
    const UpdateType type = product.m_pUpdate->m_nType;
    // Decided before anything is downloaded: an offer no one can see now is made again by
    // a later run, and an elevation prompt no one can see is never asked for.
    if (!CanUpdateNow(ReadDesktopPresence(), type))
    {
        Log(product, type == UPDATE_SILENT
                         ? L"postponed: its elevation prompt would interrupt the user or go unseen"
                         : L"postponed: no one can see an offer now");
        return UPDATE_POSTPONED;
    }
    switch (type)
    {
    case UPDATE_SILENT:
        PerformSilentUpdate(product, dwInstallerTimeout);
        return UPDATE_HANDLED;
    case UPDATE_LINK:
        return PerformLinkUpdate(product, themes, dwAnswerTimeout);
    case UPDATE_DOWNLOADLINK:
        return PerformDownloadLinkUpdate(product, themes, dwAnswerTimeout, dwInstallerTimeout);
    case UPDATE_PREDOWNLOAD:
        return PerformPredownloadUpdate(product, themes, dwAnswerTimeout, dwInstallerTimeout);
    default:
        // A manifest keeps no entry of another kind.
        return UPDATE_HANDLED;
    }
}

const CUpdateTheme* OfferTheme(const CUpdateInfo& update, CThemeCache& themes)
{
    return update.m_strTheme.empty() ? nullptr : themes.Get(update.m_strTheme);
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
