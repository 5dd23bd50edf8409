// A manifest larger than the updater takes is never read into memory and never fetched
// twice: it is stored unloaded, as an unusable one is, and the run goes on.
#include "framework/AsciiCase.h"
#include "manifest/ManifestFile.h"
#include "manifest/ManifestLimits.h"
#include "manifest/ManifestMap.h"
#include "support/ManifestXml.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

namespace
{
constexpr size_t kLimit = kMaxManifestBytes;
// 9 MiB, 9437184 bytes; the tests count on it lying above kLimit.
constexpr size_t kHuge = 9 * 1024 * 1024;

// A well-formed manifest of exactly `size` bytes with entries for the apps; a comment
// makes up the size.
std::string PaddedManifest(const std::string& interval, const std::vector<App>& apps, size_t size)
{
    // The comment goes before the last "</update>", so the XML stays well-formed. The fill is size
    // minus the XML and the 7 marker characters. For a 500-byte manifest padded to 1000, that is
    // 493 spaces. size must leave room for the markers.
    std::string xml = ManifestXml(interval, apps);
    const std::string open = "<!--";
    const std::string close = "-->";
    xml.insert(xml.rfind("</update>"),
               open + std::string(size - xml.size() - open.size() - close.size(), ' ') + close);
    return xml;
}

const App kAlpha = {.id = "Alpha", .downloadLink = "http://127.0.0.1:1/setup.exe"};

// The whole run's suite: GoogleTest takes one fixture per suite, and the tests of the pieces
// need none.
using HugeManifestRun = WholeRunTest;
} // namespace

// A file of exactly kLimit bytes is read whole; one byte more fails with E_FAIL before anything is
// written to the output.
TEST(HugeManifest, AFileAboveTheLimitIsNotRead)
{
    const std::wstring atLimit = WriteTemporaryFile(std::string(kLimit, 'a'));
    const std::wstring aboveLimit = WriteTemporaryFile(std::string(kLimit + 1, 'a'));
    std::wstring text;
    EXPECT_EQ(ReadManifestFile(atLimit, text), S_OK);
    EXPECT_EQ(text.size(), kLimit);
    // A sentinel value that proves the failing read leaves its output string as it was.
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
    // With no Content-Length, only counting the received bytes can reveal that the body is too
    // large.
    unannounced.noContentLength = true;
    // Were the announced size missed, this one would wait a minute for the rest.
    HttpResponse announcedThenHeld = whole;
    // The server holds the connection after 64 KiB, so the fetch must end on the announced length
    // alone.
    announcedThenHeld.stallAfterBytes = 64 * 1024;
    HttpResponse atLimit;
    atLimit.body = PaddedManifest("1000", {kAlpha}, kLimit);
    // Exactly at the limit, sent unannounced, is still loaded.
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
        // Each case gets its own path, so request counts and map keys from one case never mix with
        // another's.
        const std::string path = "/m" + std::to_string(index) + ".xml";
        server.Route(path, cases[index].response);
        const std::wstring url = server.Url(path);

        CManifestMap manifests;
        EXPECT_TRUE(FetchManifest(url, manifests)) << cases[index].name;
        // The second fetch must find the stored entry, even an unloaded one, and send no request.
        EXPECT_TRUE(FetchManifest(url, manifests)) << cases[index].name;
        EXPECT_EQ(server.RequestCount(path), 1u) << cases[index].name;
        // The map is keyed by the URL in lower-case ASCII.
        const CUpdateManifest* manifest = manifests.Find(ToLowerAscii(url));
        ASSERT_NE(manifest, nullptr) << cases[index].name;
        EXPECT_EQ(manifest->m_bLoaded, cases[index].loaded) << cases[index].name;
        // An unloaded manifest yields no update for any product.
        EXPECT_EQ(FindUpdate(manifests, url, L"Alpha") != nullptr, cases[index].loaded)
            << cases[index].name;
    }
}

TEST_F(HugeManifestRun, ARunTakesTheOtherManifestsAndWritesTheInterval)
{
    HttpResponse huge;
    huge.body = PaddedManifest("1000",
                               {{.id = "Alpha", .downloadLink = Url("/setup.exe")},
                                {.id = "Gamma", .downloadLink = Url("/setup.exe")}},
                               kHuge);
    huge.noContentLength = true;
    m_server.Route("/huge.xml", huge);
    ServeManifest("/beta.xml",
                  ManifestXml("7200000", {{.id = "Beta",
                                           .version = "1.0",
                                           .downloadLink = "http://127.0.0.1:1/s.exe"}}));
    for (const wchar_t* name : {L"Alpha", L"Gamma"})
        Register(name, m_server.Url("/huge.xml"));
    Register(L"Beta", m_server.Url("/beta.xml"));

    EXPECT_EQ(RunUpdaterProcess(), 0u);
    EXPECT_EQ(m_server.RequestCount("/huge.xml"), 1u) << "shared, and not fetched again";
    // No installer request is made, because neither product's entry was ever read.
    EXPECT_EQ(m_server.RequestCount("/setup.exe"), 0u) << "the huge manifest was never read";
    EXPECT_FALSE(HasLastUpdate(L"Alpha"));
    EXPECT_FALSE(HasLastUpdate(L"Gamma"));
    EXPECT_TRUE(HasLastUpdate(L"Beta"));
    // The interval comes from beta.xml's 7200000, since the huge manifest's "1000" is never read.
    EXPECT_EQ(StoredInterval(), 7200000u);
}
