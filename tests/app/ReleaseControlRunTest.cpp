// Whole runs of updater.exe under release control: a maker's staged rollout, placed by the
// installation id the test sets and the position it computes, and an administrator's target
// version prefix, daily window without checks and pilot policy.
#include "decision/RolloutPosition.h"
#include "decision/UtcTime.h"
#include "support/ManifestXml.h"
#include "support/RegistryView.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int64_t kDay = 86400;
constexpr double kTwoTo64 = 18446744073709551616.0;

int64_t UtcNow()
{
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    return UtcSecondsFromFileTime(now);
}

double Place(const InstallationId& id, const wchar_t* appId)
{
    return static_cast<double>(*RolloutPosition(id, appId)) / kTwoTo64;
}

// The first id, counting up from zero, whose places satisfy `wanted`.
InstallationId FindId(const std::function<bool(const InstallationId&)>& wanted)
{
    InstallationId id{};
    for (uint16_t n = 0;; ++n)
    {
        id[0] = static_cast<uint8_t>(n);
        id[1] = static_cast<uint8_t>(n >> 8);
        if (wanted(id))
            return id;
    }
}

// The log's rounding of a place: "61.0 %".
std::string Percent(double fraction)
{
    char text[16] = {};
    std::snprintf(text, sizeof(text), "%.1f %%", fraction * 100.0);
    return text;
}

class ReleaseControlRun : public WholeRunTest
{
  protected:
    // A product at 1.0 offered `version` silently, with the signed test installer.
    void OfferSilent(const std::wstring& name, App app)
    {
        const std::string path = "/" + Narrow(name) + ".xml";
        ServeInstaller("/setup.exe", L"signed.exe");
        app.id = Narrow(name);
        app.downloadLink = Url("/setup.exe");
        app.parameters = InstallerParameters(0);
        ServeManifest(path, ManifestXml("3600000", {app}));
        Register(name, m_server.Url(path));
    }

    void SetInstallationId(const InstallationId& id) const
    {
        m_registry.SetValue(kMaker, L"InstallationId", REG_BINARY, id.data(),
                            static_cast<DWORD>(id.size()));
    }

    std::optional<RegistryView::Value> StoredId() const
    {
        return m_registry.GetValue(kMaker, L"InstallationId");
    }

    bool Installed(const std::wstring& name) const
    {
        return ProductString(name, L"CurrentVersion") == L"2.0";
    }
};
} // namespace

// Before its start a rollout reaches no one and after its end everyone; neither needs an id.
TEST_F(ReleaseControlRun, ARolloutNotBegunRecordsTheCheckAndAFinishedOneInstalls)
{
    const int64_t now = UtcNow();
    OfferSilent(L"Alpha", {.rolloutStart = RolloutStart(now + 5 * kDay), .rolloutDays = "10"});
    OfferSilent(L"Bravo", {.rolloutStart = RolloutStart(now - 20 * kDay), .rolloutDays = "10"});
    RunUpdater();

    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
    EXPECT_TRUE(HasLastUpdate(L"Alpha")) << "a version held back is a check like any other";
    EXPECT_TRUE(Logged("Alpha: staged rollout: 2.0 reaches 0.0 % now, everyone on " +
                       Narrow(UtcDateText(now + 15 * kDay)) + ": not yet"));
    EXPECT_TRUE(Installed(L"Bravo"));
    EXPECT_TRUE(Logged("Bravo: staged rollout: 2.0 reached everyone on " +
                       Narrow(UtcDateText(now - 10 * kDay))));
    EXPECT_EQ(m_server.RequestCount("/setup.exe"), 1u) << "only Bravo's installer";
    EXPECT_FALSE(StoredId());
}

// Halfway through, an installation placed below the half takes the release and one above
// waits; the log names the share, the end and the place.
TEST_F(ReleaseControlRun, AKnownIdBelowTheShareInstallsAndOneAboveWaits)
{
    const struct
    {
        const char* name;
        std::function<bool(double)> place;
        bool installed;
    } cases[] = {
        {"below", [](double place) { return place < 0.4; }, true},
        {"above", [](double place) { return place > 0.6; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemoveMakerKeyAndRecord();
        const int64_t now = UtcNow();
        OfferSilent(L"Alpha", {.rolloutStart = RolloutStart(now - 5 * kDay), .rolloutDays = "10"});
        const InstallationId id = FindId(
            [&](const InstallationId& candidate) { return c.place(Place(candidate, L"Alpha")); });
        SetInstallationId(id);
        RunUpdater();

        EXPECT_EQ(Installed(L"Alpha"), c.installed);
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        EXPECT_TRUE(Logged("Alpha: staged rollout: 2.0 reaches 50.0 % now, everyone on " +
                           Narrow(UtcDateText(now + 5 * kDay)) + "; this installation is at " +
                           Percent(Place(id, L"alpha")) +
                           (c.installed ? ": offered" : ": not yet")));
        EXPECT_EQ(StoredId()->bytes, std::vector<uint8_t>(id.begin(), id.end())) << "kept";
    }
}

// One id places each product apart, by its app id.
TEST_F(ReleaseControlRun, TwoProductsWithOneIdFallOnEitherSideOfOneShare)
{
    const int64_t now = UtcNow();
    OfferSilent(L"Alpha", {.rolloutStart = RolloutStart(now - 5 * kDay), .rolloutDays = "10"});
    OfferSilent(L"Bravo", {.rolloutStart = RolloutStart(now - 5 * kDay), .rolloutDays = "10"});
    SetInstallationId(FindId([](const InstallationId& id) {
        return Place(id, L"Alpha") < 0.4 && Place(id, L"Bravo") > 0.6;
    }));
    RunUpdater();
    EXPECT_TRUE(Installed(L"Alpha"));
    EXPECT_FALSE(Installed(L"Bravo"));
}

// The id is made the first time a place is needed, of 16 random bytes, and kept; one of
// another type or length is replaced once.
TEST_F(ReleaseControlRun, TheIdIsMadeOnceAndKept)
{
    const int64_t now = UtcNow();
    const App halfway = {.rolloutStart = RolloutStart(now - 5 * kDay), .rolloutDays = "10"};
    OfferSilent(L"Alpha", halfway);
    m_registry.SetString(kMaker, L"InstallationId", L"not random");
    RunUpdater();
    const std::optional<RegistryView::Value> made = StoredId();
    ASSERT_TRUE(made);
    EXPECT_EQ(made->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(made->bytes.size(), 16u);
    EXPECT_TRUE(Logged("recorded: InstallationId, replacing one of registry type 1 and 22 bytes, "
                       "not a REG_BINARY of 16"));

    // Due again: the same id, nothing recorded about it.
    RemoveMakerKeyAndRecord();
    SetInstallationId([&] {
        InstallationId id;
        std::copy(made->bytes.begin(), made->bytes.end(), id.begin());
        return id;
    }());
    OfferSilent(L"Alpha", halfway);
    RunUpdater();
    EXPECT_EQ(StoredId(), made);
    EXPECT_FALSE(Logged("InstallationId"));

    RemoveMakerKeyAndRecord();
    OfferSilent(L"Alpha", halfway);
    RunUpdater();
    EXPECT_TRUE(Logged("recorded: InstallationId, made for staged rollouts"));
    ASSERT_TRUE(StoredId());
    EXPECT_NE(StoredId(), made);
}

// A rollout that cannot be read drops its entry, as a malformed value does: it must not
// release to everyone.
TEST_F(ReleaseControlRun, EachMalformedRolloutDropsTheEntry)
{
    const struct
    {
        App app;
        const char* line;
    } cases[] = {
        {{.rolloutStart = "2026-01-01T00:00:00Z"},
         "entry dropped: a staged rollout needs both \"rolloutstart\" and \"rolloutdays\""},
        {{.rolloutDays = "10"},
         "entry dropped: a staged rollout needs both \"rolloutstart\" and \"rolloutdays\""},
        {{.rolloutStart = "2026-01-01 00:00:00", .rolloutDays = "10"},
         "entry dropped: \"rolloutstart\" is not a UTC time YYYY-MM-DDThh:mm:ssZ"},
        {{.rolloutStart = "2026-01-01T00:00:00Z", .rolloutDays = "366"},
         "entry dropped: \"rolloutdays\" is not a number of days from 1 to 365"},
        {{.rolloutStart = "2026-01-01T00:00:00Z", .rolloutDays = "0"},
         "entry dropped: \"rolloutdays\" is not a number of days from 1 to 365"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        RemoveMakerKeyAndRecord();
        OfferSilent(L"Alpha", c.app);
        RunUpdater();
        EXPECT_FALSE(Installed(L"Alpha"));
        EXPECT_TRUE(Logged(std::string("Alpha: ") + c.line));
    }
}

// A pilot machine takes a rollout whole on its first day, whatever its place, and needs no id.
TEST_F(ReleaseControlRun, ThePilotPolicyTakesEveryRolloutWhole)
{
    const int64_t now = UtcNow();
    OfferSilent(L"Alpha", {.rolloutStart = RolloutStart(now - 3600), .rolloutDays = "30"});
    m_machine.SetDword(kPolicy, L"IgnoreStagedRollouts", 1);
    RunUpdater();
    EXPECT_TRUE(Installed(L"Alpha"));
    EXPECT_TRUE(Logged("Alpha: staged rollout: 2.0 offered to this machine whole: "
                       "IgnoreStagedRollouts = 1 (machine policy)"));
    EXPECT_FALSE(StoredId());

    // Disabled in the templates writes 0: the rollout holds again.
    RemoveMakerKeyAndRecord();
    OfferSilent(L"Alpha", {.rolloutStart = RolloutStart(now - 3600), .rolloutDays = "30"});
    SetInstallationId(FindId([](const InstallationId& id) { return Place(id, L"Alpha") > 0.5; }));
    m_machine.SetDword(kPolicy, L"IgnoreStagedRollouts", 0);
    RunUpdater();
    EXPECT_FALSE(Installed(L"Alpha"));
}

// Only versions the prefix takes are offered; a version outside it is a check like any
// other, and a damaged prefix holds every version back.
TEST_F(ReleaseControlRun, TheTargetPrefixHoldsBackEveryVersionOutsideIt)
{
    const struct
    {
        const wchar_t* prefix;
        const char* offered;
        const wchar_t* installed;
        const char* line;
    } cases[] = {
        {L"2.3", "2.3.7", L"2.3.7", nullptr},
        {L"2", "2.9", L"2.9", nullptr},
        {L"2.3", "2.4", L"1.0",
         "held back: 2.4 is outside ProductTargetVersionPrefix for \"alpha\" = \"2.3\" (user "
         "policy)"},
        {L"2.3", "2.30", L"1.0", "held back: 2.30 is outside"},
        {L"2.0$", "2.0.1", L"1.0", "held back: 2.0.1 is outside"},
        {L"2.0$", "2.0.0.0", L"2.0.0.0", nullptr},
        {L"2.x", "2.0", L"1.0",
         "held back: ProductTargetVersionPrefix for \"alpha\" = \"2.x\" (user policy) is no dotted "
         "version prefix, so every version is held back"},
        // Only newer versions are ever offered: a prefix below the installed one installs
        // nothing.
        {L"0.9", "0.9", L"1.0", "installed 1.0, offered 0.9 (silent): not newer"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(Narrow(c.prefix) + " " + c.offered);
        RemoveMakerKeyAndRecord();
        OfferSilent(L"Alpha", {.version = c.offered});
        m_registry.SetString(kPolicy + L"\\ProductTargetVersionPrefix", L"alpha", c.prefix);
        RunUpdater();
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), c.installed);
        EXPECT_EQ(Logged("policy damaged: ProductTargetVersionPrefix for \"alpha\" = \"2.x\" "
                         "(user policy) is no dotted version prefix; every version of alpha is "
                         "held back"),
                  c.prefix == std::wstring(L"2.x"));
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        if (c.line != nullptr)
        {
            EXPECT_TRUE(Logged(std::string("Alpha: ") + c.line));
        }
    }
}

// A prefix entry of another type holds back as one that is no prefix: a damaged policy
// never allows more than a valid one.
TEST_F(ReleaseControlRun, APrefixThatCannotBeReadHoldsEveryVersionBack)
{
    OfferSilent(L"Alpha", {});
    m_machine.SetDword(kPolicy + L"\\ProductTargetVersionPrefix", L"Alpha", 2);
    RunUpdater();
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
    EXPECT_TRUE(Logged("policy damaged: ProductTargetVersionPrefix for \"Alpha\" (machine "
                       "policy): REG_DWORD, not a REG_SZ; every version of Alpha is held back"));
    EXPECT_TRUE(Logged("Alpha: held back: ProductTargetVersionPrefix for \"Alpha\" (machine "
                       "policy) is no dotted version prefix, so every version is held back"));
}

// A run inside the window requests and writes nothing, the interval included, so the
// product stays due; a window elsewhere in the day, or an incomplete one, holds nothing.
TEST_F(ReleaseControlRun, AWindowHoldingNowChecksNothingAndOneElsewhereDoes)
{
    SYSTEMTIME now = {};
    ::GetLocalTime(&now);
    const DWORD minute = now.wHour * 60u + now.wMinute;
    const struct
    {
        const char* name;
        // Minutes from now to the window's start, and its length; no length: that value
        // is left out.
        DWORD startFromNow;
        std::optional<DWORD> duration;
        bool checked;
    } cases[] = {
        {"holding now", 1440 - 2, 10, false},
        {"later today or tomorrow", 120, 60, true},
        {"incomplete", 1440 - 2, std::nullopt, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemoveMakerKeyAndRecord();
        RemovePolicies();
        OfferSilent(L"Alpha", {.version = "1.0"});
        const DWORD start = (minute + c.startFromNow) % 1440;
        m_machine.SetDword(kPolicy, L"UpdatesSuppressedStartHour", start / 60);
        m_machine.SetDword(kPolicy, L"UpdatesSuppressedStartMin", start % 60);
        if (c.duration)
            m_machine.SetDword(kPolicy, L"UpdatesSuppressedDurationMin", *c.duration);
        RunUpdater();

        EXPECT_EQ(m_server.RequestCount("/Alpha.xml") != 0, c.checked);
        EXPECT_EQ(HasLastUpdate(L"Alpha"), c.checked);
        EXPECT_EQ(StoredInterval().has_value(), c.checked);
        char window[64] = {};
        std::snprintf(window, sizeof(window), "updates suppressed: each day from %02lu:%02lu for ",
                      start / 60, start % 60);
        EXPECT_EQ(Logged(window), !c.checked);
        if (!c.duration)
        {
            EXPECT_TRUE(Logged("policy ignored: the suppression window needs all three of its "
                               "values: UpdatesSuppressedDurationMin is not set"));
        }
    }
}
