/*
 * Exercises CTrayIconPosition and the helpers that locate a notification icon on the taskbar. The
 * fixture builds a popup of its own under the class name "Shell_TrayWnd", fills it with real
 * toolbar controls and points each button's data at an owner-and-id block in this process, so the
 * search walks them as it would the shell's toolbars. Its tests check the button rectangle found,
 * the anchor point derived from it, and the fallbacks used when the icon is hidden, the toolbars
 * run out or a toolbar hangs; others check the pure rules for taskbar ends, estimates, shell
 * rectangles and the decoding of raw button and icon records. A window class must outlive its
 * windows, so the fixture declares the class before the windows that use it.
 */
#include "ui/TrayIconPosition.h"

#include "framework/UniqueResource.h"
#include "support/MessagePump.h"
#include "ui/NotifyIconShell.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
// Ownership traits for UniqueResource: an empty window is nullptr, and releasing destroys the
// window.
struct WindowTraits
{
    using pointer = HWND;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::DestroyWindow(value); }
};
using OwnedWindow = UniqueResource<WindowTraits>;

// A window class of this program, unregistered again once its windows are gone.
class WindowClass
{
  public:
    // The name is kept as a pointer, so it must outlive this object, as the string literals passed
    // here do.
    explicit WindowClass(const wchar_t* name) : m_name(name)
    {
        WNDCLASSEXW wc = {sizeof(wc)};
        wc.lpfnWndProc = ::DefWindowProcW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = name;
        m_atom = ::RegisterClassExW(&wc);
    }
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;
    // Unregistering only after a successful registration leaves a class registered elsewhere
    // alone.
    ~WindowClass()
    {
        if (m_atom)
            ::UnregisterClassW(m_name, ::GetModuleHandleW(nullptr));
    }
    explicit operator bool() const { return m_atom != 0; }

  private:
    const wchar_t* m_name;
    ATOM m_atom = 0;
};

// The block a 64-bit shell keeps behind each notification button: owner, then id.
struct IconData
{
    HWND hwndOwner;
    UINT uID;
};
// A 64-bit window handle fills the first eight bytes, so the id sits at offset 8; the test
// therefore builds only as 64-bit code.
static_assert(offsetof(IconData, uID) == 8);

constexpr int kIconId = 7;

// RECT and POINT have no operator==, so they are compared and printed as tuples.
std::tuple<LONG, LONG, LONG, LONG> Corners(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

std::tuple<LONG, LONG> Coordinates(POINT point)
{
    return {point.x, point.y};
}

RECT WindowRect(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    return rect;
}

// The button's rectangle as the toolbar itself reports it, in screen coordinates.
RECT ButtonScreenRect(HWND toolbar, int index)
{
    RECT rect = {};
    ::SendMessageW(toolbar, TB_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&rect));
    ::MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The defaults describe the icon being looked for: id kIconId, shown, belonging to the main owner;
// so {} is the icon's button and {1} is another icon's.
struct ToolbarButton
{
    UINT nIconId = kIconId;
    bool bHidden = false;
    bool bOtherOwner = false;
};
using Toolbars = std::vector<std::vector<ToolbarButton>>;

// A taskbar of this program's own, with real toolbar controls whose buttons point at icon
// data blocks in this process: the search reads them as it reads the shell's.
class TrayIconSearch : public ::testing::Test
{
  protected:
    // The taskbar covers (300, 960) to (1200, 1000) on screen, which the expected rectangles in
    // the tests below rely on.
    void SetUp() override
    {
        const INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
        ASSERT_TRUE(::InitCommonControlsEx(&controls));
        ASSERT_TRUE(m_taskbarClass);
        m_owner.reset(::CreateWindowExW(0, L"STATIC", L"icon owner", WS_POPUP, 0, 0, 10, 10,
                                        nullptr, nullptr, nullptr, nullptr));
        m_otherOwner.reset(::CreateWindowExW(0, L"STATIC", L"other owner", WS_POPUP, 0, 0, 10, 10,
                                             nullptr, nullptr, nullptr, nullptr));
        m_taskbar.reset(::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"Shell_TrayWnd",
                                          L"", WS_POPUP, 300, 960, 900, 40, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr));
        ASSERT_TRUE(m_owner && m_otherOwner && m_taskbar);
        // The newest top-level window comes first, ahead of any taskbar the desktop has.
        ASSERT_EQ(::FindWindowW(L"Shell_TrayWnd", nullptr), m_taskbar.get());
    }

    // CCS_NORESIZE and CCS_NOPARENTALIGN keep the given position and size instead of letting the
    // toolbar stretch along its parent. The button size message must come before any button is
    // added.
    HWND MakeToolbar(HWND parent, int x)
    {
        const HWND toolbar = ::CreateWindowExW(
            0, TOOLBARCLASSNAMEW, nullptr,
            WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, x, 4, 120, 32,
            parent, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ::SendMessageW(toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        return toolbar;
    }

    void AddButtons(HWND toolbar, const std::vector<ToolbarButton>& buttons)
    {
        std::vector<TBBUTTON> records;
        for (const ToolbarButton& button : buttons)
        {
            // A deque keeps its elements in place as it grows, so the address stored in each
            // button's data stays valid for the fixture's lifetime, where a vector could move
            // them.
            const IconData& data = m_iconData.emplace_back(
                IconData{button.bOtherOwner ? m_otherOwner.get() : m_owner.get(), button.nIconId});
            TBBUTTON record = {};
            record.iBitmap = I_IMAGENONE;
            // Command ids only need to be distinct within one toolbar; the buttons have no image
            // and no text.
            record.idCommand = static_cast<int>(100 + records.size());
            record.fsState = TBSTATE_ENABLED | (button.bHidden ? TBSTATE_HIDDEN : 0);
            record.fsStyle = BTNS_BUTTON;
            record.dwData = reinterpret_cast<DWORD_PTR>(&data);
            record.iString = -1;
            records.push_back(record);
        }
        ::SendMessageW(toolbar, TB_ADDBUTTONSW, records.size(),
                       reinterpret_cast<LPARAM>(records.data()));
    }

    // The first toolbar starts at screen x 324, so an anchor 16 pixels to its left plus 4 lies at
    // 312, still on the taskbar's span from 300.
    std::vector<HWND> MakeToolbars(const Toolbars& toolbars)
    {
        std::vector<HWND> handles;
        for (const std::vector<ToolbarButton>& buttons : toolbars)
        {
            // Far enough from the taskbar's start that the estimate left of the first
            // toolbar still lies on the taskbar.
            handles.push_back(
                MakeToolbar(m_taskbar.get(), 24 + 48 * static_cast<int>(handles.size())));
            AddButtons(handles.back(), buttons);
        }
        return handles;
    }

    WindowClass m_taskbarClass{L"Shell_TrayWnd"};
    OwnedWindow m_owner;
    OwnedWindow m_otherOwner;
    OwnedWindow m_taskbar;
    std::deque<IconData> m_iconData;
};

// `n` toolbars, each with a button of another icon, and the icon in the last.
Toolbars IconInToolbarNumber(int n)
{
    // Each toolbar gets a button of icon 1 at index 0, and the last one also gets the icon at
    // index 1.
    Toolbars toolbars(static_cast<std::size_t>(n), std::vector<ToolbarButton>{ToolbarButton{1}});
    toolbars.back().push_back({});
    return toolbars;
}

struct SearchCase
{
    const char* name;
    Toolbars toolbars;
    // The icon's button, or nothing when the estimate is expected.
    std::optional<std::pair<int, int>> found;
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

// A hidden icon button ends the search in its toolbar, so a shown copy after it is not reached,
// but later toolbars are still searched. The sixteenth and seventeenth toolbar cases show that at
// most 16 toolbars are looked at.
const SearchCase kSearchCases[] = {
    {"FoundInSecondToolbar", {{{1}, {2}}, {{3}, {4}, {}}}, std::pair(1, 2)},
    {"OwnerAndIdMustBothMatch", {{{8}, {kIconId, false, true}}, {{}}}, std::pair(1, 0)},
    {"HiddenStopsThatToolbar", {{{kIconId, true}, {}}}, std::nullopt},
    {"HiddenThenALaterToolbar", {{{kIconId, true}, {}}, {{1}, {}}}, std::pair(1, 1)},
    {"NoButtons", {{}}, std::nullopt},
    {"NoButtonsThenALaterToolbar", {{}, {{}}}, std::pair(1, 0)},
    {"IconInSixteenthToolbar", IconInToolbarNumber(16), std::pair(15, 1)},
    {"IconInSeventeenthToolbar", IconInToolbarNumber(17), std::nullopt},
    {"NoToolbar", {}, std::nullopt},
};

class TrayIconSearchCase : public TrayIconSearch, public ::testing::WithParamInterface<SearchCase>
{
};

TEST_P(TrayIconSearchCase, FindsTheButtonOrFallsBack)
{
    const SearchCase& c = GetParam();
    const std::vector<HWND> toolbars = MakeToolbars(c.toolbars);

    // Starting from -1 everywhere shows that a failed search leaves the rectangle untouched.
    RECT found = {-1, -1, -1, -1};
    const bool bFound = CTrayIconPosition::FindIconRect(m_owner.get(), kIconId, found);
    CTrayIconPosition position;
    position.m_hwndOwner = m_owner.get();
    position.m_nIconId = kIconId;
    POINT anchor = {};
    EXPECT_EQ(position.GetIconAnchor(anchor), 1);

    // Without a toolbar, the taskbar's end where the notification area lies.
    const RECT fallback =
        toolbars.empty() ? RECT{1160, 960, 1200, 1000} : WindowRect(toolbars.front());
    EXPECT_EQ(Corners(CTrayIconPosition::GetFallbackRect()), Corners(fallback));
    if (c.found)
    {
        const RECT button = ButtonScreenRect(toolbars[c.found->first], c.found->second);
        ASSERT_FALSE(::IsRectEmpty(&button));
        EXPECT_TRUE(bFound);
        EXPECT_EQ(Corners(found), Corners(button));
        // The anchor is 4 pixels right of and 6 below the button's top-left corner. When nothing
        // is found, it is 16 pixels left of the fallback plus those 4, so 12 to its left.
        EXPECT_EQ(Coordinates(anchor), Coordinates({button.left + 4, button.top + 6}));
    }
    else
    {
        EXPECT_FALSE(bFound);
        EXPECT_EQ(Corners(found), Corners({-1, -1, -1, -1}));
        EXPECT_EQ(Coordinates(anchor), Coordinates({fallback.left - 16 + 4, fallback.top + 6}));
    }
}

// gtest test names allow only letters, digits and underscores, which is why the case names are
// written as single words.
INSTANTIATE_TEST_SUITE_P(Cases, TrayIconSearchCase, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

namespace
{
// A toolbar below the taskbar whose thread stops answering once it is made, as a hung
// shell's would.
class HungToolbar
{
  public:
    // m_release and the flags are declared before m_thread, so they exist before the thread starts
    // using them. WS_EX_NOPARENTNOTIFY keeps creation from notifying the taskbar, and the thread
    // then waits on the event without pumping messages, so nothing sent to the toolbar is
    // answered.
    explicit HungToolbar(HWND taskbar)
        : m_release(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_thread([this, taskbar] {
              const HWND toolbar = ::CreateWindowExW(
                  WS_EX_NOPARENTNOTIFY, TOOLBARCLASSNAMEW, nullptr,
                  WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, 4, 4,
                  16, 32, taskbar, nullptr, ::GetModuleHandleW(nullptr), nullptr);
              m_hwnd = toolbar;
              m_bMade = true;
              ::WaitForSingleObject(m_release.get(), INFINITE);
              ::DestroyWindow(toolbar);
              m_bEnded = true;
          })
    {
        // The toolbar's creation asks the taskbar's thread, this one, for its format.
        PumpUntil([&] { return m_bMade.load(); });
    }
    // Destroying a child window also talks to its parent's thread, so this thread keeps pumping
    // until the worker reports it is done, and only then joins it.
    ~HungToolbar()
    {
        ::SetEvent(m_release.get());
        PumpUntil([&] { return m_bEnded.load(); });
        m_thread.join();
    }
    HungToolbar(const HungToolbar&) = delete;
    HungToolbar& operator=(const HungToolbar&) = delete;

    HWND Handle() const { return m_hwnd; }

  private:
    unique_handle m_release;
    std::atomic<HWND> m_hwnd = nullptr;
    std::atomic<bool> m_bMade = false;
    std::atomic<bool> m_bEnded = false;
    std::thread m_thread;
};

// Answers for the shell with a rectangle for every icon, or with none.
class ShellRectStandIn : public CNotifyIconShell::CStandIn
{
  public:
    // Each test case constructs one and expects its answer to decide the anchor.
    explicit ShellRectStandIn(std::optional<RECT> rect) : m_rect(rect) {}

    // Adding and removing icons still goes to the real shell.
    bool Notify(DWORD dwMessage, NOTIFYICONDATAW& record) override
    {
        return ::Shell_NotifyIconW(dwMessage, &record) != FALSE;
    }
    // With no rectangle, false is returned and the output is left as it was.
    bool GetIconRect(HWND, UINT, RECT& out) override
    {
        if (m_rect)
            out = *m_rect;
        return m_rect.has_value();
    }

  private:
    std::optional<RECT> m_rect;
};
} // namespace

TEST_F(TrayIconSearch, AToolbarThatDoesNotAnswerEndsTheSearch)
{
    // The hung toolbar is the taskbar's first child, so it is reached before the answering toolbar
    // made next.
    const HungToolbar hung(m_taskbar.get());
    ASSERT_NE(hung.Handle(), nullptr);
    // The icon waits in a toolbar that answers, behind the hung one.
    const std::vector<HWND> toolbars = MakeToolbars({{{}}});
    TrayToolbarList list;
    CTrayIconPosition::CollectToolbars(::GetWindow(m_taskbar.get(), GW_CHILD), list);
    ASSERT_EQ(list.nCount, 2);
    ASSERT_EQ(list.ahwnd[0], hung.Handle());

    RECT found = {};
    // The icon's button exists, yet the search fails, since a toolbar that does not answer stops
    // it instead of being skipped.
    EXPECT_FALSE(CTrayIconPosition::FindIconRect(m_owner.get(), kIconId, found));
    CTrayIconPosition position;
    position.m_hwndOwner = m_owner.get();
    position.m_nIconId = kIconId;
    POINT anchor = {};
    EXPECT_EQ(position.GetIconAnchor(anchor), 1);
    // The estimate is built from the hung toolbar's window, the first toolbar found, and clamped
    // to the taskbar.
    const RECT estimate = WindowRect(hung.Handle());
    EXPECT_EQ(Coordinates(anchor),
              Coordinates(EstimateAnchor(estimate, WindowRect(m_taskbar.get()))));
}

TEST_F(TrayIconSearch, WithoutToolbarsTheEstimateIsTheNotificationArea)
{
    const WindowClass trayClass(L"TrayNotifyWnd");
    ASSERT_TRUE(trayClass);
    // The taskbar spans 300..1200; the notification area is its last 200 pixels.
    const OwnedWindow tray(::CreateWindowExW(0, L"TrayNotifyWnd", L"", WS_CHILD | WS_VISIBLE, 700,
                                             0, 200, 40, m_taskbar.get(), nullptr,
                                             ::GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(tray);
    EXPECT_EQ(Corners(CTrayIconPosition::GetFallbackRect()), Corners({1000, 960, 1200, 1000}));
    CTrayIconPosition position;
    position.m_hwndOwner = m_owner.get();
    position.m_nIconId = kIconId;
    POINT anchor = {};
    EXPECT_EQ(position.GetIconAnchor(anchor), 1);
    EXPECT_EQ(Coordinates(anchor), Coordinates({1000 - 16 + 4, 966}));
}

TEST_F(TrayIconSearch, TheShellsRectangleCountsOnlyWhenItIsOnTheTaskbar)
{
    // The taskbar spans (300, 960) to (1200, 1000); the icon is also in a toolbar.
    const std::vector<HWND> toolbars = MakeToolbars({{{}}});
    // The button's rectangle is the answer whenever the shell's rectangle does not count.
    const RECT button = ButtonScreenRect(toolbars[0], 0);
    const struct
    {
        const char* name;
        std::optional<RECT> shellRect;
        POINT expected;
    } cases[] = {
        {"on the taskbar", RECT{1100, 964, 1124, 996}, {1104, 970}},
        // Windows 11 keeps new icons in the overflow, above the taskbar.
        {"in the overflow", RECT{1100, 900, 1124, 932}, {button.left + 4, button.top + 6}},
        {"empty", RECT{1100, 964, 1100, 964}, {button.left + 4, button.top + 6}},
        {"not told", std::nullopt, {button.left + 4, button.top + 6}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ShellRectStandIn shell(c.shellRect);
        CTrayIconPosition position;
        position.m_hwndOwner = m_owner.get();
        position.m_nIconId = kIconId;
        POINT anchor = {};
        EXPECT_EQ(position.GetIconAnchor(anchor), 1);
        EXPECT_EQ(Coordinates(anchor), Coordinates(c.expected));
    }
}

// A rectangle straddling the top edge counts by how much of it is on the taskbar: from 1030 to
// 1062, 22 of its 32 rows lie below 1040 and it counts; from 1010 to 1042 only 2 do and it does
// not. An empty rectangle or an unknown taskbar never counts.
TEST(TrayIconPosition, ShellRectangleRule)
{
    const RECT taskbar = {0, 1040, 1920, 1080};
    const struct
    {
        const char* name;
        RECT icon;
        std::optional<RECT> taskbar;
        bool counts;
    } cases[] = {
        {"on the taskbar", {1700, 1044, 1724, 1076}, taskbar, true},
        {"straddling its top edge, mostly on it", {1700, 1030, 1724, 1062}, taskbar, true},
        {"straddling its top edge, mostly off", {1700, 1010, 1724, 1042}, taskbar, false},
        {"in the overflow above it", {1700, 980, 1724, 1012}, taskbar, false},
        {"on another monitor", {-200, 1044, -176, 1076}, taskbar, false},
        {"empty", {1700, 1044, 1700, 1076}, taskbar, false},
        {"no taskbar", {1700, 1044, 1724, 1076}, std::nullopt, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShellIconRectCounts(c.icon, c.taskbar), c.counts);
    }
}

// The end is a square as thick as the taskbar at its right or bottom end: a 40-pixel-high bar
// gives its last 40 pixels across, a 60-pixel-wide one its last 60 down, and a bar on a monitor
// left of the primary ends at x 0.
TEST(TrayIconPosition, TrayEndOfATaskbarOnEachEdge)
{
    const struct
    {
        const char* name;
        RECT taskbar;
        RECT end;
    } cases[] = {
        {"bottom", {0, 1040, 1920, 1080}, {1880, 1040, 1920, 1080}},
        {"top", {0, 0, 1920, 40}, {1880, 0, 1920, 40}},
        {"left", {0, 0, 60, 1080}, {0, 1020, 60, 1080}},
        {"right", {1860, 0, 1920, 1080}, {1860, 1020, 1920, 1080}},
        {"bottom of a monitor on the left", {-1280, 984, 0, 1024}, {-40, 984, 0, 1024}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Corners(TaskbarTrayEnd(c.taskbar)), Corners(c.end));
    }
}

// The anchor is 12 pixels left of the estimate and 6 below its top, clamped to the taskbar's left
// edge: 1600 - 12 = 1588, while 4 - 12 = -8 and 0 - 12 = -12 both become 0. Without a taskbar
// nothing is clamped, so 1240 - 12 = 1228 and 1004 + 6 = 1010.
TEST(TrayIconPosition, AnEstimatesAnchorStaysOnTheTaskbar)
{
    const RECT bottom = {0, 1040, 1920, 1080};
    const RECT left = {0, 0, 60, 1080};
    const struct
    {
        const char* name;
        RECT estimate;
        std::optional<RECT> taskbar;
        POINT anchor;
    } cases[] = {
        {"well inside", {1600, 1040, 1880, 1080}, bottom, {1588, 1046}},
        {"at the start of a bottom taskbar", {4, 1040, 100, 1080}, bottom, {0, 1046}},
        // A taskbar on the left edge: 16 pixels left of it would be another monitor.
        {"a taskbar on the left edge", {0, 1020, 60, 1080}, left, {0, 1026}},
        {"no taskbar", {1240, 1004, 1280, 1024}, std::nullopt, {1228, 1010}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Coordinates(EstimateAnchor(c.estimate, c.taskbar)), Coordinates(c.anchor));
    }
}

TEST_F(TrayIconSearch, CollectsDescendantsFirstAndOnlyTheExactClassName)
{
    // Child windows are destroyed along with the taskbar, so the panel and these toolbars need no
    // owners of their own.
    const HWND panel = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 100, 40,
                                         m_taskbar.get(), nullptr, nullptr, nullptr);
    const HWND nestedFirst = MakeToolbar(panel, 0);
    const HWND outer = MakeToolbar(panel, 50);
    const HWND inner = MakeToolbar(outer, 0);
    const HWND last = MakeToolbar(m_taskbar.get(), 200);

    // Same letters, other case: created only now, so that the toolbars above are real ones.
    const WindowClass upperCase(L"TOOLBARWINDOW32");
    ASSERT_TRUE(upperCase);
    const OwnedWindow lookalike(::CreateWindowExW(0, L"TOOLBARWINDOW32", L"", WS_CHILD, 0, 0, 10,
                                                  10, m_taskbar.get(), nullptr,
                                                  ::GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(lookalike);
    ::SetWindowPos(lookalike.get(), panel, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    TrayToolbarList list;
    CTrayIconPosition::CollectToolbars(::GetWindow(m_taskbar.get(), GW_CHILD), list);
    // Children come before their parent, inner before outer, and the search descends into a plain
    // window such as the panel; a class name matching only when case is ignored is skipped.
    EXPECT_EQ(std::vector<HWND>(list.ahwnd.begin(), list.ahwnd.begin() + list.nCount),
              (std::vector<HWND>{nestedFirst, inner, outer, last}));
}

// Either an unset owner or an id of -1 is enough to make the anchor call return -1 without writing
// the point.
TEST(TrayIconPosition, UnsetOwnerOrIdGivesMinusOneAndLeavesThePoint)
{
    const struct
    {
        HWND hwndOwner;
        int nIconId;
    } cases[] = {{nullptr, 1}, {::GetDesktopWindow(), -1}, {nullptr, -1}};
    for (const auto& c : cases)
    {
        CTrayIconPosition position;
        position.m_hwndOwner = c.hwndOwner;
        position.m_nIconId = c.nIconId;
        POINT point = {123, 456};
        EXPECT_EQ(position.GetIconAnchor(point), -1);
        EXPECT_EQ(Coordinates(point), Coordinates({123, 456}));
    }
}

TEST(TrayIconPosition, FreshObjectIsUnset)
{
    const CTrayIconPosition position;
    EXPECT_EQ(position.m_hwndOwner, nullptr);
    EXPECT_EQ(position.m_nIconId, -1);
}

// The rectangle is the screen's bottom-right 40 by 20 pixels, the same rectangle the no-taskbar
// estimate above starts from.
TEST(TrayIconPosition, ScreenCornerIsFortyByTwenty)
{
    EXPECT_EQ(Corners(ScreenCornerRect(1280, 1024)), Corners({1240, 1004, 1280, 1024}));
    EXPECT_EQ(Corners(ScreenCornerRect(640, 480)), Corners({600, 460, 640, 480}));
}

// Each case pairs a record layout with raw bytes; nothing is expected when the bytes are too few.
struct ButtonRecordCase
{
    const char* name;
    TrayRecordLayout layout;
    std::vector<std::uint8_t> bytes;
    std::optional<TrayButtonRecord> expected;
};

const ButtonRecordCase kButtonRecordCases[] = {
    {"32-bit, enabled",
     TrayRecordLayout::Bits32,
     {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x04, 0x00,
      0x00, 0x00, 0xEF, 0xCD, 0xAB, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
     TrayButtonRecord{false, 0x00ABCDEF}},
    {"32-bit, hidden",
     TrayRecordLayout::Bits32,
     {0, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x00, 0x00, 0x00, 0x78, 0x56, 0x34, 0x82, 0, 0, 0, 0},
     TrayButtonRecord{true, 0x82345678}},
    {"32-bit, every state bit but hidden",
     TrayRecordLayout::Bits32,
     {0, 0, 0, 0, 0, 0, 0, 0, 0xF7, 0xFF, 0xFF, 0xFF, 0x10, 0x00, 0x00, 0x00, 0, 0, 0, 0},
     TrayButtonRecord{false, 0x10}},
    {"32-bit, one byte short", TrayRecordLayout::Bits32, std::vector<std::uint8_t>(19, 0),
     std::nullopt},
    {"64-bit, hidden, data past the padding",
     TrayRecordLayout::Bits64,
     {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x0C, 0x00, 0xAA,
      0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x78, 0x56, 0x34, 0x12, 0xF6, 0x7F,
      0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     TrayButtonRecord{true, 0x00007FF612345678}},
    {"64-bit, enabled",
     TrayRecordLayout::Bits64,
     {0,    0,    0,    0,    0, 0, 0, 0, 0x04, 0, 0, 0, 0, 0, 0, 0,
      0x40, 0x30, 0x20, 0x10, 0, 0, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0},
     TrayButtonRecord{false, 0x10203040}},
    {"64-bit, the 32-bit size is short", TrayRecordLayout::Bits64, std::vector<std::uint8_t>(31, 0),
     std::nullopt},
};

TEST(TrayIconPosition, DecodesButtonRecords)
{
    for (const ButtonRecordCase& c : kButtonRecordCases)
    {
        SCOPED_TRACE(c.name);
        const std::optional<TrayButtonRecord> record = DecodeTrayButtonRecord(c.layout, c.bytes);
        ASSERT_EQ(record.has_value(), c.expected.has_value());
        if (record)
        {
            EXPECT_EQ(record->bHidden, c.expected->bHidden);
            EXPECT_EQ(record->nDataAddress, c.expected->nDataAddress);
        }
    }
}

// An icon data block needs 8 bytes in the 32-bit layout and 12 in the 64-bit one; the short cases
// are one byte under each.
struct IconDataCase
{
    const char* name;
    TrayRecordLayout layout;
    std::vector<std::uint8_t> bytes;
    std::optional<std::pair<std::uintptr_t, int>> expected;
};

const IconDataCase kIconDataCases[] = {
    {"32-bit",
     TrayRecordLayout::Bits32,
     {0x74, 0x00, 0x01, 0x00, 0x01, 0, 0, 0},
     std::pair(0x10074, 1)},
    {"32-bit, handle widened with its sign, id -1",
     TrayRecordLayout::Bits32,
     {0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
     std::pair(0xFFFFFFFFFFFF1234, -1)},
    {"32-bit, one byte short", TrayRecordLayout::Bits32, std::vector<std::uint8_t>(7, 0),
     std::nullopt},
    {"64-bit",
     TrayRecordLayout::Bits64,
     {0x46, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00},
     std::pair(0x20046, 7)},
    {"64-bit, high handle bits kept",
     TrayRecordLayout::Bits64,
     {0x46, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00},
     std::pair(0x100020046, 256)},
    {"64-bit, one byte short", TrayRecordLayout::Bits64, std::vector<std::uint8_t>(11, 0),
     std::nullopt},
};

TEST(TrayIconPosition, DecodesIconData)
{
    for (const IconDataCase& c : kIconDataCases)
    {
        SCOPED_TRACE(c.name);
        const std::optional<TrayIconIdentity> icon = DecodeTrayIconData(c.layout, c.bytes);
        ASSERT_EQ(icon.has_value(), c.expected.has_value());
        if (icon)
        {
            // The owner is compared as an integer so that every bit of the decoded handle is
            // checked.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(icon->hwndOwner), c.expected->first);
            EXPECT_EQ(icon->nIconId, c.expected->second);
        }
    }
}
} // namespace
