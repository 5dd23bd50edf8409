// The hold on downloads the user has not asked for: which costs are metered, where battery
// saver shows, the decision, and the platform's readings (which no test machine can be made
// to answer "metered" or "battery saver": the whole runs show those through a test build).
#include "policy/DownloadHold.h"

#include <netlistmgr.h>

#include <gtest/gtest.h>

#include <thread>

TEST(DownloadHold, MeteredCosts)
{
    const struct
    {
        DWORD cost;
        bool metered;
    } cases[] = {
        {NLM_CONNECTION_COST_UNKNOWN, false},
        {NLM_CONNECTION_COST_UNRESTRICTED, false},
        {NLM_CONNECTION_COST_FIXED, true},
        {NLM_CONNECTION_COST_VARIABLE, true},
        {NLM_CONNECTION_COST_UNRESTRICTED | NLM_CONNECTION_COST_ROAMING, true},
        {NLM_CONNECTION_COST_UNRESTRICTED | NLM_CONNECTION_COST_OVERDATALIMIT, true},
        {NLM_CONNECTION_COST_UNRESTRICTED | NLM_CONNECTION_COST_CONGESTED, false},
        {NLM_CONNECTION_COST_UNRESTRICTED | NLM_CONNECTION_COST_APPROACHINGDATALIMIT, false},
        {NLM_CONNECTION_COST_FIXED | NLM_CONNECTION_COST_APPROACHINGDATALIMIT, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMeteredCost(c.cost), c.metered) << std::hex << c.cost;
}

TEST(DownloadHold, BatterySaverIsTheSystemStatusFlagAlone)
{
    SYSTEM_POWER_STATUS status = {};
    EXPECT_FALSE(IsBatterySaverOn(status));
    // On battery, low and discharging, but the saver is off.
    status.ACLineStatus = 0;
    status.BatteryFlag = 2;
    status.BatteryLifePercent = 5;
    EXPECT_FALSE(IsBatterySaverOn(status));
    status.Reserved1 = SYSTEM_STATUS_FLAG_POWER_SAVING_ON;
    EXPECT_TRUE(IsBatterySaverOn(status));
    // Plugged in with the saver still on.
    status.ACLineStatus = 1;
    EXPECT_TRUE(IsBatterySaverOn(status));
}

TEST(DownloadHold, Decision)
{
    const struct
    {
        bool userAsked;
        bool metered;
        bool batterySaver;
        bool allowMetered;
        unsigned hold;
    } cases[] = {
        {false, false, false, false, HOLD_NONE},
        {false, true, false, false, HOLD_METERED},
        {false, true, false, true, HOLD_NONE},
        {false, false, true, false, HOLD_BATTERY_SAVER},
        {false, false, true, true, HOLD_BATTERY_SAVER},
        {false, true, true, false, HOLD_METERED | HOLD_BATTERY_SAVER},
        {false, true, true, true, HOLD_BATTERY_SAVER},
        {true, true, true, false, HOLD_NONE},
        {true, true, false, false, HOLD_NONE},
        {true, false, true, true, HOLD_NONE},
    };
    for (const auto& c : cases)
    {
        CDownloadConditions conditions;
        conditions.m_bMetered = c.metered;
        conditions.m_bBatterySaver = c.batterySaver;
        CProductPolicy policy;
        policy.m_bAllowMeteredDownloads = c.allowMetered;
        EXPECT_EQ(DecideDownloadHold(c.userAsked, conditions, policy), c.hold)
            << "asked " << c.userAsked << ", metered " << c.metered << ", saver " << c.batterySaver
            << ", allowed " << c.allowMetered;
    }
}

// The cost manager is made and answers on a thread that has joined COM (the test program's
// own); on a thread that has not, the read fails, and a failed read is no metered connection.
TEST(DownloadHold, ThePlatformIsReadAndAFailedReadIsNotMetered)
{
    const CDownloadConditions joined = ReadDownloadConditions();
    EXPECT_TRUE(SUCCEEDED(joined.m_hrCost)) << std::hex << joined.m_hrCost;

    CDownloadConditions outside;
    std::thread([&outside] { outside = ReadDownloadConditions(); }).join();
    EXPECT_EQ(outside.m_hrCost, CO_E_NOTINITIALIZED);
    EXPECT_FALSE(outside.m_bMetered);
}
