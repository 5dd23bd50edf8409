/*
 * Tests ExplainProduct, which walks a product's readings through the run's stages and names the
 * decision and the stage that gives it. It also tests IsHoldWeighed, which says when the user's
 * hold counts, and DueTime, which adds the check interval to the last update. Every row starts
 * from DueSilentUpdate, a product exactly due with a newer silent entry, and changes one thing.
 * Rows that change two things show which stage decides first.
 */
#include "decision/ProductDecision.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One minute in FILETIME ticks of 100 ns: 600,000,000.
constexpr ULONGLONG kMinute = 60ULL * 10000000;

FILETIME Time(ULONGLONG value)
{
    // Splits the 64-bit tick count into the FILETIME's low and high 32-bit halves.
    return {static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}

// A product checked at minute 1000 with a one-hour interval, matched with a newer silent
// entry, on a desktop someone sees.
ProductReadings DueSilentUpdate()
{
    ProductReadings readings;
    // Last update at minute 1000 plus a 60-minute interval, given in milliseconds as 3,600,000,
    // puts the due time at minute 1060, which is exactly now.
    readings.check.ftLastUpdate = Time(1000 * kMinute);
    readings.check.dwInterval = 60 * 60000;
    readings.check.ftNow = Time(1060 * kMinute);
    readings.bManifestLoaded = true;
    readings.bEntry = true;
    // The versions differ only in their top 16 bits, 1 against 2, so the offer is newer.
    readings.nInstalled = 1LL << 48;
    readings.nOffered = 2LL << 48;
    readings.action.nType = UPDATE_SILENT;
    return readings;
}

// The shell's presentation-mode notification state, which reads as someone presenting on the
// desktop.
const QUERY_USER_NOTIFICATION_STATE kPresenting = QUNS_PRESENTATION_MODE;
} // namespace

// Each row changes the due silent update in one way; the decision and the stage that gives it
// are the run's.
TEST(ExplainProduct, EachStageDecidesInTheRunsOrder)
{
    const struct
    {
        const char* name;
        // A plain function pointer, which the capture-free lambdas of the table convert to.
        void (*change)(ProductReadings&);
        ProductDecision decision;
    } cases[] = {
        {"due exactly now", [](ProductReadings&) {}, DECISION_INSTALL},
        {"a minute early", [](ProductReadings& r) { r.check.ftNow = Time(1059 * kMinute); },
         DECISION_NOT_DUE},
        {"the policy's longer minimum",
         [](ProductReadings& r) { r.check.dwMinimumInterval = 61 * 60000; }, DECISION_NOT_DUE},
        {"not due comes before mode 0",
         [](ProductReadings& r) {
             // Being not yet due decides before mode 0 does, so an early check reports not due
             // even with updates off.
             r.check.ftNow = Time(1059 * kMinute);
             r.check.nMode = UPDATE_MODE_OFF;
         },
         DECISION_NOT_DUE},
        {"mode 0", [](ProductReadings& r) { r.check.nMode = UPDATE_MODE_OFF; },
         DECISION_NOT_CHECKED},
        {"the daily window", [](ProductReadings& r) { r.check.bSuppressed = true; },
         DECISION_NOT_CHECKED},
        {"not due comes before the daily window",
         [](ProductReadings& r) {
             r.check.ftNow = Time(1059 * kMinute);
             r.check.bSuppressed = true;
         },
         DECISION_NOT_DUE},
        {"https only, manifest at http", [](ProductReadings& r) { r.check.bRequireHttps = true; },
         DECISION_NOT_CHECKED},
        {"https only, manifest at https",
         [](ProductReadings& r) {
             r.check.bRequireHttps = true;
             r.check.bManifestHttps = true;
         },
         DECISION_INSTALL},
        {"offline", [](ProductReadings& r) { r.bOffline = true; }, DECISION_NOT_FETCHED},
        {"manifest not read", [](ProductReadings& r) { r.bManifestLoaded = false; },
         DECISION_MANIFEST_FAILED},
        {"manifest refused", [](ProductReadings& r) { r.nManifest = MANIFEST_REPLAYED; },
         DECISION_MANIFEST_REFUSED},
        {"a refused manifest that could not be read is refused",
         [](ProductReadings& r) {
             // A refused manifest is reported as refused even though it was not loaded and has no
             // entry. The refusal stage wins over manifest failed and no entry.
             r.nManifest = MANIFEST_SIGNATURE_FAULT;
             r.bManifestLoaded = false;
             r.bEntry = false;
         },
         DECISION_MANIFEST_REFUSED},
        {"no entry", [](ProductReadings& r) { r.bEntry = false; }, DECISION_NO_ENTRY},
        {"same version", [](ProductReadings& r) { r.nOffered = r.nInstalled; }, DECISION_NOT_NEWER},
        {"an offered version that reads as negative is newer",
         [](ProductReadings& r) { r.nOffered = static_cast<int64_t>(32768ULL << 48); },
         DECISION_INSTALL},
        {"a version not released here", [](ProductReadings& r) { r.nRelease = RELEASE_HELD_BACK; },
         DECISION_HELD_BACK},
        {"a rollout no id places yet", [](ProductReadings& r) { r.nRelease = RELEASE_UNDECIDED; },
         DECISION_ROLLOUT_UNDECIDED},
        {"the release is weighed only for a newer version",
         [](ProductReadings& r) {
             // With no newer version the release stage is never reached, so a held-back release
             // still gives not newer.
             r.nOffered = r.nInstalled;
             r.nRelease = RELEASE_HELD_BACK;
         },
         DECISION_NOT_NEWER},
        {"a silent update while the user presents",
         [](ProductReadings& r) { r.action.presence.nNotificationState = kPresenting; },
         DECISION_POSTPONED},
        {"an elevated run's silent update while the user presents",
         [](ProductReadings& r) {
             // An elevated run installs a silent update even while the user presents.
             r.action.presence.nNotificationState = kPresenting;
             r.action.presence.bElevated = true;
         },
         DECISION_INSTALL},
        {"an elevated run asked first while the user presents: the offer waits",
         [](ProductReadings& r) {
             r.action.presence.nNotificationState = kPresenting;
             r.action.presence.bElevated = true;
             // Once the mode asks first, even an elevated run postpones while the user presents,
             // because the offer must wait to be seen.
             r.action.nMode = UPDATE_MODE_ASK_FIRST;
         },
         DECISION_POSTPONED},
        {"a silent update asked first",
         [](ProductReadings& r) { r.action.nMode = UPDATE_MODE_ASK_FIRST; }, DECISION_OFFER},
        {"a held silent update", [](ProductReadings& r) { r.action.nHold = 1; },
         DECISION_POSTPONED},
        {"a held predownload is offered first",
         [](ProductReadings& r) {
             // A hold on a predownload does not postpone it; the offer comes first.
             r.action.nType = UPDATE_PREDOWNLOAD;
             r.action.nHold = 2;
         },
         DECISION_OFFER},
        {"a link on a session no one sees",
         [](ProductReadings& r) {
             r.action.nType = UPDATE_LINK;
             // A link on session zero, where no one sees it, is postponed.
             r.action.presence.bSessionZero = true;
         },
         DECISION_POSTPONED},
        {"a link whose page is not https under https only",
         [](ProductReadings& r) {
             r.action.nType = UPDATE_LINK;
             // Under https only, a link whose page is not https is held back, not offered.
             r.action.bRequireHttps = true;
         },
         DECISION_HELD_BACK},
        {"a link whose page is https under https only",
         [](ProductReadings& r) {
             r.action.nType = UPDATE_LINK;
             r.action.bRequireHttps = true;
             r.action.bPageHttps = true;
         },
         DECISION_OFFER},
    };
    for (const auto& test : cases)
    {
        ProductReadings readings = DueSilentUpdate();
        test.change(readings);
        // Comparing the words rather than the enum values makes a failure print the decisions'
        // names.
        EXPECT_STREQ(ProductDecisionWord(ExplainProduct(readings).nDecision),
                     ProductDecisionWord(test.decision))
            << test.name;
    }
}

// The hold is read only where the run reads it: a download nobody asked for, not asked first,
// that someone can see.
TEST(IsHoldWeighed, OnlyForAnUnaskedDownloadSomeoneSees)
{
    const struct
    {
        UpdateType type;
        UpdateMode mode;
        bool presenting;
        bool weighed;
    } cases[] = {
        {UPDATE_SILENT, UPDATE_MODE_MANIFEST, false, true},
        {UPDATE_PREDOWNLOAD, UPDATE_MODE_MANIFEST, false, true},
        {UPDATE_DOWNLOADLINK, UPDATE_MODE_MANIFEST, false, false},
        {UPDATE_LINK, UPDATE_MODE_MANIFEST, false, false},
        {UPDATE_SILENT, UPDATE_MODE_ASK_FIRST, false, false},
        {UPDATE_SILENT, UPDATE_MODE_MANIFEST, true, false},
    };
    for (const auto& test : cases)
    {
        ActionReading reading;
        reading.nType = test.type;
        reading.nMode = test.mode;
        // Readings are presenting only when the row says so; otherwise the default presence
        // stands.
        if (test.presenting)
            reading.presence.nNotificationState = kPresenting;
        // Only a silent or predownload update, in manifest mode, with no one presenting, has its
        // hold weighed.
        EXPECT_EQ(IsHoldWeighed(reading), test.weighed) << test.type << " " << test.mode;
    }
}

TEST(DueTime, WrapsLikeAnyFileTime)
{
    CheckReading reading;
    // 2^64 − 10,000 ticks plus a 2 ms interval, which is 20,000 ticks, wraps past 2^64 to 10,000.
    // The high half is 0 and the low half is 10,000.
    reading.ftLastUpdate = Time(~0ULL - 9999);
    reading.dwInterval = 2;
    const FILETIME due = DueTime(reading);
    EXPECT_EQ(due.dwHighDateTime, 0u);
    EXPECT_EQ(due.dwLowDateTime, 10000u);
}
