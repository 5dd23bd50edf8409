#pragma once

#include "decision/ManifestAcceptance.h"
#include "decision/SuppressionWindow.h"
#include "UpdateReport.h"

#include <windows.h>

#include <cstddef>
#include <string>

// The run log's reading of a run: every event becomes the line a support desk reads,
// "Alpha: offer accepted", in the process's log (CRunLog::Write), which gathers lines until
// the run waits or ends.
class CRunLogReport : public IUpdateReport
{
  public:
    // Another run was going on, so this one read and wrote nothing.
    void RunNotStarted();
    void RunStarted(size_t products, size_t due);
    // A product key was left out of the run: `hr` is why its reading failed.
    void ProductLeftOut(const CProductInfo& product, HRESULT hr);
    // The product's "CurrentVersion" is there but could not be read: no version is taken
    // as installed.
    void VersionUnreadable(const CProductInfo& product);
    // The product is not due: its check is due at `due`, local time.
    void NotDue(const CProductInfo& product, const FILETIME& due);
    // `elapsed` in milliseconds.
    void RunEnded(ULONGLONG elapsed);

    void Fetched(const CProductInfo& product, const ManifestFetch& fetch) override;
    void Matched(const CProductInfo& product, std::optional<EntryFault> entry) override;
    // The loaded manifest has no entry of the product's id.
    void EntryMissing(const CProductInfo& product, const CUpdateManifest& manifest);
    void Compared(const CProductInfo& product, bool newer) override;
    void TargetPrefixHeld(const CProductInfo& product, const CPolicySetting& setting,
                          bool damaged) override;
    void RolloutWeighed(const CProductInfo& product, const CRolloutShare& share, int64_t end,
                        std::optional<uint64_t> position, bool offered) override;
    void RolloutIgnored(const CProductInfo& product, const CPolicySetting& setting) override;
    void InstallationIdChanged(InstallationIdChange change, DWORD type, DWORD size) override;
    void Postponed(const CProductInfo& product, bool offer) override;
    void PolicyApplied(const CProductInfo& product, PolicyDecision decision) override;
    void DownloadWeighed(const CProductInfo& product, const CDownloadConditions& conditions,
                         unsigned hold) override;
    void OfferAnswered(const CProductInfo& product, OfferAnswer answer) override;
    void Downloaded(const CProductInfo& product, HRESULT hr, DWORD httpStatus) override;
    void DownloadBounded(const CProductInfo& product, HRESULT hr, ULONGLONG maxBytes) override;
    void BindingChecked(const CProductInfo& product, const CInstallerBinding& binding) override;
    void DownloadDialogEnded(const CProductInfo& product, DownloadDialogEnd end) override;
    void TimeLimitReached(const CProductInfo& product, TransferTimeLimit which,
                          DWORD limit) override;
    void InstallerTypeRefused(const CProductInfo& product, const std::wstring& suffix) override;
    void Verified(const CProductInfo& product, const CInstallerSignature& signature,
                  bool admitted) override;
    void InstallerNotStarted(const CProductInfo& product, HRESULT error) override;
    void InstallerStillRunning(const CProductInfo& product, DWORD waited) override;
    void InstallerExited(const CProductInfo& product, DWORD exitCode, bool succeeded) override;
    void PageOpened(const CProductInfo& product, bool opened) override;
    void Recorded(const CProductInfo& product, RecordedValue value) override;
    // Writes out the lines gathered so far.
    void BeforeWait() override;

    // The administrator's policy read at the start of the run: each value in force and each
    // damaged one.
    void PolicyRead(const CPolicyStore& policy);
    // The product takes nothing of its fetched manifest, judged `verdict` from `readings`: it
    // is as if the manifest could not be fetched.
    void ManifestRefused(const CProductInfo& product, ManifestVerdict verdict,
                         const CManifestReadings& readings);
    // The manifests' interval was longer than the maker key stores.
    void IntervalShortened(DWORD prescribed, DWORD stored);
    void NotChecked(const CProductInfo& product, NotCheckedReason reason,
                    const CPolicySetting& setting) override;
    // The policy's daily window holds now: the run checks nothing.
    void Suppressed(const CSuppressionWindow& window);
    // The window's three values are not all set and valid, so there is none.
    void SuppressionIgnored(const CPolicySuppression& suppression);
};
