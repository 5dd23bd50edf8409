// A manifest server that accepts the connection and never answers, at the real limits:
// the run still ends, the other products are handled and the interval is written.
#include "support/ManifestXml.h"
#include "support/RegistryView.h"
#include "support/TestHttpServer.h"
#include "support/UpdaterProcess.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const std::wstring kMaker = L"software\\Quorvane";
} // namespace

TEST(StalledServer, ARunEndsAfterTheStallWindowWithTheOtherProductsHandled)
{
    RegistryView registry(HKEY_CURRENT_USER);
    registry.DeleteTree(kMaker);
    TestHttpServer server;
    HttpResponse silent;
    silent.silent = true;
    server.Route("/silent.xml", silent);
    HttpResponse manifest;
    manifest.body = ManifestXml(
        "3600000", {{.id = "Beta", .version = "1.0", .downloadLink = "http://127.0.0.1:1/s.exe"}});
    server.Route("/beta.xml", manifest);
    registry.SetString(kMaker + L"\\Alpha", L"UpdateURL", server.Url("/silent.xml"));
    registry.SetString(kMaker + L"\\Alpha", L"CurrentVersion", L"1.0");
    registry.SetString(kMaker + L"\\Beta", L"UpdateURL", server.Url("/beta.xml"));
    registry.SetString(kMaker + L"\\Beta", L"CurrentVersion", L"1.0");

    // A minute of silence, then the run goes on; the process is given two.
    EXPECT_EQ(RunUpdaterProcess(), 0u);
    EXPECT_EQ(server.RequestCount("/silent.xml"), 1u);
    EXPECT_EQ(server.RequestCount("/beta.xml"), 1u);
    EXPECT_FALSE(registry.GetValue(kMaker + L"\\Alpha", L"LastUpdate"))
        << "a product whose manifest never came is not recorded as checked";
    EXPECT_TRUE(registry.GetValue(kMaker + L"\\Beta", L"LastUpdate"));
    const auto interval = registry.GetValue(kMaker, L"Interval");
    ASSERT_TRUE(interval.has_value());
    ASSERT_EQ(interval->bytes.size(), sizeof(DWORD));
    DWORD stored = 0;
    std::memcpy(&stored, interval->bytes.data(), sizeof(stored));
    EXPECT_EQ(stored, 3600000u);
    registry.DeleteTree(kMaker);
}
