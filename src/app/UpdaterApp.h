#pragma once

#include "decision/ProductDecision.h"
#include "download/TransferThreads.h"
#include "framework/ComApartment.h"
#include "framework/WinApp.h"
#include "manifest/ManifestMap.h"
#include "manifest/ProductSigning.h"
#include "policy/PolicyStore.h"
#include "ProductInfo.h"
#include "RunLogReport.h"
#include "ui/ThemeCache.h"
#include "UpdateActions.h"

#include <optional>
#include <utility>
#include <vector>

// The updater's application object: one update cycle over all registered products,
// run inside InitInstance, after which the process ends.
class CUpdaterApp : public CWinApp
{
  public:
    BOOL InitInstance() override;

    void ReadInterval();
    void WriteInterval() const;
    void LoadProducts();
    // Fetches the manifests of the due products and matches each with its entry; every
    // manifest is fetched before any update runs.
    void CheckDueProducts();
    // Handles the products strictly one after the other. Virtual for the test build whose
    // run crashes here.
    virtual void ProcessProducts();

    // Destroyed in reverse order: the manifests go before the products that borrow
    // their entries.
    std::vector<CProductInfo> m_aProducts;
    // The product keys that LoadProducts left out, and why (Read's result), for the log.
    std::vector<std::pair<CProductInfo, HRESULT>> m_aLeftOut;
    CManifestMap m_manifests;
    // The themes of the offers shown in this run, each folder loaded once.
    CThemeCache m_themes;
    // What the run and its products' updates tell the run log.
    CRunLogReport m_report;
    // The administrator's policy, read once at the start of the run.
    CPolicyStore m_policy{nullptr, nullptr};
    DWORD m_dwInterval = 0;
    // How long an offer and the download dialog wait for an answer, and how long an
    // installer is waited for.
    DWORD m_dwAnswerTimeout = MESSAGE_ANSWER_TIMEOUT;
    DWORD m_dwInstallerTimeout = INSTALLER_WAIT_TIMEOUT;
    // The most an installer whose entry gives no "size" may bring.
    ULONGLONG m_ullInstallerMaxBytes = kInstallerMaxBytes;
    // How long manifest and installer transfers may take.
    CTransferTimeLimits m_timeLimits;

  private:
    // What the due rule and the policy's check decisions are fed for the product, now.
    CheckReading ReadCheck(const CProductInfo& product, const CProductPolicy& policy) const;
    // Tells the log what it must know of the products before any is checked: the keys left
    // out, a version that could not be read, and each product not due with its due time.
    void ReportProducts();
    // Whether the product is due and its update mode lets it be checked.
    bool IsCounted(const CProductInfo& product) const;
    // Whether the policy's daily window, which holds now, lets this run check nothing; an
    // incomplete or damaged window is ignored and told.
    bool IsSuppressed();
    // Holds the product's installers to the policy's publisher for it, when there is one.
    void ApplyPublisherPolicy(CProductInfo& product) const;
    // What decides whether the product takes a manifest only with a valid signature (its pin
    // and kept signing time left unread); reads the product's check values first when the
    // load did not.
    CProductSigning RequiredSigning(CProductInfo& product) const;
    // How the signature of the manifest at `url` is wanted, by the products to be checked.
    SignatureWanted SignatureWantedFor(const std::wstring& url);
    // Whether the product takes the manifest it fetched; logs why not. A product that
    // requires a signature notes its signing time, to be kept when its check is recorded.
    bool AcceptManifest(CProductInfo& product, const CUpdateManifest& manifest);

    // Joined for the first due product and left at the end of the run: every download,
    // manifest and window of a run comes after it, and a run with nothing due does not
    // pay for it (joining starts the apartment's window and with it the display).
    std::optional<ComApartment> m_apartment;
    // The run's transfer threads, from its first due product to its end: every manifest
    // and installer of the run is fetched on them, and their apartments are joined once.
    std::optional<CTransferThreads> m_transferThreads;
};
