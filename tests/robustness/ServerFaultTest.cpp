// Servers that misbehave: the run must end, report failure or store an unloaded
// manifest, and write only what the design writes.
#include "download/Downloader.h"
#include "framework/AsciiCase.h"
#include "manifest/ManifestMap.h"
#include "support/ManifestXml.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace
{
const std::wstring kProduct = kMaker + L"\\Alpha";

// A reply carrying body, with every other field of HttpResponse left as constructed.
HttpResponse Body(const std::string& body)
{
    HttpResponse response;
    response.body = body;
    return response;
}

// Sets dropAfterBytes, which the faults below use to end a reply partway through.
HttpResponse CutShort(const std::string& body, size_t bytes)
{
    HttpResponse response = Body(body);
    response.dropAfterBytes = bytes;
    return response;
}

HttpResponse Raw(const std::string& bytes)
{
    HttpResponse response = Body(bytes);
    response.raw = true;
    return response;
}

HttpResponse Redirect(const std::string& location)
{
    HttpResponse response;
    response.status = 302;
    response.headers = {"Location: " + location};
    return response;
}

// Alpha comes last, behind 400 other apps, so a reply cut after 4000 bytes leaves Alpha's entry
// out.
std::string LongManifest()
{
    std::vector<App> apps;
    for (int i = 0; i < 400; ++i)
        apps.push_back({.id = "App" + std::to_string(i), .downloadLink = "http://h/s.exe"});
    apps.push_back({.id = "Alpha", .downloadLink = "http://h/s.exe"});
    return ManifestXml("1000", apps);
}

struct FaultCase
{
    const char* name;
    HttpResponse response;
    // True: the download fails; false: it succeeds and stores an unloaded manifest;
    // none: either is sound (a reply that is no HTTP may pass for a body without headers).
    std::optional<bool> downloadFails;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const FaultCase& fault, std::ostream* stream)
{
    *stream << fault.name;
}

using ServerFault = WholeRunTest;

class ManifestServerFault : public ::testing::TestWithParam<FaultCase>
{
  protected:
    TestHttpServer m_server;
    CManifestMap m_manifests;
};
} // namespace

TEST_P(ManifestServerFault, NothingHalfReadIsKept)
{
    m_server.Route("/m.xml", GetParam().response);
    // The redirect case points at /loop, which redirects to itself.
    m_server.Route("/loop", Redirect("/loop"));
    const std::wstring url = m_server.Url("/m.xml");

    const bool fetched = FetchManifest(url, m_manifests);
    // With no expectation set, either outcome is accepted and only the checks below apply.
    if (GetParam().downloadFails)
    {
        EXPECT_EQ(fetched, !*GetParam().downloadFails);
    }
    // The map is keyed by the ASCII-lower-cased URL. A successful fetch must store an unloaded,
    // empty manifest; a failed one must store nothing.
    const CUpdateManifest* manifest = m_manifests.Find(ToLowerAscii(url));
    if (fetched)
    {
        ASSERT_NE(manifest, nullptr);
        EXPECT_FALSE(manifest->m_bLoaded);
        EXPECT_TRUE(manifest->m_entries.empty());
    }
    else
    {
        EXPECT_EQ(manifest, nullptr);
    }
    EXPECT_EQ(FindUpdate(m_manifests, url, L"Alpha"), nullptr);
}

// The name generator makes each case's name the test name.
INSTANTIATE_TEST_SUITE_P(
    Faults, ManifestServerFault,
    ::testing::Values(FaultCase{"ClosedInTheMiddle", CutShort(LongManifest(), 4000), true},
                      FaultCase{"ZeroBytes", Body(""), false},
                      FaultCase{
                          "GarbageInsteadOfHttp",
                          Raw(std::string("\x16\x03\x01\x02\x00\x01\x00\xfc\x03\x03 garbage", 20)),
                          std::nullopt},
                      FaultCase{"RedirectLoop", Redirect("/loop"), true}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(ServerFault, InstallerCutShortIsNeverRun)
{
    const std::string installer = ReadFileBytes(TestInstallerPath(L"signed.exe"));
    m_server.Route("/setup.exe", CutShort(installer, installer.size() / 2));
    ServeManifest("/m.xml",
                  ManifestXml("1000", {{.id = "Alpha", .downloadLink = Url("/setup.exe")}}));
    Register(L"Alpha", m_server.Url("/m.xml"));

    EXPECT_EQ(RunUpdaterProcess(), 0u);
    // Exactly one request: the cut installer is not fetched again.
    EXPECT_EQ(m_server.RequestCount("/setup.exe"), 1u);
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
    // CurrentVersion stays 1.0, so the truncated installer did not count as an installation, yet
    // LastUpdate is still written.
    EXPECT_TRUE(HasLastUpdate(L"Alpha")) << "the check itself is recorded";
}

TEST_F(ServerFault, ManifestCutShortLeavesTheProductAsItWas)
{
    m_server.Route("/m.xml", CutShort(LongManifest(), 4000));
    Register(L"Alpha", m_server.Url("/m.xml"));
    const auto before = m_registry.Snapshot(kProduct);

    EXPECT_EQ(RunUpdaterProcess(), 0u);
    // Unlike the cut installer, a cut manifest leaves every value under the product key unchanged,
    // LastUpdate included.
    EXPECT_EQ(m_registry.Snapshot(kProduct), before);
}
