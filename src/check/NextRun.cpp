#include "check/NextRun.h"

#include "decision/ReleaseDecision.h"
#include "decision/RolloutPosition.h"
#include "decision/RolloutShare.h"
#include "decision/UtcTime.h"
#include "decision/Version.h"
#include "download/DownloadTarget.h"
#include "framework/AsciiCase.h"
#include "framework/FileTimes.h"
#include "framework/MakerKey.h"
#include "framework/StoreValues.h"
#include "manifest/ManifestMap.h"
#include "manifest/ProductSigning.h"
#include "policy/DownloadHold.h"
#include "policy/PolicyStore.h"
#include "report/CheckLogText.h"

namespace
{
constexpr DWORD kProductNameUnits = 260;

// A registered product as the run loads it.
struct StoredProduct
{
    std::wstring strName;
    std::wstring strVersion;
    std::wstring strUpdateURL;
    FILETIME ftLastUpdate = {};
    // What the judgement of its manifest is made of, as the run reads it for a product it
    // checks.
    CProductSigning signing;
};

// The products the run would load, in the registry's order: a product whose key cannot be
// read or that has no "UpdateURL" is left out, as the run leaves it out.
std::vector<StoredProduct> ReadProducts(HKEY makerKey, const CPolicyStore& policy)
{
    std::vector<StoredProduct> products;
    wchar_t name[kProductNameUnits];
    for (DWORD index = 0; ::RegEnumKeyW(makerKey, index, name, kProductNameUnits) == ERROR_SUCCESS;
         ++index)
    {
        const unique_hkey productKey = OpenProductKey(makerKey, name, KEY_READ);
        if (!productKey)
            continue;
        StoredProduct product{name, ReadStoreString(productKey.get(), L"CurrentVersion"),
                              ReadStoreString(productKey.get(), L"UpdateURL"),
                              ReadStoreTime(productKey.get(), L"LastUpdate")};
        if (product.strUpdateURL.empty())
            continue;
        CProductSigning& signing = product.signing;
        signing.m_bSignedManifest = ReadSignedManifest(productKey.get());
        signing.m_bPolicyRequires = policy.GetProductPolicy(name).m_bRequireSignedManifests;
        if (signing.IsRequired())
        {
            signing.m_pin =
                CPublisherPin::ForProduct(policy.GetProductPublisher(name), productKey.get());
            signing.m_kept = ReadManifestSigned(productKey.get());
        }
        products.push_back(std::move(product));
    }
    return products;
}

// What the machine says about the downloads nobody asked for, read once, when the first
// update that would weigh them comes.
class CConditions
{
  public:
    const CDownloadConditions& Get()
    {
        if (!m_conditions)
            m_conditions = ReadDownloadConditions();
        return *m_conditions;
    }

  private:
    std::optional<CDownloadConditions> m_conditions;
};

// How the signature of the manifest at `url` is wanted by the products the run counts there,
// as the run asks them at the address's first fetch.
SignatureWanted SignatureWantedFor(const std::wstring& url,
                                   const std::vector<StoredProduct>& products,
                                   const std::vector<CheckVerdict>& checks)
{
    size_t requiring = 0;
    size_t checked = 0;
    for (size_t index = 0; index < products.size(); ++index)
    {
        if (!EqualsIgnoringAsciiCase(products[index].strUpdateURL, url) ||
            !IsCounted(checks[index]))
            continue;
        ++checked;
        requiring += products[index].signing.IsRequired() ? 1 : 0;
    }
    return SignatureWantedBy(requiring, checked);
}

// Whether the newer version is released to this installation, decided as the run decides it.
// The installation id is only read: where the run would make one, the rollout stays
// undecided. `reason` is told why a version is held or undecided.
ReleaseVerdict JudgeRelease(const CPolicyStore& policy, const CProductPolicy& productPolicy,
                            const StoredProduct& product, const CUpdateInfo& update,
                            const std::optional<InstallationId>& id, std::wstring& reason)
{
    const CPolicySetting* prefixSetting =
        policy.GetWinningSetting(POLICY_PRODUCT_TARGET_VERSION_PREFIX, product.strName);
    ReleaseReading reading;
    reading.nPrefix = JudgeTargetPrefix(prefixSetting, update.m_strVersion);
    if (update.HasRollout())
    {
        FILETIME utc = {};
        ::GetSystemTimeAsFileTime(&utc);
        reading.share = RolloutShare(*update.m_nRolloutStart, *update.m_nRolloutDays,
                                     UtcSecondsFromFileTime(utc));
    }
    reading.bIgnoreRollouts = productPolicy.m_bIgnoreStagedRollouts;
    ReleaseDecision decision = DecideRelease(reading);
    // The place is looked for only where the run looks for it.
    if (decision.nStage == RELEASE_BY_POSITION && id)
    {
        reading.bIdRead = true;
        reading.position = RolloutPosition(*id, update.m_strAppId);
        decision = DecideRelease(reading);
    }
    if (decision.nVerdict == RELEASE_OFFERED)
        return RELEASE_OFFERED;
    if (decision.nStage == RELEASE_BY_TARGET_PREFIX)
    {
        reason = TargetPrefixHeldText(update.m_strVersion, *prefixSetting,
                                      reading.nPrefix == TARGET_PREFIX_DAMAGED);
        return decision.nVerdict;
    }
    const int64_t end = RolloutEnd(*update.m_nRolloutStart, *update.m_nRolloutDays);
    if (decision.nVerdict == RELEASE_UNDECIDED)
        reason = L"staged rollout: " + update.m_strVersion + L" reaches " +
                 ShareText(reading.share->Fraction()) + L" now, everyone on " + UtcDateText(end) +
                 L"; this installation has no InstallationId yet, which the run makes";
    else
        reason = RolloutText(update.m_strVersion, *reading.share, end, reading.position, false);
    return decision.nVerdict;
}

// The run log's words for the stage that decides.
std::wstring ActionReason(ActionVerdict verdict, const ActionReading& reading,
                          const StoredProduct& product, const CUpdateInfo& update)
{
    switch (verdict)
    {
    case ACTION_POSTPONED:
        return PostponedText(ShownType(reading) != UPDATE_SILENT);
    case ACTION_ASK_FIRST:
        return kAskFirstText;
    case ACTION_HELD_POSTPONED:
    case ACTION_HELD_OFFERED:
        return DownloadHeldText(reading.nHold, reading.nType);
    case ACTION_PAGE_NOT_HTTPS:
        return PageNotHttpsText(update.m_strDownloadPage);
    case ACTION_INSTALL:
    case ACTION_OFFER:
        break;
    }
    return ComparedText(product.strVersion, update, true);
}

} // namespace

std::optional<std::vector<CExplainedProduct>> ExplainNextRun(bool bOffline)
{
    const unique_hkey makerKey = OpenExistingMakerKey();
    if (!makerKey)
        return std::nullopt;
    const CPolicyStore policy = CPolicyStore::Read();
    const DWORD interval = ReadStoredInterval(makerKey.get());
    const std::vector<StoredProduct> products = ReadProducts(makerKey.get(), policy);
    const DesktopPresence presence = ReadDesktopPresence();
    SYSTEMTIME start = {};
    ::GetLocalTime(&start);
    const std::optional<CSuppressionWindow> suppressing =
        SuppressingWindow(policy.GetSuppression(), start);
    std::optional<InstallationId> id;
    {
        InstallationId stored{};
        LSTATUS status = ERROR_SUCCESS;
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (ReadInstallationId(makerKey.get(), stored, status, type, size))
            id = stored;
    }

    // Every product's check is decided before any manifest is fetched: a fetch asks the
    // products counted at its address whether its signature is wanted.
    std::vector<CheckReading> checkReadings;
    std::vector<CheckVerdict> checks;
    for (const StoredProduct& product : products)
    {
        const CProductPolicy productPolicy = policy.GetProductPolicy(product.strName);
        CheckReading& reading = checkReadings.emplace_back();
        reading.ftLastUpdate = product.ftLastUpdate;
        reading.dwInterval = interval;
        reading.dwMinimumInterval = policy.GetMinimumCheckInterval();
        reading.ftNow = CurrentLocalFileTime();
        reading.bSuppressed = suppressing.has_value();
        reading.nMode = productPolicy.m_nMode;
        reading.bRequireHttps = productPolicy.m_bRequireHttps;
        reading.bManifestHttps = IsHttpsAddress(product.strUpdateURL);
        checks.push_back(DecideCheck(reading));
    }

    CConditions conditions;
    CManifestMap manifests;
    std::vector<CExplainedProduct> explained;
    for (size_t index = 0; index < products.size(); ++index)
    {
        const StoredProduct& product = products[index];
        CExplainedProduct& item = explained.emplace_back();
        item.m_strName = product.strName;
        item.m_strVersion = product.strVersion;
        const CProductPolicy productPolicy = policy.GetProductPolicy(product.strName);

        ProductReadings readings;
        readings.check = checkReadings[index];
        readings.bOffline = bOffline;
        const FILETIME due = DueTime(readings.check);
        SYSTEMTIME dueTime;
        if (::FileTimeToSystemTime(&due, &dueTime))
            item.m_ftDueAt = due;

        const CUpdateInfo* update = nullptr;
        ManifestFetch fetch;
        const CheckVerdict check = checks[index];
        if (check == CHECK_DUE && !bOffline)
        {
            // Fetched as the run fetches it, its signature as wanted; the manifest's file is
            // deleted after reading.
            const SignatureWanted signature =
                HoldsManifest(manifests, product.strUpdateURL)
                    ? SIGNATURE_NOT_WANTED
                    : SignatureWantedFor(product.strUpdateURL, products, checks);
            if (FetchManifest(product.strUpdateURL, manifests, &fetch,
                              productPolicy.m_bRequireHttps, kManifestTransferTimeLimit, signature))
            {
                // Judged as the run judges it; nothing is kept of a manifest taken.
                const CManifestReadings judged =
                    ManifestReadingsFor(*FindManifest(manifests, product.strUpdateURL),
                                        product.signing, CurrentUtcFileTimeNumber());
                readings.nManifest = JudgeManifest(judged);
                if (readings.nManifest != MANIFEST_ACCEPTED)
                    item.m_strReason =
                        ManifestRefusedText(readings.nManifest, judged, product.strUpdateURL);
                else
                    update = FindUpdate(manifests, product.strUpdateURL, product.strName);
            }
            readings.bManifestLoaded = SUCCEEDED(fetch.hr) && fetch.bLoaded;
        }
        if (update != nullptr)
        {
            item.m_bEntry = true;
            item.m_strOffered = update->m_strVersion;
            item.m_nKind = update->m_nType;
            readings.bEntry = true;
            readings.nInstalled = ParseVersion(product.strVersion);
            readings.nOffered = ParseVersion(update->m_strVersion);
            if (IsNewerVersion(readings.nInstalled, readings.nOffered))
                readings.nRelease =
                    JudgeRelease(policy, productPolicy, product, *update, id, item.m_strReason);
            ActionReading& action = readings.action;
            action.nType = update->m_nType;
            action.nMode = productPolicy.m_nMode;
            action.bRequireHttps = productPolicy.m_bRequireHttps;
            action.bPageHttps = IsHttpsAddress(update->m_strDownloadPage);
            action.presence = presence;
            if (IsHoldWeighed(action))
                action.nHold =
                    DecideDownloadHold(/*bUserAsked=*/false, conditions.Get(), productPolicy);
        }

        item.m_explanation = ExplainProduct(readings);
        switch (item.m_explanation.nDecision)
        {
        case DECISION_NOT_DUE:
            item.m_strReason = NotDueText(due);
            break;
        case DECISION_NOT_CHECKED:
            item.m_strReason =
                check == CHECK_SUPPRESSED ? SuppressedText(*suppressing)
                : check == CHECK_OFF
                    ? NotCheckedText(*policy.GetModeSetting(product.strName))
                    : ManifestNotHttpsText(product.strUpdateURL,
                                           *policy.GetWinningSetting(POLICY_REQUIRE_HTTPS));
            break;
        case DECISION_NOT_FETCHED:
            item.m_strReason = L"not fetched: --offline makes no request";
            break;
        case DECISION_MANIFEST_FAILED:
            item.m_strReason = ManifestFetchText(product.strUpdateURL, fetch);
            break;
        case DECISION_MANIFEST_REFUSED:
            // Told by the manifest's judgement.
            break;
        case DECISION_NO_ENTRY: {
            // The run names a manifest without the id by the ids it holds.
            const std::optional<EntryFault> dropped =
                FindDroppedEntry(manifests, product.strUpdateURL, product.strName);
            const CUpdateManifest* manifest = manifests.Find(ToLowerAscii(product.strUpdateURL));
            item.m_strReason = !dropped && manifest != nullptr ? EntryMissingText(*manifest)
                                                               : EntryMatchText(dropped);
            break;
        }
        case DECISION_HELD_BACK:
        case DECISION_ROLLOUT_UNDECIDED:
            // Told by the release's judgement; else a link's page that is not https.
            if (readings.nRelease == RELEASE_OFFERED)
                item.m_strReason =
                    ActionReason(item.m_explanation.nAction, readings.action, product, *update);
            break;
        case DECISION_NOT_NEWER:
            item.m_strReason = ComparedText(product.strVersion, *update, false);
            break;
        default:
            item.m_strReason =
                ActionReason(item.m_explanation.nAction, readings.action, product, *update);
            break;
        }
    }
    return explained;
}
