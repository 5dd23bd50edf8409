#include "UpdateActions.h"

#include "decision/DesktopPresence.h"
#include "decision/InstallerStart.h"
#include "decision/ProductDecision.h"
#include "decision/Version.h"
#include "download/DownloadDlg.h"
#include "download/Downloader.h"
#include "download/DownloadTarget.h"
#include "download/InstallerLimits.h"
#include "DownloadPage.h"
#include "install/InstallerBinding.h"
#include "install/InstallerFile.h"
#include "install/InstallerLaunch.h"
#include "install/InstallerSignature.h"
#include "manifest/UpdateInfo.h"
#include "policy/DownloadHold.h"

namespace
{
bool InstallationSucceeded(const CUpdateInfo& update, DWORD exitCode)
{
    return !update.m_bCheckExitCode || update.m_exitCodes.Contains(exitCode);
}

void RecordVersion(CProductInfo& product, IUpdateReport& report)
{
    product.m_strVersion = product.m_pUpdate->m_strVersion;
    product.WriteCurrentVersion();
    report.Recorded(product, RECORDED_CURRENT_VERSION);
}

// What the entry binds its installer to.
CInstallerBinding EntryBinding(const CUpdateInfo& update)
{
    CInstallerBinding binding;
    binding.m_ullSize = update.m_ullSize;
    binding.m_sha256 = update.m_sha256;
    return binding;
}

// Runs a downloaded installer only when it is saved as a type the updater starts, is the
// file its entry gives (size and digest, where given), and its signature holds. The file is
// held from before the checks, so the checked file is the one that starts. A program is let
// go of once it has started: its image is mapped by then, and the installer may move,
// replace or delete its own file. A package is opened by Windows Installer only after the
// launch has returned, so it stays held until its installer has ended or is no longer
// waited for. A launch that started nothing is never a successful installation, whatever
// code is expected. A product that names its publisher runs only installers that publisher
// signed. An installer still running after `dwInstallerTimeout` is left running and is not
// waited for: it is no successful installation, whatever code is expected, and the run goes
// on.
bool InstallFile(CProductInfo& product, const std::wstring& path, DWORD dwInstallerTimeout,
                 IUpdateReport& report)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    const std::wstring_view suffix = SavedFileSuffix(path);
    const InstallerFileKind started = StartedInstallerKind(suffix);
    if (started == INSTALLER_FILE_OTHER)
    {
        report.InstallerTypeRefused(product, std::wstring(suffix));
        return false;
    }
    std::optional<CInstallerFile> installer(std::in_place, path);
    if (CInstallerBinding binding = EntryBinding(update); binding.IsBound())
    {
        // Hashing a large installer takes a while.
        report.BeforeWait();
        const bool holds = binding.Check(*installer) == CInstallerBinding::BINDING_HOLDS;
        report.BindingChecked(product, binding);
        if (!holds)
            return false;
    }
    CInstallerSignature signature;
    product.ReadPublisher();
    // A verification may ask the network whether a certificate was revoked.
    report.BeforeWait();
    const bool admitted = VerifyInstaller(*installer, product.m_publisher, &signature);
    report.Verified(product, signature, admitted);
    if (!admitted)
        return false;
    report.BeforeWait();
    HRESULT launchError = S_OK;
    const unique_handle process = LaunchInstaller(*installer, update.m_strParameters, &launchError);
    if (started == INSTALLER_FILE_PROGRAM)
        installer.reset();
    if (!process)
    {
        report.InstallerNotStarted(product, launchError);
        return false;
    }
    const std::optional<DWORD> exitCode = WaitForInstaller(process, dwInstallerTimeout);
    if (!exitCode)
    {
        report.InstallerStillRunning(product, dwInstallerTimeout);
        return false;
    }
    const bool succeeded = InstallationSucceeded(update, *exitCode);
    report.InstallerExited(product, *exitCode, succeeded);
    return succeeded;
}

// What an offer shows.
struct OfferText
{
    std::wstring strTitle;
    std::wstring strMessage;
    // Null keeps the box's "Install".
    const wchar_t* pszAction;
};

OfferText EntryOffer(const CUpdateInfo& update)
{
    return {update.m_strTitle, update.m_strMessage, ActionButtonCaption(update.m_nType)};
}

// An update offered before anything is downloaded (a silent update or a predownload, asked
// first or held): its entry's texts, where it has them, and a download to accept.
OfferText DownloadFirstOffer(const CProductInfo& product)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    return {update.m_strTitle.empty() ? product.m_strName : update.m_strTitle,
            update.m_strMessage.empty()
                ? L"A new version of " + product.m_strName + L" is ready to install."
                : update.m_strMessage,
            L"Download"};
}

// The limits of an installer's transfer: at most the entry's "size", else
// `ullInstallerMaxBytes`; https only where the policy says so; no longer than
// `dwTimeLimit`.
CTransferLimits InstallerLimits(const CUpdateInfo& update, const CProductPolicy& policy,
                                ULONGLONG ullInstallerMaxBytes, DWORD dwTimeLimit)
{
    CTransferLimits limits =
        InstallerTransferLimits(policy.m_bRequireHttps, update.m_ullSize, ullInstallerMaxBytes);
    limits.m_dwTimeLimitMilliseconds = dwTimeLimit;
    return limits;
}

// Tells the download's end, and, when a byte bound ended it, which one.
void ReportDownload(const CProductInfo& product, HRESULT hr, DWORD httpStatus,
                    const CTransferLimits& limits, IUpdateReport& report)
{
    report.Downloaded(product, hr, httpStatus);
    if (hr == kTransferTooLarge || hr == kTransferDiskFull)
        report.DownloadBounded(product, hr, limits.m_ullMaxBytes);
}

// Tells how the download of an installer no one watches ended, and the time limit when it
// was reached.
void ReportUnwatchedDownload(const CProductInfo& product, const CDownloader& download,
                             const CTransferLimits& limits, IUpdateReport& report)
{
    ReportDownload(product, download.m_hr, download.m_dwHttpStatus, limits, report);
    if (download.m_hr == kTransferTimeLimit)
        report.TimeLimitReached(product, TIME_LIMIT_UNWATCHED_INSTALLER,
                                limits.m_dwTimeLimitMilliseconds);
}

// Shows the offer, waits for the answer and tells it. The box ends with IDOK, IDTIMEOUT, or
// -1 when its window could not be made; any other end declines.
OfferAnswer Offer(const CProductInfo& product, const OfferText& text, CThemeCache& themes,
                  DWORD dwAnswerTimeout, IUpdateReport& report)
{
    CMessageDlg dialog(text.strTitle, text.strMessage, text.pszAction,
                       OfferTheme(*product.m_pUpdate, themes), dwAnswerTimeout);
    report.BeforeWait();
    const INT_PTR result = dialog.DoModal();
    const OfferAnswer answer = result == IDOK        ? OFFER_ACCEPTED
                               : result == IDTIMEOUT ? OFFER_UNANSWERED
                               : result == -1        ? OFFER_NO_WINDOW
                                                     : OFFER_DECLINED;
    report.OfferAnswered(product, answer);
    return answer;
}

// An offer nobody answered, or whose window could not be made, is postponed; a declined one
// is handled.
UpdateOutcome Declined(OfferAnswer answer)
{
    return answer == OFFER_DECLINED ? UPDATE_HANDLED : UPDATE_POSTPONED;
}

void PerformSilentUpdate(CProductInfo& product, DWORD dwInstallerTimeout,
                         const CProductPolicy& policy, ULONGLONG ullInstallerMaxBytes,
                         const CTransferTimeLimits& timeLimits, IUpdateReport& report)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    const CTransferLimits limits =
        InstallerLimits(update, policy, ullInstallerMaxBytes, timeLimits.m_dwUnwatchedInstaller);
    report.BeforeWait();
    const CDownloader download(update.m_strDownloadLink, limits);
    ReportUnwatchedDownload(product, download, limits, report);
    if (FAILED(download.m_hr))
        return;
    if (InstallFile(product, download.m_strFile, dwInstallerTimeout, report))
        RecordVersion(product, report);
}

// The version is never recorded: the same offer comes back at the next due check, until
// the product's own installation raises its version.
UpdateOutcome PerformLinkUpdate(const CProductInfo& product, CThemeCache& themes,
                                DWORD dwAnswerTimeout, IUpdateReport& report)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    if (const OfferAnswer answer =
            Offer(product, EntryOffer(update), themes, dwAnswerTimeout, report);
        answer != OFFER_ACCEPTED)
        return Declined(answer);
    // A page that is no web address opens nothing, as if the offer had been declined.
    if (!IsWebPageAddress(update.m_strDownloadPage))
    {
        report.PageOpened(product, false);
        return UPDATE_HANDLED;
    }
    report.BeforeWait();
    OpenDownloadPage(update.m_strDownloadPage);
    report.PageOpened(product, true);
    return UPDATE_HANDLED;
}

// Offers the update, then downloads it behind the dialog, whose "Install" runs it: a
// "downloadlink" entry, and any update offered before it is downloaded.
UpdateOutcome PerformDownloadLinkUpdate(CProductInfo& product, const OfferText& text,
                                        CThemeCache& themes, DWORD dwAnswerTimeout,
                                        DWORD dwInstallerTimeout, const CProductPolicy& policy,
                                        ULONGLONG ullInstallerMaxBytes,
                                        const CTransferTimeLimits& timeLimits,
                                        IUpdateReport& report)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    if (const OfferAnswer answer = Offer(product, text, themes, dwAnswerTimeout, report);
        answer != OFFER_ACCEPTED)
        return Declined(answer);
    // The dialog itself reports a failed download before it ends. It waits for "Install",
    // and its report for OK, as long as the offer waited for its answer; a transfer that
    // has not ended within its time limit closes it unanswered.
    const DWORD timeLimit = timeLimits.m_dwDownloadDialog;
    const CTransferLimits limits = InstallerLimits(update, policy, ullInstallerMaxBytes, timeLimit);
    CDownloadDlg download(update.m_strDownloadLink, dwAnswerTimeout, limits);
    report.BeforeWait();
    const INT_PTR installPressed = download.DoModal();
    if (installPressed == -1)
    {
        // No transfer started and no one saw a window: the offer comes back next run.
        report.DownloadDialogEnded(product, DIALOG_NO_WINDOW);
        return UPDATE_POSTPONED;
    }
    ReportDownload(product, download.m_hr, 0, limits, report);
    if (installPressed == IDTIMEOUT && download.m_hr == kTransferTimeLimit)
    {
        // Nobody could wait that long: the next run offers the update again.
        report.TimeLimitReached(product, TIME_LIMIT_DOWNLOAD_DIALOG, timeLimit);
        return UPDATE_POSTPONED;
    }
    if (installPressed == IDTIMEOUT && SUCCEEDED(download.m_hr))
    {
        // The installer is left to the sweep of day-old downloads; the next run offers it
        // again.
        report.DownloadDialogEnded(product, DIALOG_INSTALL_UNANSWERED);
        return UPDATE_POSTPONED;
    }
    if (installPressed == IDTIMEOUT)
        report.DownloadDialogEnded(product, DIALOG_REPORT_UNANSWERED);
    if (installPressed != IDOK)
    {
        if (SUCCEEDED(download.m_hr))
            report.DownloadDialogEnded(product, DIALOG_CLOSED_WITHOUT_INSTALLING);
        return UPDATE_HANDLED;
    }
    if (InstallFile(product, download.m_strFile, dwInstallerTimeout, report))
        RecordVersion(product, report);
    return UPDATE_HANDLED;
}

// The installer arrives before the user is asked; a failed download asks nothing.
UpdateOutcome PerformPredownloadUpdate(CProductInfo& product, CThemeCache& themes,
                                       DWORD dwAnswerTimeout, DWORD dwInstallerTimeout,
                                       const CProductPolicy& policy, ULONGLONG ullInstallerMaxBytes,
                                       const CTransferTimeLimits& timeLimits, IUpdateReport& report)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    const CTransferLimits limits =
        InstallerLimits(update, policy, ullInstallerMaxBytes, timeLimits.m_dwUnwatchedInstaller);
    report.BeforeWait();
    const CDownloader download(update.m_strDownloadLink, limits);
    ReportUnwatchedDownload(product, download, limits, report);
    if (FAILED(download.m_hr))
        return UPDATE_HANDLED;
    if (const OfferAnswer answer =
            Offer(product, EntryOffer(update), themes, dwAnswerTimeout, report);
        answer != OFFER_ACCEPTED)
        return Declined(answer);
    if (InstallFile(product, download.m_strFile, dwInstallerTimeout, report))
        RecordVersion(product, report);
    return UPDATE_HANDLED;
}
} // namespace

void ProcessProduct(CProductInfo& product, CThemeCache& themes, IUpdateReport& report,
                    DWORD dwAnswerTimeout, DWORD dwInstallerTimeout, const CProductPolicy& policy,
                    CReleaseGate* gate, ULONGLONG ullInstallerMaxBytes,
                    const CTransferTimeLimits& timeLimits)
{
    // A product the policy turns off is never checked, so it has no entry; nothing is
    // written for it here either.
    if (product.m_pUpdate == nullptr || policy.m_nMode == UPDATE_MODE_OFF)
        return;
    const CUpdateInfo& update = *product.m_pUpdate;

    bool newer =
        IsNewerVersion(ParseVersion(product.m_strVersion), ParseVersion(update.m_strVersion));
    report.Compared(product, newer);
    // A version not released here yet: the check is recorded, the check URL adopted, and the
    // next due check weighs it again.
    if (newer && gate != nullptr && !gate->IsReleased(product, policy, report))
        newer = false;
    if (newer && PerformUpdate(product, themes, report, dwAnswerTimeout, dwInstallerTimeout, policy,
                               ullInstallerMaxBytes, timeLimits) == UPDATE_POSTPONED)
    {
        report.Recorded(product, RECORDED_NOTHING);
        return;
    }

    // Whatever the update did, the check itself is recorded; a check URL the policy forbids
    // is not adopted.
    if (!update.m_strCheckURL.empty() && update.m_strCheckURL != product.m_strUpdateURL)
    {
        if (policy.m_bRequireHttps && !IsHttpsAddress(update.m_strCheckURL))
        {
            report.PolicyApplied(product, POLICY_CHECK_URL_NOT_HTTPS);
        }
        else
        {
            product.m_strUpdateURL = update.m_strCheckURL;
            product.WriteUpdateURL();
            report.Recorded(product, RECORDED_UPDATE_URL);
        }
    }
    product.WriteLastUpdate();
    report.Recorded(product, RECORDED_LAST_UPDATE);
    if (product.m_signedAccepted)
        report.Recorded(product, RECORDED_MANIFEST_SIGNED);
}

UpdateOutcome PerformUpdate(CProductInfo& product, CThemeCache& themes, IUpdateReport& report,
                            DWORD dwAnswerTimeout, DWORD dwInstallerTimeout,
                            const CProductPolicy& policy, ULONGLONG ullInstallerMaxBytes,
                            const CTransferTimeLimits& timeLimits)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    ActionReading reading;
    reading.nType = update.m_nType;
    reading.nMode = policy.m_nMode;
    reading.bRequireHttps = policy.m_bRequireHttps;
    reading.bPageHttps = IsHttpsAddress(update.m_strDownloadPage);
    reading.presence = ReadDesktopPresence();
    if (IsHoldWeighed(reading))
    {
        // Weighed just before the download, which nobody has asked for.
        const CDownloadConditions conditions = ReadDownloadConditions();
        reading.nHold = DecideDownloadHold(/*bUserAsked=*/false, conditions, policy);
        report.DownloadWeighed(product, conditions, reading.nHold);
    }
    switch (DecideAction(reading))
    {
    case ACTION_POSTPONED:
        report.Postponed(product, ShownType(reading) != UPDATE_SILENT);
        return UPDATE_POSTPONED;
    case ACTION_ASK_FIRST:
        report.PolicyApplied(product, POLICY_ASK_FIRST);
        return PerformDownloadLinkUpdate(product, DownloadFirstOffer(product), themes,
                                         dwAnswerTimeout, dwInstallerTimeout, policy,
                                         ullInstallerMaxBytes, timeLimits, report);
    case ACTION_HELD_POSTPONED:
        return UPDATE_POSTPONED;
    case ACTION_HELD_OFFERED:
        return PerformDownloadLinkUpdate(product, DownloadFirstOffer(product), themes,
                                         dwAnswerTimeout, dwInstallerTimeout, policy,
                                         ullInstallerMaxBytes, timeLimits, report);
    case ACTION_PAGE_NOT_HTTPS:
        // The check is recorded, as for an entry that offers nothing.
        report.PolicyApplied(product, POLICY_PAGE_NOT_HTTPS);
        return UPDATE_HANDLED;
    case ACTION_INSTALL:
    case ACTION_OFFER:
        break;
    }
    switch (update.m_nType)
    {
    case UPDATE_SILENT:
        PerformSilentUpdate(product, dwInstallerTimeout, policy, ullInstallerMaxBytes, timeLimits,
                            report);
        return UPDATE_HANDLED;
    case UPDATE_LINK:
        return PerformLinkUpdate(product, themes, dwAnswerTimeout, report);
    case UPDATE_DOWNLOADLINK:
        return PerformDownloadLinkUpdate(product, EntryOffer(update), themes, dwAnswerTimeout,
                                         dwInstallerTimeout, policy, ullInstallerMaxBytes,
                                         timeLimits, report);
    case UPDATE_PREDOWNLOAD:
        return PerformPredownloadUpdate(product, themes, dwAnswerTimeout, dwInstallerTimeout,
                                        policy, ullInstallerMaxBytes, timeLimits, report);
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
