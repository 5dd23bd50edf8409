#include "check/NextRun.h"

#include "decision/RolloutPosition.h"
#include "decision/RolloutShare.h"
#include "decision/SuppressionWindow.h"
#include "decision/TargetVersionPrefix.h"
#include "decision/UtcTime.h"
#include "decision/Version.h"
#include "download/DownloadTarget.h"
#include "framework/MakerKey.h"
#include "framework/StoreValues.h"
#include "manifest/ManifestMap.h"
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
};

// The products the run would load, in the registry's order: a product whose key cannot be
// read or that has no "UpdateURL" is left out, as the run leaves it out.
std::vector<StoredProduct> ReadProducts(HKEY makerKey)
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
        if (!product.strUpdateURL.empty())
            products.push_back(std::move(product));
    }
    return products;
}

FILETIME CurrentLocalTime()
{
    SYSTEMTIME local;
    ::GetLocalTime(&local);
    FILETIME now = {};
    ::SystemTimeToFileTime(&local, &now);
    return now;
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

// Whether the run falls into the daily window without checks, as the run weighs it at its
// start; the window, when it does.
std::optional<CSuppressionWindow> SuppressingWindow(const CPolicyStore& policy)
{
    const CPolicySuppression suppression = policy.GetSuppression();
    if (suppression.m_nState != CPolicySuppression::SUPPRESSION_SET)
        return std::nullopt;
    const CSuppressionWindow window = {suppression.m_dwStartHour * 60 + suppression.m_dwStartMinute,
                                       suppression.m_dwDurationMinutes};
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    if (!SecondsLeftInWindow(window, now.wHour * 3600u + now.wMinute * 60u + now.wSecond))
        return std::nullopt;
    return window;
}

// Whether the newer version is released to this installation, in the run's order: the target
// version prefix, the pilot policy, the staged rollout. The installation id is only read: where
// the run would make one, the rollout stays undecided. `reason` is told why a version is held.
ReleaseVerdict JudgeRelease(const CPolicyStore& policy, const CProductPolicy& productPolicy,
                            const StoredProduct& product, const CUpdateInfo& update,
                            const std::optional<InstallationId>& id, std::wstring& reason)
{
    if (const CPolicySetting* setting =
            policy.GetWinningSetting(POLICY_PRODUCT_TARGET_VERSION_PREFIX, product.strName))
    {
        const std::optional<CTargetVersionPrefix> prefix =
            setting->m_value.IsValid() ? ParseTargetVersionPrefix(setting->m_value.m_strText)
                                       : std::nullopt;
        if (!prefix || !TakesVersion(*prefix, update.m_strVersion))
        {
            reason = TargetPrefixHeldText(update.m_strVersion, *setting, !prefix);
            return RELEASE_HELD_BACK;
        }
    }
    if (!update.HasRollout() || productPolicy.m_bIgnoreStagedRollouts)
        return RELEASE_OFFERED;
    FILETIME utc = {};
    ::GetSystemTimeAsFileTime(&utc);
    const CRolloutShare share =
        RolloutShare(*update.m_nRolloutStart, *update.m_nRolloutDays, UtcSecondsFromFileTime(utc));
    const int64_t end = RolloutEnd(*update.m_nRolloutStart, *update.m_nRolloutDays);
    if (share.IsWhole())
        return RELEASE_OFFERED;
    if (share.IsNone())
    {
        reason = RolloutText(update.m_strVersion, share, end, std::nullopt, false);
        return RELEASE_HELD_BACK;
    }
    if (!id)
    {
        reason = L"staged rollout: " + update.m_strVersion + L" reaches " +
                 ShareText(share.Fraction()) + L" now, everyone on " + UtcDateText(end) +
                 L"; this installation has no InstallationId yet, which the run makes";
        return RELEASE_UNDECIDED;
    }
    const std::optional<uint64_t> position = RolloutPosition(*id, update.m_strAppId);
    if (position && IsOfferedAt(share, *position))
        return RELEASE_OFFERED;
    reason = RolloutText(update.m_strVersion, share, end, position, false);
    return RELEASE_HELD_BACK;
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
    const std::vector<StoredProduct> products = ReadProducts(makerKey.get());
    const DesktopPresence presence = ReadDesktopPresence();
    const std::optional<CSuppressionWindow> suppressing = SuppressingWindow(policy);
    std::optional<InstallationId> id;
    {
        InstallationId stored{};
        LSTATUS status = ERROR_SUCCESS;
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (ReadInstallationId(makerKey.get(), stored, status, type, size))
            id = stored;
    }
    CConditions conditions;
    CManifestMap manifests;

    std::vector<CExplainedProduct> explained;
    for (const StoredProduct& product : products)
    {
        CExplainedProduct& item = explained.emplace_back();
        item.m_strName = product.strName;
        item.m_strVersion = product.strVersion;
        const CProductPolicy productPolicy = policy.GetProductPolicy(product.strName);

        ProductReadings readings;
        readings.check.ftLastUpdate = product.ftLastUpdate;
        readings.check.dwInterval = interval;
        readings.check.dwMinimumInterval = policy.GetMinimumCheckInterval();
        readings.check.ftNow = CurrentLocalTime();
        readings.check.bSuppressed = suppressing.has_value();
        readings.check.nMode = productPolicy.m_nMode;
        readings.check.bRequireHttps = productPolicy.m_bRequireHttps;
        readings.check.bManifestHttps = IsHttpsAddress(product.strUpdateURL);
        readings.bOffline = bOffline;
        const FILETIME due = DueTime(readings.check);
        SYSTEMTIME dueTime;
        if (::FileTimeToSystemTime(&due, &dueTime))
            item.m_ftDueAt = due;

        const CUpdateInfo* update = nullptr;
        ManifestFetch fetch;
        const CheckVerdict check = DecideCheck(readings.check);
        if (check == CHECK_DUE && !bOffline)
        {
            // Fetched as the run fetches it; the manifest's file is deleted after reading.
            if (FetchManifest(product.strUpdateURL, manifests, &fetch,
                              productPolicy.m_bRequireHttps))
                update = FindUpdate(manifests, product.strUpdateURL, product.strName);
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
            item.m_strReason = L"not due: its interval has not passed since its last check";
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
        case DECISION_NO_ENTRY:
            item.m_strReason =
                EntryMatchText(FindDroppedEntry(manifests, product.strUpdateURL, product.strName));
            break;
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
