#include "ReleaseGate.h"

#include "decision/RolloutShare.h"
#include "decision/TargetVersionPrefix.h"
#include "InstallationId.h"
#include "manifest/UpdateInfo.h"

bool CReleaseGate::IsReleased(const CProductInfo& product, const CProductPolicy& productPolicy,
                              IUpdateReport& report)
{
    const CUpdateInfo& update = *product.m_pUpdate;
    if (const CPolicySetting* prefixSetting =
            m_policy.GetWinningSetting(POLICY_PRODUCT_TARGET_VERSION_PREFIX, product.m_strName))
    {
        // A prefix that cannot be read holds every version back: a damaged policy never
        // allows more than a valid one.
        const std::optional<CTargetVersionPrefix> prefix =
            prefixSetting->m_value.IsValid()
                ? ParseTargetVersionPrefix(prefixSetting->m_value.m_strText)
                : std::nullopt;
        if (!prefix || !TakesVersion(*prefix, update.m_strVersion))
        {
            report.TargetPrefixHeld(product, *prefixSetting, !prefix);
            return false;
        }
    }
    if (!update.HasRollout())
        return true;
    if (productPolicy.m_bIgnoreStagedRollouts)
    {
        report.RolloutIgnored(product, *m_policy.GetWinningSetting(POLICY_IGNORE_STAGED_ROLLOUTS));
        return true;
    }
    const CRolloutShare share =
        RolloutShare(*update.m_nRolloutStart, *update.m_nRolloutDays, m_nNow);
    const int64_t end = RolloutEnd(*update.m_nRolloutStart, *update.m_nRolloutDays);
    if (share.IsNone() || share.IsWhole())
    {
        report.RolloutWeighed(product, share, end, std::nullopt, share.IsWhole());
        return share.IsWhole();
    }
    if (!m_bIdRead)
    {
        m_id = ReadOrMakeInstallationId(report);
        m_bIdRead = true;
    }
    const std::optional<uint64_t> position =
        m_id ? RolloutPosition(*m_id, update.m_strAppId) : std::nullopt;
    const bool offered = position && IsOfferedAt(share, *position);
    report.RolloutWeighed(product, share, end, position, offered);
    return offered;
}
