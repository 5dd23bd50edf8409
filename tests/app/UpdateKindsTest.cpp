// Whole runs of updater.exe for the kinds that ask the user: the updater started as its
// users' systems start it, its windows found on the display and answered with real input,
// then the registry, the server's log, the installer's record and the pages opened checked.
#include "app/ShortWaits.h"
#include "decision/DesktopPresence.h"
#include "framework/UniqueResource.h"
#include "res/resource.h"
#include "support/BrowserStandIn.h"
#include "support/HiddenDesktop.h"
#include "support/ManifestXml.h"
#include "support/MessagePump.h"
#include "support/RegistryView.h"
#include "support/ScreenReader.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/TypingWindow.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"
#include "support/WindowDriver.h"
#include "ui/BalloonGeometry.h"
#include "ui/UpdateTheme.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// The static control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;
// Bounded, yet long enough for a loaded machine to start a Wine process and show a window.
constexpr DWORD kWindowWaitMilliseconds = 60000;

// What the user does, one window after the other.
enum class Step
{
    // Accepts the offer: the box's action button, or the balloon's.
    Accept,
    // Declines the offer: the box's close glyph, or the balloon's close button.
    Decline,
    // Accepts the offer as a screen reader's user does: the reader walks the window, reads
    // the title, message and action out, and presses the action.
    ReaderAccept,
    // Declines through the reader: the balloon's "Close".
    ReaderDecline,
    // Presses "Install" in the download dialog once it is enabled.
    Install,
    // Reads the download error box and presses its OK button.
    ConfirmError,
};

// The page of a "link" entry.
enum class Page
{
    None,
    Web,
    // The program that stands in for the browser, named as a file: URL and as a path: the
    // shell would start it, so its record shows whether anything was opened.
    FileUrl,
    LocalPath,
};

struct KindCase
{
    const char* name;
    const char* type;
    bool themed;
    Page page;
    // Served as /setup.exe; null: the server answers 404.
    const wchar_t* installer;
    std::vector<Step> steps;
    // The installer was asked for.
    bool fetchesInstaller;
    // The installer ran and the offered version was recorded.
    bool installs;
    // The web page was handed to the browser.
    bool opensPage;
    // The entry's message.
    const char* message = "Version 2.0 of Alpha is ready.";
};

// Names the case in a failure's report.
void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<std::string> ReadLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    std::ifstream file{std::filesystem::path(path)};
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// A plain "link" offer, whose box AnswerOffer answers for any kind.
KindCase LinkCase(bool themed);

class UpdateKindsRun : public WholeRunTest
{
  protected:
    void SetUp() override { ::DeleteFileW(UrlRecordPath().c_str()); }

    void TearDown() override { ::DeleteFileW(UrlRecordPath().c_str()); }

    std::string PageOf(Page page) const
    {
        switch (page)
        {
        case Page::Web:
            return Url("/alpha/download.html");
        case Page::FileUrl:
            return FileUrl(RecorderPath());
        case Page::LocalPath:
            return Narrow(RecorderPath());
        case Page::None:
            break;
        }
        return std::string();
    }

    void Arrange(const KindCase& c)
    {
        if (c.installer != nullptr)
            ServeInstaller("/setup.exe", c.installer);
        const bool link = std::string(c.type) == "link";
        ServeManifest(
            "/update.xml",
            ManifestXml("3600000", {{.id = "Alpha",
                                     .type = c.type,
                                     .downloadLink = link ? std::string() : Url("/setup.exe"),
                                     .parameters = InstallerParameters(0),
                                     .exitCode = "0",
                                     .checkUrl = Url("/v2/update.xml"),
                                     .message = c.message,
                                     .title = "Alpha 2.0",
                                     .theme = c.themed ? "demo" : "",
                                     .downloadPage = PageOf(c.page)}}));
        Register(L"Alpha", m_server.Url("/update.xml"));
    }

    // Polls until `find` gives a window; null when the updater ended or the time ran out.
    HWND WaitForWindow(const StartedProgram& updater, const std::function<HWND()>& find)
    {
        HWND window = nullptr;
        PumpUntil([&] { return (window = find()) != nullptr || updater.HasEnded(); },
                  kWindowWaitMilliseconds);
        return window;
    }

    // What a click that answers a window of the updater does: the window goes, and with it
    // the run goes on, or ends.
    static std::function<bool()> Answered(const StartedProgram& updater, HWND window)
    {
        return [&updater, window] { return !::IsWindowVisible(window) || updater.HasEnded(); };
    }

    void AnswerOffer(const StartedProgram& updater, const KindCase& c, bool accept)
    {
        const DWORD processId = updater.ProcessId();
        if (c.themed)
        {
            const HWND balloon =
                WaitForWindow(updater, [&] { return FindProcessBalloon(processId); });
            ASSERT_NE(balloon, nullptr) << "no balloon";
            m_requestsWhenAsked = m_server.Requests();
            const auto button = [&] {
                RECT client = {};
                ::GetClientRect(balloon, &client);
                return ClientCentre(
                    balloon, accept
                                 ? BalloonActionButtonRect(SIZE{client.right, client.bottom},
                                                           m_theme.m_sizeButtonIcon)
                                 : BalloonCloseButtonRect(client.right, m_theme.m_sizeCloseIcon));
            };
            ASSERT_TRUE(
                ClickTakes(balloon, button, Answered(updater, balloon), kWindowWaitMilliseconds));
            return;
        }
        const HWND box =
            WaitForWindow(updater, [&] { return FindProcessDialog(processId, IDC_MESSAGE); });
        ASSERT_NE(box, nullptr) << "no notification box";
        m_requestsWhenAsked = m_server.Requests();
        EXPECT_EQ(WindowText(::GetDlgItem(box, IDC_MESSAGE)), L"Version 2.0 of Alpha is ready.");
        ASSERT_TRUE(ClickTakes(::GetDlgItem(box, accept ? IDOK : IDC_CLOSE_ICON),
                               Answered(updater, box), kWindowWaitMilliseconds));
    }

    // Accepts the plain box's offer and waits for the download dialog that follows; null
    // when the offer could not be answered or no dialog came.
    HWND AcceptIntoDownloadDialog(const StartedProgram& updater)
    {
        AnswerOffer(updater, LinkCase(false), true);
        if (HasFatalFailure())
            return nullptr;
        return WaitForWindow(updater,
                             [&] { return FindProcessDialog(updater.ProcessId(), IDC_PROGRESS); });
    }

    // What the reader reads of the offer, and the action it presses.
    void AnswerThroughReader(const StartedProgram& updater, const KindCase& c, bool accept)
    {
        const DWORD processId = updater.ProcessId();
        const std::string type = c.type;
        const std::wstring action = type == "link"           ? L"Open"
                                    : type == "downloadlink" ? L"Download"
                                                             : L"Install";
        const HWND window =
            c.themed
                ? WaitForWindow(updater, [&] { return FindProcessBalloon(processId); })
                : WaitForWindow(updater, [&] { return FindProcessDialog(processId, IDC_MESSAGE); });
        ASSERT_NE(window, nullptr) << "no offer";
        m_requestsWhenAsked = m_server.Requests();
        std::optional<AccessibleNode> root = ReadAccessible(window, OBJID_CLIENT);
        ASSERT_TRUE(root.has_value()) << "the offer gives a reader nothing";
        for (AccessibleNode& control : ReadChildWindows(window))
            root->children.push_back(std::move(control));
        const std::string tree = DescribeAccessible(*root);
        EXPECT_EQ(root->strName, L"Alpha 2.0") << tree;
        const std::wstring message = L"Version 2.0 of Alpha is ready.";
        EXPECT_TRUE(root->strDescription == message ||
                    FindAccessible(*root,
                                   [&](const AccessibleNode& node) {
                                       return node.strName == message;
                                   }) != nullptr)
            << tree;
        // Wine's standard objects give the box's button the client role; Windows gives it
        // the push-button role. The balloon's buttons are push buttons everywhere.
        const AccessibleNode* button = FindAccessible(*root, [&](const AccessibleNode& node) {
            return node.strName == (accept ? action : L"Close") &&
                   (node.nRole == ROLE_SYSTEM_PUSHBUTTON ||
                    (!c.themed && node.nRole == ROLE_SYSTEM_CLIENT));
        });
        ASSERT_NE(button, nullptr) << tree;
        if (c.themed)
        {
            EXPECT_EQ(button->strDefaultAction, L"Press");
            EXPECT_EQ(button->DoDefaultAction(), S_OK);
        }
        // Wine's standard button has no default action; there the user presses it.
        else if (button->DoDefaultAction() != S_OK)
        {
            ASSERT_TRUE(ClickTakes(::GetDlgItem(window, IDOK), Answered(updater, window),
                                   kWindowWaitMilliseconds));
        }
    }

    void PressInstall(const StartedProgram& updater)
    {
        const HWND dialog = WaitForWindow(
            updater, [&] { return FindProcessDialog(updater.ProcessId(), IDC_PROGRESS); });
        ASSERT_NE(dialog, nullptr) << "no download dialog";
        const HWND install = ::GetDlgItem(dialog, IDOK);
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(install) || updater.HasEnded(); },
                              kWindowWaitMilliseconds));
        ASSERT_TRUE(ClickTakes(install, Answered(updater, dialog), kWindowWaitMilliseconds));
    }

    void ConfirmError(const StartedProgram& updater)
    {
        const HWND box = WaitForWindow(
            updater, [&] { return FindProcessDialog(updater.ProcessId(), kMessageBoxTextId); });
        ASSERT_NE(box, nullptr) << "no error box";
        const std::wstring text = WindowText(::GetDlgItem(box, kMessageBoxTextId));
        EXPECT_NE(text.find(L"Download error 800C0005h"), std::wstring::npos) << Narrow(text);
        EXPECT_NE(text.find(L"INET_E_RESOURCE_NOT_FOUND"), std::wstring::npos) << Narrow(text);
        ASSERT_TRUE(
            ClickTakes(::GetDlgItem(box, IDOK), Answered(updater, box), kWindowWaitMilliseconds));
    }

    void Perform(const StartedProgram& updater, const KindCase& c, Step step)
    {
        switch (step)
        {
        case Step::Accept:
            return AnswerOffer(updater, c, true);
        case Step::Decline:
            return AnswerOffer(updater, c, false);
        case Step::ReaderAccept:
            return AnswerThroughReader(updater, c, true);
        case Step::ReaderDecline:
            return AnswerThroughReader(updater, c, false);
        case Step::Install:
            return PressInstall(updater);
        case Step::ConfirmError:
            return ConfirmError(updater);
        }
    }

    // The pages the browser was given, once the shell has started whatever it opened.
    std::vector<std::string> OpenedPages()
    {
        EXPECT_TRUE(PumpUntil([] { return RunningProcessCount(L"url_recorder.exe") == 0; },
                              kWindowWaitMilliseconds));
        return ReadLines(UrlRecordPath());
    }

    // The demo theme copied beside the tests is the one copied beside the updater: the
    // balloon's buttons are where its icons put them.
    const CUpdateTheme m_theme{L"demo"};
    std::vector<std::string> m_requestsWhenAsked;
};

class UpdateKinds : public UpdateKindsRun, public ::testing::WithParamInterface<KindCase>
{
};
} // namespace

TEST_P(UpdateKinds, WholeRunAnsweredAsAUserWould)
{
    const KindCase& c = GetParam();
    ASSERT_NE(m_theme.m_hButtonIcon.get(), nullptr) << "the demo theme is missing";
    const BrowserStandIn browser;
    Arrange(c);

    StartedProgram updater = StartUpdaterProcess();
    bool windowSeen = false;
    for (const Step step : c.steps)
    {
        Perform(updater, c, step);
        if (HasFatalFailure())
            return;
    }
    // A run with nothing to answer shows no window at all, to its very end.
    PumpUntil(
        [&] {
            windowSeen = windowSeen || !ProcessWindows(updater.ProcessId()).empty();
            return updater.HasEnded();
        },
        kWindowWaitMilliseconds);
    EXPECT_EQ(updater.WaitForExit(), 0u);
    if (c.steps.empty())
    {
        EXPECT_FALSE(windowSeen);
    }

    // "predownload" asks only once the installer has arrived; the others fetch nothing
    // before the answer.
    const std::vector<std::string> manifestOnly = {"/update.xml"};
    const std::vector<std::string> withInstaller = {"/update.xml", "/setup.exe"};
    if (!c.steps.empty())
    {
        EXPECT_EQ(m_requestsWhenAsked,
                  std::string(c.type) == "predownload" ? withInstaller : manifestOnly);
    }
    const std::vector<std::string>& requests = c.fetchesInstaller ? withInstaller : manifestOnly;
    EXPECT_EQ(m_server.Requests(), requests);

    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), c.installs ? L"2.0" : L"1.0");
    EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), c.installs ? 1u : 0u);
    // Whatever the user answered, the check and the manifest's new address are recorded.
    EXPECT_EQ(ProductString(L"Alpha", L"UpdateURL"), m_server.Url("/v2/update.xml"));
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));

    // What the run log tells a support desk.
    std::vector<std::string> logged = {
        "run start: updater ",
        "Alpha: manifest " + Url("/update.xml") + ": fetched, HTTP 200",
        "Alpha: entry found",
        "Alpha: installed 1.0, offered 2.0 (" + std::string(c.type) + ")",
        "Alpha: recorded: LastUpdate",
        "run end: "};
    for (const Step step : c.steps)
    {
        if (step == Step::Accept)
            logged.push_back("Alpha: offer accepted");
        if (step == Step::Decline)
            logged.push_back("Alpha: offer declined");
        if (step == Step::ConfirmError)
            logged.push_back("Alpha: download failed: 800C0005 INET_E_RESOURCE_NOT_FOUND");
    }
    if (c.installs)
    {
        logged.push_back("Alpha: signature: trusted, signed by \"Updater Test Publisher\"");
        logged.push_back("Alpha: installer exit code 0: installed");
        logged.push_back("Alpha: recorded: CurrentVersion 2.0");
    }
    if (c.installer != nullptr && std::wstring(c.installer) == L"unsigned.exe" &&
        c.fetchesInstaller && !c.steps.empty() && c.steps.back() != Step::Decline)
        logged.push_back("Alpha: signature refused: ");
    for (const std::string& line : logged)
        EXPECT_TRUE(Logged(line)) << "the log lacks \"" << line << "\"";

    // The shell has started whatever it opened before the updater ended.
    const std::vector<std::string> opened = OpenedPages();
    if (c.opensPage)
    {
        EXPECT_EQ(opened, std::vector<std::string>{PageOf(Page::Web)});
    }
    else
    {
        EXPECT_TRUE(opened.empty()) << "the browser was given " << opened.front();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, UpdateKinds,
    ::testing::Values(KindCase{"LinkAcceptedOpensThePage",
                               "link",
                               false,
                               Page::Web,
                               nullptr,
                               {Step::Accept},
                               false,
                               false,
                               true},
                      KindCase{"LinkAcceptedThroughAScreenReader",
                               "link",
                               false,
                               Page::Web,
                               nullptr,
                               {Step::ReaderAccept},
                               false,
                               false,
                               true},
                      KindCase{"LinkDeclinedInTheBalloon",
                               "link",
                               true,
                               Page::Web,
                               nullptr,
                               {Step::Decline},
                               false,
                               false,
                               false},
                      KindCase{"LinkToAFileUrlOpensNothing",
                               "link",
                               false,
                               Page::FileUrl,
                               nullptr,
                               {Step::Accept},
                               false,
                               false,
                               false},
                      KindCase{"LinkToALocalPathOpensNothing",
                               "link",
                               false,
                               Page::LocalPath,
                               nullptr,
                               {Step::Accept},
                               false,
                               false,
                               false},
                      KindCase{"DownloadlinkAcceptedInstalls",
                               "downloadlink",
                               false,
                               Page::None,
                               L"signed.exe",
                               {Step::Accept, Step::Install},
                               true,
                               true,
                               false},
                      KindCase{"DownloadlinkDeclined",
                               "downloadlink",
                               false,
                               Page::None,
                               L"signed.exe",
                               {Step::Decline},
                               false,
                               false,
                               false},
                      KindCase{"DownloadlinkNotFoundReportsTheError",
                               "downloadlink",
                               false,
                               Page::None,
                               nullptr,
                               {Step::Accept, Step::ConfirmError},
                               true,
                               false,
                               false},
                      KindCase{"DownloadlinkUnsignedNeverRuns",
                               "downloadlink",
                               false,
                               Page::None,
                               L"unsigned.exe",
                               {Step::Accept, Step::Install},
                               true,
                               false,
                               false},
                      KindCase{"PredownloadAcceptedInTheBalloonInstalls",
                               "predownload",
                               true,
                               Page::None,
                               L"signed.exe",
                               {Step::Accept},
                               true,
                               true,
                               false},
                      KindCase{"DownloadlinkAcceptedInTheBalloonThroughAScreenReader",
                               "downloadlink",
                               true,
                               Page::None,
                               L"signed.exe",
                               {Step::ReaderAccept, Step::Install},
                               true,
                               true,
                               false},
                      KindCase{"PredownloadDeclinedInTheBalloonThroughAScreenReader",
                               "predownload",
                               true,
                               Page::None,
                               L"signed.exe",
                               {Step::ReaderDecline},
                               true,
                               false,
                               false},
                      KindCase{"PredownloadDeclined",
                               "predownload",
                               false,
                               Page::None,
                               L"signed.exe",
                               {Step::Decline},
                               true,
                               false,
                               false},
                      KindCase{"PredownloadNotFoundShowsNoWindow",
                               "predownload",
                               false,
                               Page::None,
                               nullptr,
                               {},
                               true,
                               false,
                               false},
                      KindCase{"PredownloadUnsignedNeverRuns",
                               "predownload",
                               false,
                               Page::None,
                               L"unsigned.exe",
                               {Step::Accept},
                               true,
                               false,
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

namespace
{
KindCase LinkCase(bool themed)
{
    return KindCase{"", "link", themed, Page::Web, nullptr, {}, false, false, true};
}

// Types the keys, then a letter, into the typing window, and waits until the letter has
// arrived: by then the keys before it have gone wherever they were going.
bool TypeInto(const TypingWindow& editor, std::initializer_list<WORD> keys)
{
    for (const WORD key : keys)
        PressKey(key);
    PressKey('Q');
    return PumpUntil([&] { return editor.Text().find_first_of(L"qQ") != std::wstring::npos; });
}
} // namespace

TEST_F(UpdateKindsRun, AUserTypingElsewhereKeepsTheKeyboardUntilTheyClickTheBox)
{
    const BrowserStandIn browser;
    Arrange(LinkCase(false));
    const TypingWindow editor;
    ASSERT_TRUE(editor.IsInFront());

    StartedProgram updater = StartUpdaterProcess();
    const HWND box =
        WaitForWindow(updater, [&] { return FindProcessDialog(updater.ProcessId(), IDC_MESSAGE); });
    ASSERT_NE(box, nullptr) << "no notification box";
    EXPECT_EQ(::GetForegroundWindow(), editor.Handle()) << "the box took the keyboard";
    EXPECT_TRUE(TypeInto(editor, {VK_RETURN, VK_ESCAPE})) << "the typing window got nothing";
    EXPECT_NE(editor.Text().find(L"\r\n"), std::wstring::npos);
    EXPECT_TRUE(::IsWindowVisible(box)) << "keys typed elsewhere answered the box";
    EXPECT_TRUE(ReadLines(UrlRecordPath()).empty());

    // A click on the message hands the box the keyboard; Enter then accepts.
    ASSERT_TRUE(ClickTakes(
        ::GetDlgItem(box, IDC_MESSAGE), [&] { return ::GetForegroundWindow() == box; },
        kWindowWaitMilliseconds));
    PressKey(VK_RETURN);
    EXPECT_EQ(updater.WaitForExit(), 0u);
    EXPECT_EQ(OpenedPages(), std::vector<std::string>{PageOf(Page::Web)});
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
}

TEST_F(UpdateKindsRun, TenThousandThemedEntriesStillShowTheBalloon)
{
    const BrowserStandIn browser;
    std::vector<App> apps;
    for (int index = 0; index < 10000; ++index)
        apps.push_back({.id = "Other" + std::to_string(index),
                        .type = "link",
                        .message = "Version 2.0 of another product.",
                        .theme = index % 2 == 0 ? "demo" : "DEMO",
                        .downloadPage = Url("/other.html")});
    apps.push_back({.id = "Alpha",
                    .type = "link",
                    .message = "Version 2.0 of Alpha is ready.",
                    .title = "Alpha 2.0",
                    .theme = "demo",
                    .downloadPage = PageOf(Page::Web)});
    ServeManifest("/update.xml", ManifestXml("3600000", apps));
    Register(L"Alpha", m_server.Url("/update.xml"));

    StartedProgram updater = StartUpdaterProcess();
    ASSERT_NO_FATAL_FAILURE(AnswerOffer(updater, LinkCase(true), true));
    EXPECT_EQ(updater.WaitForExit(), 0u);
    EXPECT_EQ(OpenedPages(), std::vector<std::string>{PageOf(Page::Web)});
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
}

// As for a task run whether the user is logged on or not: the offer waits for a run a user
// can see, and the run does not wait for an answer that cannot come. A silent update goes
// on only where the run needs no elevation prompt.
TEST_F(UpdateKindsRun, OnADesktopNoOneSeesOffersArePostponed)
{
    const BrowserStandIn browser;
    ServeInstaller("/setup.exe", L"signed.exe");
    ServeManifest("/update.xml",
                  ManifestXml("3600000", {{.id = "Alpha",
                                           .type = "link",
                                           .checkUrl = Url("/v2/update.xml"),
                                           .message = "Version 2.0 of Alpha is ready.",
                                           .downloadPage = PageOf(Page::Web)},
                                          {.id = "Beta",
                                           .type = "silent",
                                           .downloadLink = Url("/setup.exe"),
                                           .parameters = InstallerParameters(0)}}));
    Register(L"Alpha", m_server.Url("/update.xml"));
    Register(L"Beta", m_server.Url("/update.xml"));
    const HiddenDesktop desktop(L"QuorvaneTestStation");
    ASSERT_TRUE(desktop.IsMade());

    StartedProgram updater = StartUpdaterProcess(desktop.Name());
    EXPECT_EQ(updater.WaitForExit(), 0u);
    EXPECT_FALSE(HasLastUpdate(L"Alpha"));
    EXPECT_EQ(ProductString(L"Alpha", L"UpdateURL"), m_server.Url("/update.xml"));
    EXPECT_TRUE(OpenedPages().empty());
    // The test runs with the updater's rights.
    const bool elevated = ReadDesktopPresence().bElevated;
    EXPECT_EQ(HasLastUpdate(L"Beta"), elevated);
    EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), elevated ? 1u : 0u);
    EXPECT_EQ(StoredInterval(), 3600000u) << "the run still ends as a run does";
    EXPECT_TRUE(Logged("Alpha: postponed: no one can see an offer now"));
    EXPECT_TRUE(Logged("Alpha: recorded nothing: the product stays due"));
}

namespace
{
// Sets a named event when it goes, whatever the test did before.
class SetOnExit
{
  public:
    explicit SetOnExit(HANDLE event) : m_hEvent(event) {}
    ~SetOnExit() { ::SetEvent(m_hEvent); }
    SetOnExit(const SetOnExit&) = delete;
    SetOnExit& operator=(const SetOnExit&) = delete;

  private:
    HANDLE m_hEvent;
};
} // namespace

// Nobody presses "Install", an installer never ends, and nobody reads the report of a failed
// download: the updater, built with its waits shortened, stops waiting for each after its
// time and handles the products after them. The unanswered download is postponed; the
// installer is left running and counts as failed, though its entry asks for no exit code;
// the unread report ends the product's check as any failed download does.
TEST_F(UpdateKindsRun, UnansweredDialogsAndAnEndlessInstallerDoNotHoldTheRun)
{
    ServeInstaller("/setup.exe", L"signed.exe");
    const std::wstring releaseName =
        L"QuorvaneTestRelease" + std::to_wstring(::GetCurrentProcessId());
    const unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
    ASSERT_TRUE(release);
    const SetOnExit releaseAtTheEnd(release.get());
    // Written by the endless installer only once the test lets it end.
    const std::wstring lateRecord = m_strRecord + L".late";
    ::DeleteFileW(lateRecord.c_str());
    ServeManifest("/update.xml",
                  ManifestXml("3600000", {{.id = "Alpha",
                                           .type = "downloadlink",
                                           .downloadLink = Url("/setup.exe"),
                                           .parameters = InstallerParameters(0),
                                           .checkUrl = Url("/v2/update.xml"),
                                           .message = "Version 2.0 of Alpha is ready."},
                                          {.id = "Beta",
                                           .type = "silent",
                                           .downloadLink = Url("/setup.exe"),
                                           .parameters = "/wait=" + Narrow(releaseName) +
                                                         " /record=" + Narrow(lateRecord)},
                                          {.id = "Gamma",
                                           .type = "silent",
                                           .downloadLink = Url("/setup.exe"),
                                           .parameters = InstallerParameters(0),
                                           .exitCode = "0"},
                                          {.id = "Delta",
                                           .type = "downloadlink",
                                           .downloadLink = Url("/missing.exe"),
                                           .checkUrl = Url("/v2/update.xml"),
                                           .message = "Version 2.0 of Delta is ready."}}));
    for (const wchar_t* name : {L"Alpha", L"Beta", L"Gamma", L"Delta"})
        Register(name, m_server.Url("/update.xml"));

    StartedProgram updater(TestProgramFolder() + kShortWaitsUpdater, L"");
    const HWND dialog = AcceptIntoDownloadDialog(updater);
    ASSERT_NE(dialog, nullptr) << "no download dialog";
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(::GetDlgItem(dialog, IDOK)) != FALSE; },
                          kWindowWaitMilliseconds))
        << "the installer never arrived";
    // Nobody answers: the dialog goes by itself, and the run goes on.
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dialog); }, kWindowWaitMilliseconds));

    const HWND offer =
        WaitForWindow(updater, [&] { return FindProcessDialog(updater.ProcessId(), IDC_MESSAGE); });
    ASSERT_NE(offer, nullptr) << "no offer of Delta";
    EXPECT_EQ(WindowText(::GetDlgItem(offer, IDC_MESSAGE)), L"Version 2.0 of Delta is ready.");
    ASSERT_TRUE(
        ClickTakes(::GetDlgItem(offer, IDOK), Answered(updater, offer), kWindowWaitMilliseconds));
    const HWND report = WaitForWindow(
        updater, [&] { return FindProcessDialog(updater.ProcessId(), kMessageBoxTextId); });
    ASSERT_NE(report, nullptr) << "no error box";
    // Nobody reads it either: it goes by itself, and the run ends.
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(report); }, kWindowWaitMilliseconds));
    EXPECT_EQ(updater.WaitForExit(), 0u);

    EXPECT_FALSE(HasLastUpdate(L"Alpha")) << "the unanswered download is offered again";
    EXPECT_EQ(ProductString(L"Alpha", L"UpdateURL"), m_server.Url("/update.xml"));
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
    EXPECT_TRUE(HasLastUpdate(L"Beta"));
    EXPECT_EQ(ProductString(L"Beta", L"CurrentVersion"), L"1.0");
    EXPECT_TRUE(HasLastUpdate(L"Gamma"));
    EXPECT_EQ(ProductString(L"Gamma", L"CurrentVersion"), L"2.0");
    EXPECT_TRUE(HasLastUpdate(L"Delta"));
    EXPECT_EQ(ProductString(L"Delta", L"UpdateURL"), m_server.Url("/v2/update.xml"));
    EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), 1u) << "only Gamma's installer ended";
    EXPECT_EQ(StoredInterval(), 3600000u);
    const std::string abandoned = "Beta: installer still running after " +
                                  std::to_string(kShortInstallerTimeout / 1000) +
                                  " s: no longer waited for, not installed";
    for (const std::string& line :
         {std::string("Alpha: offer accepted"), std::string("Alpha: download: complete"),
          std::string("Alpha: download dialog postponed: \"Install\" not answered in time"),
          std::string("Alpha: recorded nothing: the product stays due"), abandoned,
          std::string("Gamma: installer exit code 0: installed"),
          std::string("Gamma: recorded: CurrentVersion 2.0"),
          std::string("Delta: download failed: 800C0005 INET_E_RESOURCE_NOT_FOUND"),
          std::string("Delta: download error report not answered in time"),
          std::string("Delta: recorded: LastUpdate")})
        EXPECT_TRUE(Logged(line)) << "the log lacks \"" << line << "\"";
    EXPECT_FALSE(Logged("Beta: recorded: CurrentVersion"));

    // The updater left the installer running: let go, it ends as it would have.
    ::SetEvent(release.get());
    EXPECT_TRUE(PumpUntil([&] { return !ReadInstallerRecord(lateRecord).empty(); },
                          kWindowWaitMilliseconds))
        << "the endless installer was ended";
    ::DeleteFileW(lateRecord.c_str());
}

namespace
{
// A body that keeps moving, far above the stall rule, and would take minutes to end.
HttpResponse Trickled()
{
    return TrickledResponse(std::string(1024 * 1024, 'x'), 1024, 250);
}
} // namespace

// Servers that trickle a manifest or an installer just fast enough never to stall: each
// transfer is given up at its time limit (shortened in this build), and the run goes on to
// update the next product. The download dialog closes by itself, without an error report,
// and its update is postponed; a silent installer's failed download records the check.
TEST_F(UpdateKindsRun, TransfersThatOutlastTheirTimeLimitsDoNotHoldTheRun)
{
    m_server.Route("/slow.xml", Trickled());
    m_server.Route("/slow.exe", Trickled());
    ServeInstaller("/setup.exe", L"signed.exe");
    ServeManifest("/update.xml",
                  ManifestXml("3600000", {{.id = "Beta",
                                           .type = "silent",
                                           .downloadLink = Url("/slow.exe"),
                                           .parameters = InstallerParameters(0)},
                                          {.id = "Gamma",
                                           .type = "downloadlink",
                                           .downloadLink = Url("/slow.exe"),
                                           .parameters = InstallerParameters(0),
                                           .message = "Version 2.0 of Alpha is ready."},
                                          {.id = "Delta",
                                           .type = "silent",
                                           .downloadLink = Url("/setup.exe"),
                                           .parameters = InstallerParameters(0),
                                           .exitCode = "0"}}));
    Register(L"Alpha", m_server.Url("/slow.xml"));
    for (const wchar_t* name : {L"Beta", L"Gamma", L"Delta"})
        Register(name, m_server.Url("/update.xml"));

    StartedProgram updater(TestProgramFolder() + kShortWaitsUpdater, L"");
    const HWND dialog = AcceptIntoDownloadDialog(updater);
    ASSERT_NE(dialog, nullptr) << "no download dialog";
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dialog); }, kWindowWaitMilliseconds))
        << "the dialog outlasted its transfer's time limit";
    EXPECT_EQ(updater.WaitForExit(), 0u);

    EXPECT_FALSE(HasLastUpdate(L"Alpha")) << "a manifest given up on is no check";
    EXPECT_TRUE(HasLastUpdate(L"Beta"));
    EXPECT_EQ(ProductString(L"Beta", L"CurrentVersion"), L"1.0");
    EXPECT_FALSE(HasLastUpdate(L"Gamma")) << "the dialog given up on is offered again";
    EXPECT_EQ(ProductString(L"Delta", L"CurrentVersion"), L"2.0");
    EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), 1u) << "only Delta's installer ran";
    const auto seconds = [](DWORD limit) { return std::to_string(limit / 1000) + " s"; };
    for (const std::string& line :
         {"Alpha: manifest transfer given up: the manifest time limit, " +
              seconds(kShortManifestTimeLimit) + " from its request, was reached",
          std::string("Beta: download failed: A00C0002 TIME_LIMIT"),
          "Beta: installer transfer given up: the time limit of a download no one watches, " +
              seconds(kShortUnwatchedInstallerTimeLimit) + " from its request, was reached",
          "Gamma: download dialog postponed: the transfer had not ended " +
              seconds(kShortDownloadDialogTimeLimit) + " after the dialog opened",
          std::string("Gamma: recorded nothing: the product stays due"),
          std::string("Delta: recorded: CurrentVersion 2.0")})
        EXPECT_TRUE(Logged(line)) << "the log lacks \"" << line << "\"";
    EXPECT_FALSE(Logged("Gamma: download error report")) << "a time limit is no error to report";
}

namespace
{
// The display at another scale for the programs started while it lives: Wine gives each
// process the DPI of "LogPixels" as it starts.
class DisplayScale
{
  public:
    explicit DisplayScale(DWORD dpi) : m_saved(m_user.GetValue(kDesktop, L"LogPixels"))
    {
        m_user.SetDword(kDesktop, L"LogPixels", dpi);
    }
    ~DisplayScale()
    {
        if (m_saved)
            m_user.SetValue(kDesktop, L"LogPixels", m_saved->type, m_saved->bytes.data(),
                            static_cast<DWORD>(m_saved->bytes.size()));
        else
            m_user.SetDword(kDesktop, L"LogPixels", 96);
    }
    DisplayScale(const DisplayScale&) = delete;
    DisplayScale& operator=(const DisplayScale&) = delete;

  private:
    static constexpr wchar_t kDesktop[] = L"Control Panel\\Desktop";
    RegistryView m_user{HKEY_CURRENT_USER};
    std::optional<RegistryView::Value> m_saved;
};
} // namespace

TEST_F(UpdateKindsRun, AtOneHundredFiftyPercentTheBalloonIsScaledAndAnswered)
{
    const BrowserStandIn browser;
    KindCase longMessage = LinkCase(true);
    longMessage.message = "Version 2.0 of Alpha is ready, with a faster start, a new look and "
                          "the fixes our users asked for most.";
    Arrange(longMessage);
    const DisplayScale scale(144);
    StartedProgram updater = StartUpdaterProcess();
    const HWND balloon =
        WaitForWindow(updater, [&] { return FindProcessBalloon(updater.ProcessId()); });
    ASSERT_NE(balloon, nullptr) << "no balloon";
    RECT client = {};
    ::GetClientRect(balloon, &client);
    // The message wraps at 375 pixels instead of 250, in a font half as large again: at 100 %
    // no balloon of the demo theme is this wide, whatever the message font.
    EXPECT_GT(client.right, 330);
    const RECT button =
        BalloonActionButtonRect(SIZE{client.right, client.bottom}, m_theme.m_sizeButtonIcon, 144);
    ASSERT_TRUE(ClickTakes(
        balloon, [&] { return ClientCentre(balloon, button); }, Answered(updater, balloon),
        kWindowWaitMilliseconds));
    EXPECT_EQ(updater.WaitForExit(), 0u);
    EXPECT_EQ(OpenedPages(), std::vector<std::string>{PageOf(Page::Web)});
}

namespace
{
// A taskbar of the test's own, in front of any other, that takes every icon the updater
// adds; the notification toolbar in it belongs to a thread that stops answering once it
// has made it: a shell hung in its notification area.
class HungTaskbar
{
  public:
    HungTaskbar() : m_release(::CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        const INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
        ::InitCommonControlsEx(&controls);
        WNDCLASSEXW description = {sizeof(description)};
        description.lpfnWndProc = &TaskbarProc;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.lpszClassName = L"Shell_TrayWnd";
        m_atom = ::RegisterClassExW(&description);
        RECT work = {};
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        m_hwndTaskbar = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Shell_TrayWnd",
                                          L"", WS_POPUP | WS_VISIBLE, work.left, work.bottom - 40,
                                          work.right - work.left, 40, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
        const int x = work.right - work.left - 200;
        m_thread = std::thread([this, x] {
            const HWND toolbar = ::CreateWindowExW(
                WS_EX_NOPARENTNOTIFY, TOOLBARCLASSNAMEW, nullptr,
                WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, x, 4, 120,
                32, m_hwndTaskbar, nullptr, ::GetModuleHandleW(nullptr), nullptr);
            m_hwndToolbar = toolbar;
            m_bReady = true;
            ::WaitForSingleObject(m_release.get(), INFINITE);
            ::DestroyWindow(toolbar);
            m_bEnded = true;
        });
        // The toolbar's creation asks its parent's thread, this one, for its format.
        PumpUntil([&] { return m_bReady.load(); });
    }
    ~HungTaskbar()
    {
        ::SetEvent(m_release.get());
        PumpUntil([&] { return m_bEnded.load(); });
        m_thread.join();
        ::DestroyWindow(m_hwndTaskbar);
        if (m_atom != 0)
            ::UnregisterClassW(L"Shell_TrayWnd", ::GetModuleHandleW(nullptr));
    }
    HungTaskbar(const HungTaskbar&) = delete;
    HungTaskbar& operator=(const HungTaskbar&) = delete;

    HWND Taskbar() const { return m_hwndTaskbar; }
    HWND Toolbar() const { return m_hwndToolbar; }

  private:
    // The platform's notification-area calls reach the taskbar as WM_COPYDATA: each one
    // succeeds.
    static LRESULT CALLBACK TaskbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_COPYDATA)
            return TRUE;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }

    unique_handle m_release;
    ATOM m_atom = 0;
    HWND m_hwndTaskbar = nullptr;
    std::atomic<HWND> m_hwndToolbar = nullptr;
    std::atomic<bool> m_bReady = false;
    std::atomic<bool> m_bEnded = false;
    std::thread m_thread;
};
} // namespace

// The updater looks for its icon in the taskbar's toolbars; a shell that does not answer
// costs it a second, not the run.
TEST_F(UpdateKindsRun, AHungShellStillGetsTheBalloonAndTheRunEnds)
{
    const HungTaskbar shell;
    ASSERT_NE(shell.Toolbar(), nullptr);
    ASSERT_EQ(::FindWindowW(L"Shell_TrayWnd", nullptr), shell.Taskbar());
    const BrowserStandIn browser;
    Arrange(LinkCase(true));

    StartedProgram updater = StartUpdaterProcess();
    ASSERT_NO_FATAL_FAILURE(AnswerOffer(updater, LinkCase(true), false));
    // The updater removes its icon through the taskbar, whose thread is this one.
    EXPECT_TRUE(PumpUntil([&] { return updater.HasEnded(); }, kWindowWaitMilliseconds));
    EXPECT_EQ(updater.WaitForExit(), 0u);
    EXPECT_TRUE(OpenedPages().empty());
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
}
