#include "PolicyTable.h"

#include <array>

namespace
{
// The source of truth for every policy: the store reads by it and the templates' test
// holds the templates to it.
constexpr std::array<CPolicyDefinition, 12> kPolicies = {{
    {POLICY_UPDATE_DEFAULT, L"UpdateDefault", POLICY_NUMBER, 0, 2},
    {POLICY_PRODUCT_UPDATE, L"ProductUpdate", POLICY_NUMBER_LIST, 0, 2},
    // One hour to thirty days.
    {POLICY_MINIMUM_CHECK_INTERVAL, L"MinimumCheckIntervalMinutes", POLICY_NUMBER, 60, 43200},
    {POLICY_REQUIRE_HTTPS, L"RequireHttps", POLICY_NUMBER, 0, 1, true},
    {POLICY_PRODUCT_PUBLISHER, L"ProductPublisher", POLICY_STRING_LIST, 0, 0},
    {POLICY_ALLOW_METERED_DOWNLOADS, L"AllowMeteredDownloads", POLICY_NUMBER, 0, 1},
    {POLICY_PRODUCT_TARGET_VERSION_PREFIX, L"ProductTargetVersionPrefix", POLICY_STRING_LIST, 0, 0},
    {POLICY_UPDATES_SUPPRESSED_START_HOUR, L"UpdatesSuppressedStartHour", POLICY_NUMBER, 0, 23},
    {POLICY_UPDATES_SUPPRESSED_START_MIN, L"UpdatesSuppressedStartMin", POLICY_NUMBER, 0, 59},
    // One minute to sixteen hours.
    {POLICY_UPDATES_SUPPRESSED_DURATION_MIN, L"UpdatesSuppressedDurationMin", POLICY_NUMBER, 1,
     960},
    {POLICY_IGNORE_STAGED_ROLLOUTS, L"IgnoreStagedRollouts", POLICY_NUMBER, 0, 1},
    {POLICY_REQUIRE_SIGNED_MANIFESTS, L"RequireSignedManifests", POLICY_NUMBER, 0, 1, true},
}};

// PolicyDefinition looks a policy up by its id as the index.
static_assert([] {
    for (size_t index = 0; index < kPolicies.size(); ++index)
        if (kPolicies[index].m_nId != static_cast<PolicyId>(index))
            return false;
    return true;
}());
} // namespace

std::span<const CPolicyDefinition> PolicyTable()
{
    return kPolicies;
}

const CPolicyDefinition& PolicyDefinition(PolicyId id)
{
    return kPolicies[id];
}
