#pragma once

#include "ProductPolicy.h"

#include <windows.h>

// Whether a download the user has not asked for (a silent update's installer, a
// predownload) may go now, as Windows holds its own updates: not on a metered connection,
// unless the policy allows it, and never in battery saver.

// What the machine says just before such a download.
struct CDownloadConditions
{
    // The machine-wide connection costs by the byte or by a plan: fixed or variable cost,
    // roaming, or over its data limit.
    bool m_bMetered = false;
    bool m_bBatterySaver = false;
    // The read of the connection's cost; a failed read counts as not metered.
    HRESULT m_hrCost = S_OK;
};

// Why a download is held: none, or one or both of the reasons.
enum DownloadHold : unsigned
{
    HOLD_NONE = 0,
    HOLD_METERED = 1,
    HOLD_BATTERY_SAVER = 2,
};

// Whether a connection cost (NLM_CONNECTION_COST flags) is metered. An unknown cost is not.
bool IsMeteredCost(DWORD cost) noexcept;

// Whether the power status tells battery saver on (the system status flag, which MinGW's
// headers name Reserved1).
bool IsBatterySaverOn(const SYSTEM_POWER_STATUS& status) noexcept;

// Why a download is held, or HOLD_NONE. What the user asked for is never held; a metered
// connection holds unless the policy allows metered downloads; battery saver always holds.
unsigned DecideDownloadHold(bool bUserAsked, const CDownloadConditions& conditions,
                            const CProductPolicy& policy) noexcept;

// Reads the machine's conditions now, on a thread that has joined COM: the network cost
// manager's machine-wide cost and the system's power status, unless a test build put in
// its own reading.
CDownloadConditions ReadDownloadConditions() noexcept;

// Where ReadDownloadConditions takes its answer from: the platform, unless a test build of
// the updater says "metered" or "battery saver", which no test machine can be made to say.
// Null puts the platform back.
using DownloadConditionsReader = CDownloadConditions (*)() noexcept;
void SetDownloadConditionsReader(DownloadConditionsReader reader) noexcept;
