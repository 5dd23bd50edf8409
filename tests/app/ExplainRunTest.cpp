// The explanation is the run: for each case, `manifestcheck --explain --json` on the prefix,
// then updater.exe on the same prefix; what the explanation said the run would do is what the
// run then did, in the words its log writes, and the explanation wrote nothing.
#include "decision/UtcTime.h"
#include "framework/FileTimes.h"
#include "res/resource.h"
#include "support/HiddenDesktop.h"
#include "support/ManifestSigning.h"
#include "support/ManifestXml.h"
#include "support/MessagePump.h"
#include "support/RegistryView.h"
#include "support/TestFiles.h"
#include "support/TestTlsServer.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"
#include "support/WindowDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>

namespace
{
constexpr DWORD kWindowWaitMilliseconds = 60000;
const std::wstring kAlpha = kMaker + L"\\Alpha";

// What the run did with Alpha.
enum class Outcome
{
    // The offered version was recorded.
    Installed,
    // The check was recorded, the version was not.
    CheckedNotInstalled,
    // The manifest was requested; nothing was written.
    NothingRecorded,
    // Nothing was requested or written.
    NotRequested,
    // The offer was shown (the test declines it).
    OfferShown,
    // A staged rollout's place: installed when the explanation says "install", else the check
    // recorded.
    AsExplained,
    // The run made the installation id the explanation did not.
    IdMade,
};

class ExplainRun;

struct ExplainCase
{
    const char* name;
    // Registers Alpha at version 1.0, serves its manifest, sets the policy.
    void (*arrange)(ExplainRun&);
    const char* decision;
    Outcome outcome;
    // The test builds' folder below the test programs' own, for both programs; empty for the
    // built programs.
    const wchar_t* folder = L"";
    // Both programs run on a desktop no one sees.
    bool hidden = false;
};

void PrintTo(const ExplainCase& c, std::ostream* os)
{
    *os << c.name;
}

// One string field of a JSON object on one line; the explanation escapes only quotes,
// backslashes and what lies outside printable ASCII.
std::optional<std::string> JsonField(const std::string& line, const std::string& name)
{
    const std::string key = "\"" + name + "\": \"";
    size_t at = line.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    std::string value;
    for (at += key.size(); at < line.size() && line[at] != '"'; ++at)
    {
        if (line[at] == '\\' && at + 1 < line.size())
        {
            ++at;
            if (line[at] == 'u')
            {
                value += static_cast<char>(std::stoi(line.substr(at + 1, 4), nullptr, 16));
                at += 4;
                continue;
            }
        }
        value += line[at];
    }
    return value;
}

class ExplainRun : public WholeRunTest, public ::testing::WithParamInterface<ExplainCase>
{
  public:
    // Alpha's manifest at /update.xml with one entry of Alpha's.
    void ServeAlpha(App app)
    {
        app.id = "Alpha";
        ServeManifest("/update.xml", ManifestXml("3600000", {app}));
        Register(L"Alpha", m_server.Url("/update.xml"));
    }

    void ServeSilent(const std::string& version = "2.0")
    {
        ServeInstaller("/setup.exe", L"signed.exe");
        ServeAlpha({.version = version,
                    .type = "silent",
                    .downloadLink = Url("/setup.exe"),
                    .parameters = InstallerParameters(0)});
    }

    void ServeOffer(const std::string& type)
    {
        ServeInstaller("/setup.exe", L"signed.exe");
        ServeAlpha({.type = type,
                    .downloadLink = Url("/setup.exe"),
                    .parameters = InstallerParameters(0),
                    .message = "Version 2.0 of Alpha is ready.",
                    .downloadPage = Url("/page.html")});
    }

    void SetUserPolicy(const std::wstring& key, const std::wstring& name, DWORD value) const
    {
        m_registry.SetDword(kPolicy + key, name, value);
    }

    // A daily window without checks from the current minute on.
    void SuppressFromNow() const
    {
        SYSTEMTIME local;
        ::GetLocalTime(&local);
        SetUserPolicy(L"", L"UpdatesSuppressedStartHour", local.wHour);
        SetUserPolicy(L"", L"UpdatesSuppressedStartMin", local.wMinute);
        SetUserPolicy(L"", L"UpdatesSuppressedDurationMin", 30);
    }

    // A silent update of Alpha staged over a year from the start given.
    void ServeStaged(const std::string& start)
    {
        ServeInstaller("/setup.exe", L"signed.exe");
        ServeAlpha({.type = "silent",
                    .downloadLink = Url("/setup.exe"),
                    .parameters = InstallerParameters(0),
                    .rolloutStart = start,
                    .rolloutDays = "365"});
    }

    // A silent update of Alpha whose year-long rollout has come half its length, 50.0 %: hours
    // from the next 0.1 % the log shows, so the explanation and the run write the same share.
    void ServeStagedHalfway()
    {
        FILETIME now = {};
        ::GetSystemTimeAsFileTime(&now);
        ServeStaged(RolloutStart(UtcSecondsFromFileTime(now) - 365 * 86400 / 2));
    }

    void SetTargetPrefix(const std::wstring& prefix) const
    {
        m_registry.SetString(kPolicy + L"\\ProductTargetVersionPrefix", L"Alpha", prefix);
    }

    void SetInstallationId() const
    {
        const uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        m_registry.SetValue(kMaker, L"InstallationId", REG_BINARY, id, sizeof(id));
    }

    void CheckedNow() const { SetLastUpdate(L"Alpha", CurrentLocalFileTime()); }

    void RegisterAt(const std::string& path) { Register(L"Alpha", m_server.Url(path)); }

    // Alpha's silent update, its manifest signed as `signing` says; Alpha takes only manifests
    // signed by the test publisher.
    void ServeSigned(const ManifestSigning& signing)
    {
        ServeInstaller("/setup.exe", L"signed.exe");
        const std::string xml = ManifestXml("3600000", {{.id = "Alpha",
                                                         .downloadLink = Url("/setup.exe"),
                                                         .parameters = InstallerParameters(0)}});
        ServeSignature("/update.xml.p7s", SignManifest(xml, signing));
        ServeManifest("/update.xml", xml);
        RegisterAt("/update.xml");
        m_registry.SetString(kAlpha, L"Publisher", L"Updater Test Publisher");
        m_registry.SetDword(kAlpha, L"SignedManifest", 1);
    }

    // "ManifestSigned" a day ahead of now: every manifest signed now is a replay.
    void KeepTomorrow() const
    {
        FILETIME now = {};
        ::GetSystemTimeAsFileTime(&now);
        const ULONGLONG kept =
            ((static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime) +
            24ULL * 60 * 60 * 10000000;
        const FILETIME value = {static_cast<DWORD>(kept), static_cast<DWORD>(kept >> 32)};
        m_registry.SetValue(kAlpha, L"ManifestSigned", REG_BINARY, &value, sizeof(value));
    }

    // Alpha's manifest served over https, offering a link to a page at http.
    void ServeLinkOverHttps()
    {
        ServeOffer("link");
        m_tls.emplace(m_server);
        Register(L"Alpha", m_tls->Url(TestTlsServer::Certificate::Trusted, "/update.xml"));
    }

    using WholeRunTest::ServeManifest;

  protected:
    // Everything the explanation must leave as it is: the store and both policy keys.
    std::map<std::wstring, RegistryView::Value> RegistryState() const
    {
        std::map<std::wstring, RegistryView::Value> state;
        for (auto& [name, value] : m_registry.Snapshot(kMaker))
            state.emplace(L"store\\" + name, value);
        for (auto& [name, value] : m_registry.Snapshot(kPolicies))
            state.emplace(L"user\\" + name, value);
        for (auto& [name, value] : m_machine.Snapshot(kPolicies))
            state.emplace(L"machine\\" + name, value);
        return state;
    }

    std::wstring Program(const wchar_t* name) const
    {
        const ExplainCase& c = GetParam();
        return *c.folder == L'\0' ? BuiltProgramPath(name)
                                  : TestProgramFolder() + c.folder + L"\\" + name;
    }

    // Runs the explanation on the case's desktop: Alpha's line of its JSON array.
    std::string ExplainAlpha(const std::wstring& desktop)
    {
        const std::wstring outputPath = WriteTemporaryFile("");
        {
            SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
            const unique_hfile output(::CreateFileW(outputPath.c_str(), GENERIC_WRITE,
                                                    FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!output)
                throw std::runtime_error("cannot create the output file");
            StartedProgram check(Program(L"manifestcheck.exe"), L"--explain --json", desktop,
                                 output.get());
            EXPECT_EQ(check.WaitForExit(), 0u);
        }
        const std::string json = ReadFileBytes(outputPath);
        ::DeleteFileW(outputPath.c_str());
        if (json.empty() || json.front() != '[')
            throw std::runtime_error("the explanation wrote no JSON array: " + json);
        const size_t at = json.find("{\"product\": \"Alpha\"");
        if (at == std::string::npos)
            throw std::runtime_error("no explanation of Alpha in " + json);
        return json.substr(at, json.find('\n', at) - at);
    }

    // Waits for the run's offer and declines it with a click on its close glyph.
    void DeclineOffer(const StartedProgram& updater)
    {
        HWND offer = nullptr;
        PumpUntil(
            [&] {
                offer = FindProcessDialog(updater.ProcessId(), IDC_MESSAGE);
                return offer != nullptr || updater.HasEnded();
            },
            kWindowWaitMilliseconds);
        ASSERT_NE(offer, nullptr) << "the run showed no offer";
        ASSERT_TRUE(ClickTakes(
            ::GetDlgItem(offer, IDC_CLOSE_ICON),
            [&] { return !::IsWindowVisible(offer) || updater.HasEnded(); },
            kWindowWaitMilliseconds));
    }

    std::optional<TestTlsServer> m_tls;
};

const ExplainCase kCases[] = {
    {"NotDue",
     [](ExplainRun& t) {
         t.ServeSilent();
         t.CheckedNow();
     },
     "not-due", Outcome::NotRequested},
    {"ModeZero",
     [](ExplainRun& t) {
         t.ServeSilent();
         t.SetUserPolicy(L"\\ProductUpdate", L"Alpha", 0);
     },
     "not-checked", Outcome::NotRequested},
    {"ManifestNotHttps",
     [](ExplainRun& t) {
         t.ServeSilent();
         t.SetUserPolicy(L"", L"RequireHttps", 1);
     },
     "not-checked", Outcome::NotRequested},
    {"ManifestMissing", [](ExplainRun& t) { t.RegisterAt("/missing.xml"); }, "manifest-failed",
     Outcome::NothingRecorded},
    {"ManifestUnusable",
     [](ExplainRun& t) {
         t.ServeManifest("/update.xml", "<update>");
         t.RegisterAt("/update.xml");
     },
     "manifest-failed", Outcome::NothingRecorded},
    {"NoEntry",
     [](ExplainRun& t) {
         t.ServeManifest("/update.xml",
                         ManifestXml("3600000", {{.id = "Other", .downloadLink = "x"}}));
         t.RegisterAt("/update.xml");
     },
     "no-entry", Outcome::NothingRecorded},
    {"NotNewer", [](ExplainRun& t) { t.ServeSilent("1.0"); }, "not-newer",
     Outcome::CheckedNotInstalled},
    {"Silent", [](ExplainRun& t) { t.ServeSilent(); }, "install", Outcome::Installed},
    {"DownloadLink", [](ExplainRun& t) { t.ServeOffer("downloadlink"); }, "offer",
     Outcome::OfferShown},
    {"Link", [](ExplainRun& t) { t.ServeOffer("link"); }, "offer", Outcome::OfferShown},
    {"LinkPageNotHttps",
     [](ExplainRun& t) {
         t.ServeLinkOverHttps();
         t.SetUserPolicy(L"", L"RequireHttps", 1);
     },
     "held-back", Outcome::CheckedNotInstalled},
    {"InTheDailyWindow",
     [](ExplainRun& t) {
         t.ServeSilent();
         t.SuppressFromNow();
     },
     "not-checked", Outcome::NotRequested},
    {"OutsideTheTargetPrefix",
     [](ExplainRun& t) {
         t.ServeSilent();
         t.SetTargetPrefix(L"1");
     },
     "held-back", Outcome::CheckedNotInstalled},
    {"RolloutNotStarted", [](ExplainRun& t) { t.ServeStaged("2099-01-01T00:00:00Z"); }, "held-back",
     Outcome::CheckedNotInstalled},
    {"RolloutUnderWay",
     [](ExplainRun& t) {
         t.ServeStagedHalfway();
         t.SetInstallationId();
     },
     nullptr, Outcome::AsExplained},
    {"RolloutWithoutAnId", [](ExplainRun& t) { t.ServeStagedHalfway(); }, "rollout-undecided",
     Outcome::IdMade},
    {"SilentAskedFirst",
     [](ExplainRun& t) {
         t.ServeSilent();
         t.SetUserPolicy(L"\\ProductUpdate", L"Alpha", 2);
     },
     "offer", Outcome::OfferShown},
    {"LinkNoOneSees", [](ExplainRun& t) { t.ServeOffer("link"); }, "postponed",
     Outcome::NothingRecorded, L"", true},
    {"SilentOnAMeteredConnection", [](ExplainRun& t) { t.ServeSilent(); }, "postponed",
     Outcome::NothingRecorded, L"metered"},
    {"SilentOnAMeteredConnectionAllowed",
     [](ExplainRun& t) {
         t.ServeSilent();
         t.SetUserPolicy(L"", L"AllowMeteredDownloads", 1);
     },
     "install", Outcome::Installed, L"metered"},
    {"SignedByThePin", [](ExplainRun& t) { t.ServeSigned(ManifestSigning{}); }, "install",
     Outcome::Installed},
    {"SignedByAnotherPublisher",
     [](ExplainRun& t) { t.ServeSigned(ManifestSigning{.signer = "other-signer"}); },
     "manifest-refused", Outcome::NothingRecorded},
    {"SignedBeforeTheKeptSigningTime",
     [](ExplainRun& t) {
         t.ServeSigned(ManifestSigning{});
         t.KeepTomorrow();
     },
     "manifest-refused", Outcome::NothingRecorded},
    {"Expired",
     [](ExplainRun& t) {
         t.ServeManifest("/update.xml",
                         Expiring(ManifestXml("3600000", {{.id = "Alpha", .downloadLink = "x"}}),
                                  "2020-01-01T00:00:00Z"));
         t.RegisterAt("/update.xml");
     },
     "manifest-refused", Outcome::NothingRecorded},
    {"SignatureRequiredByThePolicy",
     [](ExplainRun& t) {
         t.ServeSilent();
         t.SetUserPolicy(L"", L"RequireSignedManifests", 1);
     },
     "manifest-refused", Outcome::NothingRecorded},
    {"PredownloadInBatterySaver", [](ExplainRun& t) { t.ServeOffer("predownload"); }, "offer",
     Outcome::OfferShown, L"battery_saver"},
};
} // namespace

TEST_P(ExplainRun, TheExplanationIsWhatTheRunThenDoes)
{
    const ExplainCase& c = GetParam();
    c.arrange(*this);
    std::optional<HiddenDesktop> hidden;
    std::wstring desktop;
    if (c.hidden)
    {
        hidden.emplace(L"QuorvaneExplainStation");
        ASSERT_TRUE(hidden->IsMade());
        desktop = hidden->Name();
    }

    const auto before = RegistryState();
    const std::string explained = ExplainAlpha(desktop);
    EXPECT_EQ(RegistryState(), before) << "the explanation wrote to the registry";
    const std::optional<std::string> decision = JsonField(explained, "decision");
    if (c.decision != nullptr)
    {
        EXPECT_EQ(decision, c.decision) << explained;
    }
    const std::optional<std::string> reason = JsonField(explained, "reason");
    ASSERT_TRUE(reason) << explained;

    const size_t requestsBefore = m_server.Requests().size();
    const auto alphaBefore = m_registry.Snapshot(kMaker + L"\\Alpha");
    StartedProgram updater(Program(L"updater.exe"), L"", desktop);
    if (c.outcome == Outcome::OfferShown)
        DeclineOffer(updater);
    EXPECT_EQ(updater.WaitForExit(), 0u);

    const bool requested = m_server.Requests().size() > requestsBefore;
    switch (c.outcome)
    {
    case Outcome::Installed:
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"2.0");
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        break;
    case Outcome::CheckedNotInstalled:
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        break;
    case Outcome::NothingRecorded:
        EXPECT_TRUE(requested);
        EXPECT_EQ(m_registry.Snapshot(kMaker + L"\\Alpha"), alphaBefore);
        break;
    case Outcome::NotRequested:
        EXPECT_TRUE(m_server.Requests().empty()) << "the explanation or the run asked the server";
        EXPECT_EQ(m_registry.Snapshot(kMaker + L"\\Alpha"), alphaBefore);
        break;
    case Outcome::AsExplained:
        ASSERT_TRUE(decision == "install" || decision == "held-back") << explained;
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"),
                  decision == "install" ? L"2.0" : L"1.0");
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        break;
    case Outcome::IdMade:
        EXPECT_TRUE(m_registry.GetValue(kMaker, L"InstallationId"));
        break;
    case Outcome::OfferShown:
        // Declined: the check is recorded.
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        break;
    }
    if (decision == "not-due")
    {
        EXPECT_NE(explained.find("\"due\": false, \"due_at\": \""), std::string::npos) << explained;
    }
    // The reason is a line of the run's log, but for a rollout that only the id the run makes
    // decides.
    if (decision == "rollout-undecided")
    {
        EXPECT_NE(reason->find("no InstallationId yet"), std::string::npos) << *reason;
    }
    else
    {
        const std::vector<std::string> lines = LogLines();
        // A run in the daily window tells it in a line of the run's own.
        const bool told =
            std::find(lines.begin(), lines.end(), "Alpha: " + *reason) != lines.end() ||
            (c.outcome == Outcome::NotRequested &&
             std::find(lines.begin(), lines.end(), *reason) != lines.end());
        EXPECT_TRUE(told) << *reason;
    }
}

INSTANTIATE_TEST_SUITE_P(Decisions, ExplainRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
class ExplainStore : public WholeRunTest
{
};
} // namespace

// Without the maker key there is no store to read: the explanation says so with exit code 3
// and creates nothing, where a run would create the key.
TEST_F(ExplainStore, AMissingStoreIsNotReadAndNotCreated)
{
    ASSERT_FALSE(m_registry.KeyExists(kMaker));
    EXPECT_EQ(RunBuiltProgram(L"manifestcheck.exe", L"--explain --offline"), 3u);
    EXPECT_FALSE(m_registry.KeyExists(kMaker));
}
