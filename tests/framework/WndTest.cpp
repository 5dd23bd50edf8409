// The window framework: binding, dispatch, default processing, self-deletion, subclassed
// dialog controls and modal dialogs from a template.
#include "framework/Dialog.h"
#include "framework/Static.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr UINT kTestMessage = WM_APP + 1;

// Registers the test class once per process through a function-local static, with CWnd::WndProc as
// its procedure so each window is routed to its CWnd object. Later calls reuse the atom.
ATOM RegisterTestClass()
{
    static const ATOM atom = [] {
        WNDCLASSEXW wc = {sizeof(wc)};
        wc.lpfnWndProc = &CWnd::WndProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"FrameworkTestWnd";
        return ::RegisterClassExW(&wc);
    }();
    return atom;
}

// Records the messages it sees and deletes itself when asked to.
class RecordingWnd : public CWnd
{
  public:
    // A non-null flag marks an object made with new: PostNcDestroy deletes it, and the destructor
    // sets the flag. A stack object passes none, so its window never deletes it.
    explicit RecordingWnd(bool* deleted = nullptr) : m_pDeleted(deleted) {}
    ~RecordingWnd() override
    {
        if (m_pDeleted != nullptr)
            *m_pDeleted = true;
    }

    std::vector<UINT> m_messages;

  protected:
    // Logs every message before answering it. The test message returns twice its wParam, so 21
    // gives 42, and everything else goes to the base for default processing.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        m_messages.push_back(message);
        if (message == kTestMessage)
            return static_cast<LRESULT>(wParam) * 2;
        return CWnd::WindowProc(message, wParam, lParam);
    }
    void PostNcDestroy() override
    {
        if (m_pDeleted != nullptr)
            delete this;
    }

  private:
    bool* m_pDeleted;
};

bool Contains(const std::vector<UINT>& messages, UINT message)
{
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}
} // namespace

TEST(Wnd, CreationBindsFromTheFirstMessageAndDestructionUnbinds)
{
    RecordingWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, MAKEINTATOM(RegisterTestClass()), L"title", WS_POPUP,
                             RECT{0, 0, 10, 10}, nullptr, 0));
    // A popup's first message is WM_NCCREATE: nothing reached the window before the object.
    EXPECT_EQ(wnd.m_messages.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_TRUE(Contains(wnd.m_messages, WM_CREATE));
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
    EXPECT_EQ(::SendMessageW(wnd.m_hWnd, kTestMessage, 21, 0), 42);
    // Default processing answers what the class does not handle.
    EXPECT_EQ(wnd.GetWindowText(), L"title");

    // The handle is kept because DestroyWindow clears m_hWnd, and the lookup afterwards must use
    // the old value.
    const HWND window = wnd.m_hWnd;
    EXPECT_TRUE(wnd.DestroyWindow());
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(window), nullptr);
    EXPECT_EQ(wnd.m_messages.back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST(Wnd, AnObjectThatOwnsItselfIsDeletedAfterItsWindow)
{
    bool deleted = false;
    // The test never deletes this object: PostNcDestroy, run for WM_NCDESTROY, does, and the flag
    // shows it.
    auto* wnd = new RecordingWnd(&deleted);
    ASSERT_TRUE(wnd->CreateEx(0, MAKEINTATOM(RegisterTestClass()), L"", WS_POPUP,
                              RECT{0, 0, 10, 10}, nullptr, 0));
    ::DestroyWindow(wnd->m_hWnd);
    EXPECT_TRUE(deleted);
}

TEST(Wnd, AnObjectDestroyedFirstTakesItsWindowWithIt)
{
    HWND window = nullptr;
    {
        RecordingWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, MAKEINTATOM(RegisterTestClass()), L"", WS_POPUP,
                                 RECT{0, 0, 10, 10}, nullptr, 0));
        window = wnd.m_hWnd;
    }
    // The object's destructor destroyed its window, so the handle no longer names a window.
    EXPECT_FALSE(::IsWindow(window));
}

namespace
{
class TestDialog : public CDialog
{
  public:
    // Template 200 holds control 300, whose text the test expects to read as "text".
    TestDialog() : CDialog(200) {}

    std::wstring m_strText;
    bool m_bTextBoundDuringInit = false;

  protected:
    // Binds control 300 to m_wndText. OnInitDialog checks, after the base call, that the binding
    // is already in place.
    void DoDataExchange() override { BindControl(300, m_wndText); }
    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_bTextBoundDuringInit = CWnd::FromHandlePermanent(::GetDlgItem(m_hWnd, 300)) == &m_wndText;
        m_strText = m_wndText.GetWindowText();
        // Enter on the default button, as the user would press it.
        ::PostMessageW(m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
        return TRUE;
    }
    void OnOK() override
    {
        m_bOK = true;
        // The 7 passed here is what DoModal returns, so the test's expectation shows that the
        // posted Enter reached OnOK.
        EndDialog(7);
    }

  public:
    bool m_bOK = false;

  private:
    CStatic m_wndText;
};
} // namespace

TEST(Dialog, ModalDialogBindsItsControlsAndEndsThroughOnOK)
{
    TestDialog dialog;
    EXPECT_EQ(dialog.DoModal(), 7);
    EXPECT_TRUE(dialog.m_bTextBoundDuringInit);
    EXPECT_EQ(dialog.m_strText, L"text");
    EXPECT_TRUE(dialog.m_bOK);
    // A modal dialog has its window destroyed and unbound by the time DoModal returns.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}
