#pragma once

#include "download/TransferBounds.h"
#include "download/TransferTimeLimits.h"
#include "install/InstallerLaunch.h"
#include "manifest/UpdateType.h"
#include "policy/ProductPolicy.h"
#include "ProductInfo.h"
#include "ReleaseGate.h"
#include "ui/MessageDlg.h"
#include "ui/ThemeCache.h"
#include "UpdateReport.h"

// What became of an update the entry offered.
enum UpdateOutcome
{
    // Carried out, declined or failed: the check is recorded.
    UPDATE_HANDLED,
    // Nobody could see the offer or nobody answered it: nothing is recorded, so the
    // product stays due and the next run offers it again.
    UPDATE_POSTPONED,
};

// Compares a matched product's version with its manifest entry's, carries out the
// entry's update when it offers a newer one, and records the check: the new version
// after a successful installation, the manifest's check URL, and the check time; a
// postponed update records nothing. Does nothing for a product without an entry. Each step
// is told to `report` as it happens.
// An offer is shown in its theme from the run's `themes`. `dwAnswerTimeout` is how long an
// offer, and the download dialog after it, waits for its answer; `dwInstallerTimeout` how
// long an installer is waited for. `policy` is what the administrator's policy asks of the
// product: with https only, a check URL that is not https is not adopted. A newer version
// the `gate` does not release here yet (a target version prefix, a staged rollout) is
// handled as one that is not newer; without a gate every newer version is released. An
// installer whose entry gives no "size" may bring `ullInstallerMaxBytes`; `timeLimits`
// bound the installer's transfer.
void ProcessProduct(CProductInfo& product, CThemeCache& themes, IUpdateReport& report,
                    DWORD dwAnswerTimeout = MESSAGE_ANSWER_TIMEOUT,
                    DWORD dwInstallerTimeout = INSTALLER_WAIT_TIMEOUT,
                    const CProductPolicy& policy = CProductPolicy(), CReleaseGate* gate = nullptr,
                    ULONGLONG ullInstallerMaxBytes = kInstallerMaxBytes,
                    const CTransferTimeLimits& timeLimits = CTransferTimeLimits());

// Carries out the entry's update kind for a product whose entry offers a newer version;
// records the version only when the installation succeeded. Decided in this order: no one
// can see the update's windows now (postponed); the policy asks first (a silent update or
// a predownload is offered, then downloaded behind the dialog); the machine holds a
// download nobody asked for (DownloadHold.h: a silent update is postponed, a predownload
// offered first). With https only, installers come over https alone and a link's page that
// is not https is not offered.
UpdateOutcome PerformUpdate(CProductInfo& product, CThemeCache& themes, IUpdateReport& report,
                            DWORD dwAnswerTimeout = MESSAGE_ANSWER_TIMEOUT,
                            DWORD dwInstallerTimeout = INSTALLER_WAIT_TIMEOUT,
                            const CProductPolicy& policy = CProductPolicy(),
                            ULONGLONG ullInstallerMaxBytes = kInstallerMaxBytes,
                            const CTransferTimeLimits& timeLimits = CTransferTimeLimits());

// The theme an offer of the entry is shown in: the one of the folder its theme names, loaded
// the first time an offer names that folder. Null, the plain box, when the entry names no
// theme or the run loads no more folders.
const CUpdateTheme* OfferTheme(const CUpdateInfo& update, CThemeCache& themes);

// The action button's caption for an update kind; null keeps the box's "Install".
const wchar_t* ActionButtonCaption(UpdateType type);
