// Whole runs of updater.exe under the administrator's policy, written to the test prefix's
// machine and user policy keys: what is fetched, run, written and logged.
#include "framework/FileTimes.h"
#include "support/ManifestXml.h"
#include "support/RegistryView.h"
#include "support/TestInstallers.h"
#include "support/TestTlsServer.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"
#include "UpdaterVersion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
const std::wstring kProductUpdate = kPolicy + L"\\ProductUpdate";
const std::wstring kProductPublisher = kPolicy + L"\\ProductPublisher";

class PolicyRun : public WholeRunTest
{
  protected:
    // A product due at once whose manifest offers the installed version: its check is
    // recorded and nothing runs.
    void RegisterUpToDate(const std::wstring& name)
    {
        const std::string path = "/" + Narrow(name) + ".xml";
        ServeManifest(
            path,
            ManifestXml("3600000", {{.id = Narrow(name), .version = "1.0", .downloadLink = "x"}}));
        Register(name, m_server.Url(path));
    }

    // A product last checked `minutesAgo` minutes ago.
    void CheckedMinutesAgo(const std::wstring& name, unsigned minutesAgo) const
    {
        ULARGE_INTEGER time;
        const FILETIME now = CurrentLocalFileTime();
        time.LowPart = now.dwLowDateTime;
        time.HighPart = now.dwHighDateTime;
        time.QuadPart -= minutesAgo * 60ULL * 10000000;
        SetLastUpdate(name, {time.LowPart, time.HighPart});
    }

    // The lines the run wrote about the policy, in their order.
    std::vector<std::string> PolicyLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : LogLines())
            if (line.starts_with("policy "))
                lines.push_back(line);
        return lines;
    }
};
} // namespace

// Mode 0 leaves a product unchecked: no request, nothing written, not counted as due; the
// interval is still written from the manifests that were fetched.
TEST_F(PolicyRun, ProductsOffAreNotCheckedAndAListEntryWinsOverTheDefault)
{
    RegisterUpToDate(L"Alpha");
    RegisterUpToDate(L"Bravo");
    m_registry.SetDword(kPolicy, L"UpdateDefault", 0);
    // As the Group Policy editor writes list entries: text, in the administrator's case.
    m_registry.SetString(kProductUpdate, L"BRAVO", L"1");

    RunUpdater();
    EXPECT_EQ(m_server.Requests(), std::vector<std::string>{"/Bravo.xml"});
    EXPECT_FALSE(HasLastUpdate(L"Alpha"));
    EXPECT_TRUE(HasLastUpdate(L"Bravo"));
    EXPECT_EQ(StoredInterval(), 3600000u);
    EXPECT_TRUE(Logged("run start: updater " UPDATER_VERSION_TEXT ", 2 products, 1 due"));
    EXPECT_EQ(PolicyLines(),
              (std::vector<std::string>{
                  "policy in force: UpdateDefault = 0 (user policy)",
                  "policy in force: ProductUpdate for \"BRAVO\" = 1 (user policy)"}));
    EXPECT_TRUE(Logged("Alpha: not checked: UpdateDefault = 0 (user policy)"));
}

TEST_F(PolicyRun, MachineValuesWinOverTheUsersEvenDamaged)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<const RegistryView*, std::wstring>>
            modes;                      // key, "ProductUpdate" text
        const RegistryView* defaultKey; // "UpdateDefault" 1 here
        bool checked;
        const char* line;
    } cases[] = {
        {"the machine's entry over the user's",
         {{&m_machine, L"0"}, {&m_registry, L"1"}},
         nullptr,
         false,
         "Alpha: not checked: ProductUpdate for \"Alpha\" = 0 (machine policy)"},
        {"the machine's default over the user's entry",
         {{&m_registry, L"0"}},
         &m_machine,
         true,
         "policy in force: UpdateDefault = 1 (machine policy)"},
        {"a damaged machine entry hides the user's",
         {{&m_machine, L"off"}, {&m_registry, L"0"}},
         nullptr,
         true,
         "policy damaged, ignored: ProductUpdate for \"Alpha\" (machine policy): REG_SZ that is "
         "not 1 to "
         "10 ASCII digits"},
        // A writer's padding is no damage.
        {"a machine entry padded with NULs",
         {{&m_machine, std::wstring(L"0\0\0\0", 4)}},
         nullptr,
         false,
         "Alpha: not checked: ProductUpdate for \"Alpha\" = 0 (machine policy)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemoveMakerKeyAndRecord();
        RemovePolicies();
        RegisterUpToDate(L"Alpha");
        for (const auto& [key, mode] : c.modes)
            key->SetString(kProductUpdate, L"Alpha", mode);
        if (c.defaultKey != nullptr)
            c.defaultKey->SetDword(kPolicy, L"UpdateDefault", 1);

        RunUpdater();
        EXPECT_EQ(HasLastUpdate(L"Alpha"), c.checked);
        EXPECT_TRUE(Logged(c.line));
        // A user's value the machine's hides is not in force.
        EXPECT_FALSE(Logged("(user policy)"));
    }
}

// The due decision takes the longer of the policy's minimum and the stored interval; the
// stored interval stays the manifests'. A minimum out of range is logged and ignored.
TEST_F(PolicyRun, MinimumCheckIntervalLengthensTheDueTime)
{
    for (const DWORD minimum : {120u, 30u})
    {
        SCOPED_TRACE(minimum);
        RemoveMakerKeyAndRecord();
        RemovePolicies();
        m_registry.SetDword(kMaker, L"Interval", 3600000);
        RegisterUpToDate(L"Alpha");
        RegisterUpToDate(L"Bravo");
        CheckedMinutesAgo(L"Alpha", 70);
        CheckedMinutesAgo(L"Bravo", 130);
        m_machine.SetDword(kPolicy, L"MinimumCheckIntervalMinutes", minimum);
        const size_t before = m_server.Requests().size();

        RunUpdater();
        const std::vector<std::string> requests = m_server.Requests();
        const std::vector<std::string> made(requests.begin() + static_cast<ptrdiff_t>(before),
                                            requests.end());
        if (minimum == 120)
        {
            EXPECT_EQ(made, std::vector<std::string>{"/Bravo.xml"});
            EXPECT_TRUE(Logged("run start: updater " UPDATER_VERSION_TEXT ", 2 products, 1 due"));
            EXPECT_EQ(PolicyLines(),
                      std::vector<std::string>{"policy in force: MinimumCheckIntervalMinutes = 120 "
                                               "(machine policy)"});
        }
        else
        {
            EXPECT_EQ(made, (std::vector<std::string>{"/Alpha.xml", "/Bravo.xml"}));
            EXPECT_EQ(PolicyLines(), std::vector<std::string>{
                                         "policy damaged, ignored: MinimumCheckIntervalMinutes "
                                         "(machine policy): 30 is outside 60 to 43200"});
        }
        EXPECT_EQ(StoredInterval(), 3600000u);
    }
}

// A manifest URL that is not https is not fetched under "RequireHttps" 1, and nothing is
// written for its product; the machine's 0 wins over the user's 1, and a damaged machine
// value, which hides the user's, counts as 1.
TEST_F(PolicyRun, RequireHttpsLeavesAPlainHttpManifestUnfetched)
{
    const uint64_t one = 1;
    const struct
    {
        const char* name;
        DWORD machineType; // REG_NONE: no machine value
        bool fetched;
        const char* decidedBy;
    } cases[] = {
        {"the user requires https", REG_NONE, false, "RequireHttps = 1 (user policy)"},
        {"the machine allows http", REG_DWORD, true, nullptr},
        {"a damaged machine value", REG_QWORD, false, "RequireHttps (machine policy)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemoveMakerKeyAndRecord();
        RemovePolicies();
        RegisterUpToDate(L"Alpha");
        m_registry.SetDword(kPolicy, L"RequireHttps", 1);
        if (c.machineType == REG_DWORD)
            m_machine.SetDword(kPolicy, L"RequireHttps", 0);
        if (c.machineType == REG_QWORD)
            m_machine.SetValue(kPolicy, L"RequireHttps", REG_QWORD, &one, sizeof(one));
        const size_t before = m_server.Requests().size();

        RunUpdater();
        EXPECT_EQ(m_server.Requests().size() - before, c.fetched ? 1u : 0u);
        EXPECT_EQ(HasLastUpdate(L"Alpha"), c.fetched);
        if (c.decidedBy != nullptr)
        {
            EXPECT_TRUE(Logged("Alpha: manifest " + Url("/Alpha.xml") +
                               ": not fetched, not https: " + c.decidedBy));
        }
        EXPECT_EQ(Logged("policy damaged: RequireHttps (machine policy): REG_QWORD, not a "
                         "REG_DWORD or REG_SZ number; counts as 1"),
                  c.machineType == REG_QWORD);
    }
}

// An https manifest address that redirects to plain http is a failed fetch under
// "RequireHttps" 1: the product stays due. Without the policy the same redirect is followed.
TEST_F(PolicyRun, RequireHttpsRefusesAManifestRedirectedToHttp)
{
    const TestTlsServer tls(m_server);
    for (const bool required : {true, false})
    {
        SCOPED_TRACE(required ? "https required" : "no policy");
        RemoveMakerKeyAndRecord();
        RemovePolicies();
        RegisterUpToDate(L"Alpha");
        HttpResponse moved;
        moved.status = 302;
        moved.headers = {"Location: " + Url("/Alpha.xml")};
        m_server.Route("/hop.xml", moved);
        const std::wstring hop = tls.Url(TestTlsServer::Certificate::Trusted, "/hop.xml");
        m_registry.SetString(kMaker + L"\\Alpha", L"UpdateURL", hop);
        if (required)
            m_registry.SetDword(kPolicy, L"RequireHttps", 1);

        RunUpdater();
        EXPECT_EQ(HasLastUpdate(L"Alpha"), !required);
        EXPECT_EQ(
            Logged("Alpha: manifest " + Narrow(hop) + ": fetch failed, A00C0001 HTTPS_REQUIRED"),
            required);
    }
}

// The policy's publisher holds a product's installers over the product's own "Publisher";
// a damaged entry lets none run.
TEST_F(PolicyRun, ProductPublisherPolicyPinsTheInstallersPublisher)
{
    const struct
    {
        const char* name;
        const RegistryView* key;
        const wchar_t* publisher;
        DWORD type;
        bool ran;
        const char* line;
    } cases[] = {
        {"the machine's publisher over the product's", &m_machine, L"Updater Test Publisher",
         REG_SZ, true,
         "policy in force: ProductPublisher for \"alpha\" = \"Updater Test Publisher\" "
         "(machine policy)"},
        {"the user's publisher refuses another", &m_registry, L"Updater Other Publisher", REG_SZ,
         false,
         "Alpha: signature refused: signed by \"Updater Test Publisher\", not the pinned "
         "publisher \"Updater Other Publisher\" of the ProductPublisher policy"},
        {"a damaged entry refuses every installer", &m_machine, L"Updater Test Publisher",
         REG_EXPAND_SZ, false,
         "policy damaged: ProductPublisher for \"alpha\" (machine policy): REG_EXPAND_SZ, not a "
         "REG_SZ; "
         "no installer of alpha runs"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RemoveMakerKeyAndRecord();
        RemovePolicies();
        ServeInstaller("/setup.exe", L"signed.exe");
        ServeManifest("/update.xml", ManifestXml("1000", {{.id = "Alpha",
                                                           .downloadLink = Url("/setup.exe"),
                                                           .parameters = InstallerParameters(0)}}));
        Register(L"Alpha", m_server.Url("/update.xml"));
        m_registry.SetString(kMaker + L"\\Alpha", L"Publisher", L"Updater Other Publisher");
        c.key->SetString(kProductPublisher, L"alpha", c.publisher, c.type);

        RunUpdater();
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), c.ran ? L"2.0" : L"1.0");
        EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), c.ran ? 1u : 0u);
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        EXPECT_TRUE(Logged(c.line));
    }
}
