// Shows the notification windows one after the other for scripts/screenshots, over a plain
// stand-in desktop with a taskbar strip and, while a balloon is up, the notification icon
// drawn where the balloon looks for it:
//   screenshot_demo.exe SIGNAL-FOLDER NAME...
// NAME is "link", "downloadlink" or "predownload" (the plain box of that kind) or "balloon"
// (the demo theme's balloon). When a window is shown and painted, the program writes
// SIGNAL-FOLDER\NAME.ready holding the screen rectangle worth keeping ("width height x y"),
// waits until the script has taken its picture and deleted the file, then dismisses the
// window and goes on with the next name.
#include "framework/DeviceContext.h"
#include "framework/UniqueResource.h"
#include "framework/Wnd.h"
#include "support/MessagePump.h"
#include "support/PictureSignal.h"
#include "support/WindowDriver.h"
#include "ui/MessageDlg.h"
#include "ui/UpdateTheme.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace
{
constexpr int kTaskbarHeight = 36;
constexpr int kMargin = 28;
constexpr COLORREF kDesktopColor = RGB(104, 120, 138);
constexpr COLORREF kTaskbarColor = RGB(32, 36, 44);
constexpr DWORD kPictureWaitMilliseconds = 60000;
// Where the stand-in taskbar shows the notification icon, from the screen's bottom-right
// corner.
constexpr int kTrayIconRight = 60;
constexpr int kTrayIconSize = 16;

// The desktop behind the notifications: a solid colour and a taskbar strip along the
// bottom, below the work area.
class CBackdrop : public CWnd
{
  public:
    // The notification icon's top-left corner on the screen.
    static POINT TrayIconPlace(const RECT& screen)
    {
        return POINT{screen.right - kTrayIconRight,
                     screen.bottom - (kTaskbarHeight + kTrayIconSize) / 2};
    }

    // Null hides the notification icon.
    void ShowTrayIcon(HICON icon)
    {
        m_hTrayIcon = icon;
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        ::UpdateWindow(m_hWnd);
    }

    bool Create(const RECT& screen)
    {
        WNDCLASSEXW description = {sizeof(description)};
        description.lpfnWndProc = &CWnd::WndProc;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        description.lpszClassName = L"ScreenshotBackdrop";
        const ATOM atom = ::RegisterClassExW(&description);
        return atom != 0 &&
               CreateEx(0, MAKEINTATOM(atom), L"", WS_POPUP | WS_VISIBLE, screen, nullptr, 0);
    }

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ERASEBKGND)
            return TRUE;
        if (message != WM_PAINT)
            return CWnd::WindowProc(message, wParam, lParam);
        const CPaintDC dc(m_hWnd);
        RECT client = {};
        ::GetClientRect(m_hWnd, &client);
        RECT taskbar = client;
        taskbar.top = client.bottom - kTaskbarHeight;
        RECT desktop = client;
        desktop.bottom = taskbar.top;
        FillSolidRect(dc, desktop, kDesktopColor);
        FillSolidRect(dc, taskbar, kTaskbarColor);
        if (m_hTrayIcon != nullptr)
        {
            const POINT icon = TrayIconPlace(client);
            ::DrawIconEx(dc, icon.x, icon.y, m_hTrayIcon, kTrayIconSize, kTrayIconSize, 0, nullptr,
                         DI_NORMAL);
        }
        return 0;
    }

  private:
    HICON m_hTrayIcon = nullptr;
};

// The balloon points at its notification icon. The platform's notification area cannot
// say where the icon is, so the icon's place is taken from the taskbar window's rectangle;
// the shell's taskbar window is moved for the pictures so that this is the stand-in
// taskbar's icon, and put back afterwards.
class ShellTaskbarMove
{
  public:
    explicit ShellTaskbarMove(const RECT& screen)
        : m_hTaskbar(::FindWindowW(L"Shell_TrayWnd", nullptr))
    {
        if (m_hTaskbar == nullptr || !::GetWindowRect(m_hTaskbar, &m_rcSaved))
        {
            m_hTaskbar = nullptr;
            return;
        }
        // The locator's estimate: 16 pixels left of the taskbar's left edge, plus 4 and 6.
        const POINT icon = CBackdrop::TrayIconPlace(screen);
        Place(RECT{icon.x + 16, icon.y, screen.right, screen.bottom});
    }
    ~ShellTaskbarMove()
    {
        if (m_hTaskbar != nullptr)
            Place(m_rcSaved);
    }
    ShellTaskbarMove(const ShellTaskbarMove&) = delete;
    ShellTaskbarMove& operator=(const ShellTaskbarMove&) = delete;

  private:
    void Place(const RECT& rect) const
    {
        ::SetWindowPos(m_hTaskbar, nullptr, rect.left, rect.top, rect.right - rect.left,
                       rect.bottom - rect.top, SWP_NOACTIVATE | SWP_NOZORDER);
    }

    HWND m_hTaskbar;
    RECT m_rcSaved = {};
};

// The action's caption the updater gives each kind's box.
const wchar_t* ActionCaption(const std::wstring& name)
{
    if (name == L"link")
        return L"Open";
    if (name == L"predownload")
        return L"Install";
    return L"Download";
}

HWND FindBalloon(DWORD threadId)
{
    const HWND balloon = FindThreadWindow(threadId, L"BalloonWndClassDS");
    return balloon != nullptr ? balloon : FindThreadWindow(threadId, L"BalloonWndClass");
}

RECT Inflated(RECT rect, const RECT& screen)
{
    ::InflateRect(&rect, kMargin, kMargin);
    RECT kept = {};
    ::IntersectRect(&kept, &rect, &screen);
    return kept;
}

// Waits for the window of one name, has its picture taken and dismisses it; whether all
// went as planned.
bool Present(const std::wstring& signalFolder, const std::wstring& name, DWORD threadId,
             const RECT& screen, const std::atomic<bool>& returned)
{
    const bool balloon = name == L"balloon";
    HWND dialog = nullptr;
    HWND shown = nullptr;
    PumpUntil([&] {
        dialog = FindThreadWindow(threadId, L"#32770");
        shown = balloon ? FindBalloon(threadId) : dialog;
        return returned || (dialog != nullptr && shown != nullptr);
    });
    if (dialog == nullptr || shown == nullptr)
        return false;
    // Painting is sent to the window's thread, so it is done when these return.
    ::UpdateWindow(shown);
    ::RedrawWindow(shown, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);

    RECT window = {};
    ::GetWindowRect(shown, &window);
    RECT kept = Inflated(window, screen);
    // Both sit on the taskbar: keep the strip in the picture.
    kept.bottom = screen.bottom;
    const std::wstring signal = signalFolder + L"\\" + name + L".ready";
    const bool taken = WriteSignal(signal, kept) &&
                       PumpUntil([&] { return !FileExists(signal); }, kPictureWaitMilliseconds);
    ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return taken;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
    {
        std::fputs("usage: screenshot_demo.exe SIGNAL-FOLDER NAME...\n", stderr);
        return 2;
    }
    const RECT screen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    RECT savedWorkArea = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &savedWorkArea, 0);
    RECT workArea = screen;
    workArea.bottom -= kTaskbarHeight;
    ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &workArea, 0);

    CBackdrop backdrop;
    int failures = backdrop.Create(screen) ? 0 : 1;
    const ShellTaskbarMove taskbarMove(screen);
    const DWORD threadId = ::GetCurrentThreadId();
    const CUpdateTheme demoTheme(L"demo");
    for (int index = 2; index < argc; ++index)
    {
        const std::wstring name = argv[index];
        const CUpdateTheme* theme = name == L"balloon" ? &demoTheme : nullptr;
        backdrop.ShowTrayIcon(theme != nullptr ? theme->m_hTrayIcon.get() : nullptr);
        CMessageDlg dialog(L"ExampleApp 2.1 is here",
                           L"A new version of ExampleApp is ready to install.", ActionCaption(name),
                           theme);
        std::atomic<bool> returned = false;
        bool presented = false;
        std::thread driver([&] { presented = Present(argv[1], name, threadId, screen, returned); });
        dialog.DoModal();
        returned = true;
        driver.join();
        backdrop.ShowTrayIcon(nullptr);
        if (!presented)
        {
            std::fprintf(stderr, "screenshot_demo: no picture of %ls\n", name.c_str());
            ++failures;
        }
    }
    ::SystemParametersInfoW(SPI_SETWORKAREA, 0, &savedWorkArea, 0);
    return failures == 0 ? 0 : 1;
}
