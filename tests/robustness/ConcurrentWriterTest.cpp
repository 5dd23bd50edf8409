// Another program changes a product while the updater waits for that product's
// installer: afterwards only the values the updater writes have changed.
#include "support/ManifestXml.h"
#include "support/RegistryView.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
const std::wstring kMaker = L"software\\Quorvane";
const std::wstring kProduct = kMaker + L"\\Alpha";
} // namespace

TEST(ConcurrentWriter, OnlyTheUpdatersOwnValuesChange)
{
    TrustTestCertificateAuthority();
    RegistryView registry(HKEY_CURRENT_USER);
    registry.DeleteTree(kMaker);
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring record = std::wstring(folder) + L"concurrent-record.txt";
    ::DeleteFileW(record.c_str());

    TestHttpServer server;
    HttpResponse installer;
    installer.body = ReadFileBytes(TestInstallerPath(L"signed.exe"));
    server.Route("/setup.exe", installer);
    HttpResponse manifest;
    // The installer records that it runs, then takes its time, as a real one would.
    manifest.body =
        ManifestXml("1000", {{.id = "Alpha",
                              .downloadLink = Narrow(server.Url("/setup.exe")),
                              .parameters = "/record=" + Narrow(record) + " /sleep=3000",
                              .exitCode = "0"}});
    server.Route("/m.xml", manifest);
    registry.SetString(kProduct, L"UpdateURL", server.Url("/m.xml"));
    registry.SetString(kProduct, L"CurrentVersion", L"1.0");
    registry.SetString(kProduct, L"Channel", L"stable");

    auto run = std::async(std::launch::async, RunUpdaterProcess);
    // Bounded: the installer starts within a minute or the run has failed anyway.
    bool installing = false;
    for (int i = 0; i < 600 && !installing; ++i)
    {
        installing = !ReadInstallerRecord(record).empty();
        if (!installing)
            ::Sleep(100);
    }
    ASSERT_TRUE(installing);
    registry.SetString(kProduct, L"UpdateURL", L"http://elsewhere/m.xml");
    registry.SetString(kProduct, L"Channel", L"beta");
    registry.SetString(kProduct, L"CurrentVersion", L"1.5");
    EXPECT_EQ(run.get(), 0u);

    EXPECT_EQ(registry.GetString(kProduct, L"CurrentVersion"), L"2.0") << "the updater's own value";
    EXPECT_TRUE(registry.GetValue(kProduct, L"LastUpdate"));
    EXPECT_EQ(registry.GetString(kProduct, L"UpdateURL"), L"http://elsewhere/m.xml");
    EXPECT_EQ(registry.GetString(kProduct, L"Channel"), L"beta");
    registry.DeleteTree(kMaker);
    ::DeleteFileW(record.c_str());
}
