// The download dialog: what it shows, worked out as pure functions; then the dialog shown
// for real over a loopback server and answered with real input.
#include "download/DownloadDlg.h"
#include "download/DownloadDlgValues.h"
#include "framework/Dpi.h"
#include "res/resource.h"
#include "support/IgnoredAborts.h"
#include "support/MessagePump.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TypingWindow.h"
#include "support/WindowDriver.h"

#include <urlmon.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// DownloadStatusLine turns a status code and its text into the dialog's status line, or into
// nullopt for codes that leave the line as it is. The text goes in as it stands and is never used
// as a format, as the %s %d row shows. A null text counts as empty.
TEST(DownloadDlgValues, StatusLinesByCode)
{
    const struct
    {
        ULONG code;
        const wchar_t* text;
        std::optional<std::wstring> line;
    } cases[] = {
        {1, L"host", L"Finding resource host..."},
        {2, L"127.0.0.1", L"Connecting 127.0.0.1..."},
        {2, nullptr, L"Connecting ..."},
        {4, L"http://host/setup.exe", L"Downloading http://host/setup.exe"},
        {4, nullptr, L"Downloading "},
        {11, L"ignored", L"Sending request..."},
        {13, L"application/octet-stream", L"Mime type application/octet-stream"},
        {13, L"%s %d", L"Mime type %s %d"},
        {32, nullptr, L"Proxy detecting..."},
        {34, L"x", L"Cookie sent"},
        {1, L"", L"Finding resource ..."},
        // Codes that leave the line alone, the progress codes among them.
        {3, L"http://host/moved", std::nullopt},
        {5, L"x", std::nullopt},
        {6, L"x", std::nullopt},
        {0, nullptr, std::nullopt},
        {10, L"x", std::nullopt},
        {12, L"x", std::nullopt},
        {33, L"x", std::nullopt},
        {0xFFFFFFFF, L"x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadStatusLine(c.code, c.text), c.line) << c.code;
}

// Of the first 80 codes, only 4, 5 and 6 count as reports that move the bar.
TEST(DownloadDlgValues, OnlyTheDataCodesMoveTheBar)
{
    for (ULONG code = 0; code < 80; ++code)
        EXPECT_EQ(IsDownloadProgressStatus(code), code == 4 || code == 5 || code == 6) << code;
}

// DownloadProgressPosition is progress × 100 / max rounded down, and 0 whenever max is 0. The
// product is formed in more than 32 bits: 4000000000 × 100 / 4294967295 is 93.13..., so 93, where
// a 32-bit product would have wrapped.
TEST(DownloadDlgValues, ProgressPositionIsAPercentageTruncated)
{
    const struct
    {
        ULONG progress;
        ULONG max;
        int position;
    } cases[] = {
        {50, 200, 25},
        {0, 0, 0},
        {123, 0, 0},
        {0, 200, 0},
        {200, 200, 100},
        {1, 3, 33},
        {2, 3, 66},
        {199, 200, 99},
        // Needs more than 32 bits on the way: progress × 100 overflows ULONG.
        {0xFFFFFFFF, 0xFFFFFFFF, 100},
        {0x80000000, 0xFFFFFFFF, 50},
        {4000000000, 4294967295, 93},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadProgressPosition(c.progress, c.max), c.position)
            << c.progress << " of " << c.max;
}

// DownloadErrorText writes the code as eight upper-case hex digits followed by h and a line break,
// then the code's name where it knows one. For any other code the text ends with the line break.
TEST(DownloadDlgValues, ErrorTextNamesTheKnownCodes)
{
    const struct
    {
        HRESULT hr;
        const wchar_t* text;
    } cases[] = {
        {static_cast<HRESULT>(0x800C0005),
         L"Download error 800C0005h\r\nINET_E_RESOURCE_NOT_FOUND"},
        {static_cast<HRESULT>(0x800C0002), L"Download error 800C0002h\r\nINET_E_INVALID_URL"},
        {static_cast<HRESULT>(0x800C0008), L"Download error 800C0008h\r\nINET_E_DOWNLOAD_FAILURE"},
        {static_cast<HRESULT>(0x800C000B),
         L"Download error 800C000Bh\r\nINET_E_CONNECTION_TIMEOUT"},
        {static_cast<HRESULT>(0x800C0010),
         L"Download error 800C0010h\r\nINET_E_CANNOT_INSTANTIATE_OBJECT"},
        {static_cast<HRESULT>(0x800C0014), L"Download error 800C0014h\r\nINET_E_REDIRECT_FAILED"},
        {static_cast<HRESULT>(0x800C0019),
         L"Download error 800C0019h\r\nINET_E_INVALID_CERTIFICATE"},
        {static_cast<HRESULT>(0x800C0100),
         L"Download error 800C0100h\r\nINET_E_CODE_DOWNLOAD_DECLINED"},
        {static_cast<HRESULT>(0x800C0500),
         L"Download error 800C0500h\r\nINET_E_CODE_INSTALL_BLOCKED_BY_HASH_POLICY"},
        // No name: the text ends with the line break.
        {static_cast<HRESULT>(0x800C0011), L"Download error 800C0011h\r\n"},
        {static_cast<HRESULT>(0x800C0013), L"Download error 800C0013h\r\n"},
        {static_cast<HRESULT>(0x800C0001), L"Download error 800C0001h\r\n"},
        {static_cast<HRESULT>(0x800C0501), L"Download error 800C0501h\r\n"},
        {E_FAIL, L"Download error 80004005h\r\n"},
        {E_ABORT, L"Download error 80004004h\r\n"},
        {HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL), L"Download error 80070027h\r\n"},
        // The byte bounds' own.
        {HRESULT_FROM_WIN32(ERROR_DISK_FULL), L"Download error 80070070h\r\nERROR_DISK_FULL"},
        {HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE),
         L"Download error 800700DFh\r\nERROR_FILE_TOO_LARGE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadErrorText(c.hr), c.text) << std::hex << c.hr;
}

namespace
{
// The window class of standard dialog boxes, which message boxes share. Both finders below filter
// on it.
constexpr wchar_t kDialogClass[] = L"#32770";
// An answer time-out no test reaches.
constexpr DWORD kUnhurried = 60 * 60 * 1000;
constexpr wchar_t kCaption[] = L"Downloading update...";

// Reads at most 511 characters of the window's text; longer text is cut.
std::wstring Text(HWND window)
{
    wchar_t text[512] = {};
    ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
    return text;
}

std::wstring ClassName(HWND window)
{
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

LONG_PTR Style(HWND window)
{
    return ::GetWindowLongPtrW(window, GWL_STYLE);
}

// The download dialog, found by its caption among the thread's windows.
HWND FindDownloadDialog(DWORD threadId)
{
    // The callback never stops the enumeration, so the last matching window wins. The result is
    // null while the dialog is not yet visible.
    HWND found = nullptr;
    ::EnumThreadWindows(
        threadId,
        [](HWND window, LPARAM lParam) {
            if (::IsWindowVisible(window) && ClassName(window) == kDialogClass &&
                Text(window) == kCaption)
                *reinterpret_cast<HWND*>(lParam) = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A message box that the dialog owns; null while there is none.
HWND FindMessageBox(HWND dialog)
{
    // Carries the owner to match into the callback and the box it finds back out, both through the
    // LPARAM.
    struct Search
    {
        HWND owner;
        HWND box = nullptr;
    } search{dialog};
    ::EnumThreadWindows(
        ::GetWindowThreadProcessId(dialog, nullptr),
        [](HWND window, LPARAM lParam) {
            auto* search = reinterpret_cast<Search*>(lParam);
            // The dialog itself has no owner, as the flash test asserts, so only a box that the
            // dialog owns can match here, never the dialog.
            if (::IsWindowVisible(window) && ClassName(window) == kDialogClass &&
                ::GetWindow(window, GW_OWNER) == search->owner)
                search->box = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.box;
}

// The message text of a message box: its one static control that shows text.
std::wstring MessageBoxText(HWND box)
{
    std::wstring text;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM lParam) {
            // A message box's icon is a Static control too. Skipping the icon type and empty texts
            // leaves the message.
            if (ClassName(child) == L"Static" && (Style(child) & SS_TYPEMASK) != SS_ICON &&
                !Text(child).empty())
                *reinterpret_cast<std::wstring*>(lParam) = Text(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

// What a driven modal run left behind.
struct DrivenRun
{
    // What DoModal returned.
    INT_PTR nResult = 0;
    // Null when DoModal returned before the dialog was seen.
    HWND hwndDialog = nullptr;
    // A message box showed up after the driver's last input.
    bool bBoxAfterDriving = false;
    // The driver had to end a dialog that its input did not end.
    bool bRescued = false;
};

// Runs the dialog's modal loop on this thread while `drive` acts, on a driver thread, on
// the dialog window once it has shown up; then waits for the dialog to end by itself.
DrivenRun RunDriven(CDownloadDlg& dialog, const std::function<void(HWND)>& drive)
{
    // Taken on the modal thread, which owns the dialog's windows; the driver enumerates this
    // thread's windows.
    const DWORD threadId = ::GetCurrentThreadId();
    DrivenRun run;
    std::atomic<bool> returned{false};
    std::thread driver([&] {
        // The assignment inside the condition keeps the window it finds. The returned flag ends
        // the wait when DoModal returns without the dialog ever showing.
        PumpUntil([&] { return returned || (run.hwndDialog = FindDownloadDialog(threadId)); });
        if (run.hwndDialog == nullptr)
            return;
        drive(run.hwndDialog);
        // After the input, waits for the dialog to go. A message box showing up instead also ends
        // the wait, and is recorded.
        PumpUntil([&] {
            run.bBoxAfterDriving |= FindMessageBox(run.hwndDialog) != nullptr;
            return !::IsWindow(run.hwndDialog) || run.bBoxAfterDriving;
        });
        // Gives the dialog two more seconds to end by itself. Failing that, the driver answers any
        // box with OK and the dialog with IDCANCEL, and sets bRescued, so a failing case ends
        // instead of leaving DoModal waiting.
        if (!PumpUntil([&] { return !::IsWindow(run.hwndDialog); }, 2000))
        {
            run.bRescued = true;
            if (const HWND box = FindMessageBox(run.hwndDialog))
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            ::PostMessageW(run.hwndDialog, WM_COMMAND, IDCANCEL, 0);
        }
    });
    // The modal loop runs on this thread while the driver acts. It returns once the dialog has
    // ended, whether by the input, by itself or by the rescue.
    run.nResult = dialog.DoModal();
    // Set after DoModal, so the driver's first wait gives up on a dialog that never showed.
    returned = true;
    // Joined before returning, because the driver writes into run until it ends.
    driver.join();
    return run;
}

std::wstring ItemText(HWND dialog, int id)
{
    return Text(::GetDlgItem(dialog, id));
}

// Install is the IDOK button, which the template creates disabled.
bool IsInstallEnabled(HWND dialog)
{
    return ::IsWindowEnabled(::GetDlgItem(dialog, IDOK)) != FALSE;
}

// Clicks with pointer input at the control's centre, as a user would. The expectation fails when
// the click could not be made.
void ClickItem(HWND dialog, int id)
{
    EXPECT_TRUE(ClickPointerAt(WindowCentre(::GetDlgItem(dialog, id))));
}

// True only when the dialog has made a worker thread and that thread has already ended; the zero
// wait does not block.
bool WorkerEnded(const CDownloadDlg& dialog)
{
    return dialog.m_hThread && ::WaitForSingleObject(dialog.m_hThread.get(), 0) == WAIT_OBJECT_0;
}

// The reserved temporary file and the suffixed one that received the download.
void DeleteDownloadFiles(const std::wstring& file)
{
    ::DeleteFileW(file.c_str());
}

// A body whose bytes follow their position, so a file that lost or shifted bytes does not compare
// equal to it.
std::string Bytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

// Each test gets its own loopback server, constructed with the fixture and destroyed with it.
class DownloadDialog : public ::testing::Test
{
  protected:
    TestHttpServer m_server;
};
} // namespace

TEST_F(DownloadDialog, ConstructionPreparesTheTransferWithoutStartingIt)
{
    const std::wstring port = std::to_wstring(m_server.Port());
    const struct
    {
        std::wstring link;
        std::wstring url;
        const wchar_t* suffix;
    } cases[] = {
        {L"http://127.0.0.1:" + port + L"/setup.exe", L"http://127.0.0.1:" + port + L"/setup.exe",
         L".exe"},
        {L"HTTP://127.0.0.1:" + port + L"/Setup.MSI", L"HTTP://127.0.0.1:" + port + L"/Setup.MSI",
         L".MSI"},
        {L"https://host.example/setup.exe?x=1", L"https://host.example/setup.exe?x=1", L".exe"},
        {L"ftp://host.example/setup.exe", L"ftp://host.example/setup.exe", L".exe"},
        {L"FTP://host.example/pub/setup", L"FTP://host.example/pub/setup", L""},
        {L"127.0.0.1:" + port + L"/setup.exe", L"http://127.0.0.1:" + port + L"/setup.exe",
         L".exe"},
    };
    const std::wstring folder = DownloadFolderPath();
    for (const auto& c : cases)
    {
        // The start tick must lie between this tick and the later one. The unsigned differences
        // hold even across a wrap of the tick count.
        const DWORD before = ::GetTickCount();
        const CDownloadDlg dialog(c.link, kUnhurried);
        EXPECT_EQ(dialog.m_strURL, c.url);
        EXPECT_EQ(dialog.m_strFile.rfind(folder + L"FH", 0), 0u) << dialog.m_strFile;
        const std::wstring suffix = c.suffix;
        EXPECT_EQ(dialog.m_strFile.substr(dialog.m_strFile.size() - suffix.size()), suffix);
        EXPECT_EQ(dialog.m_hr, E_ABORT);
        EXPECT_FALSE(dialog.m_hThread);
        EXPECT_LE(dialog.m_dwStartTick - before, ::GetTickCount() - before);
        // Construction made the file, so each row deletes it.
        DeleteDownloadFiles(dialog.m_strFile);
    }
    EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(DownloadDialog, SuccessEnablesInstallTwoSecondsAfterConstructionAndInstallAnswersOK)
{
    HttpResponse response;
    response.body = Bytes(200 * 1024);
    m_server.Route("/files/setup.exe", response);
    const std::wstring link = m_server.Url("/files/setup.exe?build=7");

    CDownloadDlg dialog(link, kUnhurried);
    DWORD enabledAfter = 0;
    bool installWasDisabled = false;
    std::wstring status;
    int position = -1;
    // The driver sees Install disabled first, waits for it to be enabled, notes how long after
    // construction that came, reads the status line and the bar, and clicks Install.
    const DrivenRun run = RunDriven(dialog, [&](HWND window) {
        installWasDisabled = !IsInstallEnabled(window);
        ASSERT_TRUE(PumpUntil([&] { return IsInstallEnabled(window); }));
        // m_dwStartTick is taken at construction, so this measures from construction to Install
        // being enabled.
        enabledAfter = ::GetTickCount() - dialog.m_dwStartTick;
        status = ItemText(window, IDC_STATUS);
        position =
            static_cast<int>(::SendMessageW(::GetDlgItem(window, IDC_PROGRESS), PBM_GETPOS, 0, 0));
        ClickItem(window, IDOK);
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_FALSE(run.bBoxAfterDriving);
    // Install answers IDOK, and the dialog ended by that click alone, with no box and no rescue.
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_TRUE(installWasDisabled);
    EXPECT_GE(enabledAfter, 2000u);
    // The last status line names the link as given, query included.
    EXPECT_EQ(status, L"Downloading " + m_server.Url("/files/setup.exe?build=7"));
    EXPECT_EQ(position, 100);
    EXPECT_EQ(dialog.m_hr, S_OK);
    EXPECT_TRUE(WorkerEnded(dialog));
    ASSERT_GT(dialog.m_strFile.size(), 4u);
    EXPECT_EQ(dialog.m_strFile.substr(dialog.m_strFile.size() - 4), L".exe");
    EXPECT_TRUE(ReadFileBytes(dialog.m_strFile) == response.body);
    // Exactly one request reached the server, its query passed on unchanged.
    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/files/setup.exe?build=7"}));
    DWORD size = 0;
    EXPECT_FALSE(::GetUrlCacheEntryInfoW(dialog.m_strURL.c_str(), nullptr, &size))
        << "no cached copy is left";
    DeleteDownloadFiles(dialog.m_strFile);
}

namespace
{
// Counts the flashes of the taskbar button instead of flashing: the virtual display shows
// no taskbar.
class FlashCountingDlg : public CDownloadDlg
{
  public:
    using CDownloadDlg::CDownloadDlg;

    // Counts the calls made in place of a flash.
    int m_nFlashes = 0;

  protected:
    void FlashTaskbarButton() override { ++m_nFlashes; }
};

// The parameter is true when another window takes the foreground before the transfer ends.
class DownloadDialogFlash : public DownloadDialog, public ::testing::WithParamInterface<bool>
{
};
} // namespace

// The user went on working in another window, or stayed with the dialog.
TEST_P(DownloadDialogFlash, FlashesItsTaskbarButtonOnlyWhenTheEndComesBehindAnotherWindow)
{
    const bool elsewhere = GetParam();
    HttpResponse response;
    response.body = Bytes(1024);
    m_server.Route("/setup.exe", response);
    // A second top-level window that can take the foreground from the dialog.
    const TypingWindow editor;
    FlashCountingDlg dialog(m_server.Url("/setup.exe"), kUnhurried);
    LONG_PTR exStyle = 0;
    HWND owner = nullptr;
    const DrivenRun run = RunDriven(dialog, [&](HWND window) {
        exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
        owner = ::GetWindow(window, GW_OWNER);
        // Before the end, which comes two seconds after the dialog was made at the soonest.
        const HWND front = elsewhere ? editor.Handle() : window;
        if (elsewhere)
            ::SetForegroundWindow(front);
        // The foreground change is waited for, not assumed, in both cases.
        EXPECT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == front; }));
        // The transfer must still be running here; otherwise its end would come before the
        // foreground is set, and the count would prove nothing.
        EXPECT_FALSE(IsInstallEnabled(window)) << "the transfer ended too soon for the test";
        ASSERT_TRUE(PumpUntil([&] { return IsInstallEnabled(window); }));
        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_FALSE(run.bRescued);
    // One flash when the end came behind another window, none while the dialog was in front.
    EXPECT_EQ(dialog.m_nFlashes, elsewhere ? 1 : 0);
    EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);
    EXPECT_FALSE(exStyle & WS_EX_TOOLWINDOW);
    // With WS_EX_APPWINDOW, without WS_EX_TOOLWINDOW and without an owner, the dialog has a
    // taskbar button of its own to flash.
    EXPECT_EQ(owner, nullptr);
    DeleteDownloadFiles(dialog.m_strFile);
}

INSTANTIATE_TEST_SUITE_P(Front, DownloadDialogFlash, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Elsewhere" : "Dialog"; });

namespace
{
// Watches what the worker posts, and fails the post of the transfer's end as a full queue
// would.
class WatchedPostsDlg : public CDownloadDlg
{
  public:
    using CDownloadDlg::CDownloadDlg;

    // Copied under the lock, since the worker appends while the test reads.
    std::vector<int> Positions() const
    {
        const std::lock_guard lock(m_mutex);
        return m_positions;
    }
    bool m_bFailTheEnd = false;

  protected:
    // Runs on the worker. It records every PBM_SETPOS position. With m_bFailTheEnd set, it returns
    // FALSE for the finished command without posting it, as a failed post would; everything else
    // is posted as the base class does.
    BOOL PostFromWorker(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        {
            const std::lock_guard lock(m_mutex);
            if (message == PBM_SETPOS)
                m_positions.push_back(static_cast<int>(wParam));
            if (message == WM_COMMAND && LOWORD(wParam) == ID_DOWNLOAD_FINISHED && m_bFailTheEnd)
                return FALSE;
        }
        return CDownloadDlg::PostFromWorker(window, message, wParam, lParam);
    }

  private:
    // Mutable, so the const Positions can lock it.
    mutable std::mutex m_mutex;
    std::vector<int> m_positions;
};
} // namespace

TEST_F(DownloadDialog, OnlyChangesArePostedAndALostEndStillEnablesInstall)
{
    HttpResponse response;
    // About 250 reports of the service for a hundred positions.
    response.body = Bytes(2 * 1024 * 1024);
    m_server.Route("/setup.exe", response);
    WatchedPostsDlg dialog(m_server.Url("/setup.exe"), kUnhurried);
    // Set before DoModal starts the worker, so the worker's post of the end already sees it.
    dialog.m_bFailTheEnd = true;
    bool enabled = false;
    const DrivenRun run = RunDriven(dialog, [&](HWND window) {
        enabled = PumpUntil([&] { return IsInstallEnabled(window); });
        ClickItem(window, IDOK);
    });
    // Install was enabled although the finished command never arrived, so the dialog learns of the
    // end by some way other than that post.
    EXPECT_TRUE(enabled) << "the end reached the dialog though its post failed";
    EXPECT_EQ(run.nResult, IDOK);
    const std::vector<int> positions = dialog.Positions();
    ASSERT_FALSE(positions.empty());
    // At most one post for each position from 0 to 100, however many reports the 2 MiB body
    // brings.
    EXPECT_LE(positions.size(), 101u);
    // No position is posted twice in a row: a report that leaves the truncated percentage
    // unchanged posts nothing.
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_NE(positions[i], positions[i - 1]) << "position " << positions[i] << " twice";
    // The last post is the full bar.
    EXPECT_EQ(positions.back(), 100);
    DeleteDownloadFiles(dialog.m_strFile);
}

namespace
{
struct FailureCase
{
    const char* name;
    std::function<void(TestHttpServer&)> route;
    // The transfer's stall and time limits; most cases use a default CTransferLimits.
    CTransferLimits limits;
    // The outcome and its box text; 0 for a failure whose code the service chooses.
    HRESULT hr;
    const wchar_t* text;
};

// Limits with only the stall time changed.
CTransferLimits StallAfter(DWORD milliseconds)
{
    CTransferLimits limits;
    limits.m_dwStallMilliseconds = milliseconds;
    return limits;
}

// gtest prints a parameter through PrintTo, so failures show the case's name instead of its bytes.
void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

class DownloadDialogFailure : public ::testing::TestWithParam<FailureCase>
{
  protected:
    TestHttpServer m_server;
};

// NotFound routes nothing, so the server answers 404. ServerError sends status 500 with a page.
// CutShort drops the connection after 64 KiB of 512 KiB. RedirectCircle redirects the path to
// itself. Stall stops sending after no body bytes and meets a stall limit of one second.
const FailureCase kFailures[] = {
    {"NotFound",
     [](TestHttpServer&) {},
     {},
     static_cast<HRESULT>(0x800C0005),
     L"Download error 800C0005h\r\nINET_E_RESOURCE_NOT_FOUND"},
    {"ServerError",
     [](TestHttpServer& server) {
         HttpResponse response;
         response.status = 500;
         response.body = "error page";
         server.Route("/setup.exe", response);
     },
     {},
     static_cast<HRESULT>(0x800C0008),
     L"Download error 800C0008h\r\nINET_E_DOWNLOAD_FAILURE"},
    {"CutShort",
     [](TestHttpServer& server) {
         HttpResponse response;
         response.body = Bytes(512 * 1024);
         response.dropAfterBytes = 64 * 1024;
         server.Route("/setup.exe", response);
     },
     {},
     0,
     nullptr},
    {"RedirectCircle",
     [](TestHttpServer& server) {
         HttpResponse response;
         response.status = 302;
         response.headers = {"Location: /setup.exe"};
         server.Route("/setup.exe", response);
     },
     {},
     static_cast<HRESULT>(0x800C0014),
     L"Download error 800C0014h\r\nINET_E_REDIRECT_FAILED"},
    {"Stall",
     [](TestHttpServer& server) {
         HttpResponse response;
         response.body = Bytes(64 * 1024);
         response.stallAfterBytes = 0;
         server.Route("/setup.exe", response);
     },
     StallAfter(1000), static_cast<HRESULT>(0x800C000B),
     L"Download error 800C000Bh\r\nINET_E_CONNECTION_TIMEOUT"},
};
} // namespace

// Each failure shows one message box owned by the dialog. The driver reads the box and clicks OK,
// and the dialog then ends by itself with IDCANCEL, Install never having been enabled.
TEST_P(DownloadDialogFailure, ShowsTheErrorBoxAndAnswersCancelAfterOK)
{
    const FailureCase& failure = GetParam();
    failure.route(m_server);
    const std::wstring link = m_server.Url("/setup.exe");

    CDownloadDlg dialog(link, kUnhurried, failure.limits);
    std::wstring boxText;
    std::wstring boxCaption;
    bool installStayedDisabled = false;
    const DrivenRun run = RunDriven(dialog, [&](HWND window) {
        HWND box = nullptr;
        // The box can exist before its text is set, so the text is waited for on its own.
        ASSERT_TRUE(PumpUntil([&] { return (box = FindMessageBox(window)) != nullptr; }));
        ASSERT_TRUE(PumpUntil([&] { return !MessageBoxText(box).empty(); }));
        boxText = MessageBoxText(box);
        boxCaption = Text(box);
        installStayedDisabled = !IsInstallEnabled(window);
        ClickItem(box, IDOK);
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(box); }));
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_FALSE(run.bBoxAfterDriving);
    EXPECT_EQ(run.nResult, IDCANCEL);
    EXPECT_TRUE(installStayedDisabled);
    // Every failure leaves a negative HRESULT.
    EXPECT_LT(dialog.m_hr, 0);
    if (failure.hr != 0)
    {
        EXPECT_EQ(dialog.m_hr, failure.hr);
        EXPECT_EQ(boxText, failure.text);
    }
    // Even where the service picks the code, the box shows exactly DownloadErrorText of the
    // recorded outcome.
    EXPECT_EQ(boxText, DownloadErrorText(dialog.m_hr));
    EXPECT_EQ(boxCaption, L"download_tests");
    EXPECT_TRUE(WorkerEnded(dialog));
    DeleteDownloadFiles(dialog.m_strFile);
}

INSTANTIATE_TEST_SUITE_P(Servers, DownloadDialogFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
struct CancelCase
{
    const char* name;
    HttpResponse response;
    // The status line or state the dialog reaches before the user cancels.
    std::function<bool(HWND)> ready;
    // How the user cancels.
    std::function<void(HWND)> cancel;
    // The transfer had ended whole before the cancel.
    bool complete;
};

// The server waits three seconds before answering, so a cancel lands before the first byte.
HttpResponse Delayed()
{
    HttpResponse response;
    response.body = "late";
    response.delayMilliseconds = 3000;
    return response;
}

// A 1 MiB body trickled out, so the transfer is still under way when the cancel comes.
HttpResponse Trickling()
{
    return TrickledResponse(Bytes(1024 * 1024), 4096, 50);
}

// 4 KiB, small enough to end almost at once.
HttpResponse Quick()
{
    HttpResponse response;
    response.body = Bytes(4096);
    return response;
}

// The status line once the request has gone out and before any data has come.
bool RequestSent(HWND window)
{
    return ItemText(window, IDC_STATUS) == L"Sending request...";
}

// The bar has left 0, so body bytes have arrived.
bool BodyMoving(HWND window)
{
    return ::SendMessageW(::GetDlgItem(window, IDC_PROGRESS), PBM_GETPOS, 0, 0) > 0;
}

void ClickCancel(HWND window)
{
    ClickItem(window, IDCANCEL);
}

void PressEscape(HWND window)
{
    // Key presses go to the foreground window, so the dialog must be in front before Escape is
    // pressed.
    EXPECT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == window; }));
    PressKey(VK_ESCAPE);
}

// The OK command while "Install" is disabled (Enter sends it when no button has the focus)
// changes nothing: the cancel after it decides. A posted command comes before input.
void OkCommandThenCancel(HWND window)
{
    ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    ClickItem(window, IDCANCEL);
}

// Clicks the caption's close button with the pointer, finding the button by hit testing.
void CloseFromCaption(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    // The close button is found by asking the window along its caption's middle, from the
    // right: its size follows the kind of window and the frame.
    const int y =
        rect.top + ::GetSystemMetrics(SM_CYDLGFRAME) + ::GetSystemMetrics(SM_CYCAPTION) / 2;
    // right becomes the first x, scanning from the right, that hits HTCLOSE; left becomes one past
    // the first x after it that misses.
    int right = -1;
    int left = -1;
    for (int x = rect.right - 1; x > rect.left; --x)
    {
        // WM_NCHITTEST takes screen coordinates, the same ones GetWindowRect gave.
        const bool close = ::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE;
        if (close && right < 0)
            right = x;
        if (!close && right >= 0)
        {
            left = x + 1;
            break;
        }
    }
    ASSERT_GE(left, 0) << "no close button on the caption";
    // The middle of the close button's run along that row.
    EXPECT_TRUE(ClickPointerAt({(left + right) / 2, y}));
}

void PrintTo(const CancelCase& cancel, std::ostream* out)
{
    *out << cancel.name;
}

class DownloadDialogCancel : public ::testing::TestWithParam<CancelCase>
{
  protected:
    TestHttpServer m_server;
};

// AfterSuccess cancels only once Install is enabled, so the transfer has ended whole and its file
// must stay.
const CancelCase kCancels[] = {
    {"BeforeTheFirstByte", Delayed(), RequestSent, ClickCancel, false},
    {"ServerNeverAnswers", SilentResponse(), RequestSent, ClickCancel, false},
    {"MidTransfer", Trickling(), BodyMoving, ClickCancel, false},
    {"AfterSuccess", Quick(), IsInstallEnabled, ClickCancel, true},
    {"EscapeKey", SilentResponse(), RequestSent, PressEscape, false},
    {"OkCommandWhileInstallIsDisabled", SilentResponse(), RequestSent, OkCommandThenCancel, false},
    {"CaptionCloseButton", Trickling(), BodyMoving, CloseFromCaption, false},
};
} // namespace

TEST_P(DownloadDialogCancel, AnswersCancelWithoutABoxAndTheWorkerEnded)
{
    const CancelCase& cancel = GetParam();
    m_server.Route("/setup.exe", cancel.response);
    const std::wstring link = m_server.Url("/setup.exe");

    CDownloadDlg dialog(link, kUnhurried);
    bool reached = false;
    const DrivenRun run = RunDriven(dialog, [&](HWND window) {
        // reached records whether the ready state came; the cancel is made either way.
        reached = PumpUntil([&] { return cancel.ready(window); });
        cancel.cancel(window);
    });
    EXPECT_TRUE(reached);
    EXPECT_FALSE(run.bRescued);
    EXPECT_FALSE(run.bBoxAfterDriving);
    EXPECT_EQ(run.nResult, IDCANCEL);
    EXPECT_TRUE(WorkerEnded(dialog));
    // A cancel after a whole transfer keeps S_OK and the file; any earlier cancel leaves E_ABORT.
    if (cancel.complete)
    {
        EXPECT_EQ(dialog.m_hr, S_OK);
        EXPECT_TRUE(ReadFileBytes(dialog.m_strFile) == cancel.response.body) << "the file stays";
    }
    else
    {
        EXPECT_EQ(dialog.m_hr, E_ABORT);
    }
    DeleteDownloadFiles(dialog.m_strFile);
}

INSTANTIATE_TEST_SUITE_P(Stages, DownloadDialogCancel, ::testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the platform's abort does nothing, "Cancel" still takes the window away at once:
// until it has gone it answers as a window that is not "Not Responding" does, and the
// worker gives up on the transfer within a short grace, with no window left to hold.
TEST_F(DownloadDialog, CancelTakesTheWindowAwayAtOnceWhereAbortDoesNothing)
{
    // The request is never answered, so only the cancel or the stall limit can end the transfer.
    m_server.Route("/setup.exe", SilentResponse());
    const std::wstring link = m_server.Url("/setup.exe");
    CTransferLimits limits;
    limits.m_dwStallMilliseconds = 3000;
    // Lives for the whole test, so the platform's abort stays without effect until DoModal has
    // returned.
    const IgnoredAborts ignored;

    CDownloadDlg dialog(link, kUnhurried, limits);
    ULONGLONG cancelled = 0;
    bool answered = true;
    bool went = false;
    const DrivenRun run = RunDriven(dialog, [&](HWND window) {
        EXPECT_TRUE(PumpUntil([&] { return RequestSent(window); }));
        // The moment of the click, from which the worker's end is measured.
        cancelled = ::GetTickCount64();
        ClickCancel(window);
        // Hidden counts as gone: Wine's X11 driver holds the thread of a window it hides
        // for up to two seconds, waiting for a window manager that the test display does
        // not run. Windows does not wait there.
        went = PumpUntil([&] {
            // WM_NULL with SMTO_ABORTIFHUNG fails at once for a hung thread and otherwise after a
            // second unanswered. A failure counts against the window only while the window is
            // still visible.
            DWORD_PTR result = 0;
            if (!::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) &&
                ::IsWindowVisible(window))
                answered = false;
            return !answered || !::IsWindowVisible(window);
        });
    });
    EXPECT_TRUE(answered) << "the window stopped answering after Cancel";
    EXPECT_TRUE(went);
    EXPECT_EQ(run.nResult, IDCANCEL);
    EXPECT_FALSE(run.bBoxAfterDriving);
    EXPECT_FALSE(run.bRescued);
    // DoModal returns once the worker has ended: the outcome is its own.
    EXPECT_TRUE(WorkerEnded(dialog));
    EXPECT_EQ(dialog.m_hr, E_ABORT);
    // The server never answers and holds the connection: only giving up ends the worker.
    EXPECT_LT(::GetTickCount64() - cancelled, 2u * kStopGrace);
}

namespace
{
struct UnansweredCase
{
    const char* name;
    // Served as /setup.exe; none: the server answers 404 and the dialog reports the failure.
    std::optional<HttpResponse> response;
};

void PrintTo(const UnansweredCase& unanswered, std::ostream* out)
{
    *out << unanswered.name;
}

class DownloadDialogUnanswered : public ::testing::TestWithParam<UnansweredCase>
{
  protected:
    TestHttpServer m_server;
};

// Install is a quick transfer that succeeds. ErrorReport routes nothing, so the server answers
// 404.
const UnansweredCase kUnanswered[] = {
    {"Install", Quick()},
    {"ErrorReport", std::nullopt},
};
} // namespace

// Nobody answers: the time-out runs from the transfer's end, and the dialog answers
// IDTIMEOUT. A finished download is left on disk; a report of a failure is closed first,
// its text and caption as the user would have read them.
TEST_P(DownloadDialogUnanswered, ClosesByItselfAfterItsTimeOut)
{
    const UnansweredCase& unanswered = GetParam();
    if (unanswered.response)
        m_server.Route("/setup.exe", *unanswered.response);
    // The answer time-out, 1.5 seconds counted from the transfer's end.
    constexpr DWORD kTimeout = 1500;
    CDownloadDlg dialog(m_server.Url("/setup.exe"), kTimeout);
    bool installEnabled = false;
    std::wstring boxText;
    std::wstring boxCaption;
    bool boxWent = false;
    bool went = false;
    // For a failure the box is read but never clicked: the box must close by itself, and then the
    // dialog.
    const DrivenRun run = RunDriven(dialog, [&](HWND window) {
        if (!unanswered.response)
        {
            HWND box = nullptr;
            ASSERT_TRUE(PumpUntil([&] { return (box = FindMessageBox(window)) != nullptr; }));
            ASSERT_TRUE(PumpUntil([&] { return !MessageBoxText(box).empty(); }));
            boxText = MessageBoxText(box);
            boxCaption = Text(box);
            boxWent = PumpUntil([&] { return !::IsWindow(box); });
        }
        went = PumpUntil([&] {
            // Remembers whether Install was enabled at any moment, since the window is gone by the
            // end.
            installEnabled = installEnabled || IsInstallEnabled(window);
            return !::IsWindow(window);
        });
    });
    EXPECT_TRUE(went) << "the dialog waited on";
    EXPECT_FALSE(run.bRescued);
    EXPECT_FALSE(run.bBoxAfterDriving);
    EXPECT_EQ(run.nResult, IDTIMEOUT);
    EXPECT_TRUE(WorkerEnded(dialog));
    if (unanswered.response)
    {
        EXPECT_TRUE(installEnabled) << "the time-out ran before the transfer ended";
        EXPECT_EQ(dialog.m_hr, S_OK);
        EXPECT_TRUE(ReadFileBytes(dialog.m_strFile) == unanswered.response->body)
            << "the file stays";
    }
    else
    {
        EXPECT_TRUE(boxWent);
        EXPECT_FALSE(installEnabled);
        // With no route the server answers 404, which the service reports as
        // INET_E_RESOURCE_NOT_FOUND.
        EXPECT_EQ(dialog.m_hr, static_cast<HRESULT>(0x800C0005));
        EXPECT_EQ(boxText, L"Download error 800C0005h\r\nINET_E_RESOURCE_NOT_FOUND");
        EXPECT_EQ(boxCaption, L"download_tests");
    }
    DeleteDownloadFiles(dialog.m_strFile);
}

INSTANTIATE_TEST_SUITE_P(Waits, DownloadDialogUnanswered, ::testing::ValuesIn(kUnanswered),
                         [](const auto& info) { return std::string(info.param.name); });

// A transfer still moving when its time limit comes is given up: the dialog closes by
// itself, without a report and long before its answer time-out, and answers IDTIMEOUT.
TEST_F(DownloadDialog, ATransferThatOutlastsItsTimeLimitClosesTheDialogWithoutAReport)
{
    // A 1 MiB body trickled out, so the transfer is still moving when its two-second limit comes.
    m_server.Route("/setup.exe", TrickledResponse(Bytes(1024 * 1024), 1024, 100));
    CTransferLimits limits;
    limits.m_dwTimeLimitMilliseconds = 2000;
    // An answer time-out of ten minutes, so within the wait only the transfer's time limit can
    // close the dialog.
    CDownloadDlg dialog(m_server.Url("/setup.exe"), 10 * 60 * 1000, limits);
    bool installEnabled = false;
    bool went = false;
    const DrivenRun run = RunDriven(dialog, [&](HWND window) {
        // Allows up to a minute for the dialog to close.
        went = PumpUntil(
            [&] {
                installEnabled = installEnabled || IsInstallEnabled(window);
                return !::IsWindow(window);
            },
            60000);
    });
    EXPECT_TRUE(went) << "the dialog outlasted its transfer's time limit";
    EXPECT_FALSE(run.bRescued);
    EXPECT_FALSE(run.bBoxAfterDriving) << "a time limit is no failure to report";
    EXPECT_FALSE(installEnabled);
    EXPECT_EQ(run.nResult, IDTIMEOUT);
    // The outcome is kTransferTimeLimit, not a code from the service.
    EXPECT_EQ(dialog.m_hr, kTransferTimeLimit);
    EXPECT_TRUE(WorkerEnded(dialog));
    EXPECT_EQ(::GetFileAttributesW(dialog.m_strFile.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the partial file is deleted";
    DeleteDownloadFiles(dialog.m_strFile);
}

namespace
{
// The temporary folder is moved somewhere that does not exist for one test.
class TemporaryFolderChange
{
  public:
    // Points TMP and TEMP at the given folder, first saving each variable's value or its absence.
    explicit TemporaryFolderChange(const wchar_t* folder)
    {
        for (const wchar_t* name : {L"TMP", L"TEMP"})
        {
            wchar_t value[MAX_PATH] = {};
            const DWORD length = ::GetEnvironmentVariableW(name, value, MAX_PATH);
            m_saved.push_back(
                {name, length > 0 ? std::optional<std::wstring>(value) : std::nullopt});
            ::SetEnvironmentVariableW(name, folder);
        }
    }
    ~TemporaryFolderChange()
    {
        // Restores each value. A variable that was absent is removed again, since a null value
        // deletes it.
        for (const auto& [name, value] : m_saved)
            ::SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
    }
    TemporaryFolderChange(const TemporaryFolderChange&) = delete;
    TemporaryFolderChange& operator=(const TemporaryFolderChange&) = delete;

  private:
    std::vector<std::pair<const wchar_t*, std::optional<std::wstring>>> m_saved;
};

// The dialog manager converts a control's position and its size each on its own, so the
// right edge is the converted left plus the converted width, rounded apart.
RECT DialogUnits(HWND dialog, int x, int y, int width, int height)
{
    // MapDialogRect converts each field on its own, so the width and height travel in right and
    // bottom and become edges only afterwards.
    RECT units = {x, y, width, height};
    ::MapDialogRect(dialog, &units);
    return RECT{units.left, units.top, units.left + units.right, units.top + units.bottom};
}

RECT RectInDialog(HWND dialog, HWND control)
{
    // The control's screen rectangle, as two points mapped into the dialog's client coordinates.
    RECT rect = {};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

struct ControlLayout
{
    int id;
    const wchar_t* className;
    const wchar_t* text;
    RECT units;
};
} // namespace

namespace
{
// One item of an extended dialog template, as the resource holds it.
struct TemplateItem
{
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT units = {};
    DWORD id = 0;
    // A predefined class by its atom (0x80 button, 0x82 static), or by name.
    WORD classAtom = 0;
    std::wstring className;
    std::wstring text;
};

struct DialogTemplate
{
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT units = {};
    std::wstring caption;
    WORD pointSize = 0;
    WORD weight = 0;
    BYTE italic = 0;
    std::wstring face;
    std::vector<TemplateItem> items;
};

// Reads the fields of an extended dialog template in their order.
class TemplateReader
{
  public:
    // Both pointers start at the resource data; m_pStart stays there as the origin for alignment.
    explicit TemplateReader(const BYTE* data) : m_pStart(data), m_pNext(data) {}

    WORD Word() { return Read<WORD>(); }
    DWORD Dword() { return Read<DWORD>(); }
    BYTE Byte() { return Read<BYTE>(); }
    short Short() { return Read<short>(); }
    // Four signed 16-bit dialog-unit values, x, y, width and height, kept in left, top, right and
    // bottom as they stand, not as edges.
    RECT Units()
    {
        const short x = Short();
        const short y = Short();
        const short cx = Short();
        const short cy = Short();
        return RECT{x, y, cx, cy};
    }
    // Reads UTF-16 units up to the terminating zero, consuming it too.
    std::wstring String()
    {
        std::wstring text;
        for (wchar_t c = Word(); c != 0; c = Word())
            text += c;
        return text;
    }
    // A string, or an atom after the marker 0xFFFF.
    std::wstring StringOrAtom(WORD& atom)
    {
        atom = 0;
        // Peeks without moving, so a string that starts with any other unit is read whole.
        if (Peek() == 0xFFFF)
        {
            Word();
            atom = Word();
            return std::wstring();
        }
        return String();
    }
    // Pads to a multiple of four bytes counted from the template's start, where each item header
    // must begin.
    void AlignToDword()
    {
        while ((m_pNext - m_pStart) % 4 != 0)
            ++m_pNext;
    }
    void Skip(size_t bytes) { m_pNext += bytes; }

  private:
    template <typename T> T Read()
    {
        T value;
        // memcpy, because template fields need not be aligned for their type.
        std::memcpy(&value, m_pNext, sizeof(T));
        m_pNext += sizeof(T);
        return value;
    }
    WORD Peek() const
    {
        WORD value;
        std::memcpy(&value, m_pNext, sizeof(value));
        return value;
    }

    const BYTE* m_pStart;
    const BYTE* m_pNext;
};

// Reads the dialog template with this id from the running executable's resources, or returns an
// empty result when there is none.
DialogTemplate LoadDialogTemplate(UINT id)
{
    DialogTemplate result;
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    if (resource == nullptr)
        return result;
    TemplateReader reader(
        static_cast<const BYTE*>(::LockResource(::LoadResource(module, resource))));
    // An extended template opens with version 1 and the signature 0xFFFF, then the help id, the
    // extended style and the style.
    EXPECT_EQ(reader.Word(), 1) << "version";
    EXPECT_EQ(reader.Word(), 0xFFFF) << "an extended template";
    reader.Dword(); // help id
    result.exStyle = reader.Dword();
    result.style = reader.Dword();
    // The item count comes before the dialog's rectangle in this layout.
    const WORD count = reader.Word();
    result.units = reader.Units();
    WORD atom = 0;
    EXPECT_TRUE(reader.StringOrAtom(atom).empty() && atom == 0) << "no menu";
    EXPECT_TRUE(reader.StringOrAtom(atom).empty() && atom == 0) << "the standard dialog class";
    result.caption = reader.String();
    // The font fields are present only with DS_SETFONT.
    if (result.style & DS_SETFONT)
    {
        result.pointSize = reader.Word();
        result.weight = reader.Word();
        result.italic = reader.Byte();
        reader.Byte(); // character set
        result.face = reader.String();
    }
    for (WORD i = 0; i < count; ++i)
    {
        // Each item header starts on a four-byte boundary.
        reader.AlignToDword();
        TemplateItem item;
        reader.Dword(); // help id
        item.exStyle = reader.Dword();
        item.style = reader.Dword();
        item.units = reader.Units();
        item.id = reader.Dword();
        item.className = reader.StringOrAtom(item.classAtom);
        WORD textAtom = 0;
        item.text = reader.StringOrAtom(textAtom);
        // Each item ends with a count of creation bytes followed by those bytes, which are skipped
        // unread.
        reader.Skip(reader.Word());
        result.items.push_back(item);
    }
    return result;
}

// Lets RECTs be compared with == through EqualRect.
bool operator==(const RECT& a, const RECT& b)
{
    return ::EqualRect(&a, &b) != FALSE;
}
} // namespace

TEST(DownloadDialogTemplate, HoldsTheWindowAndItsFourControlsAsLaidOut)
{
    const DialogTemplate dialog = LoadDialogTemplate(IDD_DOWNLOAD);
    EXPECT_EQ(dialog.style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                               DS_SETFONT | DS_SETFOREGROUND));
    // A window of its own in the taskbar, found again once others cover it.
    EXPECT_EQ(dialog.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
    // Position 0,0, width 231 and height 59, in dialog units.
    EXPECT_TRUE(dialog.units == (RECT{0, 0, 231, 59}));
    EXPECT_EQ(dialog.caption, L"Downloading update...");
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.weight, FW_NORMAL);
    EXPECT_EQ(dialog.italic, 0);
    EXPECT_EQ(dialog.face, L"MS Shell Dlg");

    const struct
    {
        DWORD id;
        WORD classAtom;
        const wchar_t* className;
        const wchar_t* text;
        RECT units;
        DWORD style;
    } expected[] = {
        {500,
         0x82,
         L"",
         L"Connecting server...",
         {7, 7, 217, 8},
         WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT},
        {501, 0, L"msctls_progress32", L"", {7, 18, 217, 14}, WS_CHILD | WS_VISIBLE | WS_BORDER},
        {1,
         0x80,
         L"",
         L"Install",
         {120, 38, 50, 14},
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED | BS_PUSHBUTTON},
        {2,
         0x80,
         L"",
         L"Cancel",
         {175, 38, 50, 14},
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
    };
    // ASSERT stops the test before the loop could index past the items read.
    ASSERT_EQ(dialog.items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const TemplateItem& item = dialog.items[i];
        EXPECT_EQ(item.id, expected[i].id) << i;
        EXPECT_EQ(item.classAtom, expected[i].classAtom) << i;
        // Predefined classes go by atom and leave the name empty; names are compared ignoring
        // case.
        EXPECT_EQ(::lstrcmpiW(item.className.c_str(), expected[i].className), 0) << i;
        EXPECT_EQ(item.text, expected[i].text) << i;
        EXPECT_TRUE(item.units == expected[i].units) << i;
        EXPECT_EQ(item.style, expected[i].style) << i;
        EXPECT_EQ(item.exStyle, 0u) << i;
    }
}

// Without a temporary file there is nothing to download into: the dialog reports that as
// a failed download and requests nothing, and until then shows its template untouched.
TEST_F(DownloadDialog, TemplateAsLaidOutAndAFileThatCannotBeMadeFails)
{
    HttpResponse response;
    response.body = "x";
    m_server.Route("/setup.exe", response);
    const std::wstring link = m_server.Url("/setup.exe");
    // Optional, so the dialog is made inside the scope where TMP and TEMP point at a missing
    // folder, and used after they are restored.
    std::optional<CDownloadDlg> dialog;
    {
        // A folder that does not exist, so the temporary file cannot be made.
        const TemporaryFolderChange change(L"C:\\no such folder\\");
        dialog.emplace(link, kUnhurried);
    }
    const ControlLayout controls[] = {
        {IDC_STATUS, L"Static", L"Connecting server...", {7, 7, 217, 8}},
        {IDC_PROGRESS, L"msctls_progress32", L"", {7, 18, 217, 14}},
        {IDOK, L"Button", L"Install", {120, 38, 50, 14}},
        {IDCANCEL, L"Button", L"Cancel", {175, 38, 50, 14}},
    };
    std::wstring boxText;
    const DrivenRun run = RunDriven(*dialog, [&](HWND window) {
        HWND box = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (box = FindMessageBox(window)) != nullptr; }));
        ASSERT_TRUE(PumpUntil([&] { return !MessageBoxText(box).empty(); }));
        boxText = MessageBoxText(box);

        EXPECT_EQ(Text(window), kCaption);
        RECT client = {};
        ::GetClientRect(window, &client);
        // The client area is the template's 231 × 59 units converted for this dialog's font.
        EXPECT_TRUE(client == DialogUnits(window, 0, 0, 231, 59));
        LOGFONTW font = {};
        ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)),
                     sizeof(font), &font);
        // Laid out in the system's message font.
        EXPECT_STREQ(font.lfFaceName, MessageFontForDpi(WindowDpi(window)).lfFaceName);
        EXPECT_EQ(font.lfWeight, FW_NORMAL);

        for (const ControlLayout& control : controls)
        {
            const HWND item = ::GetDlgItem(window, control.id);
            ASSERT_NE(item, nullptr) << control.id;
            EXPECT_EQ(ClassName(item), control.className) << control.id;
            EXPECT_EQ(Text(item), control.text) << control.id;
            EXPECT_TRUE(RectInDialog(window, item) ==
                        DialogUnits(window, control.units.left, control.units.top,
                                    control.units.right, control.units.bottom))
                << control.id;
            EXPECT_TRUE(::IsWindowVisible(item)) << control.id;
        }
        const HWND progress = ::GetDlgItem(window, IDC_PROGRESS);
        // A range of 0 to 100, with the bar still at 0.
        EXPECT_EQ(::SendMessageW(progress, PBM_GETRANGE, TRUE, 0), 0);
        EXPECT_EQ(::SendMessageW(progress, PBM_GETRANGE, FALSE, 0), 100);
        EXPECT_EQ(::SendMessageW(progress, PBM_GETPOS, 0, 0), 0);
        EXPECT_FALSE(IsInstallEnabled(window));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(window, IDCANCEL)));

        ClickItem(box, IDOK);
        EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(box); }));
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_FALSE(run.bBoxAfterDriving);
    EXPECT_EQ(run.nResult, IDCANCEL);
    EXPECT_LT(dialog->m_hr, 0);
    EXPECT_EQ(boxText, DownloadErrorText(dialog->m_hr));
    // A leading 8007 marks an HRESULT made from a Win32 error: the failure comes from making the
    // file, not from the transfer.
    EXPECT_EQ(boxText.rfind(L"Download error 8007", 0), 0u) << boxText;
    // The failure to make the file stops the download before any request.
    EXPECT_TRUE(m_server.Requests().empty());
}

// A keyboard user: Tab reaches "Install" once it is enabled, and Enter presses it.
TEST_F(DownloadDialog, InstallIsReachedAndPressedWithTheKeyboard)
{
    HttpResponse response;
    response.body = Bytes(1024);
    m_server.Route("/setup.exe", response);
    CDownloadDlg dialog(m_server.Url("/setup.exe"), kUnhurried);
    bool installFocused = false;
    const DrivenRun run = RunDriven(dialog, [&](HWND window) {
        ASSERT_TRUE(PumpUntil([&] { return ::GetForegroundWindow() == window; }));
        ASSERT_TRUE(PumpUntil([&] { return IsInstallEnabled(window); }));
        // Tab moves the focus onto Install once it is enabled.
        PressKey(VK_TAB);
        const HWND install = ::GetDlgItem(window, IDOK);
        installFocused = PumpUntil([&] {
            // cbSize must be set before GetGUIThreadInfo fills in the rest. The focus asked for is
            // that of the dialog's thread.
            GUITHREADINFO info = {sizeof(info)};
            ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
            return info.hwndFocus == install;
        });
        // Enter presses the focused button, so the dialog answers IDOK.
        PressKey(VK_RETURN);
    });
    EXPECT_TRUE(installFocused);
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDOK);
    DeleteDownloadFiles(dialog.m_strFile);
}
