#include "app/UpdateActions.h"
#include "decision/DesktopPresence.h"
#include "app/RunLogReport.h"
#include "manifest/ManifestMap.h"
#include "manifest/UpdateInfo.h"
#include "support/ManifestXml.h"
#include "support/RegistrySandbox.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestIcons.h"
#include "support/WindowRefusal.h"
#include "ui/ThemeValues.h"
#include "ui/UpdateTheme.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <set>
#include <vector>

namespace
{
const std::wstring kProduct = L"software\\Quorvane\\Alpha";

class UpdateActionsTest : public ::testing::Test
{
  protected:
    CProductInfo Product(const std::wstring& version, const std::wstring& url = L"http://h/m.xml")
    {
        m_registry.SetString(kProduct, L"UpdateURL", url);
        m_registry.SetString(kProduct, L"CurrentVersion", version);
        HRESULT hr = E_FAIL;
        CProductInfo product(L"Alpha", &hr);
        EXPECT_EQ(hr, S_OK);
        return product;
    }

    // A silent entry whose installer request shows whether the update was attempted;
    // the server answers 404, so nothing is ever run.
    CUpdateInfo SilentEntry(const std::wstring& version)
    {
        CUpdateInfo entry;
        entry.m_nType = UPDATE_SILENT;
        entry.m_strAppId = L"Alpha";
        entry.m_strVersion = version;
        entry.m_strDownloadLink = m_server.Url("/setup.exe");
        return entry;
    }

    // A link entry offering 2.0, with a check URL of its own that a recorded check adopts.
    static CUpdateInfo LinkEntry()
    {
        CUpdateInfo entry;
        entry.m_nType = UPDATE_LINK;
        entry.m_strAppId = L"Alpha";
        entry.m_strVersion = L"2.0";
        entry.m_strDownloadPage = L"http://h/download.html";
        entry.m_strMessage = L"Version 2.0 is ready.";
        entry.m_strCheckURL = L"http://h/v2.xml";
        return entry;
    }

    RegistrySandbox m_registry;
    TestHttpServer m_server;
    CThemeCache m_themes;
    CRunLogReport m_report;
};
} // namespace

TEST_F(UpdateActionsTest, OnlyANewerOfferIsActedOn)
{
    const struct
    {
        const wchar_t* current;
        const wchar_t* offered;
        bool update;
    } cases[] = {
        {L"1.2", L"1.2.0.0", false},
        {L"1.9.9.9", L"2", true},
        {L"", L"0.0.0.1", true},
        {L"", L"0", false},
        {L"", L"beta", false},
        {L"1.0", L"32768", true},
        {L"1.2.3.4", L"1.2.3.4.5", false},
        {L"2.0", L"1.0", false},
    };
    for (const auto& c : cases)
    {
        CProductInfo product = Product(c.current);
        const CUpdateInfo entry = SilentEntry(c.offered);
        product.m_pUpdate = &entry;
        const size_t requestsBefore = m_server.RequestCount("/setup.exe");

        ProcessProduct(product, m_themes, m_report);
        EXPECT_EQ(m_server.RequestCount("/setup.exe") - requestsBefore, c.update ? 1u : 0u)
            << c.current << " against " << c.offered;
        EXPECT_EQ(product.m_strVersion, c.current) << "a failed download records nothing";
        EXPECT_TRUE(m_registry.GetValue(kProduct, L"LastUpdate")) << "the check is recorded";
        m_registry.DeleteTree(kProduct);
    }
}

TEST_F(UpdateActionsTest, CheckUrlIsAdoptedWhenItDiffersEvenInLetterCaseOnly)
{
    CProductInfo product = Product(L"1.0", L"http://h/m.xml");
    CUpdateInfo entry = SilentEntry(L"1.0");
    entry.m_strCheckURL = L"http://h/M.xml";
    product.m_pUpdate = &entry;

    ProcessProduct(product, m_themes, m_report);
    EXPECT_EQ(product.m_strUpdateURL, L"http://h/M.xml");
    EXPECT_EQ(m_registry.GetString(kProduct, L"UpdateURL"), L"http://h/M.xml");
}

TEST_F(UpdateActionsTest, ProductWithoutEntryGetsNothingWritten)
{
    CProductInfo product = Product(L"1.0");
    const auto before = m_registry.Snapshot(kProduct);
    ProcessProduct(product, m_themes, m_report);
    EXPECT_EQ(m_registry.Snapshot(kProduct), before);
}

TEST(UpdateActions, ActionButtonCaptionFollowsTheKind)
{
    const struct
    {
        UpdateType type;
        const wchar_t* caption;
    } cases[] = {
        {UPDATE_LINK, L"Open"},           {UPDATE_DOWNLOADLINK, L"Download"},
        {UPDATE_PREDOWNLOAD, L"Install"}, {UPDATE_SILENT, nullptr},
        {UPDATE_UNKNOWN, nullptr},
    };
    for (const auto& c : cases)
    {
        const wchar_t* caption = ActionButtonCaption(c.type);
        EXPECT_EQ(caption == nullptr ? std::wstring(L"(none)") : caption,
                  c.caption == nullptr ? std::wstring(L"(none)") : c.caption)
            << static_cast<int>(c.type);
    }
}

TEST(UpdateActions, AnUpdateGoesAheadOnlyWhereSomeoneCanSeeIt)
{
    const auto presence = [](auto change) {
        DesktopPresence p;
        change(p);
        return p;
    };
    const struct
    {
        const char* name;
        DesktopPresence presence;
        bool offer;
        bool silent;
    } cases[] = {
        {"a user at the desktop", presence([](DesktopPresence&) {}), true, true},
        {"session 0", presence([](DesktopPresence& p) { p.bSessionZero = true; }), false, false},
        {"session 0, elevated", presence([](DesktopPresence& p) {
             p.bSessionZero = true;
             p.bElevated = true;
         }),
         false, true},
        {"a window station no one sees",
         presence([](DesktopPresence& p) { p.bVisibleWindowStation = false; }), false, false},
        {"no input desktop", presence([](DesktopPresence& p) { p.bInputDesktop = false; }), false,
         false},
        {"no input desktop, elevated", presence([](DesktopPresence& p) {
             p.bInputDesktop = false;
             p.bElevated = true;
         }),
         false, true},
        {"elevated at the desktop", presence([](DesktopPresence& p) { p.bElevated = true; }), true,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CanUpdateNow(c.presence, UPDATE_LINK), c.offer);
        EXPECT_EQ(CanUpdateNow(c.presence, UPDATE_DOWNLOADLINK), c.offer);
        EXPECT_EQ(CanUpdateNow(c.presence, UPDATE_PREDOWNLOAD), c.offer);
        EXPECT_EQ(CanUpdateNow(c.presence, UPDATE_SILENT), c.silent);
    }
}

// Every notification state the platform answers, "accepts" the only one that lets a window
// interrupt the user: an offer, or the elevation prompt of a silent update. A silent update
// of an elevated run prompts no one and goes on whatever the user is doing.
TEST(UpdateActions, OnlyAUserWhoAcceptsNotificationsIsInterrupted)
{
    // QUNS_APP, which the headers declare only for Windows 8 and later: a full-screen
    // application, which those systems answer whatever the updater was built for.
    constexpr auto kFullScreenApp = static_cast<QUERY_USER_NOTIFICATION_STATE>(7);
    const struct
    {
        const char* name;
        QUERY_USER_NOTIFICATION_STATE state;
        bool accepts;
    } cases[] = {
        {"locked, screen saver or away", QUNS_NOT_PRESENT, false},
        {"full-screen program", QUNS_BUSY, false},
        {"full-screen game", QUNS_RUNNING_D3D_FULL_SCREEN, false},
        {"presentation", QUNS_PRESENTATION_MODE, false},
        {"accepts notifications", QUNS_ACCEPTS_NOTIFICATIONS, true},
        {"quiet time after the first logon", QUNS_QUIET_TIME, false},
        {"full-screen application", kFullScreenApp, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const bool elevated : {false, true})
        {
            SCOPED_TRACE(elevated ? "elevated" : "not elevated");
            DesktopPresence presence;
            presence.nNotificationState = c.state;
            presence.bElevated = elevated;
            EXPECT_EQ(CanUpdateNow(presence, UPDATE_LINK), c.accepts);
            EXPECT_EQ(CanUpdateNow(presence, UPDATE_DOWNLOADLINK), c.accepts);
            EXPECT_EQ(CanUpdateNow(presence, UPDATE_PREDOWNLOAD), c.accepts);
            EXPECT_EQ(CanUpdateNow(presence, UPDATE_SILENT), c.accepts || elevated);
        }
    }
}

TEST_F(UpdateActionsTest, AnUnansweredOfferIsPostponedAndTheNextProductIsStillHandled)
{
    CProductInfo offered = Product(L"1.0");
    const CUpdateInfo offer = LinkEntry();
    offered.m_pUpdate = &offer;
    const auto before = m_registry.Snapshot(kProduct);

    ProcessProduct(offered, m_themes, m_report, 300);
    EXPECT_EQ(m_registry.Snapshot(kProduct), before)
        << "neither the check time nor the check URL is recorded";
    EXPECT_EQ(offered.m_strUpdateURL, L"http://h/m.xml");

    CProductInfo next = Product(L"1.0");
    const CUpdateInfo silent = SilentEntry(L"2.0");
    next.m_pUpdate = &silent;
    ProcessProduct(next, m_themes, m_report, 300);
    EXPECT_EQ(m_server.RequestCount("/setup.exe"), 1u);
    EXPECT_TRUE(m_registry.GetValue(kProduct, L"LastUpdate"));
}

namespace
{
// Refuses, on this thread, the creation of every dialog window while it lives, as a desktop
// out of window-system objects would; the first `accepted` dialogs are made and answered
// with OK instead.
WindowRefusal DialogRefusal(int accepted = 0)
{
    return WindowRefusal([accepted](HWND window, const std::wstring& className) mutable {
        if (className != L"#32770")
            return false;
        if (accepted-- <= 0)
            return true;
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
        return false;
    });
}

// How long a dialog the test expects refused waits for its answer: one made after all goes
// unanswered and ends in moments, so the test fails instead of waiting hours. A dialog let
// through is not hurried: its OK is posted before its timer is set, and comes first.
constexpr DWORD kRefusedAnswerTimeout = 300;

// The run log's report that also keeps how each offer and download dialog ended: a window
// never made and one nobody answered both postpone the update, and only this tells them
// apart.
class EndsKept : public CRunLogReport
{
  public:
    void OfferAnswered(const CProductInfo& product, OfferAnswer answer) override
    {
        m_offers.push_back(answer);
        CRunLogReport::OfferAnswered(product, answer);
    }
    void DownloadDialogEnded(const CProductInfo& product, DownloadDialogEnd end) override
    {
        m_dialogs.push_back(end);
        CRunLogReport::DownloadDialogEnded(product, end);
    }

    std::vector<OfferAnswer> m_offers;
    std::vector<DownloadDialogEnd> m_dialogs;
};
} // namespace

// An offer whose window cannot be made was never seen: it is postponed, not declined.
TEST_F(UpdateActionsTest, AnOfferWhoseWindowCannotBeMadeIsPostponed)
{
    CProductInfo offered = Product(L"1.0");
    const CUpdateInfo offer = LinkEntry();
    offered.m_pUpdate = &offer;
    const auto before = m_registry.Snapshot(kProduct);

    EndsKept report;
    const WindowRefusal refusal = DialogRefusal();
    ASSERT_TRUE(refusal.IsSet());
    EXPECT_EQ(PerformUpdate(offered, m_themes, report, kRefusedAnswerTimeout), UPDATE_POSTPONED);
    ProcessProduct(offered, m_themes, report, kRefusedAnswerTimeout);
    EXPECT_EQ(m_registry.Snapshot(kProduct), before)
        << "neither the check time nor the check URL is recorded";
    EXPECT_EQ(report.m_offers, (std::vector{OFFER_NO_WINDOW, OFFER_NO_WINDOW}));
}

// A download dialog that cannot be made after the offer was accepted started nothing: the
// offer is postponed, not taken as a failed download.
TEST_F(UpdateActionsTest, ADownloadDialogThatCannotBeMadeIsPostponed)
{
    CProductInfo offered = Product(L"1.0");
    CUpdateInfo offer = LinkEntry();
    offer.m_nType = UPDATE_DOWNLOADLINK;
    offer.m_strDownloadLink = m_server.Url("/setup.exe");
    offered.m_pUpdate = &offer;
    const auto before = m_registry.Snapshot(kProduct);

    EndsKept report;
    const WindowRefusal refusal = DialogRefusal(1);
    ASSERT_TRUE(refusal.IsSet());
    EXPECT_EQ(PerformUpdate(offered, m_themes, report, kRefusedAnswerTimeout), UPDATE_POSTPONED);
    EXPECT_EQ(m_server.RequestCount("/setup.exe"), 0u);
    EXPECT_EQ(report.m_dialogs, std::vector{DIALOG_NO_WINDOW});
    ProcessProduct(offered, m_themes, report, kRefusedAnswerTimeout);
    EXPECT_EQ(m_registry.Snapshot(kProduct), before)
        << "neither the check time nor the check URL is recorded";
    EXPECT_EQ(report.m_offers, (std::vector{OFFER_ACCEPTED, OFFER_NO_WINDOW}));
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

// Every spelling of one folder shares its one load, whichever spelling an offer shows first;
// a run loads at most 64 folders, and offers naming more get no theme (the plain box).
TEST_F(UpdateActionsTest, OfferThemesAreLoadedOncePerFolderAndAtMost64)
{
    ThemeFolder shared(BesideTestProgram(L"offer-themes\\Shared Look"));
    shared.WriteText(L"theme.ini", "[theme]\r\nbgcolor=#010203\r\n");
    std::vector<std::unique_ptr<ThemeFolder>> distinct;
    for (int index = 0; index < 100; ++index)
        distinct.push_back(std::make_unique<ThemeFolder>(
            BesideTestProgram(L"offer-themes\\look" + std::to_wstring(index))));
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
        add(Respelled("offer-themes\\Shared Look", variant));
    for (int variant = 0; variant < 10; ++variant)
        add(Respelled("offer-themes\\" + std::string(shortName.begin(), shortName.end()), variant));
    for (int index = 0; index < 100; ++index)
        add("offer-themes\\look" + std::to_string(index));
    // A name that would leave the updater's folder reads nothing, however it is spelled.
    add("offer-themes\\..\\offer-themes\\Shared Look");
    // An entry naming no theme is offered in the plain box and loads nothing.
    add("");
    HttpResponse manifest;
    manifest.body = ManifestXml("0", apps);
    manifest.contentType = "text/xml";
    m_server.Route("/themes.xml", manifest);
    CManifestMap manifests;
    ASSERT_TRUE(FetchManifest(m_server.Url("/themes.xml"), manifests));

    // The offers are shown in the order of the entries.
    const auto theme = [&](size_t index) {
        const CUpdateInfo* entry =
            FindUpdate(manifests, m_server.Url("/themes.xml"), L"app" + std::to_wstring(index));
        EXPECT_NE(entry, nullptr) << index;
        return entry != nullptr ? OfferTheme(*entry, m_themes) : nullptr;
    };
    EXPECT_EQ(theme(301), nullptr);
    EXPECT_EQ(m_themes.Count(), 0u);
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
    EXPECT_EQ(m_themes.Count(), 64u);
    const CUpdateTheme* escaped = theme(300);
    ASSERT_NE(escaped, nullptr);
    EXPECT_EQ(escaped->m_clrBackground, THEME_DEFAULT_COLOR);
}
