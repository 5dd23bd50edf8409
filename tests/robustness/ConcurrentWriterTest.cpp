// Another program changes a product while the updater waits for that product's
// installer: afterwards only the values the updater writes have changed.
#include "support/ManifestXml.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
const std::wstring kProduct = kMaker + L"\\Alpha";

using ConcurrentWriter = WholeRunTest;
} // namespace

TEST_F(ConcurrentWriter, OnlyTheUpdatersOwnValuesChange)
{
    ServeInstaller("/setup.exe", L"signed.exe");
    // The installer records that it runs, then takes its time, as a real one would.
    ServeManifest("/m.xml",
                  ManifestXml("1000", {{.id = "Alpha",
                                        .downloadLink = Url("/setup.exe"),
                                        .parameters = InstallerParameters(0) + " /sleep=3000",
                                        .exitCode = "0"}}));
    Register(L"Alpha", m_server.Url("/m.xml"));
    m_registry.SetString(kProduct, L"Channel", L"stable");

    auto run = std::async(std::launch::async, RunUpdaterProcess);
    // Bounded: the installer starts within a minute or the run has failed anyway.
    bool installing = false;
    for (int i = 0; i < 600 && !installing; ++i)
    {
        installing = !ReadInstallerRecord(m_strRecord).empty();
        if (!installing)
            ::Sleep(100);
    }
    ASSERT_TRUE(installing);
    m_registry.SetString(kProduct, L"UpdateURL", L"http://elsewhere/m.xml");
    m_registry.SetString(kProduct, L"Channel", L"beta");
    m_registry.SetString(kProduct, L"CurrentVersion", L"1.5");
    EXPECT_EQ(run.get(), 0u);

    EXPECT_EQ(m_registry.GetString(kProduct, L"CurrentVersion"), L"2.0")
        << "the updater's own value";
    EXPECT_TRUE(m_registry.GetValue(kProduct, L"LastUpdate"));
    EXPECT_EQ(m_registry.GetString(kProduct, L"UpdateURL"), L"http://elsewhere/m.xml");
    EXPECT_EQ(m_registry.GetString(kProduct, L"Channel"), L"beta");
}
