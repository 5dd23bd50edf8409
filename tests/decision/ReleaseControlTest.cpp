// The decisions of release control: the staged rollout's share and position, the target
// version prefix, the release they make together, and the suppression window.
#include "decision/ReleaseDecision.h"
#include "decision/RolloutPosition.h"
#include "decision/RolloutShare.h"
#include "decision/SuppressionWindow.h"
#include "decision/TargetVersionPrefix.h"
#include "decision/UtcTime.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Seconds in one day. The times here count seconds from the Unix epoch without leap seconds, so
// each day adds exactly this much.
constexpr int64_t kDay = 86400;
// 2027-01-01T00:00:00Z.
constexpr int64_t kNewYear2027 = 1798761600;
} // namespace

// ParseUtcTime takes only one exact text form: a four-digit year, two-digit fields, upper-case T
// and Z, no fraction, no offset, a real day and time of day, and nothing before the epoch. Any
// other text, the empty one too, reads as nullopt. A century year is a leap year only when it
// divides by 400, as the 2000 and 2100 rows show.
TEST(UtcTime, ReadsOnlyTheExactFormAndRealDays)
{
    const struct
    {
        const wchar_t* text;
        std::optional<int64_t> seconds;
    } cases[] = {
        {L"1970-01-01T00:00:00Z", 0},
        {L"2027-01-01T00:00:00Z", kNewYear2027},
        {L"2027-01-01T12:34:56Z", kNewYear2027 + 12 * 3600 + 34 * 60 + 56},
        {L"2028-02-29T00:00:00Z", kNewYear2027 + (365 + 31 + 28) * kDay},
        {L"2000-02-29T23:59:59Z", 951868799},
        {L"2027-02-29T00:00:00Z", std::nullopt}, // not a leap year
        {L"2100-02-29T00:00:00Z", std::nullopt}, // a century that is none either
        {L"2027-04-31T00:00:00Z", std::nullopt},
        {L"2027-13-01T00:00:00Z", std::nullopt},
        {L"2027-00-01T00:00:00Z", std::nullopt},
        {L"2027-01-00T00:00:00Z", std::nullopt},
        {L"2027-01-01T24:00:00Z", std::nullopt},
        {L"2027-01-01T00:60:00Z", std::nullopt},
        {L"2027-01-01T00:00:60Z", std::nullopt},
        {L"1969-12-31T23:59:59Z", std::nullopt},
        {L"2027-01-01T00:00:00", std::nullopt}, // no zone: local time is not meant
        {L"2027-01-01T00:00:00+01:00", std::nullopt},
        {L"2027-01-01t00:00:00z", std::nullopt},
        {L"2027-01-01 00:00:00Z", std::nullopt},
        {L"2027-1-01T00:00:00Z", std::nullopt},
        {L" 2027-01-01T00:00:00Z", std::nullopt},
        {L"2027-01-01T00:00:00.5Z", std::nullopt},
        {L"+027-01-01T00:00:00Z", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseUtcTime(c.text), c.seconds) << c.text;
}

// UtcDateText names the UTC day that holds a second. One second before kNewYear2027 falls on the
// previous year's last day, and nine days and an hour after it falls on the tenth day.
TEST(UtcTime, NamesTheDayOfAMoment)
{
    EXPECT_EQ(UtcDateText(0), L"1970-01-01");
    EXPECT_EQ(UtcDateText(kNewYear2027 - 1), L"2026-12-31");
    EXPECT_EQ(UtcDateText(kNewYear2027 + 9 * kDay + 3600), L"2027-01-10");
    EXPECT_EQ(UtcDateText(951868799), L"2000-02-29");
    // 1601-01-01 plus the offset of 1970 in FILETIME units is the epoch.
    const uint64_t epoch = 116444736000000000ULL + 9999999;
    // A FILETIME counts 100-nanosecond units from 1601. Adding 9999999 units, one short of a whole
    // second, checks that the conversion truncates to whole seconds rather than rounding up. The
    // braces give the low DWORD first and then the high one, the order of FILETIME's fields.
    EXPECT_EQ(UtcSecondsFromFileTime({static_cast<DWORD>(epoch), static_cast<DWORD>(epoch >> 32)}),
              0);
}

// RolloutShare(start, days, now) keeps the duration, days × 86400, and the elapsed seconds, now −
// start held to 0 before the start and to the duration after the end. IsNone holds while nothing
// has elapsed, at the start itself too. IsWhole holds only once the elapsed time reaches the
// duration, so the last second before the end is still partial.
TEST(RolloutShare, GrowsFromNothingAtTheStartToEveryoneAtTheEnd)
{
    const int64_t start = kNewYear2027;
    const struct
    {
        int64_t now;
        uint32_t days;
        uint64_t elapsed;
        bool none;
        bool whole;
    } cases[] = {
        {start - kDay, 10, 0, true, false},
        {start - 1, 10, 0, true, false},
        {start, 10, 0, true, false},
        {start + 1, 10, 1, false, false},
        {start + 5 * kDay, 10, 5 * kDay, false, false},
        {start + 10 * kDay - 1, 10, 10 * kDay - 1, false, false},
        {start + 10 * kDay, 10, 10 * kDay, false, true},
        {start + 400 * kDay, 10, 10 * kDay, false, true},
        {start + kDay, 1, kDay, false, true},
        {start + 182 * kDay, 365, 182 * kDay, false, false},
    };
    for (const auto& c : cases)
    {
        const CRolloutShare share = RolloutShare(start, c.days, c.now);
        SCOPED_TRACE(c.now - start);
        // The product is taken in 64 bits, so a long rollout's day count cannot wrap a 32-bit
        // multiplication.
        EXPECT_EQ(share.m_nDuration, c.days * uint64_t{86400});
        EXPECT_EQ(share.m_nElapsed, c.elapsed);
        EXPECT_EQ(share.IsNone(), c.none);
        EXPECT_EQ(share.IsWhole(), c.whole);
    }
    EXPECT_DOUBLE_EQ(RolloutShare(start, 10, start + 5 * kDay).Fraction(), 0.5);
    // 304140 seconds of an 864000-second rollout is 0.35201..., which the text shows to one
    // decimal place, followed by a space and a percent sign.
    EXPECT_EQ(ShareText(RolloutShare(start, 10, start + 304140).Fraction()), L"35.2 %");
    // The text rounds to one decimal, so an almost whole share prints as 100.0 %. IsWhole stays
    // false until the elapsed time reaches the duration.
    EXPECT_EQ(ShareText(0.99999), L"100.0 %") << "only the text rounds";
    EXPECT_EQ(RolloutEnd(start, 9), start + 9 * kDay);
}

// IsOfferedAt offers a 64-bit position only when it lies below the share's point on the full range
// of positions. Half a rollout offers positions up to 2^63 − 1 and refuses 2^63 itself. A share of
// nothing refuses even 0, and a whole share takes even the largest position.
TEST(RolloutShare, OffersExactlyThePositionsBelowTheShare)
{
    constexpr uint64_t kHalf = uint64_t{1} << 63;
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    const int64_t start = kNewYear2027;
    const CRolloutShare nothing = RolloutShare(start, 2, start);
    const CRolloutShare half = RolloutShare(start, 2, start + kDay);
    const CRolloutShare everyone = RolloutShare(start, 2, start + 2 * kDay);
    // One second in 365 days: positions up to 2^64 / 31,536,000.
    const CRolloutShare first = RolloutShare(start, 365, start + 1);
    // The two rows for one second of 365 days sit one below and one above kMax / 31536000. They
    // bracket the threshold without resting on how its fraction rounds.
    const struct
    {
        const CRolloutShare& share;
        uint64_t position;
        bool offered;
    } cases[] = {
        {nothing, 0, false},
        {half, 0, true},
        {half, kHalf - 1, true},
        {half, kHalf, false}, // the share's own point is not below it
        {half, kMax, false},
        {everyone, kMax, true},
        {first, kMax / 31536000 - 1, true},
        {first, kMax / 31536000 + 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOfferedAt(c.share, c.position), c.offered) << c.position;
}

// RolloutPosition hashes the installation id together with the app id, lowering only A to Z in the
// app id. Spellings that differ in ASCII case therefore share one position, while a different app
// id moves it. The expected positions are the hash's fixed outputs for these inputs.
TEST(RolloutPosition, HashesTheIdAndTheLoweredAppId)
{
    InstallationId counting;
    for (size_t index = 0; index < counting.size(); ++index)
        counting[index] = static_cast<uint8_t>(index);
    InstallationId ones;
    ones.fill(0xFF);
    const struct
    {
        InstallationId id;
        const wchar_t* appId;
        uint64_t position;
    } cases[] = {
        {counting, L"ExampleApp", 0x0ffc5d0e81350804},
        {counting, L"exampleapp", 0x0ffc5d0e81350804},
        {InstallationId{}, L"A", 0x240cbc418cb6a687},
        // Only A to Z are lowered; other letters hash as they stand.
        {ones, L"\u00DCn\u00EF-App", 0xcc8a17af2c90c16b},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RolloutPosition(c.id, c.appId), c.position) << c.appId;
    EXPECT_NE(RolloutPosition(counting, L"OtherApp"), RolloutPosition(counting, L"ExampleApp"));
}

TEST(TargetVersionPrefix, TakesTheVersionsWhoseLeadingComponentsMatch)
{
    const struct
    {
        const wchar_t* prefix;
        const wchar_t* version;
        bool takes;
    } cases[] = {
        {L"2.3", L"2.3", true},
        {L"2.3", L"2.03", true},
        {L"2.3", L"2.3.0.1", true},
        {L"2.3", L"2.3.7", true},
        {L"2.3", L"2.30", false},
        {L"2.3", L"2.4", false},
        {L"2.3", L"2", false},
        {L"2.3", L"3.3", false},
        {L"2", L"2.0", true},
        {L"2", L"2.99.1", true},
        {L"2", L"20.0", false},
        {L"2", L"1.9", false},
        {L"02.3", L"2.3.1", true},
        {L"2.0", L"2", true}, // missing components are 0, as versions compare
        {L"1.2.3.4", L"1.2.3.4", true},
        {L"1.2.3.4", L"1.2.3.5", false},
        {L"2.0$", L"2.0.0.0", true},
        {L"2.0$", L"2", true},
        {L"2.0$", L"2.0.1", false},
        {L"2$", L"2.1", false},
        {L"0", L"0.9", true},
    };
    for (const auto& c : cases)
    {
        const std::optional<CTargetVersionPrefix> prefix = ParseTargetVersionPrefix(c.prefix);
        ASSERT_TRUE(prefix) << c.prefix;
        EXPECT_EQ(TakesVersion(*prefix, c.version), c.takes) << c.prefix << " " << c.version;
    }
}

// ParseTargetVersionPrefix accepts only one to four components of ASCII decimal digits, each at
// most 65535, joined by single dots and followed by at most one $. Empty components, spaces,
// signs, letters, a fifth component, a comma, a leading $ and a digit outside ASCII all give
// nullopt.
TEST(TargetVersionPrefix, AnythingButDottedDigitsIsDamaged)
{
    for (const wchar_t* damaged :
         {L"", L"$", L"2.", L".2", L"2..3", L"2.x", L"v2", L"2.3 ", L" 2.3", L"2.3$$", L"$2",
          L"2.3*", L"-2", L"+2", L"1.2.3.4.5", L"65536", L"2,3", L"\uFF12"})
        EXPECT_FALSE(ParseTargetVersionPrefix(damaged)) << damaged;
    EXPECT_TRUE(ParseTargetVersionPrefix(L"65535.0.0.0$"));
}

// The stages in the run's order: each row is a reading and the stage that decides it.
TEST(DecideRelease, ThePrefixThenThePilotThenTheShareThenThePlace)
{
    constexpr uint64_t kHalf = uint64_t{1} << 63;
    const CRolloutShare none = {0, 10};
    const CRolloutShare half = {5, 10};
    const CRolloutShare whole = {10, 10};
    // Fields that a row leaves out of its designated initializer keep the reading's defaults: no
    // prefix, no share, no pilot, the id not read and no position.
    const struct
    {
        const char* name;
        ReleaseReading reading;
        ReleaseVerdict verdict;
        ReleaseStage stage;
    } cases[] = {
        {"no prefix, no rollout", {}, RELEASE_OFFERED, RELEASE_WITHOUT_ROLLOUT},
        {"a prefix that takes it",
         {.nPrefix = TARGET_PREFIX_TAKES},
         RELEASE_OFFERED,
         RELEASE_WITHOUT_ROLLOUT},
        {"a prefix that refuses it comes before a whole rollout",
         {.nPrefix = TARGET_PREFIX_REFUSES, .share = whole},
         RELEASE_HELD_BACK,
         RELEASE_BY_TARGET_PREFIX},
        {"a damaged prefix holds back even for a pilot",
         {.nPrefix = TARGET_PREFIX_DAMAGED, .bIgnoreRollouts = true},
         RELEASE_HELD_BACK,
         RELEASE_BY_TARGET_PREFIX},
        {"the pilot takes a rollout not started whole",
         {.share = none, .bIgnoreRollouts = true},
         RELEASE_OFFERED,
         RELEASE_BY_PILOT},
        {"the pilot without a rollout is not told",
         {.bIgnoreRollouts = true},
         RELEASE_OFFERED,
         RELEASE_WITHOUT_ROLLOUT},
        {"not started", {.share = none}, RELEASE_HELD_BACK, RELEASE_BY_SHARE},
        {"everyone, no id needed", {.share = whole}, RELEASE_OFFERED, RELEASE_BY_SHARE},
        {"under way, the id not read yet",
         {.share = half, .position = 0},
         RELEASE_UNDECIDED,
         RELEASE_BY_POSITION},
        {"under way, a place below the share",
         {.share = half, .bIdRead = true, .position = 0},
         RELEASE_OFFERED,
         RELEASE_BY_POSITION},
        {"under way, a place at the share",
         {.share = half, .bIdRead = true, .position = kHalf},
         RELEASE_HELD_BACK,
         RELEASE_BY_POSITION},
        {"under way, no place: no id could be read, made or hashed",
         {.share = half, .bIdRead = true},
         RELEASE_HELD_BACK,
         RELEASE_BY_POSITION},
    };
    for (const auto& c : cases)
    {
        // DecideRelease stops at the first stage that decides. A refusing or damaged prefix holds
        // back even a whole share or a pilot. A pilot (bIgnoreRollouts) is offered any rollout,
        // but is told nothing when there is no rollout. A share of nothing holds back, and a whole
        // share offers without an id. Only a partial share asks for the position: it stays
        // undecided until the id has been read, and holds back when the read left no position.
        const ReleaseDecision decision = DecideRelease(c.reading);
        EXPECT_EQ(decision.nVerdict, c.verdict) << c.name;
        EXPECT_EQ(decision.nStage, c.stage) << c.name;
    }
}

// SecondsLeftInWindow takes a second of the day. It returns the seconds until the window ends when
// that second lies in the window, counting the start but not the end, and nullopt outside. A
// window may run past midnight: the night window, 22:30 for four hours, leaves 2 h 30 min + 1 s at
// 86399, the last second of the day, and 2 h 30 min at second 0.
TEST(SuppressionWindow, HoldsFromItsStartForItsLengthAcrossMidnight)
{
    constexpr DWORD kHour = 3600;
    const CSuppressionWindow working = {9 * 60, 8 * 60};     // 09:00 to 17:00
    const CSuppressionWindow night = {22 * 60 + 30, 4 * 60}; // 22:30 to 02:30
    const CSuppressionWindow lastMinute = {23 * 60 + 59, 1}; // 23:59 to 00:00
    const struct
    {
        const CSuppressionWindow& window;
        DWORD second;
        std::optional<DWORD> left;
    } cases[] = {
        {working, 9 * kHour - 1, std::nullopt},
        {working, 9 * kHour, 8 * kHour},
        {working, 12 * kHour + 30, 5 * kHour - 30},
        {working, 17 * kHour - 1, 1},
        {working, 17 * kHour, std::nullopt},
        {working, 0, std::nullopt},
        {night, 22 * kHour + 29 * 60 + 59, std::nullopt},
        {night, 22 * kHour + 30 * 60, 4 * kHour},
        {night, 86399, 2 * kHour + 30 * 60 + 1},
        {night, 0, 2 * kHour + 30 * 60},
        {night, 2 * kHour + 30 * 60 - 1, 1},
        {night, 2 * kHour + 30 * 60, std::nullopt},
        {night, 12 * kHour, std::nullopt},
        {lastMinute, 86399, 1},
        {lastMinute, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondsLeftInWindow(c.window, c.second), c.left)
            << c.window.m_dwStartMinute << "+" << c.window.m_dwDurationMinutes << " at "
            << c.second;
    // The end minute wraps at a day of 1440 minutes: 1350 + 240 is 1590, which wraps to 150, and
    // 1439 + 1 wraps to 0.
    EXPECT_EQ(WindowEndMinute(working), 17u * 60);
    EXPECT_EQ(WindowEndMinute(night), 2u * 60 + 30);
    EXPECT_EQ(WindowEndMinute(lastMinute), 0u);
    EXPECT_EQ(ClockText(WindowEndMinute(night)), L"02:30");
}
