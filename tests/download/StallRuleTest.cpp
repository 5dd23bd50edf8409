/*
 * Checks CStallRule, which calls a transfer stalled when nothing arrives for a whole window after
 * the start or the last activity, or when the body gains fewer than the minimum bytes over the
 * last window. Each case feeds timed events and asks IsStalled after every one. Times are in
 * milliseconds, and the third constructor argument is the start time.
 */
#include "download/StallRule.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A window of 60 s and a minimum of 1,024 bytes, started at time 0.
constexpr ULONGLONG kWindow = 60000;
constexpr ULONGLONG kMinimum = 1024;

enum class Event
{
    Check,    // nothing new arrived
    Activity, // a report before the body
    Body,     // the body's total so far
};

// One event, with what IsStalled must answer right after it.
struct Step
{
    ULONGLONG time;
    Event event;
    ULONGLONG bytes;
    bool stalled;
};

struct RuleCase
{
    const char* name;
    std::vector<Step> steps;
};

// A body arriving at a steady rate, reported every 100 ms for ten windows: the first time
// the rule calls it stalled, or 0.
ULONGLONG FirstStall(ULONGLONG bytesPerMinute)
{
    CStallRule rule(kWindow, kMinimum, 0);
    for (ULONGLONG time = 0; time <= 10 * kWindow; time += 100)
    {
        // The total grows linearly with time, so at 1,200 bytes a minute it reaches 600 at 30,000
        // ms and 1,200 at 60,000 ms.
        rule.OnBody(bytesPerMinute * time / kWindow, time);
        if (rule.IsStalled(time))
            return time;
    }
    return 0;
}
} // namespace

TEST(StallRule, JudgesWhatArrivedInTheLastWindow)
{
    using enum Event;
    // Silence stalls at exactly the window, 60,000 ms, and activity at 50,000 moves that to
    // 110,000. The minimum is inclusive: 1,024 bytes in a window is enough and 1,023 is not. A
    // count that drops from 500,000 to 10 at 50,000 starts a new body, so the clock restarts there
    // and stalls at 110,000.
    const RuleCase cases[] = {
        {"silence from the start", {{59999, Check, 0, false}, {60000, Check, 0, true}}},
        {"activity before the body restarts the wait",
         {{50000, Activity, 0, false}, {109999, Check, 0, false}, {110000, Check, 0, true}}},
        {"headers, then nothing",
         {{1000, Body, 0, false}, {60999, Body, 0, false}, {61000, Body, 0, true}}},
        {"one byte a second",
         {{1000, Body, 1, false},
          {30000, Body, 30, false},
          {60000, Body, 60, false},
          {61000, Body, 61, true}}},
        {"just under the minimum in a window",
         {{0, Body, 0, false}, {30000, Body, 1023, false}, {60000, Body, 1023, true}}},
        {"the minimum in every window",
         {{0, Body, 0, false},
          {30000, Body, 1024, false},
          {60000, Body, 1024, false},
          {90000, Body, 2048, false},
          {120000, Body, 2048, false},
          {150000, Body, 3072, false}}},
        {"fast, then a pause as long as the window",
         {{0, Body, 0, false},
          {10000, Body, 50000000, false},
          {69999, Body, 50000000, false},
          {70000, Body, 50000000, true}}},
        {"a count that goes back begins a new body",
         {{0, Body, 0, false},
          {40000, Body, 500000, false},
          {50000, Body, 10, false},
          {100000, Body, 10, false},
          {110000, Body, 10, true}}},
    };
    for (const RuleCase& c : cases)
    {
        CStallRule rule(kWindow, kMinimum, 0);
        for (const Step& step : c.steps)
        {
            if (step.event == Activity)
                rule.OnActivity(step.time);
            else if (step.event == Body)
                rule.OnBody(step.bytes, step.time);
            EXPECT_EQ(rule.IsStalled(step.time), step.stalled) << c.name << " at " << step.time;
        }
    }
}

TEST(StallRule, ASteadyBodyAboveTheMinimumIsNeverCut)
{
    EXPECT_EQ(FirstStall(1200), 0u) << "20 bytes a second";
    EXPECT_EQ(FirstStall(120000000), 0u) << "2 MB a second";
    // 1,020 bytes a minute is just under the minimum, so it must stall. This happens no earlier
    // than one window and no later than one sample spacing past it, 63,750 ms.
    const ULONGLONG belowMinimum = FirstStall(1020);
    EXPECT_GE(belowMinimum, kWindow) << "17 bytes a second";
    EXPECT_LE(belowMinimum, kWindow + kWindow / 16);
}

TEST(StallRule, SilenceAfterAFastBodyStallsOnceTheWindowIsEmpty)
{
    // 2,000 bytes a second, reported every 10 ms for ten windows, then nothing.
    CStallRule rule(kWindow, kMinimum, 0);
    const ULONGLONG last = 10 * kWindow;
    // 2,000 bytes a second gives 120,000 bytes a window, far above the minimum.
    for (ULONGLONG time = 0; time <= last; time += 10)
    {
        rule.OnBody(time * 2, time);
        ASSERT_FALSE(rule.IsStalled(time)) << time;
    }
    // The count stops changing for half a window while the fast bytes still lie within the window.
    for (ULONGLONG time = last; time <= last + kWindow / 2; time += 10)
        rule.OnBody(last * 2, time);
    EXPECT_FALSE(rule.IsStalled(last + kWindow / 2));
    // The rule may look up to one sample spacing (a sixteenth of the window) further back.
    const ULONGLONG stalled = last + kWindow + kWindow / 8;
    for (ULONGLONG time = last + kWindow / 2; time <= stalled; time += 10)
        rule.OnBody(last * 2, time);
    EXPECT_TRUE(rule.IsStalled(stalled));
}

TEST(StallRule, AZeroWindowNeverStalls)
{
    // A window of 0 turns the rule off.
    CStallRule rule(0, kMinimum, 0);
    EXPECT_FALSE(rule.IsStalled(1000000));
    rule.OnBody(0, 10);
    EXPECT_FALSE(rule.IsStalled(1000000));
}
