/*
 * Decides whether a product's manifest update is offered now, from the administrator's
 * target-version prefix, a staged rollout's current share and a policy that ignores rollouts.
 * DecideRelease runs once on these; only when it asks for this installation's position is the id
 * fetched and the decision taken again. The deciding stage picks the report call that explains it.
 */
#include "ReleaseGate.h"

#include "decision/ReleaseDecision.h"
#include "InstallationId.h"
#include "manifest/UpdateInfo.h"

bool CReleaseGate::IsReleased(const CProductInfo& product, const CProductPolicy& productPolicy,
                              IUpdateReport& report)
{
    // The product must already carry its manifest entry.
    const CUpdateInfo& update = *product.m_pUpdate;
    const CPolicySetting* prefixSetting =
        m_policy.GetWinningSetting(POLICY_PRODUCT_TARGET_VERSION_PREFIX, product.m_strName);
    ReleaseReading reading;
    reading.nPrefix = JudgeTargetPrefix(prefixSetting, update.m_strVersion);
    if (update.HasRollout())
        reading.share = RolloutShare(*update.m_nRolloutStart, *update.m_nRolloutDays, m_nNow);
    reading.bIgnoreRollouts = productPolicy.m_bIgnoreStagedRollouts;
    ReleaseDecision decision = DecideRelease(reading);
    // Only a rollout under way turns on this installation's place: the id is read, or made,
    // then, and once a run.
    if (decision.nStage == RELEASE_BY_POSITION)
    {
        // The id is kept on the gate, so a failed read is not retried for later products in the
        // run.
        if (!m_bIdRead)
        {
            m_id = ReadOrMakeInstallationId(report);
            m_bIdRead = true;
        }
        reading.bIdRead = true;
        // Without an id the position stays empty, and the second decision works from that.
        reading.position = m_id ? RolloutPosition(*m_id, update.m_strAppId) : std::nullopt;
        decision = DecideRelease(reading);
    }
    switch (decision.nStage)
    {
    case RELEASE_BY_TARGET_PREFIX:
        report.TargetPrefixHeld(product, *prefixSetting, reading.nPrefix == TARGET_PREFIX_DAMAGED);
        break;
    case RELEASE_WITHOUT_ROLLOUT:
        break;
    case RELEASE_BY_PILOT:
        report.RolloutIgnored(product, *m_policy.GetWinningSetting(POLICY_IGNORE_STAGED_ROLLOUTS));
        break;
    case RELEASE_BY_SHARE:
    case RELEASE_BY_POSITION:
        report.RolloutWeighed(product, *reading.share,
                              RolloutEnd(*update.m_nRolloutStart, *update.m_nRolloutDays),
                              reading.position, decision.nVerdict == RELEASE_OFFERED);
        break;
    }
    return decision.nVerdict == RELEASE_OFFERED;
}
