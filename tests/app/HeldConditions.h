#pragma once

#include "policy/DownloadHold.h"

// The machine's reading in the programs built to hold the downloads nobody asked for, as no
// test machine can be made to: "metered connection", or, built with TEST_BATTERY_SAVER,
// "battery saver".
inline CDownloadConditions HeldConditions() noexcept
{
    CDownloadConditions conditions;
#ifdef TEST_BATTERY_SAVER
    conditions.m_bBatterySaver = true;
#else
    conditions.m_bMetered = true;
#endif
    return conditions;
}
