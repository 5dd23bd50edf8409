#pragma once

#include "decision/RolloutShare.h"
#include "manifest/ManifestMap.h"
#include "manifest/UpdateInfo.h"
#include "policy/DownloadHold.h"
#include "policy/PolicyStore.h"

#include <windows.h>

#include <cstdint>
#include <optional>

class CInstallerBinding;
class CInstallerSignature;
class CProductInfo;

// How the user answered an offer.
enum OfferAnswer
{
    OFFER_ACCEPTED,
    OFFER_DECLINED,
    // Nobody answered in time.
    OFFER_UNANSWERED,
    // Its window could not be made, so nobody saw it.
    OFFER_NO_WINDOW,
};

// How the download dialog ended without an installation it could start.
enum DownloadDialogEnd
{
    // Its window could not be made: no transfer started.
    DIALOG_NO_WINDOW,
    // The download succeeded and nobody pressed "Install" in time.
    DIALOG_INSTALL_UNANSWERED,
    // The download failed and nobody acknowledged its report in time.
    DIALOG_REPORT_UNANSWERED,
    // The download succeeded and the user closed the dialog instead of installing.
    DIALOG_CLOSED_WITHOUT_INSTALLING,
};

// The time limit a transfer was given up at (TransferTimeLimits.h).
enum TransferTimeLimit
{
    // The manifest's transfer, from its request.
    TIME_LIMIT_MANIFEST,
    // The transfer of an installer no one watches (silent, predownload), from its request.
    TIME_LIMIT_UNWATCHED_INSTALLER,
    // The download dialog's transfer, from the dialog's opening: the update is postponed.
    TIME_LIMIT_DOWNLOAD_DIALOG,
};

// What the administrator's policy decided about a product's update, besides the downloads
// the hold weighs.
enum PolicyDecision
{
    // Ask first: the update is offered before anything is downloaded.
    POLICY_ASK_FIRST,
    // Only https: the link's download page is not https, so its offer is not shown.
    POLICY_PAGE_NOT_HTTPS,
    // Only https: the entry's check URL is not https, so it is not adopted.
    POLICY_CHECK_URL_NOT_HTTPS,
};

// What a product's check wrote, or that it wrote nothing.
enum RecordedValue
{
    RECORDED_CURRENT_VERSION,
    RECORDED_UPDATE_URL,
    RECORDED_LAST_UPDATE,
    RECORDED_MANIFEST_SIGNED,
    // Nothing at all: the product stays due and the next run offers the update again.
    RECORDED_NOTHING,
};

// Why the administrator's policy kept a due product from being checked.
enum NotCheckedReason
{
    // The product's update mode is 0.
    NOT_CHECKED_OFF,
    // Only https addresses are used, and the product's manifest URL is not one.
    NOT_CHECKED_MANIFEST_NOT_HTTPS,
};

// What became of the maker key's "InstallationId" when a staged rollout first needed it.
enum InstallationIdChange
{
    INSTALLATION_ID_MADE,     // there was none: 16 new random bytes were recorded
    INSTALLATION_ID_REPLACED, // it was of another type or length: new bytes replaced it
    INSTALLATION_ID_FAILED,   // none could be made or recorded: no staged rollout reaches here
};

// What the update cycle and its actions tell as they go, so that the actions name what
// happened and compose no text; the run log decides how it reads. Each call is about the
// product it is given, whose values and entry (`m_pUpdate`) are as the event left them; a
// call carries only what the product does not.
class IUpdateReport
{
  public:
    // The policy `setting` kept the due product from being checked: nothing is requested
    // or written for it.
    virtual void NotChecked(const CProductInfo& product, NotCheckedReason reason,
                            const CPolicySetting& setting) = 0;
    // The product's manifest was fetched, or used from an earlier product's fetch.
    virtual void Fetched(const CProductInfo& product, const ManifestFetch& fetch) = 0;
    // A loaded manifest was searched for the product's entry: ENTRY_VALID when it was found,
    // the fault for which the manifest dropped it, or none when it has no entry of that id.
    virtual void Matched(const CProductInfo& product, std::optional<EntryFault> entry) = 0;
    // The installed version was compared with the offered one.
    virtual void Compared(const CProductInfo& product, bool newer) = 0;
    // The policy's target version prefix `setting` holds the newer version back: the
    // version lies outside it, or (`damaged`) the prefix cannot be read, which holds every
    // version back.
    virtual void TargetPrefixHeld(const CProductInfo& product, const CPolicySetting& setting,
                                  bool damaged) = 0;
    // The entry's staged rollout was weighed: its share now, the moment it reaches everyone,
    // this installation's position (of 2^64) where one was needed and could be had, and
    // whether the newer version is offered here.
    virtual void RolloutWeighed(const CProductInfo& product, const CRolloutShare& share,
                                int64_t end, std::optional<uint64_t> position, bool offered) = 0;
    // The pilot policy `setting` makes the entry's staged rollout whole on this machine.
    virtual void RolloutIgnored(const CProductInfo& product, const CPolicySetting& setting) = 0;
    // The maker key's "InstallationId" was made, replaced (it had `type` and `size`), or
    // could not be had.
    virtual void InstallationIdChanged(InstallationIdChange change, DWORD type, DWORD size) = 0;
    // The update was put off before anything was done: no one can see its windows now, an
    // offer when `offer` is set, else a silent update's elevation prompt.
    virtual void Postponed(const CProductInfo& product, bool offer) = 0;
    virtual void PolicyApplied(const CProductInfo& product, PolicyDecision decision) = 0;
    // A download nobody asked for was weighed, just before it, against what the machine
    // said: `hold` is why it is held (DownloadHold flags), HOLD_NONE when it goes ahead.
    virtual void DownloadWeighed(const CProductInfo& product, const CDownloadConditions& conditions,
                                 unsigned hold) = 0;
    virtual void OfferAnswered(const CProductInfo& product, OfferAnswer answer) = 0;
    // The installer's download ended; `httpStatus` is 0 when no status is known.
    virtual void Downloaded(const CProductInfo& product, HRESULT hr, DWORD httpStatus) = 0;
    // A byte bound ended the installer's download: `hr` is kTransferTooLarge, for more than
    // `maxBytes` announced or arrived, or kTransferDiskFull, for the volume's free space.
    virtual void DownloadBounded(const CProductInfo& product, HRESULT hr, ULONGLONG maxBytes) = 0;
    virtual void DownloadDialogEnded(const CProductInfo& product, DownloadDialogEnd end) = 0;
    // The installer was held to the size and digest its entry gives, before its signature.
    virtual void BindingChecked(const CProductInfo& product, const CInstallerBinding& binding) = 0;
    // A transfer was given up on, `limit` milliseconds after it began.
    virtual void TimeLimitReached(const CProductInfo& product, TransferTimeLimit which,
                                  DWORD limit) = 0;
    // The installer was refused before its verification: it is saved with a file-type
    // `suffix` the updater does not start.
    virtual void InstallerTypeRefused(const CProductInfo& product, const std::wstring& suffix) = 0;
    // The installer's signature was checked against the product's publisher pin.
    virtual void Verified(const CProductInfo& product, const CInstallerSignature& signature,
                          bool admitted) = 0;
    // The installer's launch started nothing: `error` as LaunchInstaller tells it.
    virtual void InstallerNotStarted(const CProductInfo& product, HRESULT error) = 0;
    // The installer was left running after it had been waited for `waited` milliseconds.
    virtual void InstallerStillRunning(const CProductInfo& product, DWORD waited) = 0;
    virtual void InstallerExited(const CProductInfo& product, DWORD exitCode, bool succeeded) = 0;
    // The entry's download page was opened in the browser, or not, for it is no web address.
    virtual void PageOpened(const CProductInfo& product, bool opened) = 0;
    virtual void Recorded(const CProductInfo& product, RecordedValue value) = 0;
    // A window or a wait comes next: a download, an offer, the download dialog, an
    // installer's verification or run, a page handed to the browser. What was told before
    // must not wait behind it.
    virtual void BeforeWait() = 0;

  protected:
    ~IUpdateReport() = default;
};
