// Runs updater.exe for scripts/demo and clicks through its windows as a user who accepts
// every offer would:
//   demo_driver.exe SIGNAL-FOLDER UPDATER WINDOW=NAME...
// WINDOW is "box" (the plain notification box: its action button), "balloon" (the balloon:
// its action button), "progress" (the download dialog: "Install", once the installer has
// arrived) or "error" (the download error box: OK). For each in turn the driver waits for
// the window, writes SIGNAL-FOLDER\NAME.ready holding the screen rectangle worth keeping
// ("width height x y"), waits until the script has taken its picture and deleted the file,
// then clicks. Exits with the updater's exit code, or 1 when a window never showed or a
// click did not take.
#include "framework/UniqueResource.h"
#include "res/resource.h"
#include "support/MessagePump.h"
#include "support/PictureSignal.h"
#include "support/UpdaterProcess.h"
#include "support/WindowDriver.h"
#include "ui/BalloonGeometry.h"
#include "ui/UpdateTheme.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <string>

namespace
{
constexpr DWORD kWindowWaitMilliseconds = 60000;
constexpr DWORD kPictureWaitMilliseconds = 60000;
// The balloon fades in: its picture is taken once it has settled.
constexpr DWORD kSettleMilliseconds = 500;
constexpr int kMargin = 28;
// The static control that holds a message box's text.
constexpr int kMessageBoxTextId = 0xFFFF;

// The window's rectangle with a margin, within the screen.
RECT PictureRect(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    ::InflateRect(&rect, kMargin, kMargin);
    const RECT screen = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    RECT kept = {};
    ::IntersectRect(&kept, &rect, &screen);
    return kept;
}

class DemoRun
{
  public:
    DemoRun(std::wstring signalFolder, const std::wstring& updater)
        : m_strSignalFolder(std::move(signalFolder)), m_updater(updater, L""), m_theme(L"demo")
    {
    }

    // Waits for one window, has its picture taken and clicks it; whether it showed and the
    // click took.
    bool Present(const std::wstring& window, const std::wstring& name)
    {
        const DWORD processId = m_updater.ProcessId();
        HWND shown = nullptr;
        // The window the click is for, and where.
        HWND target = nullptr;
        POINT click = {};
        if (window == L"balloon")
        {
            shown = WaitFor([&] { return FindProcessBalloon(processId); });
            if (shown == nullptr)
                return false;
            RECT client = {};
            ::GetClientRect(shown, &client);
            target = shown;
            click = ClientCentre(shown, BalloonActionButtonRect(SIZE{client.right, client.bottom},
                                                                m_theme.m_sizeButtonIcon));
        }
        else
        {
            const int control = window == L"box"        ? IDC_MESSAGE
                                : window == L"progress" ? IDC_PROGRESS
                                                        : kMessageBoxTextId;
            shown = WaitFor([&] { return FindProcessDialog(processId, control); });
            if (shown == nullptr)
                return false;
            const HWND button = ::GetDlgItem(shown, IDOK);
            // The download dialog is pictured once the installer has arrived.
            if (!PumpUntil([&] { return ::IsWindowEnabled(button) || m_updater.HasEnded(); },
                           kWindowWaitMilliseconds))
                return false;
            target = button;
            click = WindowCentre(button);
        }
        ::RedrawWindow(shown, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ::Sleep(kSettleMilliseconds);
        const std::wstring signal = m_strSignalFolder + L"\\" + name + L".ready";
        if (!WriteSignal(signal, PictureRect(shown)))
            return false;
        PumpUntil([&] { return !FileExists(signal); }, kPictureWaitMilliseconds);
        const ::testing::AssertionResult clicked = ClickTakes(
            target, [&] { return click; },
            [&] { return !::IsWindowVisible(shown) || m_updater.HasEnded(); },
            kWindowWaitMilliseconds);
        if (!clicked)
            std::fprintf(stderr, "demo_driver: %s\n", clicked.message());
        return static_cast<bool>(clicked);
    }

    DWORD WaitForExit() { return m_updater.WaitForExit(); }

  private:
    HWND WaitFor(const std::function<HWND()>& find)
    {
        HWND window = nullptr;
        PumpUntil([&] { return (window = find()) != nullptr || m_updater.HasEnded(); },
                  kWindowWaitMilliseconds);
        return window;
    }

    std::wstring m_strSignalFolder;
    StartedProgram m_updater;
    // The theme the balloon is painted with, copied beside this program too: its button
    // icon tells where the balloon's action button is.
    CUpdateTheme m_theme;
};
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
    {
        std::fputs("usage: demo_driver SIGNAL-FOLDER UPDATER WINDOW=NAME...\n", stderr);
        return 2;
    }
    try
    {
        DemoRun run(argv[1], argv[2]);
        for (int i = 3; i < argc; ++i)
        {
            const std::wstring step = argv[i];
            const size_t equals = step.find(L'=');
            const std::wstring window = step.substr(0, equals);
            const std::wstring name =
                equals == std::wstring::npos ? window : step.substr(equals + 1);
            if (!run.Present(window, name))
            {
                std::fprintf(stderr, "demo_driver: the %ls window never showed or took no click\n",
                             name.c_str());
                return 1;
            }
        }
        return static_cast<int>(run.WaitForExit());
    }
    catch (const std::exception& failure)
    {
        std::fprintf(stderr, "demo_driver: %s\n", failure.what());
        return 1;
    }
}
