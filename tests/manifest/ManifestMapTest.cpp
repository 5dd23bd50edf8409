#include "manifest/ManifestMap.h"
#include "framework/AsciiCase.h"
#include "support/ManifestXml.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestIcons.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <set>

namespace
{
CUpdateManifest ManifestWith(DWORD interval, bool loaded)
{
    CUpdateManifest manifest;
    manifest.m_dwInterval = interval;
    manifest.m_bLoaded = loaded;
    return manifest;
}

std::string ManifestXml(const std::string& interval, const std::string& appId)
{
    return "<update interval=\"" + interval + "\"><app appid=\"" + appId +
           "\" ver=\"2.0\"><versioninfo><type>silent</type><downloadlink>http://h/s.exe"
           "</downloadlink></versioninfo></app></update>";
}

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

class ManifestRetrieval : public ::testing::Test
{
  protected:
    TestHttpServer m_server;
    CManifestMap m_manifests;
};
} // namespace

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
    const std::wstring path = WriteTemporaryFile(ManifestXml("1", "First"));
    CUpdateManifest first;
    first.Load(path);
    ::DeleteFileW(path.c_str());

    CManifestMap manifests;
    manifests.Add(L"http://h/first.xml", std::move(first));
    const CUpdateInfo* entry = FindUpdate(manifests, L"HTTP://H/First.xml", L"FIRST");
    ASSERT_NE(entry, nullptr);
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

    EXPECT_TRUE(FetchManifest(m_server.Url("/Update.xml"), m_manifests));
    EXPECT_TRUE(FetchManifest(m_server.Url("/Update.xml"), m_manifests));
    std::wstring upper = m_server.Url("/Update.xml");
    upper.replace(0, 4, L"HTTP");
    EXPECT_TRUE(FetchManifest(upper, m_manifests));

    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/Update.xml"}));
    EXPECT_EQ(CountDownloadFiles(), filesBefore) << "the downloaded manifest is deleted";
    EXPECT_NE(FindUpdate(m_manifests, upper, L"ALPHA"), nullptr);
    EXPECT_EQ(FindUpdate(m_manifests, upper, L"Beta"), nullptr);
    EXPECT_EQ(GetManifestInterval(m_manifests), 60000u);
}

TEST_F(ManifestRetrieval, FailedDownloadIsTriedAgainAndStoresNothing)
{
    const size_t filesBefore = CountDownloadFiles();
    EXPECT_FALSE(FetchManifest(m_server.Url("/missing.xml"), m_manifests));
    EXPECT_FALSE(FetchManifest(m_server.Url("/missing.xml"), m_manifests));
    EXPECT_EQ(m_server.RequestCount("/missing.xml"), 2u);
    EXPECT_EQ(m_manifests.begin(), m_manifests.end());
    EXPECT_EQ(CountDownloadFiles(), filesBefore) << "a failed manifest leaves no file";
}

TEST_F(ManifestRetrieval, UnusableManifestIsStoredUnloadedAndNotFetchedAgain)
{
    m_server.Route("/broken.xml", Serve("<update interval=\"1\">"));
    const size_t filesBefore = CountDownloadFiles();

    EXPECT_TRUE(FetchManifest(m_server.Url("/broken.xml"), m_manifests));
    EXPECT_TRUE(FetchManifest(m_server.Url("/broken.xml"), m_manifests));
    EXPECT_EQ(m_server.RequestCount("/broken.xml"), 1u);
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
    EXPECT_EQ(FindUpdate(m_manifests, m_server.Url("/a.xml"), L"Beta"), nullptr);
    EXPECT_NE(FindUpdate(m_manifests, m_server.Url("/b.xml"), L"Beta"), nullptr);
}

namespace
{
// Another spelling of a name that reaches the same folder: letters in another case, "/" for
// "\\", trailing dots and spaces on the folder's own name.
std::string Respelled(const std::string& name, int variant)
{
    std::string spelled;
    int bit = 0;
    for (const char c : name)
    {
        if (c == '\\')
            spelled += variant % 3 == 0 ? '/' : '\\';
        else if (std::isalpha(static_cast<unsigned char>(c)))
            spelled += (variant >> (bit++ % 8)) & 1 ? static_cast<char>(std::toupper(c)) : c;
        else
            spelled += c;
    }
    static const char* const kEndings[] = {"", ".", " ", "..", ". ", " .", "  "};
    return spelled + kEndings[variant % std::size(kEndings)];
}
} // namespace

// Every spelling of one folder shares its one load, whichever spelling comes first; a run
// loads at most 64 folders, and entries naming more get no theme (the plain box).
TEST_F(ManifestRetrieval, ThemesAreLoadedOncePerFolderAndAtMost64)
{
    ThemeFolder shared(BesideTestProgram(L"mm-themes\\Shared Look"));
    shared.WriteText(L"theme.ini", "[theme]\r\nbgcolor=#010203\r\n");
    std::vector<std::unique_ptr<ThemeFolder>> distinct;
    for (int index = 0; index < 100; ++index)
        distinct.push_back(std::make_unique<ThemeFolder>(
            BesideTestProgram(L"mm-themes\\look" + std::to_wstring(index))));
    wchar_t shortPath[MAX_PATH] = {};
    const std::wstring longPath = shared.Path().substr(0, shared.Path().size() - 1);
    ASSERT_NE(::GetShortPathNameW(longPath.c_str(), shortPath, MAX_PATH), 0u);
    const std::wstring shortName =
        std::wstring(shortPath).substr(std::wstring(shortPath).rfind(L'\\') + 1);
    ASSERT_NE(shortName, L"Shared Look");

    std::vector<App> apps;
    const auto add = [&](const std::string& theme) {
        App app;
        app.id = "app" + std::to_string(apps.size());
        app.type = "link";
        app.downloadPage = "http://h/page.html";
        app.message = "Version 2.0 is ready.";
        app.theme = theme;
        apps.push_back(app);
    };
    // The first spelling is not the folder's own: what it names is loaded all the same.
    for (int variant = 1; variant <= 190; ++variant)
        add(Respelled("mm-themes\\Shared Look", variant));
    for (int variant = 0; variant < 10; ++variant)
        add(Respelled("mm-themes\\" + std::string(shortName.begin(), shortName.end()), variant));
    for (int index = 0; index < 100; ++index)
        add("mm-themes\\look" + std::to_string(index));
    // A name that would leave the updater's folder reads nothing, however it is spelled.
    add("mm-themes\\..\\mm-themes\\Shared Look");
    m_server.Route("/themes.xml", Serve(ManifestXml("0", apps)));
    ASSERT_TRUE(FetchManifest(m_server.Url("/themes.xml"), m_manifests));

    const auto theme = [&](size_t index) {
        const CUpdateInfo* entry =
            FindUpdate(m_manifests, m_server.Url("/themes.xml"), L"app" + std::to_wstring(index));
        EXPECT_NE(entry, nullptr) << index;
        return entry != nullptr ? entry->m_pTheme : nullptr;
    };
    const CUpdateTheme* first = theme(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_clrBackground, RGB(1, 2, 3)) << "the folder was read";
    for (size_t index = 1; index < 200; ++index)
        EXPECT_EQ(theme(index), first) << apps[index].theme;
    std::set<const CUpdateTheme*> loaded = {first};
    for (size_t index = 200; index < 263; ++index)
    {
        EXPECT_NE(theme(index), nullptr) << apps[index].theme;
        loaded.insert(theme(index));
    }
    EXPECT_EQ(loaded.size(), 64u) << "each folder has a theme of its own";
    for (size_t index = 263; index < 300; ++index)
        EXPECT_EQ(theme(index), nullptr) << apps[index].theme;
    EXPECT_EQ(m_manifests.Themes().Count(), 64u);
    const CUpdateTheme* escaped = theme(300);
    ASSERT_NE(escaped, nullptr);
    EXPECT_EQ(escaped->m_clrBackground, THEME_DEFAULT_COLOR);
}
