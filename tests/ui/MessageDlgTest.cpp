// The notification dialog: the record of its notification-area icon, then the plain box
// and the balloon shown for real and answered with real input.
#include "ui/MessageDlg.h"
#include "framework/ComApartment.h"
#include "framework/Dpi.h"
#include "framework/UniqueResource.h"
#include "res/resource.h"
#include "support/MessagePump.h"
#include "support/NotifyRecorder.h"
#include "support/ScreenReader.h"
#include "support/TypingWindow.h"
#include "support/WindowDriver.h"
#include "support/WindowRefusal.h"
#include "ui/BalloonGeometry.h"
#include "ui/MessageDlgValues.h"
#include "ui/NotifyIconShell.h"
#include "ui/UpdateTheme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr wchar_t kDialogClass[] = L"#32770";
constexpr COLORREF kBoxColor = RGB(255, 255, 224);

std::wstring Tip(const NOTIFYICONDATAW& record)
{
    return std::wstring(record.szTip);
}

// Every byte of the record past the tip, and the fields the records leave alone, are zero.
bool RestIsZero(const NOTIFYICONDATAW& record)
{
    NOTIFYICONDATAW expected = {};
    expected.cbSize = record.cbSize;
    expected.hWnd = record.hWnd;
    expected.uID = record.uID;
    expected.uFlags = record.uFlags;
    expected.uCallbackMessage = record.uCallbackMessage;
    expected.hIcon = record.hIcon;
    std::copy(std::begin(record.szTip), std::end(record.szTip), expected.szTip);
    return std::memcmp(&expected, &record, sizeof(record)) == 0 &&
           std::all_of(record.szTip + Tip(record).size(), std::end(record.szTip),
                       [](wchar_t c) { return c == L'\0'; });
}
} // namespace

TEST(MessageTrayIcon, AdditionCarriesIconAndTipInTheBuildsFullRecord)
{
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    const HICON icon = reinterpret_cast<HICON>(0x5678);
    const NOTIFYICONDATAW record = MessageTrayIconAddition(owner, icon, L"New version");
    EXPECT_EQ(record.cbSize, sizeof(NOTIFYICONDATAW));
#ifdef _WIN64
    EXPECT_EQ(record.cbSize, 976u);
#endif
    EXPECT_EQ(record.hWnd, owner);
    EXPECT_EQ(record.uID, 1u);
    EXPECT_EQ(record.uFlags, static_cast<UINT>(NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP));
    EXPECT_EQ(record.uCallbackMessage, MESSAGE_TRAY_CALLBACK);
    EXPECT_EQ(record.hIcon, icon);
    EXPECT_EQ(Tip(record), L"New version");
    EXPECT_TRUE(RestIsZero(record));
}

TEST(MessageTrayIcon, TipIsTheTitlesFirst64Units)
{
    const struct
    {
        size_t titleLength;
        size_t tipLength;
    } cases[] = {{0, 0}, {1, 1}, {63, 63}, {64, 64}, {65, 64}, {127, 64}, {300, 64}};
    for (const auto& c : cases)
    {
        std::wstring title;
        for (size_t i = 0; i < c.titleLength; ++i)
            title += static_cast<wchar_t>(L'a' + i % 26);
        const NOTIFYICONDATAW record = MessageTrayIconAddition(nullptr, nullptr, title);
        EXPECT_EQ(Tip(record), title.substr(0, c.tipLength)) << c.titleLength;
        EXPECT_TRUE(RestIsZero(record)) << c.titleLength;
    }
}

TEST(MessageTrayIcon, VersionAsksForTheCurrentNotifications)
{
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    NOTIFYICONDATAW expected = {};
    expected.cbSize = sizeof(expected);
    expected.hWnd = owner;
    expected.uID = 1;
    expected.uVersion = NOTIFYICON_VERSION_4;
    const NOTIFYICONDATAW record = MessageTrayIconVersion(owner);
    EXPECT_EQ(std::memcmp(&expected, &record, sizeof(record)), 0);
}

TEST(MessageTrayIcon, RemovalNamesOnlyOwnerAndId)
{
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    NOTIFYICONDATAW expected = {};
    expected.cbSize = sizeof(expected);
    expected.hWnd = owner;
    expected.uID = 1;
    const NOTIFYICONDATAW record = MessageTrayIconRemoval(owner);
    EXPECT_EQ(std::memcmp(&expected, &record, sizeof(record)), 0);
}

// After a DPI change the box stays in its corner while the platform suggests a place on the
// monitor of its work area (the taskbar's part included), and goes where it suggests on
// another monitor.
TEST(PlainBoxPlacement, AfterADpiChangeKeepsTheCornerOnItsWorkArea)
{
    const RECT monitor = {0, 0, 1920, 1080};
    const RECT workArea = {0, 0, 1920, 1040};
    const SIZE size = {390, 150};
    const struct
    {
        const char* name;
        RECT suggested;
        POINT expected;
    } cases[] = {
        {"in the corner", {1660, 940, 1920, 1040}, {1530, 890}},
        {"anywhere on the work area", {100, 100, 360, 200}, {1530, 890}},
        {"over the taskbar", {1660, 1000, 1920, 1100}, {1530, 890}},
        {"on a monitor to the right", {2000, 300, 2260, 400}, {2000, 300}},
        {"on a monitor above", {-200, -500, 60, -400}, {-200, -500}},
    };
    for (const auto& c : cases)
    {
        const POINT position = PlainBoxPositionAfterDpiChange(c.suggested, monitor, workArea, size);
        EXPECT_EQ(position.x, c.expected.x) << c.name;
        EXPECT_EQ(position.y, c.expected.y) << c.name;
    }
}

namespace
{
// Whether the notification area holds the dialog's icon: only an icon that is there can
// be modified.
bool TrayIconPresent(HWND dialog)
{
    NOTIFYICONDATAW probe = MessageTrayIconRemoval(dialog);
    return ::Shell_NotifyIconW(NIM_MODIFY, &probe) != FALSE;
}

// Looks into the notification area as the dialog window is destroyed. The platform drops
// an icon whose owner window is gone, so only a look before that shows whether the dialog
// removed its icon itself.
class ProbedMessageDlg : public CMessageDlg
{
  public:
    using CMessageDlg::CMessageDlg;

    bool m_bIconAtDestroy = false;
    // Draws as under high contrast, which the test display cannot switch on.
    bool m_bHighContrast = false;
    // The box is first laid out for this DPI (0: its monitor's), as on a monitor of
    // another scale, which the test display cannot have.
    UINT m_nFirstDpi = 0;

    using CMessageDlg::ShownMessage;

  protected:
    bool IsHighContrast() const override { return m_bHighContrast; }
    UINT FirstLayoutDpi() const override
    {
        return m_nFirstDpi != 0 ? m_nFirstDpi : CMessageDlg::FirstLayoutDpi();
    }

    // Looked at once the dialog has handled its destruction, while the window still exists.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const LRESULT result = CMessageDlg::WindowProc(message, wParam, lParam);
        if (message == WM_DESTROY)
            m_bIconAtDestroy = TrayIconPresent(m_hWnd);
        return result;
    }
};

// What a driven modal run left behind.
struct ModalRun
{
    INT_PTR nResult = 0;
    HWND hwndDialog = nullptr;
    // The driver had to end a dialog that its input did not end.
    bool bRescued = false;
};

// Runs the dialog's modal loop on this thread while `drive` acts, on a driver thread, on
// the dialog window once it has shown up. A dialog that ends before it shows is not driven.
ModalRun RunDriven(CMessageDlg& dialog, const std::function<void(HWND)>& drive)
{
    const DWORD threadId = ::GetCurrentThreadId();
    ModalRun run;
    std::atomic<bool> returned = false;
    std::atomic<bool> driven = false;
    std::thread driver([&] {
        struct MarkDone
        {
            std::atomic<bool>& flag;
            ~MarkDone() { flag = true; }
        } const markDone{driven};
        // Shown only once its initialisation has placed it: input before then would miss it.
        PumpUntil([&] {
            run.hwndDialog = FindThreadWindow(threadId, kDialogClass);
            return returned || (run.hwndDialog != nullptr && ::IsWindowVisible(run.hwndDialog));
        });
        if (run.hwndDialog == nullptr || !::IsWindowVisible(run.hwndDialog))
            return;
        drive(run.hwndDialog);
        if (!PumpUntil([&] { return !::IsWindow(run.hwndDialog); }))
        {
            run.bRescued = true;
            ::PostMessageW(run.hwndDialog, WM_COMMAND, IDCANCEL, 0);
        }
    });
    run.nResult = dialog.DoModal();
    returned = true;
    // A driver that read the windows as a screen reader still lets go of what it read
    // through this thread, which must keep dispatching until it is done. A WM_QUIT that
    // ended the dialog is handed on again for the test to find.
    std::optional<WPARAM> quitCode;
    while (!driven)
    {
        MSG message = {};
        if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        else if (message.message == WM_QUIT)
            quitCode = message.wParam;
        else
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    if (quitCode)
        ::PostQuitMessage(static_cast<int>(*quitCode));
    driver.join();
    return run;
}

// Keys go to the foreground window. The box never takes the foreground itself: the user
// clicks it first (on its message, which does nothing else), as a user must.
void PressKeyInDialog(HWND dialog, WORD virtualKey)
{
    EXPECT_TRUE(ClickTakes(::GetDlgItem(dialog, IDC_MESSAGE),
                           [&] { return ::GetForegroundWindow() == dialog; }));
    PressKey(virtualKey);
}

// What a click that answers the offer, in the box or in its balloon, does: the dialog ends.
std::function<bool()> Ends(HWND dialog)
{
    return [dialog] { return !::IsWindow(dialog); };
}

// Types the keys, then a letter, into the window in front, and waits until the letter has
// arrived there: by then the keys before it have gone wherever they were going.
void TypeElsewhere(std::initializer_list<WORD> keys)
{
    const HWND front = ::GetForegroundWindow();
    for (const WORD key : keys)
        PressKey(key);
    PressKey('Q');
    EXPECT_TRUE(PumpUntil([&] {
        wchar_t text[64] = {};
        ::GetWindowTextW(front, text, static_cast<int>(std::size(text)));
        return std::wstring(text).find_first_of(L"qQ") != std::wstring::npos;
    })) << "the window in front got nothing";
}

constexpr wchar_t kTitle[] = L"ExampleApp 2.0";
constexpr wchar_t kMessage[] = L"Version 2.0 is ready.";

// The demo theme is copied beside the test program.
const CUpdateTheme& DemoTheme()
{
    static const CUpdateTheme theme(L"demo");
    return theme;
}

RECT WorkArea()
{
    RECT rect = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0);
    return rect;
}

RECT WindowRect(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    return rect;
}

std::wstring ItemText(HWND dialog, int id)
{
    const HWND item = ::GetDlgItem(dialog, id);
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(item)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The screen's work area is set for one test and put back afterwards.
class WorkAreaChange
{
  public:
    explicit WorkAreaChange(const RECT& area) : m_rcSaved(WorkArea())
    {
        RECT copy = area;
        m_bSet = ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &copy, 0);
    }
    ~WorkAreaChange() { ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &m_rcSaved, 0); }
    WorkAreaChange(const WorkAreaChange&) = delete;
    WorkAreaChange& operator=(const WorkAreaChange&) = delete;

    bool IsSet() const { return m_bSet; }

  private:
    RECT m_rcSaved;
    bool m_bSet = false;
};

struct CaptionCase
{
    const wchar_t* pszGiven;
    const wchar_t* pszShown;
};

class PlainBoxCaption : public ::testing::TestWithParam<CaptionCase>
{
};
} // namespace

TEST_P(PlainBoxCaption, ShowsTheCaptionGivenAndEnterAcceptsOnceClicked)
{
    CMessageDlg dialog(kTitle, kMessage, GetParam().pszGiven, nullptr);
    std::wstring caption;
    std::wstring message;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        caption = ItemText(window, IDOK);
        message = ItemText(window, IDC_MESSAGE);
        PressKeyInDialog(window, VK_RETURN);
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_EQ(caption, GetParam().pszShown);
    EXPECT_EQ(message, L"Version 2.0 is ready.");
}

INSTANTIATE_TEST_SUITE_P(GivenOrNot, PlainBoxCaption,
                         ::testing::Values(CaptionCase{L"Open", L"Open"},
                                           CaptionCase{nullptr, L"Install"}));

namespace
{
struct CornerCase
{
    const char* pszTaskbar;
    // The work area's distance from each screen edge.
    RECT rcInset;
};

class PlainBoxCorner : public ::testing::TestWithParam<CornerCase>
{
};
} // namespace

TEST_P(PlainBoxCorner, TouchesTheWorkAreasBottomRightCorner)
{
    const RECT& inset = GetParam().rcInset;
    const RECT area = {inset.left, inset.top, ::GetSystemMetrics(SM_CXSCREEN) - inset.right,
                       ::GetSystemMetrics(SM_CYSCREEN) - inset.bottom};
    const WorkAreaChange change(area);
    ASSERT_TRUE(change.IsSet());
    ASSERT_EQ(WorkArea().bottom, area.bottom);

    CMessageDlg dialog(kTitle, kMessage, L"Download", nullptr);
    RECT box = {};
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        box = WindowRect(window);
        PressKeyInDialog(window, VK_ESCAPE);
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDCANCEL);
    EXPECT_EQ(box.right, area.right);
    EXPECT_EQ(box.bottom, area.bottom);
    // The template's size, whatever the corner.
    EXPECT_GT(box.right - box.left, 100);
    EXPECT_LT(box.right - box.left, area.right - area.left);
}

INSTANTIATE_TEST_SUITE_P(EachTaskbarSide, PlainBoxCorner,
                         ::testing::Values(CornerCase{"bottom", {0, 0, 0, 40}},
                                           CornerCase{"top", {0, 40, 0, 0}},
                                           CornerCase{"left", {60, 0, 0, 0}},
                                           CornerCase{"right", {0, 0, 60, 0}}),
                         [](const auto& info) { return std::string(info.param.pszTaskbar); });

TEST(PlainBox, ClickOnTheCloseGlyphCancels)
{
    CMessageDlg dialog(kTitle, kMessage, L"Download", nullptr);
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        const HWND glyph = ::GetDlgItem(window, IDC_CLOSE_ICON);
        ASSERT_NE(glyph, nullptr);
        EXPECT_TRUE(ClickTakes(glyph, Ends(window)));
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDCANCEL);
}

TEST(PlainBox, ClickOnTheActionButtonAccepts)
{
    CMessageDlg dialog(kTitle, kMessage, L"Download", nullptr);
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        EXPECT_TRUE(ClickTakes(::GetDlgItem(window, IDOK), Ends(window)));
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDOK);
}

TEST(PlainBox, BoxAndMessageAreLightYellow)
{
    CMessageDlg dialog(kTitle, kMessage, L"Download", nullptr);
    bool boxPainted = false;
    bool messagePainted = false;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        RECT client = {};
        ::GetClientRect(window, &client);
        boxPainted = PumpUntil([&] {
            return ClientPixel(window, {2, client.bottom - 3}) == kBoxColor;
        });
        // The message is short: the right end of its control shows only background.
        const HWND message = ::GetDlgItem(window, IDC_MESSAGE);
        RECT messageRect = {};
        ::GetClientRect(message, &messageRect);
        messagePainted = PumpUntil([&] {
            return ClientPixel(message, {messageRect.right - 2, messageRect.bottom / 2}) ==
                   kBoxColor;
        });
        PressKeyInDialog(window, VK_ESCAPE);
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_TRUE(boxPainted);
    EXPECT_TRUE(messagePainted);
}

TEST(PlainBox, CloseRequestCancelsAndNoIconIsLeft)
{
    ProbedMessageDlg dialog(kTitle, kMessage, L"Download", nullptr);
    const ModalRun run =
        RunDriven(dialog, [&](HWND window) { ::PostMessageW(window, WM_CLOSE, 0, 0); });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDCANCEL);
    EXPECT_FALSE(dialog.m_bIconAtDestroy);
}

namespace
{
// The balloon's window class, with or without the drop shadow.
HWND FindBalloon(DWORD threadId)
{
    const HWND balloon = FindThreadWindow(threadId, L"BalloonWndClassDS");
    return balloon != nullptr ? balloon : FindThreadWindow(threadId, L"BalloonWndClass");
}

POINT ClientToScreenPoint(HWND window, POINT point)
{
    ::ClientToScreen(window, &point);
    return point;
}

POINT RectCentre(HWND window, const RECT& clientRect)
{
    return ClientToScreenPoint(window, {(clientRect.left + clientRect.right) / 2,
                                        (clientRect.top + clientRect.bottom) / 2});
}

RECT ClientRect(HWND window)
{
    RECT rect = {};
    ::GetClientRect(window, &rect);
    return rect;
}

// Where the balloon's close button is, on the screen, read when asked.
std::function<POINT()> CloseButtonOf(HWND balloon, const CUpdateTheme& theme)
{
    return [balloon, &theme] {
        return RectCentre(balloon,
                          BalloonCloseButtonRect(ClientRect(balloon).right, theme.m_sizeCloseIcon));
    };
}

// How a user answers the balloon, given the balloon window, the hidden dialog and the
// theme it is painted with.
struct BalloonAnswer
{
    const char* pszName;
    std::function<void(HWND balloon, HWND dialog, const CUpdateTheme& theme)> answer;
    INT_PTR nResult;
};

class BalloonPresentation : public ::testing::TestWithParam<BalloonAnswer>
{
};
} // namespace

TEST_P(BalloonPresentation, ShowsNoBoxAndTakesItsIconAndBalloonAlongWhenAnswered)
{
    ASSERT_NE(DemoTheme().m_hButtonIcon.get(), nullptr) << "the demo theme is missing";
    const TypingWindow editor;
    ASSERT_TRUE(editor.IsInFront());
    ProbedMessageDlg dialog(kTitle, kMessage, L"Download", &DemoTheme());
    const DWORD threadId = ::GetCurrentThreadId();
    HWND balloon = nullptr;
    RECT box = {};
    bool iconWhileShown = false;
    std::wstring balloonTitle;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        ASSERT_TRUE(PumpUntil([&] { return (balloon = FindBalloon(threadId)) != nullptr; }));
        box = WindowRect(window);
        iconWhileShown = TrayIconPresent(window);
        wchar_t title[128] = {};
        ::GetWindowTextW(balloon, title, static_cast<int>(std::size(title)));
        balloonTitle = title;
        GetParam().answer(balloon, window, DemoTheme());
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, GetParam().nResult);
    // The box is out of sight and has no size.
    EXPECT_LE(box.right, 0);
    EXPECT_LE(box.bottom, 0);
    EXPECT_EQ(box.right - box.left, 0);
    EXPECT_EQ(box.bottom - box.top, 0);
    EXPECT_EQ(balloonTitle, L"ExampleApp 2.0");
    EXPECT_TRUE(iconWhileShown);
    EXPECT_EQ(::GetForegroundWindow(), editor.Handle()) << "the offer took the keyboard";
    // Both gone by the time the dialog has ended, before anything else could answer.
    EXPECT_FALSE(dialog.m_bIconAtDestroy);
    EXPECT_FALSE(::IsWindow(balloon));
}

INSTANTIATE_TEST_SUITE_P(
    EachAnswer, BalloonPresentation,
    ::testing::Values(BalloonAnswer{"ActionButton",
                                    [](HWND balloon, HWND dialog, const CUpdateTheme& theme) {
                                        const auto button = [&] {
                                            const RECT client = ClientRect(balloon);
                                            return RectCentre(balloon,
                                                              BalloonActionButtonRect(
                                                                  SIZE{client.right, client.bottom},
                                                                  theme.m_sizeButtonIcon));
                                        };
                                        EXPECT_TRUE(ClickTakes(balloon, button, Ends(dialog)));
                                    },
                                    IDOK},
                      BalloonAnswer{"CloseButton",
                                    [](HWND balloon, HWND dialog, const CUpdateTheme& theme) {
                                        EXPECT_TRUE(ClickTakes(
                                            balloon, CloseButtonOf(balloon, theme), Ends(dialog)));
                                    },
                                    IDCANCEL},
                      // Keys typed for another program never reach the hidden dialog: the
                      // balloon is still up after them, and its close button answers.
                      BalloonAnswer{"KeysTypedElsewhereDoNotAnswer",
                                    [](HWND balloon, HWND dialog, const CUpdateTheme& theme) {
                                        TypeElsewhere({VK_RETURN, VK_ESCAPE});
                                        EXPECT_TRUE(::IsWindow(dialog));
                                        EXPECT_TRUE(ClickTakes(
                                            balloon, CloseButtonOf(balloon, theme), Ends(dialog)));
                                    },
                                    IDCANCEL},
                      BalloonAnswer{"CloseRequestToTheDialog",
                                    [](HWND, HWND dialog, const CUpdateTheme&) {
                                        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
                                    },
                                    IDCANCEL}),
    [](const auto& info) { return std::string(info.param.pszName); });

namespace
{
// Refuses, on this thread, the creation of every balloon window while it lives.
WindowRefusal BalloonRefusal()
{
    return WindowRefusal([](HWND, const std::wstring& className) {
        return className.starts_with(L"BalloonWndClass");
    });
}
} // namespace

// The offer is shown in the plain box, with nothing left of the balloon's presentation: no
// icon, the box's own styles, and a button that takes clicks.
TEST(BalloonPresentation, ABalloonThatCannotBeMadeGivesThePlainBoxInstead)
{
    ProbedMessageDlg dialog(kTitle, kMessage, L"Download", &DemoTheme());
    const WindowRefusal refusal = BalloonRefusal();
    ASSERT_TRUE(refusal.IsSet());
    const RECT area = WorkArea();
    RECT box = {};
    LONG_PTR exStyle = 0;
    bool iconShown = true;
    bool buttonEnabled = false;
    std::wstring message;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        // Placed once its initialisation is over.
        EXPECT_TRUE(PumpUntil([&] { return WindowRect(window).bottom == area.bottom; }));
        ::SendMessageW(window, WM_NULL, 0, 0);
        box = WindowRect(window);
        exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
        iconShown = TrayIconPresent(window);
        buttonEnabled = ::IsWindowEnabled(::GetDlgItem(window, IDOK)) != FALSE;
        message = ItemText(window, IDC_MESSAGE);
        EXPECT_TRUE(ClickTakes(::GetDlgItem(window, IDOK), Ends(window)));
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_EQ(box.right, area.right);
    EXPECT_EQ(box.bottom, area.bottom);
    EXPECT_GT(box.right - box.left, 100);
    EXPECT_FALSE(exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE));
    EXPECT_FALSE(iconShown);
    EXPECT_TRUE(buttonEnabled);
    EXPECT_EQ(message, kMessage);
    EXPECT_FALSE(dialog.m_bIconAtDestroy);
}

TEST(PlainBox, AppearsInFrontWithoutTakingTheKeyboard)
{
    const TypingWindow editor;
    ASSERT_TRUE(editor.IsInFront());
    CMessageDlg dialog(kTitle, kMessage, L"Open", nullptr);
    LONG_PTR exStyle = 0;
    HWND front = nullptr;
    std::wstring name;
    bool stillShown = false;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        exStyle = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
        front = ::GetForegroundWindow();
        wchar_t text[64] = {};
        ::GetWindowTextW(window, text, static_cast<int>(std::size(text)));
        name = text;
        // A user typing on when the box appears: Enter and Esc stay with the editor.
        TypeElsewhere({VK_RETURN, VK_ESCAPE});
        stillShown = ::IsWindowVisible(window) != FALSE;
        // Once the user clicks the box, Enter is its own.
        PressKeyInDialog(window, VK_RETURN);
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_EQ(front, editor.Handle());
    EXPECT_TRUE(stillShown);
    EXPECT_NE(editor.Text().find(L"\r\n"), std::wstring::npos) << "the editor lost its Enter";
    EXPECT_TRUE(exStyle & WS_EX_TOPMOST);
    EXPECT_FALSE(exStyle & WS_EX_TOOLWINDOW) << "a keyboard user could not switch to it";
    EXPECT_EQ(name, kTitle);
}

namespace
{
class OfferEnd : public ::testing::TestWithParam<bool>
{
  protected:
    const CUpdateTheme* Theme() const { return GetParam() ? &DemoTheme() : nullptr; }
};
} // namespace

TEST_P(OfferEnd, UnansweredClosesAsPostponedAndTakesItsNotificationAlong)
{
    ProbedMessageDlg dialog(kTitle, kMessage, L"Open", Theme(), 300);
    const ModalRun run = RunDriven(dialog, [](HWND) {});
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDTIMEOUT);
    EXPECT_FALSE(dialog.m_bIconAtDestroy);
    EXPECT_EQ(FindBalloon(::GetCurrentThreadId()), nullptr);
}

TEST_P(OfferEnd, EndedByQuitTakesItsNotificationAlong)
{
    ProbedMessageDlg dialog(kTitle, kMessage, L"Open", Theme());
    const DWORD threadId = ::GetCurrentThreadId();
    const ModalRun run = RunDriven(dialog, [&](HWND) {
        if (GetParam())
        {
            EXPECT_TRUE(PumpUntil([&] { return FindBalloon(threadId) != nullptr; }));
        }
        ::PostThreadMessageW(threadId, WM_QUIT, 0, 0);
    });
    // The modal loop hands the quit on; it is not this test's to act on.
    MSG quit = {};
    EXPECT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_FALSE(run.bRescued);
    EXPECT_FALSE(dialog.m_bIconAtDestroy);
    EXPECT_EQ(FindBalloon(threadId), nullptr);
}

INSTANTIATE_TEST_SUITE_P(PlainAndBalloon, OfferEnd, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Balloon" : "Plain"; });

TEST(PlainBox, UnderHighContrastDrawsWithTheSystemColours)
{
    ProbedMessageDlg dialog(kTitle, kMessage, L"Open", nullptr);
    dialog.m_bHighContrast = true;
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    ASSERT_NE(window, kBoxColor);
    bool boxPainted = false;
    bool messagePainted = false;
    const ModalRun run = RunDriven(dialog, [&](HWND box) {
        RECT client = {};
        ::GetClientRect(box, &client);
        boxPainted = PumpUntil([&] { return ClientPixel(box, {2, client.bottom - 3}) == window; });
        const HWND message = ::GetDlgItem(box, IDC_MESSAGE);
        RECT messageRect = {};
        ::GetClientRect(message, &messageRect);
        messagePainted = PumpUntil([&] {
            return ClientPixel(message, {messageRect.right - 2, messageRect.bottom / 2}) == window;
        });
        ::PostMessageW(box, WM_CLOSE, 0, 0);
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_TRUE(boxPainted);
    EXPECT_TRUE(messagePainted);
}

namespace
{
struct KeyboardCase
{
    const char* pszName;
    // How the user selects the notification icon: a click, or Enter after Win+B.
    UINT nSelect;
    std::vector<WORD> keys;
    INT_PTR nResult;
};

class BalloonKeyboard : public ::testing::TestWithParam<KeyboardCase>
{
};

// The window that has the keyboard focus on another thread.
HWND FocusOf(DWORD threadId)
{
    GUITHREADINFO info = {sizeof(info)};
    return ::GetGUIThreadInfo(threadId, &info) ? info.hwndFocus : nullptr;
}
} // namespace

TEST_P(BalloonKeyboard, SelectingTheIconHandsTheBalloonTheKeyboard)
{
    const TypingWindow editor;
    ASSERT_TRUE(editor.IsInFront());
    ProbedMessageDlg dialog(kTitle, kMessage, L"Download", &DemoTheme());
    const DWORD threadId = ::GetCurrentThreadId();
    bool focused = false;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        HWND balloon = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (balloon = FindBalloon(threadId)) != nullptr; }));
        EXPECT_EQ(FocusOf(threadId), editor.Handle()) << "the balloon took the keyboard itself";
        ::PostMessageW(window, MESSAGE_TRAY_CALLBACK, 0,
                       MAKELPARAM(GetParam().nSelect, MESSAGE_TRAY_ICON_ID));
        focused = PumpUntil(
            [&] { return ::GetForegroundWindow() == balloon && FocusOf(threadId) == balloon; });
        for (const WORD key : GetParam().keys)
            PressKey(key);
    });
    EXPECT_TRUE(focused);
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, GetParam().nResult);
    EXPECT_FALSE(dialog.m_bIconAtDestroy);
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, BalloonKeyboard,
    ::testing::Values(
        KeyboardCase{"KeySelectThenEnterAccepts", NIN_KEYSELECT, {VK_RETURN}, IDOK},
        KeyboardCase{"ClickSelectThenSpaceAccepts", NIN_SELECT, {VK_SPACE}, IDOK},
        KeyboardCase{"TabToCloseThenEnterDeclines", NIN_KEYSELECT, {VK_TAB, VK_RETURN}, IDCANCEL},
        KeyboardCase{
            "TabTwiceBackToTheActionAccepts", NIN_SELECT, {VK_TAB, VK_TAB, VK_SPACE}, IDOK},
        KeyboardCase{"EscapeDeclines", NIN_KEYSELECT, {VK_ESCAPE}, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.pszName); });

// The box reads as the system's own dialogs do: its template is laid out in the system's
// message font.
TEST(PlainBox, IsLaidOutInTheSystemsMessageFont)
{
    CMessageDlg dialog(kTitle, kMessage, L"Open", nullptr);
    LOGFONTW used = {};
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        const auto font = reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
        ::GetObjectW(font, sizeof(used), &used);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_FALSE(run.bRescued);
    const LOGFONTW message = MessageFontForDpi(WindowDpi(nullptr));
    EXPECT_STREQ(used.lfFaceName, message.lfFaceName);
    EXPECT_NEAR(std::abs(used.lfHeight), std::abs(message.lfHeight), 1);
}

// The box grows to show a longer message, up to a third of the work area's height, and a
// message longer still is cut; its control keeps the whole message for screen readers.
TEST(PlainBox, GrowsToFitItsMessageUpToAThirdOfTheWorkArea)
{
    std::wstring sixtyLines;
    for (int line = 1; line <= 60; ++line)
        sixtyLines += L"Line " + std::to_wstring(line) + L" of what is new.\r\n";
    const struct
    {
        const char* name;
        std::wstring message;
    } cases[] = {
        {"short", kMessage},
        {"four lines", L"One.\r\nTwo.\r\nThree.\r\nFour."},
        {"sixty lines", sixtyLines},
        {"a 300-character word", std::wstring(300, L'w')},
    };
    const RECT area = WorkArea();
    std::vector<LONG> heights;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CMessageDlg dialog(kTitle, c.message, L"Open", nullptr);
        RECT box = {};
        RECT button = {};
        RECT message = {};
        std::wstring text;
        const ModalRun run = RunDriven(dialog, [&](HWND window) {
            box = WindowRect(window);
            button = WindowRect(::GetDlgItem(window, IDOK));
            message = WindowRect(::GetDlgItem(window, IDC_MESSAGE));
            text = ItemText(window, IDC_MESSAGE);
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        });
        EXPECT_FALSE(run.bRescued);
        EXPECT_EQ(box.bottom, area.bottom);
        EXPECT_LE(box.bottom - box.top, (area.bottom - area.top) / 3 + 1);
        EXPECT_GE(button.top, message.bottom) << "the button moved down with the message";
        EXPECT_LE(button.bottom, box.bottom);
        EXPECT_EQ(text.size(), c.message.size()) << "the control holds the whole message";
        heights.push_back(box.bottom - box.top);
    }
    EXPECT_GT(heights[1], heights[0]) << "four lines make the box taller";
    EXPECT_GT(heights[2], heights[1]);
    EXPECT_GE(heights[2], (area.bottom - area.top) / 3 - 2) << "sixty lines fill the third";
}

namespace
{
// A shell that is not ready for icons yet, as at logon: it refuses every icon.
class IconRefusingShell : public CNotifyIconShell::CStandIn
{
  public:
    bool Notify(DWORD dwMessage, NOTIFYICONDATAW& record) override
    {
        if (dwMessage == NIM_ADD)
            return false;
        return ::Shell_NotifyIconW(dwMessage, &record) != FALSE;
    }
    bool GetIconRect(HWND, UINT, RECT&) override { return false; }
};
} // namespace

TEST(BalloonPresentation, AShellThatRefusesTheIconGetsThePlainBoxInstead)
{
    const IconRefusingShell shell;
    CMessageDlg dialog(kTitle, kMessage, L"Download", &DemoTheme());
    RECT box = {};
    std::wstring message;
    std::wstring caption;
    bool balloonShown = false;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        box = WindowRect(window);
        message = ItemText(window, IDC_MESSAGE);
        caption = ItemText(window, IDOK);
        balloonShown = FindBalloon(::GetWindowThreadProcessId(window, nullptr)) != nullptr;
        EXPECT_TRUE(ClickTakes(::GetDlgItem(window, IDOK), Ends(window)));
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_FALSE(balloonShown);
    EXPECT_EQ(message, kMessage);
    EXPECT_EQ(caption, L"Download");
    EXPECT_EQ(box.right, WorkArea().right);
    EXPECT_EQ(box.bottom, WorkArea().bottom);
}

namespace
{
// What a screen reader finds in an offer, read on the driver thread as a reader in another
// process reads it.
struct ReaderView
{
    bool bRead = false;
    std::string strTree;
    std::wstring strName;
    std::wstring strDescription;
    bool bMessageFound = false;
    bool bActionFound = false;
    HRESULT hrPressed = E_FAIL;
};

ReaderView ReadAndPress(HWND window, const std::wstring& action)
{
    const ComApartment apartment;
    ReaderView view;
    std::optional<AccessibleNode> root = ReadAccessible(window, OBJID_CLIENT);
    if (!root)
        return view;
    for (AccessibleNode& control : ReadChildWindows(window))
        root->children.push_back(std::move(control));
    view.bRead = true;
    view.strTree = DescribeAccessible(*root);
    view.strName = root->strName;
    view.strDescription = root->strDescription;
    view.bMessageFound =
        view.strDescription == kMessage ||
        FindAccessible(*root, [](const AccessibleNode& node) { return node.strName == kMessage; });
    // Wine's standard objects give every control the client role; Windows gives a
    // button the push-button role.
    const AccessibleNode* button = FindAccessible(*root, [&](const AccessibleNode& node) {
        return node.strName == action &&
               (node.nRole == ROLE_SYSTEM_PUSHBUTTON || node.nRole == ROLE_SYSTEM_CLIENT);
    });
    view.bActionFound = button != nullptr;
    if (button != nullptr)
        view.hrPressed = button->DoDefaultAction();
    return view;
}
} // namespace

TEST(ScreenReader, HearsTheBalloonsTitleMessageAndActionAndAcceptsWithIt)
{
    const AlertWatch alerts;
    ASSERT_TRUE(alerts.IsSet());
    // No caption given: the action is named as the box's button would be.
    CMessageDlg dialog(kTitle, kMessage, nullptr, &DemoTheme());
    const DWORD threadId = ::GetCurrentThreadId();
    HWND balloon = nullptr;
    ReaderView view;
    const ModalRun run = RunDriven(dialog, [&](HWND) {
        ASSERT_TRUE(PumpUntil([&] { return (balloon = FindBalloon(threadId)) != nullptr; }));
        view = ReadAndPress(balloon, L"Install");
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_TRUE(view.bRead);
    EXPECT_EQ(view.strName, kTitle);
    EXPECT_EQ(view.strDescription, kMessage);
    EXPECT_TRUE(view.bActionFound);
    EXPECT_EQ(view.hrPressed, S_OK);
    EXPECT_NE(std::find(alerts.Windows().begin(), alerts.Windows().end(), balloon),
              alerts.Windows().end());
}

TEST(ScreenReader, HearsThePlainBoxsTitleMessageAndAction)
{
    const AlertWatch alerts;
    ASSERT_TRUE(alerts.IsSet());
    CMessageDlg dialog(kTitle, kMessage, L"Download", nullptr);
    HWND box = nullptr;
    ReaderView view;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        box = window;
        view = ReadAndPress(window, L"Download");
        // Wine's standard objects have no default actions; Windows presses the button.
        if (view.hrPressed != S_OK)
        {
            EXPECT_TRUE(ClickTakes(::GetDlgItem(window, IDOK), Ends(window)));
        }
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDOK);
    EXPECT_TRUE(view.bRead);
    EXPECT_EQ(view.strName, kTitle) << view.strTree;
    EXPECT_TRUE(view.bMessageFound) << view.strTree;
    EXPECT_TRUE(view.bActionFound) << view.strTree;
    EXPECT_NE(std::find(alerts.Windows().begin(), alerts.Windows().end(), box),
              alerts.Windows().end());
}

namespace
{
// A taskbar along the bottom of the screen, for an icon rectangle to count as the shell's.
class StandInTaskbar
{
  public:
    StandInTaskbar()
    {
        WNDCLASSEXW description = {sizeof(description)};
        description.lpfnWndProc = &::DefWindowProcW;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.lpszClassName = L"Shell_TrayWnd";
        m_atom = ::RegisterClassExW(&description);
        const int width = ::GetSystemMetrics(SM_CXSCREEN);
        const int height = ::GetSystemMetrics(SM_CYSCREEN);
        m_rect = {0, height - 40, width, height};
        m_hWnd = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Shell_TrayWnd", L"",
                                   WS_POPUP, m_rect.left, m_rect.top, width, 40, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), nullptr);
    }
    ~StandInTaskbar()
    {
        ::DestroyWindow(m_hWnd);
        if (m_atom != 0)
            ::UnregisterClassW(MAKEINTATOM(m_atom), ::GetModuleHandleW(nullptr));
    }
    StandInTaskbar(const StandInTaskbar&) = delete;
    StandInTaskbar& operator=(const StandInTaskbar&) = delete;

    bool IsFound() const { return ::FindWindowW(L"Shell_TrayWnd", nullptr) == m_hWnd; }
    // An icon's place in the notification area, `fromRight` pixels from the right end.
    RECT IconRect(int fromRight) const
    {
        return RECT{m_rect.right - fromRight, m_rect.top + 12, m_rect.right - fromRight + 16,
                    m_rect.top + 28};
    }

  private:
    ATOM m_atom = 0;
    HWND m_hWnd = nullptr;
    RECT m_rect = {};
};

size_t CountRequests(const std::vector<NotifyShellRecorder::Request>& requests, DWORD message)
{
    return static_cast<size_t>(std::count_if(
        requests.begin(), requests.end(), [&](const auto& r) { return r.dwMessage == message; }));
}
} // namespace

// The icon keeps its tip under the current way of notifying, and a taskbar made again (the
// shell restarted, the icon gone with the old one) gets the icon again, the balloon
// pointing at its new place.
TEST(BalloonPresentation, TheIconShowsItsTipAndComesBackOnANewTaskbar)
{
    const StandInTaskbar taskbar;
    ASSERT_TRUE(taskbar.IsFound());
    NotifyShellRecorder shell;
    shell.SetIconRect(taskbar.IconRect(200));
    ProbedMessageDlg dialog(kTitle, kMessage, L"Download", &DemoTheme());
    const DWORD threadId = ::GetCurrentThreadId();
    RECT before = {};
    RECT after = {};
    bool iconBack = false;
    HWND dialogWindow = nullptr;
    std::vector<NotifyShellRecorder::Request> requests;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        HWND balloon = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (balloon = FindBalloon(threadId)) != nullptr; }));
        before = WindowRect(balloon);
        shell.Restart();
        shell.SetIconRect(taskbar.IconRect(300));
        ::SendMessageW(window, ::RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        iconBack = shell.HasIcon(window, MESSAGE_TRAY_ICON_ID);
        after = WindowRect(balloon);
        requests = shell.Requests();
        dialogWindow = window;
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDCANCEL);
    EXPECT_TRUE(iconBack);
    EXPECT_EQ(CountRequests(requests, NIM_ADD), 2u);
    EXPECT_EQ(CountRequests(requests, NIM_SETVERSION), 2u);
    for (const auto& request : requests)
    {
        if (request.dwMessage == NIM_ADD)
        {
            EXPECT_EQ(request.record.uFlags,
                      static_cast<UINT>(NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP));
            EXPECT_EQ(Tip(request.record), kTitle);
        }
        if (request.dwMessage == NIM_SETVERSION)
        {
            EXPECT_EQ(request.record.uVersion, static_cast<UINT>(NOTIFYICON_VERSION_4));
        }
    }
    // Moved with its anchor, 100 pixels to the left.
    EXPECT_EQ(after.left - before.left, -100);
    EXPECT_EQ(after.top, before.top);
    EXPECT_FALSE(shell.HasIcon(dialogWindow, MESSAGE_TRAY_ICON_ID));
}

namespace
{
// What the plain box shows of a long message, and in which font.
struct BoxLayout
{
    LONG nFontHeight = 0;
    LONG nMessageHeight = 0;
    std::wstring strShown;
    RECT rcBox = {};
    // The close glyph's control, in the box's client coordinates, and its picture's size.
    RECT rcGlyph = {};
    SIZE sizeGlyphIcon = {};
};

// The size of the picture a static icon control shows.
SIZE ShownIconSize(HWND control)
{
    const auto icon = reinterpret_cast<HICON>(::SendMessageW(control, STM_GETICON, 0, 0));
    ICONINFO info = {};
    if (icon == nullptr || !::GetIconInfo(icon, &info))
        return {};
    const unique_hbitmap color(info.hbmColor);
    const unique_hbitmap mask(info.hbmMask);
    BITMAP bitmap = {};
    ::GetObjectW(color ? color.get() : mask.get(), sizeof(bitmap), &bitmap);
    // A mask without colour holds the AND and XOR masks one above the other.
    return {bitmap.bmWidth, color ? bitmap.bmHeight : bitmap.bmHeight / 2};
}

BoxLayout ReadLayout(HWND window, const ProbedMessageDlg& dialog)
{
    // Whatever the dialog's thread was doing with its layout is done once this returns.
    ::SendMessageW(window, WM_NULL, 0, 0);
    BoxLayout layout;
    const HWND message = ::GetDlgItem(window, IDC_MESSAGE);
    LOGFONTW font = {};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(message, WM_GETFONT, 0, 0)), sizeof(font),
                 &font);
    layout.nFontHeight = font.lfHeight;
    const RECT rect = WindowRect(message);
    layout.nMessageHeight = rect.bottom - rect.top;
    layout.strShown = dialog.ShownMessage();
    layout.rcBox = WindowRect(window);
    const HWND glyph = ::GetDlgItem(window, IDC_CLOSE_ICON);
    layout.rcGlyph = WindowRect(glyph);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&layout.rcGlyph), 2);
    layout.sizeGlyphIcon = ShownIconSize(glyph);
    return layout;
}

std::wstring SixtyLines()
{
    std::wstring lines;
    for (int line = 1; line <= 60; ++line)
        lines += L"Line " + std::to_wstring(line) + L" of what is new.\r\n";
    return lines;
}

// The layout of a box first laid out for `dpi`.
BoxLayout LayoutMadeAt(UINT dpi)
{
    ProbedMessageDlg dialog(kTitle, SixtyLines(), L"Open", nullptr);
    dialog.m_nFirstDpi = dpi;
    BoxLayout layout;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        layout = ReadLayout(window, dialog);
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    });
    EXPECT_FALSE(run.bRescued);
    return layout;
}

void ExpectSameLayout(const BoxLayout& layout, const BoxLayout& expected)
{
    EXPECT_EQ(layout.nFontHeight, expected.nFontHeight);
    EXPECT_EQ(layout.nMessageHeight, expected.nMessageHeight);
    EXPECT_EQ(layout.strShown, expected.strShown);
    EXPECT_EQ(layout.rcBox.right - layout.rcBox.left, expected.rcBox.right - expected.rcBox.left);
    EXPECT_EQ(layout.rcBox.bottom - layout.rcBox.top, expected.rcBox.bottom - expected.rcBox.top);
    EXPECT_EQ(layout.rcBox.right, WorkArea().right);
    EXPECT_EQ(layout.rcBox.bottom, WorkArea().bottom);
    EXPECT_EQ(layout.rcGlyph.left, expected.rcGlyph.left);
    EXPECT_EQ(layout.rcGlyph.top, expected.rcGlyph.top);
    EXPECT_EQ(layout.rcGlyph.right, expected.rcGlyph.right);
    EXPECT_EQ(layout.rcGlyph.bottom, expected.rcGlyph.bottom);
    EXPECT_EQ(layout.sizeGlyphIcon.cx, expected.sizeGlyphIcon.cx);
    EXPECT_EQ(layout.sizeGlyphIcon.cy, expected.sizeGlyphIcon.cy);
    // The control is the picture's size: no part of the target is left undrawn.
    EXPECT_EQ(layout.rcGlyph.right - layout.rcGlyph.left, layout.sizeGlyphIcon.cx);
    EXPECT_EQ(layout.rcGlyph.bottom - layout.rcGlyph.top, layout.sizeGlyphIcon.cy);
}

void SendDpiChange(HWND window, UINT dpi)
{
    RECT suggested = WindowRect(window);
    ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
}
} // namespace

// Moved to a monitor of another scale, the box looks as one made there: the font, the
// message's height, how much of it is shown and the close glyph follow the new DPI, and
// back again; the button and the glyph take clicks where they now are.
TEST(PlainBox, ADpiChangeLaysTheBoxOutAsOneMadeAtTheNewDpi)
{
    const BoxLayout at96 = LayoutMadeAt(96);
    const BoxLayout at144 = LayoutMadeAt(144);
    ASSERT_LT(std::abs(at96.nFontHeight), std::abs(at144.nFontHeight));
    ASSERT_NE(at96.strShown, at144.strShown) << "the message is cut in both";
    ASSERT_LT(at96.sizeGlyphIcon.cx, at144.sizeGlyphIcon.cx) << "the glyph grows with the DPI";

    ProbedMessageDlg dialog(kTitle, SixtyLines(), L"Open", nullptr);
    dialog.m_nFirstDpi = 96;
    BoxLayout changedTo144;
    BoxLayout changedBackTo96;
    const ModalRun run = RunDriven(dialog, [&](HWND window) {
        SendDpiChange(window, 144);
        changedTo144 = ReadLayout(window, dialog);
        SendDpiChange(window, 96);
        changedBackTo96 = ReadLayout(window, dialog);
        SendDpiChange(window, 144);
        ::SendMessageW(window, WM_NULL, 0, 0);
        PumpUntil([&] { return !::GetUpdateRect(window, nullptr, FALSE); });
        EXPECT_TRUE(ClickTakes(::GetDlgItem(window, IDOK), Ends(window)));
    });
    EXPECT_FALSE(run.bRescued);
    EXPECT_EQ(run.nResult, IDOK) << "the button moved with the layout takes the click";
    {
        SCOPED_TRACE("96 to 144");
        ExpectSameLayout(changedTo144, at144);
    }
    {
        SCOPED_TRACE("144 to 96");
        ExpectSameLayout(changedBackTo96, at96);
    }

    // A box made at 144 shrinks to one made at 96, not only one that had grown to 144.
    ProbedMessageDlg glyphDialog(kTitle, SixtyLines(), L"Open", nullptr);
    glyphDialog.m_nFirstDpi = 144;
    BoxLayout madeAt144ChangedTo96;
    const ModalRun glyphRun = RunDriven(glyphDialog, [&](HWND window) {
        SendDpiChange(window, 96);
        madeAt144ChangedTo96 = ReadLayout(window, glyphDialog);
        PumpUntil([&] { return !::GetUpdateRect(window, nullptr, FALSE); });
        EXPECT_TRUE(ClickTakes(::GetDlgItem(window, IDC_CLOSE_ICON), Ends(window)));
    });
    EXPECT_FALSE(glyphRun.bRescued);
    EXPECT_EQ(glyphRun.nResult, IDCANCEL) << "the glyph moved with the layout takes the click";
    {
        SCOPED_TRACE("made at 144, then 96");
        ExpectSameLayout(madeAt144ChangedTo96, at96);
    }
}
