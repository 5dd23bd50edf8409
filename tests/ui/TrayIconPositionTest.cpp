#include "ui/TrayIconPosition.h"

#include "framework/UniqueResource.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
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
static_assert(offsetof(IconData, uID) == 8);

constexpr int kIconId = 7;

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
            const IconData& data = m_iconData.emplace_back(
                IconData{button.bOtherOwner ? m_otherOwner.get() : m_owner.get(), button.nIconId});
            TBBUTTON record = {};
            record.iBitmap = I_IMAGENONE;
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

    std::vector<HWND> MakeToolbars(const Toolbars& toolbars)
    {
        std::vector<HWND> handles;
        for (const std::vector<ToolbarButton>& buttons : toolbars)
        {
            handles.push_back(
                MakeToolbar(m_taskbar.get(), 8 + 48 * static_cast<int>(handles.size())));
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

void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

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

    RECT found = {-1, -1, -1, -1};
    const bool bFound = CTrayIconPosition::FindIconRect(m_owner.get(), kIconId, found);
    CTrayIconPosition position;
    position.m_hwndOwner = m_owner.get();
    position.m_nIconId = kIconId;
    POINT anchor = {};
    EXPECT_EQ(position.GetIconAnchor(anchor), 1);

    const RECT fallback = WindowRect(toolbars.empty() ? m_taskbar.get() : toolbars.front());
    EXPECT_EQ(Corners(CTrayIconPosition::GetFallbackRect()), Corners(fallback));
    if (c.found)
    {
        const RECT button = ButtonScreenRect(toolbars[c.found->first], c.found->second);
        ASSERT_FALSE(::IsRectEmpty(&button));
        EXPECT_TRUE(bFound);
        EXPECT_EQ(Corners(found), Corners(button));
        EXPECT_EQ(Coordinates(anchor), Coordinates({button.left + 4, button.top + 6}));
    }
    else
    {
        EXPECT_FALSE(bFound);
        EXPECT_EQ(Corners(found), Corners({-1, -1, -1, -1}));
        EXPECT_EQ(Coordinates(anchor), Coordinates({fallback.left - 16 + 4, fallback.top + 6}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TrayIconSearchCase, ::testing::ValuesIn(kSearchCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrayIconSearch, CollectsDescendantsFirstAndOnlyTheExactClassName)
{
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
    EXPECT_EQ(std::vector<HWND>(list.ahwnd.begin(), list.ahwnd.begin() + list.nCount),
              (std::vector<HWND>{nestedFirst, inner, outer, last}));
}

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

TEST(TrayIconPosition, ScreenCornerIsFortyByTwenty)
{
    EXPECT_EQ(Corners(ScreenCornerRect(1280, 1024)), Corners({1240, 1004, 1280, 1024}));
    EXPECT_EQ(Corners(ScreenCornerRect(640, 480)), Corners({600, 460, 640, 480}));
}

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
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(icon->hwndOwner), c.expected->first);
            EXPECT_EQ(icon->nIconId, c.expected->second);
        }
    }
}
} // namespace
