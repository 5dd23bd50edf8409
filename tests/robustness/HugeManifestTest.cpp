// A manifest larger than the updater takes is never read into memory and never fetched
// twice: it is stored unloaded, as an unusable one is, and the run goes on.
#include "framework/AsciiCase.h"
#include "manifest/ManifestFile.h"
#include "manifest/ManifestLimits.h"
#include "manifest/ManifestMap.h"
#include "support/ManifestXml.h"
#include "support/RegistryView.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/UpdaterProcess.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const std::wstring kMaker = L"software\\Quorvane";
constexpr size_t kLimit = kMaxManifestBytes;
constexpr size_t kHuge = 9 * 1024 * 1024;

// A well-formed manifest of exactly `size` bytes with entries for the apps; a comment
// makes up the size.
std::string PaddedManifest(const std::string& interval, const std::vector<App>& apps, size_t size)
{
    std::string xml = ManifestXml(interval, apps);
    const std::string open = "<!--";
    const std::string close = "-->";
    xml.insert(xml.rfind("</update>"),
               open + std::string(size - xml.size() - open.size() - close.size(), ' ') + close);
    return xml;
}

const App kAlpha = {.id = "Alpha", .downloadLink = "http://127.0.0.1:1/setup.exe"};
} // namespace

TEST(HugeManifest, AFileAboveTheLimitIsNotRead)
{
    const std::wstring atLimit = WriteTemporaryFile(std::string(kLimit, 'a'));
    const std::wstring aboveLimit = WriteTemporaryFile(std::string(kLimit + 1, 'a'));
    std::wstring text;
    EXPECT_EQ(ReadManifestFile(atLimit, text), S_OK);
    EXPECT_EQ(text.size(), kLimit);
    std::wstring untouched = L"untouched";
    EXPECT_EQ(ReadManifestFile(aboveLimit, untouched), E_FAIL);
    EXPECT_EQ(untouched, L"untouched");
    ::DeleteFileW(atLimit.c_str());
    ::DeleteFileW(aboveLimit.c_str());
}

TEST(HugeManifest, AManifestAboveTheLimitIsStoredUnloadedAndFetchedOnce)
{
    TestHttpServer server;
    HttpResponse whole;
    whole.body = PaddedManifest("1000", {kAlpha}, kHuge);
    HttpResponse unannounced = whole;
    unannounced.noContentLength = true;
    // Were the announced size missed, this one would wait a minute for the rest.
    HttpResponse announcedThenHeld = whole;
    announcedThenHeld.stallAfterBytes = 64 * 1024;
    HttpResponse atLimit;
    atLimit.body = PaddedManifest("1000", {kAlpha}, kLimit);
    atLimit.noContentLength = true;
    const struct
    {
        const char* name;
        HttpResponse response;
        bool loaded;
    } cases[] = {
        {"announced and sent whole", whole, false},
        {"sent without an announced size", unannounced, false},
        {"announced, then held", announcedThenHeld, false},
        {"exactly the limit", atLimit, true},
    };
    for (size_t index = 0; index < std::size(cases); ++index)
    {
        const std::string path = "/m" + std::to_string(index) + ".xml";
        server.Route(path, cases[index].response);
        const std::wstring url = server.Url(path);

        CManifestMap manifests;
        EXPECT_TRUE(FetchManifest(url, manifests)) << cases[index].name;
        EXPECT_TRUE(FetchManifest(url, manifests)) << cases[index].name;
        EXPECT_EQ(server.RequestCount(path), 1u) << cases[index].name;
        const CUpdateManifest* manifest = manifests.Find(ToLowerAscii(url));
        ASSERT_NE(manifest, nullptr) << cases[index].name;
        EXPECT_EQ(manifest->m_bLoaded, cases[index].loaded) << cases[index].name;
        EXPECT_EQ(FindUpdate(manifests, url, L"Alpha") != nullptr, cases[index].loaded)
            << cases[index].name;
    }
}

TEST(HugeManifest, ARunTakesTheOtherManifestsAndWritesTheInterval)
{
    RegistryView registry(HKEY_CURRENT_USER);
    registry.DeleteTree(kMaker);
    TestHttpServer server;
    HttpResponse huge;
    huge.body = PaddedManifest("1000",
                               {{.id = "Alpha", .downloadLink = Narrow(server.Url("/setup.exe"))},
                                {.id = "Gamma", .downloadLink = Narrow(server.Url("/setup.exe"))}},
                               kHuge);
    huge.noContentLength = true;
    server.Route("/huge.xml", huge);
    HttpResponse small;
    small.body = ManifestXml(
        "7200000", {{.id = "Beta", .version = "1.0", .downloadLink = "http://127.0.0.1:1/s.exe"}});
    server.Route("/beta.xml", small);
    for (const wchar_t* name : {L"Alpha", L"Gamma"})
    {
        registry.SetString(kMaker + L"\\" + name, L"UpdateURL", server.Url("/huge.xml"));
        registry.SetString(kMaker + L"\\" + name, L"CurrentVersion", L"1.0");
    }
    registry.SetString(kMaker + L"\\Beta", L"UpdateURL", server.Url("/beta.xml"));
    registry.SetString(kMaker + L"\\Beta", L"CurrentVersion", L"1.0");

    EXPECT_EQ(RunUpdaterProcess(), 0u);
    EXPECT_EQ(server.RequestCount("/huge.xml"), 1u) << "shared, and not fetched again";
    EXPECT_EQ(server.RequestCount("/setup.exe"), 0u) << "the huge manifest was never read";
    EXPECT_FALSE(registry.GetValue(kMaker + L"\\Alpha", L"LastUpdate"));
    EXPECT_FALSE(registry.GetValue(kMaker + L"\\Gamma", L"LastUpdate"));
    EXPECT_TRUE(registry.GetValue(kMaker + L"\\Beta", L"LastUpdate"));
    const auto interval = registry.GetValue(kMaker, L"Interval");
    ASSERT_TRUE(interval.has_value());
    ASSERT_EQ(interval->bytes.size(), sizeof(DWORD));
    DWORD stored = 0;
    std::memcpy(&stored, interval->bytes.data(), sizeof(stored));
    EXPECT_EQ(stored, 7200000u);
    registry.DeleteTree(kMaker);
}
