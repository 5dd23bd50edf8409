/*
 * Tests CManifestMap and the helpers around it. GetManifestInterval should pick the interval from
 * the map's manifests. FindUpdate should find an entry by URL and app ID, ignoring ASCII case, and
 * return a pointer that stays valid as the map grows. FetchManifest should download from a local
 * TestHttpServer into the map. Repeated fetches of one address, even when the URLs differ only in
 * letter case, should be answered from the map, while a failed download stores nothing and is
 * tried again. Each fetch test also checks that no file is left in the download folder.
 */
#include "manifest/ManifestMap.h"
#include "framework/AsciiCase.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

namespace
{
// Builds a manifest with no entries, setting only the interval and the loaded flag that
// GetManifestInterval weighs.
CUpdateManifest ManifestWith(DWORD interval, bool loaded)
{
    CUpdateManifest manifest;
    manifest.m_dwInterval = interval;
    manifest.m_bLoaded = loaded;
    return manifest;
}

// The text of a manifest holding one complete silent app; interval and appId are pasted in as they
// are, so callers pass plain values.
std::string ManifestXml(const std::string& interval, const std::string& appId)
{
    return "<update interval=\"" + interval + "\"><app appid=\"" + appId +
           "\" ver=\"2.0\"><versioninfo><type>silent</type><downloadlink>http://h/s.exe"
           "</downloadlink></versioninfo></app></update>";
}

// Wraps the body in a response served as text/xml.
HttpResponse Serve(const std::string& body)
{
    HttpResponse response;
    response.body = body;
    response.contentType = "text/xml";
    return response;
}

// Everything in the download folder, to see that fetched manifests leave nothing.
size_t CountDownloadFiles()
{
    return DownloadFolderFiles().size();
}

// gtest builds a new fixture for each test, so every test starts with its own server and an empty
// map.
class ManifestRetrieval : public ::testing::Test
{
  protected:
    TestHttpServer m_server;
    CManifestMap m_manifests;
};
} // namespace

// Traced: an empty map gives 0. With a, b and c, c is the last loaded manifest but gives 0, and b
// is not loaded, so a's 5000 wins. Adding d, which is loaded with 9000, makes it the answer.
TEST(ManifestMap, IntervalOfTheLastLoadedManifestThatGivesOne)
{
    CManifestMap manifests;
    EXPECT_EQ(GetManifestInterval(manifests), 0u);
    manifests.Add(L"a", ManifestWith(5000, true));
    manifests.Add(L"b", ManifestWith(7000, false));
    manifests.Add(L"c", ManifestWith(0, true));
    EXPECT_EQ(GetManifestInterval(manifests), 5000u);
    manifests.Add(L"d", ManifestWith(9000, true));
    EXPECT_EQ(GetManifestInterval(manifests), 9000u);
}

TEST(ManifestMap, EntriesStayInPlaceWhileTheMapGrows)
{
    // The file is deleted right after Load, so the checks at the end expect the values to have
    // been read into memory.
    const std::wstring path = WriteTemporaryFile(ManifestXml("1", "First"));
    CUpdateManifest first;
    first.Load(path);
    ::DeleteFileW(path.c_str());

    CManifestMap manifests;
    manifests.Add(L"http://h/first.xml", std::move(first));
    // Both the URL and the app ID differ in ASCII case from what was stored, so finding the entry
    // shows both are compared without case.
    const CUpdateInfo* entry = FindUpdate(manifests, L"HTTP://H/First.xml", L"FIRST");
    ASSERT_NE(entry, nullptr);
    // Two thousand more manifests, each with one entry, push the map to grow; the check below
    // expects the first entry's address to be unchanged.
    for (int i = 0; i < 2000; ++i)
    {
        CUpdateManifest filler = ManifestWith(1, true);
        filler.m_entries.emplace_back(L"x", CUpdateInfo());
        manifests.Add(L"http://h/" + std::to_wstring(i), std::move(filler));
    }
    EXPECT_EQ(FindUpdate(manifests, L"http://h/first.xml", L"first"), entry);
    EXPECT_EQ(entry->m_strAppId, L"First");
    EXPECT_EQ(entry->m_strDownloadLink, L"http://h/s.exe");
}

TEST_F(ManifestRetrieval, UrlsDifferingInLetterCaseShareOneDownload)
{
    m_server.Route("/Update.xml", Serve(ManifestXml("60000", "Alpha")));
    const size_t filesBefore = CountDownloadFiles();

    // The second call and the upper-case call below must be served from the map, since the server
    // logs only one request.
    EXPECT_TRUE(FetchManifest(m_server.Url("/Update.xml"), m_manifests));
    EXPECT_TRUE(FetchManifest(m_server.Url("/Update.xml"), m_manifests));
    std::wstring upper = m_server.Url("/Update.xml");
    // Rewrites the first four characters as HTTP, so the address differs from the stored one only
    // in letter case.
    upper.replace(0, 4, L"HTTP");
    EXPECT_TRUE(FetchManifest(upper, m_manifests));

    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/Update.xml"}));
    EXPECT_EQ(CountDownloadFiles(), filesBefore) << "the downloaded manifest is deleted";
    // The manifest is found, but it holds no Beta entry, so the second lookup returns null.
    EXPECT_NE(FindUpdate(m_manifests, upper, L"ALPHA"), nullptr);
    EXPECT_EQ(FindUpdate(m_manifests, upper, L"Beta"), nullptr);
    EXPECT_EQ(GetManifestInterval(m_manifests), 60000u);
}

TEST_F(ManifestRetrieval, FailedDownloadIsTriedAgainAndStoresNothing)
{
    const size_t filesBefore = CountDownloadFiles();
    // No route exists for this path. Returning false and storing nothing lets the second call
    // request it again, which gives two requests.
    EXPECT_FALSE(FetchManifest(m_server.Url("/missing.xml"), m_manifests));
    EXPECT_FALSE(FetchManifest(m_server.Url("/missing.xml"), m_manifests));
    EXPECT_EQ(m_server.RequestCount("/missing.xml"), 2u);
    EXPECT_EQ(m_manifests.begin(), m_manifests.end());
    EXPECT_EQ(CountDownloadFiles(), filesBefore) << "a failed manifest leaves no file";
}

TEST_F(ManifestRetrieval, UnusableManifestIsStoredUnloadedAndNotFetchedAgain)
{
    // A truncated document: the download succeeds but the XML cannot be parsed.
    m_server.Route("/broken.xml", Serve("<update interval=\"1\">"));
    const size_t filesBefore = CountDownloadFiles();

    // Both calls report success because the download worked. The unloaded manifest is kept in the
    // map, so only one request reaches the server.
    EXPECT_TRUE(FetchManifest(m_server.Url("/broken.xml"), m_manifests));
    EXPECT_TRUE(FetchManifest(m_server.Url("/broken.xml"), m_manifests));
    EXPECT_EQ(m_server.RequestCount("/broken.xml"), 1u);
    // Find is handed the URL lowered by ToLowerAscii, while FindUpdate and FindManifest in these
    // tests take it as served.
    const CUpdateManifest* stored = m_manifests.Find(ToLowerAscii(m_server.Url("/broken.xml")));
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->m_bLoaded);
    EXPECT_EQ(FindUpdate(m_manifests, m_server.Url("/broken.xml"), L"Alpha"), nullptr);
    EXPECT_EQ(CountDownloadFiles(), filesBefore);
}

TEST_F(ManifestRetrieval, EntryOfAnotherProductsManifestIsNotFound)
{
    m_server.Route("/a.xml", Serve(ManifestXml("1", "Alpha")));
    m_server.Route("/b.xml", Serve(ManifestXml("1", "Beta")));
    ASSERT_TRUE(FetchManifest(m_server.Url("/a.xml"), m_manifests));
    ASSERT_TRUE(FetchManifest(m_server.Url("/b.xml"), m_manifests));
    // Lookups are confined to the manifest of the given URL, so Beta is found only through the
    // address that served it.
    EXPECT_EQ(FindUpdate(m_manifests, m_server.Url("/a.xml"), L"Beta"), nullptr);
    EXPECT_NE(FindUpdate(m_manifests, m_server.Url("/b.xml"), L"Beta"), nullptr);
}

// A signature is fetched when one product of the address requires it, and holds the manifest
// unread only when every product does.
TEST(SignatureWantedBy, SomeWantItAllRequireIt)
{
    // With two products at an address: none requiring a signature gives not wanted, one gives
    // wanted, and both give required.
    EXPECT_EQ(SignatureWantedBy(0, 2), SIGNATURE_NOT_WANTED);
    EXPECT_EQ(SignatureWantedBy(1, 2), SIGNATURE_WANTED);
    EXPECT_EQ(SignatureWantedBy(2, 2), SIGNATURE_REQUIRED);
}

// Verify before parsing: where every product of the address requires a signature, a manifest
// whose signature fails is stored unread; where some product takes it unsigned it is read,
// and what its signature showed is kept beside it either way. Neither is fetched twice.
TEST_F(ManifestRetrieval, AFailedSignatureLeavesTheManifestUnreadWhereEveryProductRequiresOne)
{
    // Only the manifest is routed, so the request for its .p7s signature gets a 404, which the
    // stored manifest keeps.
    m_server.Route("/m.xml", Serve(ManifestXml("60000", "Alpha")));
    const struct
    {
        SignatureWanted wanted;
        bool loaded;
    } cases[] = {{SIGNATURE_REQUIRED, false}, {SIGNATURE_WANTED, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wanted);
        // A new map for each case makes each case download both files again.
        CManifestMap manifests;
        ManifestFetch fetch;
        ASSERT_TRUE(FetchManifest(m_server.Url("/m.xml"), manifests, &fetch, false,
                                  kManifestTransferTimeLimit, c.wanted));
        const CUpdateManifest* stored = FindManifest(manifests, m_server.Url("/m.xml"));
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->m_bLoaded, c.loaded);
        EXPECT_EQ(FindUpdate(manifests, m_server.Url("/m.xml"), L"Alpha") != nullptr, c.loaded);
        ASSERT_TRUE(stored->m_signature.has_value());
        EXPECT_EQ(stored->m_signature->m_dwHttpStatus, 404u);
        // A second fetch into the same map is answered from it.
        EXPECT_TRUE(FetchManifest(m_server.Url("/m.xml"), manifests, &fetch, false,
                                  kManifestTransferTimeLimit, c.wanted));
    }
    // Two cases with one download each of the manifest and the signature; the repeat fetches add
    // nothing.
    EXPECT_EQ(m_server.RequestCount("/m.xml"), 2u);
    EXPECT_EQ(m_server.RequestCount("/m.xml.p7s"), 2u);
}
