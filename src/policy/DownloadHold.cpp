/*
 * Decides whether a download nobody asked for must wait, from the connection's cost, the power
 * status and the product policy. ReadDownloadConditions takes the conditions from the platform, or
 * from a reader installed through an atomic pointer. DecideDownloadHold then combines those
 * conditions and the policy into a set of hold flags.
 */
#include "DownloadHold.h"

#include <netlistmgr.h>
#include <wrl/client.h>

#include <atomic>

namespace
{
CDownloadConditions ReadPlatformConditions() noexcept
{
    CDownloadConditions conditions;
    // No destination address asks for the machine-wide cost.
    Microsoft::WRL::ComPtr<INetworkCostManager> costs;
    // The cost stays unknown, which counts as not metered, when the manager cannot be created or
    // asked.
    DWORD cost = NLM_CONNECTION_COST_UNKNOWN;
    conditions.m_hrCost =
        ::CoCreateInstance(CLSID_NetworkListManager, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&costs));
    if (SUCCEEDED(conditions.m_hrCost))
        conditions.m_hrCost = costs->GetCost(&cost, nullptr);
    conditions.m_bMetered = SUCCEEDED(conditions.m_hrCost) && IsMeteredCost(cost);
    // A status that cannot be read tells no battery saver.
    SYSTEM_POWER_STATUS power = {};
    // GetSystemPowerStatus returns zero on failure, which short-circuits to no battery saver.
    conditions.m_bBatterySaver = ::GetSystemPowerStatus(&power) && IsBatterySaverOn(power);
    return conditions;
}

// Atomic so that the reader can be swapped while another thread loads it; null selects the
// platform.
std::atomic<DownloadConditionsReader> g_reader{nullptr};
} // namespace

bool IsMeteredCost(DWORD cost) noexcept
{
    constexpr DWORD metered = NLM_CONNECTION_COST_FIXED | NLM_CONNECTION_COST_VARIABLE |
                              NLM_CONNECTION_COST_ROAMING | NLM_CONNECTION_COST_OVERDATALIMIT;
    return (cost & metered) != 0;
}

bool IsBatterySaverOn(const SYSTEM_POWER_STATUS& status) noexcept
{
    return (status.Reserved1 & SYSTEM_STATUS_FLAG_POWER_SAVING_ON) != 0;
}

unsigned DecideDownloadHold(bool bUserAsked, const CDownloadConditions& conditions,
                            const CProductPolicy& policy) noexcept
{
    if (bUserAsked)
        return HOLD_NONE;
    unsigned hold = HOLD_NONE;
    // Example: on a metered connection with metered downloads not allowed, and in battery saver,
    // the hold is HOLD_METERED | HOLD_BATTERY_SAVER, which is 3. If the policy allows metered
    // downloads, the hold is 2.
    if (conditions.m_bMetered && !policy.m_bAllowMeteredDownloads)
        hold |= HOLD_METERED;
    if (conditions.m_bBatterySaver)
        hold |= HOLD_BATTERY_SAVER;
    return hold;
}

CDownloadConditions ReadDownloadConditions() noexcept
{
    const DownloadConditionsReader reader = g_reader.load();
    return reader != nullptr ? reader() : ReadPlatformConditions();
}

void SetDownloadConditionsReader(DownloadConditionsReader reader) noexcept
{
    g_reader.store(reader);
}
