#pragma once

#include "decision/RolloutPosition.h"
#include "policy/PolicyStore.h"
#include "ProductInfo.h"
#include "UpdateReport.h"

#include <cstdint>
#include <optional>

// Whether a newer version an entry offers is released to this installation now: the
// administrator's target version prefix for the product first, then the maker's staged
// rollout (unless the pilot policy makes it whole here). A version held back is handled as
// one that is not newer. "InstallationId" is read, or made, only the first time a rollout
// needs a position, and once a run.
class CReleaseGate
{
  public:
    // `now` is the run's time in UTC seconds (decision/UtcTime.h).
    CReleaseGate(const CPolicyStore& policy, int64_t now) : m_policy(policy), m_nNow(now) {}

    bool IsReleased(const CProductInfo& product, const CProductPolicy& productPolicy,
                    IUpdateReport& report);

  private:
    const CPolicyStore& m_policy;
    int64_t m_nNow;
    bool m_bIdRead = false;
    std::optional<InstallationId> m_id;
};
