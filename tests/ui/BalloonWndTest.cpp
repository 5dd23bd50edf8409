/*
 * Drives real balloon windows through CBalloonWnd::ShowBalloon and checks their placement, window
 * region, click and keyboard handling, self-deletion and relayout on a DPI change. Once per suite,
 * the fixture writes two theme folders, one with an action button image and one without, and each
 * test loads a CUpdateTheme from each by folder name. Each balloon is a TrackedBalloon that counts
 * into a BalloonProbe held by the fixture, so deletion and handled messages can still be checked
 * after the balloon has deleted itself. Results reach a NotifyRecorder, and the pump helpers wait
 * on the probe or on painting before anything is asserted.
 */
#include "ui/BalloonWnd.h"

#include "framework/UniqueResource.h"
#include "support/MessagePump.h"
#include "support/NotifyRecorder.h"
#include "support/TestFiles.h"
#include "support/TestIcons.h"
#include "support/WindowDriver.h"
#include "ui/BalloonGeometry.h"
#include "ui/UpdateTheme.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace
{
using Rect = std::tuple<LONG, LONG, LONG, LONG>;

// Turns a RECT into a tuple, so that gtest can compare two rectangles with EXPECT_EQ and print
// both on failure.
Rect R(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Traits for UniqueResource: a null HHOOK is the empty value, and releasing a hook unhooks it, so
// the hook ends with its scope.
struct HookTraits
{
    using pointer = HHOOK;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::UnhookWindowsHookEx(value); }
};
using unique_hhook = UniqueResource<HookTraits>;

// What a balloon did, kept outside it because it deletes itself.
struct BalloonProbe
{
    // Raised by the destructor; 1 after a balloon is freed, and more than 1 would mean it was
    // freed twice.
    int nDeleted = 0;
    // Counted on arrival, so it also counts a button-up that the balloon ignores.
    int nButtonUps = 0;
    // Counted each time the balloon draws its frame, to show whether a layout update forced a
    // redraw.
    int nNonClientPaints = 0;
    // The window refuses WM_CREATE: its creation fails after the first messages.
    bool bRefuseCreate = false;
    // Draws as under high contrast, which the test display cannot switch on.
    bool bHighContrast = false;
};

// A balloon that reports into a BalloonProbe, which stays in the fixture while the balloon deletes
// itself.
class TrackedBalloon : public CBalloonWnd
{
  public:
    TrackedBalloon(const CUpdateTheme* pTheme, BalloonProbe* pProbe)
        : CBalloonWnd(pTheme), m_pProbe(pProbe)
    {
    }
    // The probe is the only trace of the deletion, since the object is gone afterwards.
    ~TrackedBalloon() override { ++m_pProbe->nDeleted; }

  protected:
    // Lets a test take the high contrast branch of the balloon's drawing.
    bool IsHighContrast() const override { return m_pProbe->bHighContrast; }
    // Counts, then draws as the balloon would.
    void DrawNonClientArea(HDC hDC) override
    {
        ++m_pProbe->nNonClientPaints;
        CBalloonWnd::DrawNonClientArea(hDC);
    }
    // Counted before the balloon handles it: the handler may delete the object.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_LBUTTONUP)
            ++m_pProbe->nButtonUps;
        // A window procedure that answers WM_CREATE with -1 makes window creation fail, after the
        // window has already handled its first messages.
        if (message == WM_CREATE && m_pProbe->bRefuseCreate)
            return -1;
        return CBalloonWnd::WindowProc(message, wParam, lParam);
    }

  private:
    BalloonProbe* m_pProbe;
};

// A CBT hook that returns nonzero for HCBT_CREATEWND stops that window from being made, so every
// window this thread creates while the hook is set fails; all other hook codes are passed on.
LRESULT CALLBACK RefuseEveryWindow(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND)
        return 1;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

RECT PrimaryWorkArea()
{
    // The first member initialiser sets cbSize, which GetMonitorInfoW needs; the point (0, 0) lies
    // on the primary monitor, and the flag falls back to the primary if no monitor holds it.
    MONITORINFO monitor = {sizeof(monitor)};
    ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return monitor.rcWork;
}

RECT WindowRect(HWND window)
{
    // Left all zero if the call fails, so a missing window yields an empty rectangle.
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    return rect;
}

RECT ClientRect(HWND window)
{
    RECT rect = {};
    ::GetClientRect(window, &rect);
    return rect;
}

POINT ClientToScreenPoint(HWND window, POINT point)
{
    ::ClientToScreen(window, &point);
    return point;
}

// Integer division truncates: a rectangle from 10 to 15 has its centre at 12.
POINT Centre(const RECT& rect)
{
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

enum class Target
{
    CloseButton,
    ActionButton,
    Header,
};

class BalloonWndTest : public ::testing::Test
{
  protected:
    // Runs before any fixture is built, so the folders exist by the time the CUpdateTheme members
    // read them.
    static void SetUpTestSuite()
    {
        s_pWithButton = std::make_unique<ThemeFolder>(BesideTestProgram(L"balloon-with-button"));
        s_pWithoutButton =
            std::make_unique<ThemeFolder>(BesideTestProgram(L"balloon-without-button"));
        for (ThemeFolder* folder : {s_pWithButton.get(), s_pWithoutButton.get()})
        {
            // The background colour is the one the high contrast test checks the system colour
            // against.
            folder->WriteText(L"theme.ini", "[theme]\r\nbgcolor=#FFFFE0\r\nborder=#404040\r\n");
            folder->WriteIcon(L"msg.ico", 32, 32);
            folder->WriteIcon(L"close.ico", 16, 16);
            folder->WriteIcon(L"closeSel.ico", 16, 16);
        }
        // Only this folder gets button images; SetUp asserts that one theme has a button icon and
        // the other does not.
        s_pWithButton->WriteIcon(L"button.ico", 64, 24);
        s_pWithButton->WriteIcon(L"buttonSel.ico", 64, 24);
    }

    static void TearDownTestSuite()
    {
        s_pWithButton.reset();
        s_pWithoutButton.reset();
    }

    // Fails the test early when the recorder window or either theme is not as the cases expect.
    void SetUp() override
    {
        ASSERT_NE(m_notify.m_hWnd, nullptr);
        ASSERT_TRUE(m_themeWithButton.m_hButtonIcon);
        ASSERT_FALSE(m_themeWithoutButton.m_hButtonIcon);
    }

    // Frees any balloon a failed assertion left up, so none spills over into the next test.
    void TearDown() override { CloseLeftover(); }

    // Shows a balloon that reports to m_notify; the object stays valid until m_probe
    // counts its deletion.
    TrackedBalloon* Show(
        const CUpdateTheme& theme, POINT anchor, DWORD dwTimeout = 0xFFFFFFFF,
        bool bWaitForPaint = true, const std::wstring& title = L"Update ready",
        const std::wstring& message = L"A new version of the product is ready to install.")
    {
        // The fixture keeps a raw pointer, because ownership passes to ShowBalloon.
        auto balloon = std::make_unique<TrackedBalloon>(&theme, &m_probe);
        TrackedBalloon* pBalloon = balloon.get();
        // On failure the helper returns nullptr without a handle or a wait.
        if (!CBalloonWnd::ShowBalloon(std::move(balloon), title, message, anchor, &m_notify, L"url",
                                      dwTimeout))
            return nullptr;
        // Kept apart from the object, so IsWindow and CloseLeftover can still use it after the
        // balloon has deleted itself.
        m_hBalloon = pBalloon->m_hWnd;
        // A user sees the balloon painted before clicking it.
        if (bWaitForPaint &&
            !PumpUntil([&] { return !::GetUpdateRect(m_hBalloon, nullptr, FALSE); }))
            return nullptr;
        return pBalloon;
    }

    POINT UpperLeftAnchor() const
    {
        // 200 pixels right of and 150 below the work area's top-left corner, which puts the anchor
        // in the upper-left quadrant, as in the first case of the tail test.
        const RECT workArea = PrimaryWorkArea();
        return POINT{workArea.left + 200, workArea.top + 150};
    }

    // Finds a target from the balloon's current client size, through the same geometry functions
    // the balloon lays itself out with.
    POINT ScreenPointOf(const CUpdateTheme& theme, Target target) const
    {
        const RECT client = ClientRect(m_hBalloon);
        switch (target)
        {
        case Target::CloseButton:
            return ClientToScreenPoint(
                m_hBalloon, Centre(BalloonCloseButtonRect(client.right, theme.m_sizeCloseIcon)));
        case Target::ActionButton:
            return ClientToScreenPoint(
                m_hBalloon, Centre(BalloonActionButtonRect(SIZE{client.right, client.bottom},
                                                           theme.m_sizeButtonIcon)));
        case Target::Header:
            break;
        }
        // The header: a point near the client area's top-left corner, outside either button.
        return ClientToScreenPoint(m_hBalloon, POINT{4, 4});
    }

    bool WaitForDeletion()
    {
        // Waits until the probe has counted the deletion.
        const bool deleted = PumpUntil([&] { return m_probe.nDeleted > 0; });
        // Whatever it posted is in the queue by now.
        PumpPending();
        return deleted;
    }

    void CloseLeftover()
    {
        // The balloon may already have destroyed itself, so it is destroyed only if its handle
        // still names a window.
        if (m_hBalloon != nullptr && ::IsWindow(m_hBalloon))
            ::DestroyWindow(m_hBalloon);
        m_hBalloon = nullptr;
        // Lets the destruction's messages run before the next case.
        PumpPending();
    }

    static inline std::unique_ptr<ThemeFolder> s_pWithButton;
    static inline std::unique_ptr<ThemeFolder> s_pWithoutButton;

    // Built from the folder names written in SetUpTestSuite.
    const CUpdateTheme m_themeWithButton{L"balloon-with-button"};
    const CUpdateTheme m_themeWithoutButton{L"balloon-without-button"};
    NotifyRecorder m_notify;
    BalloonProbe m_probe;
    HWND m_hBalloon = nullptr;
};
} // namespace

TEST_F(BalloonWndTest, TailPointsAtTheAnchorFromTheSideOfItsQuadrant)
{
    const RECT workArea = PrimaryWorkArea();
    const struct
    {
        const char* name;
        POINT anchor;
        bool bUpper;
        bool bLeft;
    } cases[] = {
        {"upper left", {workArea.left + 200, workArea.top + 150}, true, true},
        {"lower right", {workArea.right - 200, workArea.bottom - 150}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh probe for each case, so each one counts its own deletion.
        m_probe = BalloonProbe{};
        ASSERT_NE(Show(m_themeWithButton, c.anchor), nullptr);
        ASSERT_TRUE(::IsWindowVisible(m_hBalloon));

        const RECT client = ClientRect(m_hBalloon);
        // The placement computed from the balloon's own client size must be the window's actual
        // rectangle.
        const BalloonPlacement placement =
            PlaceBalloon(SIZE{client.right, client.bottom}, c.anchor, workArea);
        const RECT window = WindowRect(m_hBalloon);
        ASSERT_EQ(R(window), R(placement.rcWindow));
        const POINT clientOrigin = ClientToScreenPoint(m_hBalloon, POINT{0, 0});
        // The client area sits 2 pixels inside the window on the left, and 2 pixels inside at the
        // top when the anchor is in a lower quadrant; for an upper one it is 22 pixels down,
        // because the strip above the body holds the tail.
        EXPECT_EQ(clientOrigin.x - window.left, 2);
        EXPECT_EQ(clientOrigin.y - window.top, c.bUpper ? 22 : 2);

        const unique_hrgn region(::CreateRectRgn(0, 0, 0, 0));
        ASSERT_NE(::GetWindowRgn(m_hBalloon, region.get()), ERROR);
        const LONG width = window.right - window.left;
        const LONG height = window.bottom - window.top;
        // The anchor in window coordinates, where the tail's tip should be.
        const POINT tip = {c.anchor.x - window.left, c.anchor.y - window.top};
        // The tip is a pixel inside the window: at row 1 for an upper anchor, or at height - 2 for
        // a lower one.
        EXPECT_EQ(tip.y, c.bUpper ? 1 : height - 2);
        // A left anchor puts the tip in the window's left half, and a right one in its right half.
        EXPECT_EQ(tip.x < width / 2, c.bLeft);
        // Five pixels from the tip toward the body, beside the tail's straight side.
        const POINT inTail = {tip.x + (c.bLeft ? 2 : -3), tip.y + (c.bUpper ? 5 : -5)};
        EXPECT_TRUE(::PtInRegion(region.get(), inTail.x, inTail.y));
        // The point mirrored across the window's middle: for an upper-left case it lies in the
        // strip's right half, where the tail is not.
        EXPECT_FALSE(::PtInRegion(region.get(), width - 1 - inTail.x, inTail.y))
            << "the other quarter of the tail strip";
        // The body's centre is always inside the region.
        EXPECT_TRUE(::PtInRegion(region.get(), width / 2, height / 2));
        EXPECT_FALSE(::PtInRegion(region.get(), width / 2, inTail.y)) << "tail strip";
        // Destroys this case's balloon before the next case shows another.
        CloseLeftover();
    }
}

// Each answer must delete the balloon and post exactly one result; a click on the header that has
// an action button beside it must do nothing.
TEST_F(BalloonWndTest, ClicksReportTheirResultAndTheBalloonDeletesItself)
{
    const struct
    {
        const char* name;
        bool bButtonTheme;
        Target target;
        std::optional<WPARAM> result;
    } cases[] = {
        {"close button", true, Target::CloseButton, IDCANCEL},
        {"action button", true, Target::ActionButton, IDOK},
        {"header without action button", false, Target::Header, IDOK},
        {"header beside an action button", true, Target::Header, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_probe = BalloonProbe{};
        m_notify.m_results.clear();
        const CUpdateTheme& theme = c.bButtonTheme ? m_themeWithButton : m_themeWithoutButton;
        ASSERT_NE(Show(theme, UpperLeftAnchor()), nullptr);

        ASSERT_TRUE(ClickPointerAt(ScreenPointOf(theme, c.target)));
        // The cases that answer wait for deletion; the one that doesn't instead waits until its
        // button-up has been handled, then checks that nothing changed.
        if (c.result)
        {
            ASSERT_TRUE(WaitForDeletion());
            EXPECT_FALSE(::IsWindow(m_hBalloon));
            EXPECT_EQ(m_notify.m_results, std::vector<WPARAM>{*c.result});
        }
        else
        {
            // Waiting for the button-up proves the click arrived, so the checks below are not
            // passing only because nothing happened yet.
            ASSERT_TRUE(PumpUntil([&] { return m_probe.nButtonUps == 1; }));
            PumpPending();
            EXPECT_EQ(m_probe.nDeleted, 0);
            EXPECT_TRUE(::IsWindowVisible(m_hBalloon));
            EXPECT_TRUE(m_notify.m_results.empty());
        }
        CloseLeftover();
    }
}

TEST_F(BalloonWndTest, ButtonsTakeTheirClicksBeforeTheFirstPaint)
{
    const struct
    {
        Target target;
        WPARAM result;
    } cases[] = {{Target::CloseButton, IDCANCEL}, {Target::ActionButton, IDOK}};
    for (const auto& c : cases)
    {
        m_probe = BalloonProbe{};
        m_notify.m_results.clear();
        // Passes false for the paint wait, so the balloon still has an update region when the
        // click comes.
        ASSERT_NE(Show(m_themeWithButton, UpperLeftAnchor(), 0xFFFFFFFF, false), nullptr);
        ASSERT_TRUE(::GetUpdateRect(m_hBalloon, nullptr, FALSE)) << "painted already";
        // Posted messages are handled before the pending paint, as a click that comes
        // before the balloon could paint would be.
        POINT point = ScreenPointOf(m_themeWithButton, c.target);
        ::ScreenToClient(m_hBalloon, &point);
        ::PostMessageW(m_hBalloon, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(point.x, point.y));
        ::PostMessageW(m_hBalloon, WM_LBUTTONUP, 0, MAKELPARAM(point.x, point.y));
        // The buttons must answer from the layout the balloon has before any paint.
        ASSERT_TRUE(WaitForDeletion());
        EXPECT_EQ(m_notify.m_results, std::vector<WPARAM>{c.result});
        CloseLeftover();
    }
}

TEST_F(BalloonWndTest, ReleaseOffThePressedCloseButtonDoesNotClose)
{
    // Presses the close button, slides the pointer off the balloon and releases it there.
    ASSERT_NE(Show(m_themeWithButton, UpperLeftAnchor()), nullptr);
    const POINT close = ScreenPointOf(m_themeWithButton, Target::CloseButton);
    ASSERT_TRUE(MovePointerTo(close));
    PressLeftButton();
    // Capture shows that the press was handled before the pointer moves.
    ASSERT_TRUE(PumpUntil([&] { return ::GetCapture() == m_hBalloon; }));
    // 40 pixels past the window's right edge, at the button's height.
    ASSERT_TRUE(MovePointerTo(POINT{WindowRect(m_hBalloon).right + 40, close.y}));
    ReleaseLeftButton();
    ASSERT_TRUE(PumpUntil([&] { return m_probe.nButtonUps == 1; }));
    PumpPending();

    // Releasing must give up the capture even when the release is off the button.
    EXPECT_EQ(::GetCapture(), nullptr);
    EXPECT_EQ(m_probe.nDeleted, 0);
    EXPECT_TRUE(::IsWindowVisible(m_hBalloon));
    EXPECT_TRUE(m_notify.m_results.empty());

    // Once released, the button takes a new click; away from the first press, so that
    // the two do not make a double click.
    ASSERT_TRUE(ClickPointerAt(POINT{close.x - 7, close.y - 7}));
    ASSERT_TRUE(WaitForDeletion());
    EXPECT_EQ(m_notify.m_results, std::vector<WPARAM>{IDCANCEL});
}

TEST_F(BalloonWndTest, CloseRequestsAndTheTimeoutReportCancel)
{
    // A posted WM_CLOSE and, below, a 50 ms timeout must both end the balloon and post IDCANCEL.
    ASSERT_NE(Show(m_themeWithButton, UpperLeftAnchor()), nullptr);
    ::PostMessageW(m_hBalloon, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitForDeletion());
    EXPECT_EQ(m_notify.m_results, std::vector<WPARAM>{IDCANCEL});

    // Cleared, so the second balloon's deletion and result are counted on their own.
    m_probe = BalloonProbe{};
    m_notify.m_results.clear();
    ASSERT_NE(Show(m_themeWithButton, UpperLeftAnchor(), 50), nullptr);
    ASSERT_TRUE(WaitForDeletion());
    EXPECT_EQ(m_notify.m_results, std::vector<WPARAM>{IDCANCEL});
}

TEST_F(BalloonWndTest, CloseForClosesOnlyTheBalloonsOfThatWindowAndPostsNothing)
{
    ASSERT_NE(Show(m_themeWithButton, UpperLeftAnchor()), nullptr);
    NotifyRecorder other;
    // A recorder that owns no balloon: the balloon must stay up.
    CBalloonWnd::CloseFor(&other);
    EXPECT_TRUE(::IsWindowVisible(m_hBalloon));

    CBalloonWnd::CloseFor(&m_notify);
    // No pump comes before this check: CloseFor frees the balloon during the call.
    EXPECT_EQ(m_probe.nDeleted, 1);
    // Anything CloseFor had posted would be in the recorders by now.
    PumpPending();
    EXPECT_TRUE(m_notify.m_results.empty());
    EXPECT_TRUE(other.m_results.empty());
}

TEST_F(BalloonWndTest, AnUnchangedLayoutKeepsTheRegionAndForcesNoRedraw)
{
    TrackedBalloon* pBalloon = Show(m_themeWithButton, UpperLeftAnchor());
    ASSERT_NE(pBalloon, nullptr);
    // Pumped so the first layout and paint are finished before the region and paint count are
    // recorded.
    PumpPending();
    const unique_hrgn before(::CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(::GetWindowRgn(m_hBalloon, before.get()), ERROR);
    const int paints = m_probe.nNonClientPaints;
    const RECT window = WindowRect(m_hBalloon);

    // Called twice, so the second call also meets a layout that has just been applied.
    pBalloon->UpdateLayout();
    pBalloon->UpdateLayout();

    // No update region, so the calls invalidated nothing.
    EXPECT_FALSE(::GetUpdateRect(m_hBalloon, nullptr, FALSE));
    PumpPending();
    EXPECT_EQ(m_probe.nNonClientPaints, paints);
    EXPECT_EQ(R(WindowRect(m_hBalloon)), R(window));
    const unique_hrgn after(::CreateRectRgn(0, 0, 0, 0));
    ASSERT_NE(::GetWindowRgn(m_hBalloon, after.get()), ERROR);
    EXPECT_TRUE(::EqualRgn(before.get(), after.get()));
}

TEST_F(BalloonWndTest, ABalloonThatCannotBeCreatedIsFreedAndReportsNothing)
{
    // Starts true, so the check below fails if the assignment inside the block never ran.
    bool bShown = true;
    {
        const unique_hhook refuse(
            ::SetWindowsHookExW(WH_CBT, &RefuseEveryWindow, nullptr, ::GetCurrentThreadId()));
        ASSERT_TRUE(refuse);
        bShown = CBalloonWnd::ShowBalloon(
            std::make_unique<TrackedBalloon>(&m_themeWithButton, &m_probe), L"Update ready",
            L"Message", UpperLeftAnchor(), &m_notify, L"url", 0xFFFFFFFF);
    }
    EXPECT_FALSE(bShown);
    // ShowBalloon had ownership: it must free the refused balloon exactly once.
    EXPECT_EQ(m_probe.nDeleted, 1);
    PumpPending();
    EXPECT_TRUE(m_notify.m_results.empty());
    // No balloon window of the drop shadow class was left behind.
    EXPECT_EQ(::FindWindowW(L"BalloonWndClassDS", nullptr), nullptr);
}

TEST_F(BalloonWndTest, ACreationRefusedAfterItsFirstMessagesFreesTheBalloonOnce)
{
    // Here creation fails inside the balloon's own WM_CREATE rather than in a hook, after the
    // window has had its first messages.
    m_probe.bRefuseCreate = true;
    const bool bShown = CBalloonWnd::ShowBalloon(
        std::make_unique<TrackedBalloon>(&m_themeWithButton, &m_probe), L"Update ready", L"Message",
        UpperLeftAnchor(), &m_notify, L"url", 0xFFFFFFFF);
    EXPECT_FALSE(bShown);
    // Exactly one deletion: the failing creation and ShowBalloon must not both free it.
    EXPECT_EQ(m_probe.nDeleted, 1);
    PumpPending();
    EXPECT_TRUE(m_notify.m_results.empty());
}

// Pressed, slid off and released, the action button does nothing; a whole click on it
// accepts.
TEST_F(BalloonWndTest, TheActionButtonActsOnlyWhenPressedAndReleasedOnIt)
{
    ASSERT_NE(Show(m_themeWithButton, UpperLeftAnchor()), nullptr);
    const POINT button = ScreenPointOf(m_themeWithButton, Target::ActionButton);
    const RECT body = WindowRect(m_hBalloon);
    ASSERT_TRUE(MovePointerTo(button));
    PressLeftButton();
    ASSERT_TRUE(PumpUntil([&] { return ::GetCapture() == m_hBalloon; }));
    // Ten pixels inside the window's left edge, at the button's height: off the button but still
    // over the balloon.
    ASSERT_TRUE(MovePointerTo(POINT{body.left + 10, button.y}));
    ReleaseLeftButton();
    ASSERT_TRUE(PumpUntil([&] { return m_probe.nButtonUps == 1; }));
    PumpPending();
    // The release off the button left the balloon up with nothing posted.
    EXPECT_TRUE(::IsWindowVisible(m_hBalloon));
    EXPECT_TRUE(m_notify.m_results.empty());

    // Away from the first press, so that the two do not make a double click.
    EXPECT_TRUE(ClickPointerAt(POINT{button.x - 12, button.y - 5}));
    ASSERT_TRUE(WaitForDeletion());
    EXPECT_EQ(m_notify.m_results, std::vector<WPARAM>{IDOK});
}

TEST_F(BalloonWndTest, UnderHighContrastDrawsWithTheSystemColoursAndFramesTheFocus)
{
    // Set before Show, so the very first paint already uses the system colours.
    m_probe.bHighContrast = true;
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    // Without this the fill check below could pass on the theme's own colour.
    ASSERT_NE(window, RGB(0xFF, 0xFF, 0xE0)) << "the theme's own background";
    TrackedBalloon* pBalloon = Show(m_themeWithButton, UpperLeftAnchor());
    ASSERT_NE(pBalloon, nullptr);
    const RECT client = ClientRect(m_hBalloon);
    // Between the message and the action button: only the body's fill.
    EXPECT_EQ(ClientPixel(m_hBalloon, {2, client.bottom - 3}), window);

    // Given the keyboard, the balloon frames its action in the highlight colour, then, after
    // Tab, its close button.
    pBalloon->Activate();
    const RECT action = BalloonActionButtonRect(SIZE{client.right, client.bottom},
                                                m_themeWithButton.m_sizeButtonIcon);
    EXPECT_TRUE(PumpUntil([&] {
        // The pixel just left of the action button, where the focus frame is drawn.
        return ClientPixel(m_hBalloon, {action.left - 1, (action.top + action.bottom) / 2}) ==
               highlight;
    }));
    ::SendMessageW(m_hBalloon, WM_KEYDOWN, VK_TAB, 0);
    const RECT close = BalloonCloseButtonRect(client.right, m_themeWithButton.m_sizeCloseIcon);
    EXPECT_TRUE(PumpUntil([&] {
        return ClientPixel(m_hBalloon, {close.left - 1, (close.top + close.bottom) / 2}) ==
                   highlight &&
               ClientPixel(m_hBalloon, {action.left - 1, (action.top + action.bottom) / 2}) ==
                   window;
    }));
    ::SendMessageW(m_hBalloon, WM_KEYDOWN, VK_RETURN, 0);
    ASSERT_TRUE(WaitForDeletion());
    EXPECT_EQ(m_notify.m_results, std::vector<WPARAM>{IDCANCEL});
}

// Moved to a monitor of 150 %, the balloon lays itself out again for that DPI and still
// points at its anchor.
TEST_F(BalloonWndTest, ADpiChangeLaysTheBalloonOutAgainForTheNewDpi)
{
    const POINT anchor = UpperLeftAnchor();
    ASSERT_NE(Show(m_themeWithButton, anchor), nullptr);
    const RECT before = WindowRect(m_hBalloon);
    RECT suggested = before;
    ::SendMessageW(m_hBalloon, WM_DPICHANGED, MAKEWPARAM(144, 144),
                   reinterpret_cast<LPARAM>(&suggested));
    const RECT after = WindowRect(m_hBalloon);
    // Both ratios should come near 1.5; the range allows for text and padding that do not scale
    // exactly.
    const double wider =
        static_cast<double>(after.right - after.left) / (before.right - before.left);
    const double taller =
        static_cast<double>(after.bottom - after.top) / (before.bottom - before.top);
    EXPECT_GT(wider, 1.3);
    EXPECT_LT(wider, 1.7);
    EXPECT_GT(taller, 1.3);
    EXPECT_LT(taller, 1.7);
    // The tip of the tail is the window's corner nearest the anchor, a pixel inside.
    EXPECT_LE(std::abs(after.top - anchor.y), 2);
    EXPECT_TRUE(anchor.x > after.left && anchor.x < after.right);
    // Its buttons are where the new layout put them: a click on the action accepts.
    const RECT client = ClientRect(m_hBalloon);
    const RECT action = BalloonActionButtonRect(SIZE{client.right, client.bottom},
                                                m_themeWithButton.m_sizeButtonIcon, 144);
    // Waits for the paint, so the click comes after the new layout is drawn.
    PumpUntil([&] { return !::GetUpdateRect(m_hBalloon, nullptr, FALSE); });
    EXPECT_TRUE(ClickPointerAt(ClientToScreenPoint(m_hBalloon, Centre(action))));
    ASSERT_TRUE(WaitForDeletion());
    EXPECT_EQ(m_notify.m_results, std::vector<WPARAM>{IDOK});
}

// Long texts stay inside the balloon and the balloon inside the work area: a long title ends
// in an ellipsis before the close button, a long word is broken, and a message taller than
// the work area is cut.
TEST_F(BalloonWndTest, LongTextsKeepTheBalloonWithinItsBoundsAndTheWorkArea)
{
    // Builds `count` lines of text, each ending in CRLF.
    const auto lines = [](int count) {
        std::wstring text;
        for (int line = 1; line <= count; ++line)
            text += L"Line " + std::to_wstring(line) + L" of what is new.\r\n";
        return text;
    };
    const struct
    {
        const char* name;
        std::wstring title;
        std::wstring message;
    } cases[] = {
        {"a long title", L"Update ready: " + std::wstring(200, L'T'), L"Short."},
        {"a 300-character word", L"Update ready", std::wstring(300, L'w')},
        {"60 lines", L"Update ready", lines(60)},
        // About 2,600 pixels at 96 DPI: taller than the test display's whole work area.
        {"200 lines", L"Update ready", lines(200)},
    };
    const RECT workArea = PrimaryWorkArea();
    // The widest the content can be: the message image, its padding and the wrap width.
    const LONG widest = m_themeWithButton.m_sizeMsgIcon.cx + 37 + kBalloonWrapWidth;
    // Kept in the order of the cases; the checks after the loop read them by index.
    std::vector<LONG> heights;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_probe = BalloonProbe{};
        // Waits for the paint, so the layout is final before its size is measured.
        ASSERT_NE(Show(m_themeWithButton, UpperLeftAnchor(), 0xFFFFFFFF, true, c.title, c.message),
                  nullptr);
        const RECT window = WindowRect(m_hBalloon);
        const RECT client = ClientRect(m_hBalloon);
        EXPECT_LE(client.right, widest + 21 + 16 + 7) << "the title's room ends before the close";
        // The window may extend past the work area by no more than the tail's length.
        EXPECT_GE(window.top, workArea.top - kBalloonTailLength);
        EXPECT_LE(window.bottom, workArea.bottom + kBalloonTailLength);
        // Even the 200-line message must leave the window no taller than the work area.
        EXPECT_LE(window.bottom - window.top, workArea.bottom - workArea.top);
        heights.push_back(window.bottom - window.top);
        CloseLeftover();
    }
    // The long word is broken onto several lines, not cut off at the wrap width.
    EXPECT_GT(heights[1], heights[0] + 30);
    // The tallest message is cut where the work area ends, not a few lines in.
    EXPECT_GT(heights[3], (workArea.bottom - workArea.top) - 60);
}

// A theme whose action button file also holds an image of the scaled size is drawn with that
// image at 150 %, and its button takes clicks all over it.
TEST_F(BalloonWndTest, AtAHigherDpiTheScaledImageOfAButtonFileIsUsed)
{
    // Has no theme.ini and no pressed close or button images, so these must not be needed for the
    // balloon to work.
    ThemeFolder folder(BesideTestProgram(L"balloon-scaled"));
    folder.WriteIcon(L"msg.ico", 32, 32);
    folder.WriteIcon(L"close.ico", 16, 16);
    // One file holding two images, the second exactly 1.5 times the first, as 144 is to 96.
    folder.WriteIconImages(L"button.ico", {{64, 24}, {96, 36}});
    const CUpdateTheme theme(L"balloon-scaled");
    // The theme reports the first image's size, so only the drawing picks the larger one.
    ASSERT_EQ(theme.m_sizeButtonIcon.cx, 64) << "the file's first image is its own size";
    ASSERT_NE(Show(theme, UpperLeftAnchor()), nullptr);
    RECT suggested = WindowRect(m_hBalloon);
    ::SendMessageW(m_hBalloon, WM_DPICHANGED, MAKEWPARAM(144, 144),
                   reinterpret_cast<LPARAM>(&suggested));
    PumpUntil([&] { return !::GetUpdateRect(m_hBalloon, nullptr, FALSE); });
    // Inside the 96 x 36 button, outside where a 64 x 24 one would be.
    const RECT client = ClientRect(m_hBalloon);
    // The button rectangle worked out from the larger image at 144 DPI; a click 4 pixels inside
    // its top-left corner is outside where a 64 x 24 image would lie.
    const RECT button = BalloonActionButtonRect(SIZE{client.right, client.bottom}, {96, 36}, 144);
    EXPECT_TRUE(ClickPointerAt(ClientToScreenPoint(m_hBalloon, {button.left + 4, button.top + 4})));
    ASSERT_TRUE(WaitForDeletion());
    EXPECT_EQ(m_notify.m_results, std::vector<WPARAM>{IDOK});
}
