/*
 * Finds windows by thread, process, class or dialog control, and describes them for failure
 * messages. ClickTakes waits until a click at a point would reach a window, clicks, and then waits
 * for the test's own sign that the click had an effect. Failures report which window and point
 * were involved and why the click could not reach it. Also sends key presses and reads class
 * names, text and client pixels.
 */
#include "WindowDriver.h"

#include "framework/DeviceContext.h"
#include "MessagePump.h"

#include <array>
#include <string>

namespace
{
// Passed through LPARAM to MatchThreadWindow, which fills in found.
struct ThreadWindowSearch
{
    const wchar_t* className;
    HWND found = nullptr;
};

// Returning FALSE stops the enumeration at the first visible window of the class.
BOOL CALLBACK MatchThreadWindow(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<ThreadWindowSearch*>(lParam);
    // A class name longer than 63 characters is cut off and so never matches.
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
    if (::IsWindowVisible(window) && ::lstrcmpiW(name, search->className) == 0)
    {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

struct ProcessWindowSearch
{
    DWORD processId;
    std::vector<HWND> found;
};

// Keeps every visible top-level window of the process and never stops the enumeration early.
BOOL CALLBACK MatchProcessWindow(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<ProcessWindowSearch*>(lParam);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId == search->processId && ::IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

// A window as a failure names it: its class and its text. The text is read without a
// message, which a window whose thread is stuck would never answer.
std::string Described(HWND window)
{
    if (window == nullptr)
        return "no window";
    if (!::IsWindow(window))
        return "a window that is gone";
    wchar_t text[128] = {};
    ::InternalGetWindowText(window, text, static_cast<int>(std::size(text)));
    const std::wstring described = WindowClassName(window) + L" \"" + text + L"\"";
    return std::string(described.begin(), described.end());
}

std::string Described(POINT point)
{
    return "(" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
}

// Why a click at the point would not reach the window now; empty when it would. A window
// with parts left to paint is not yet what the user sees; its update region is the
// system's, readable from any thread.
std::string Unreachable(HWND window, POINT point)
{
    // The checks run in order, and the first that fails gives the reason returned.
    if (!::IsWindow(window))
        return "the window is gone";
    if (!::IsWindowVisible(window))
        return "the window is hidden";
    if (!::IsWindowEnabled(window))
        return "the window is disabled";
    // With a null rectangle, GetUpdateRect only tells whether the update region is non-empty.
    if (::GetUpdateRect(window, nullptr, FALSE))
        return "the window is not painted";
    const HWND reached = ::WindowFromPoint(point);
    // A point over one of the window's child controls still counts as reaching it.
    if (reached != window && !::IsChild(window, reached))
        return "the point reaches " + Described(reached);
    return std::string();
}

INPUT KeyInput(WORD virtualKey, DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = flags;
    return input;
}
} // namespace

HWND FindThreadWindow(DWORD threadId, const wchar_t* className)
{
    ThreadWindowSearch search{className};
    ::EnumThreadWindows(threadId, &MatchThreadWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForThreadWindow(DWORD threadId, const wchar_t* className)
{
    HWND window = nullptr;
    // The assignment inside the lambda keeps the window found. If the wait runs out, nullptr is
    // returned.
    PumpUntil([&] { return (window = FindThreadWindow(threadId, className)) != nullptr; });
    return window;
}

POINT WindowCentre(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    // This is the centre of the screen rectangle: {100,200,300,400} gives (200,300).
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void PressKey(WORD virtualKey)
{
    // Down and up go in one SendInput call, so no other input can come between them.
    std::array<INPUT, 2> inputs = {KeyInput(virtualKey, 0), KeyInput(virtualKey, KEYEVENTF_KEYUP)};
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

COLORREF ClientPixel(HWND window, POINT clientPoint)
{
    // GetPixel returns CLR_INVALID for a point outside the client area's clipping region.
    const CClientDC dc(window);
    return ::GetPixel(dc, clientPoint.x, clientPoint.y);
}

std::vector<HWND> ProcessWindows(DWORD processId)
{
    ProcessWindowSearch search{processId};
    ::EnumWindows(&MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindProcessWindow(DWORD processId, const wchar_t* className)
{
    for (const HWND window : ProcessWindows(processId))
    {
        if (::lstrcmpiW(WindowClassName(window).c_str(), className) == 0)
            return window;
    }
    return nullptr;
}

HWND FindProcessDialog(DWORD processId, int controlId)
{
    for (const HWND window : ProcessWindows(processId))
    {
        // "#32770" is the system dialog class; the control id picks out one dialog among several.
        if (WindowClassName(window) == L"#32770" && ::GetDlgItem(window, controlId) != nullptr)
            return window;
    }
    return nullptr;
}

std::wstring WindowClassName(HWND window)
{
    wchar_t name[256] = {};
    const int length = ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
    // GetClassNameW returns 0 on failure, which gives an empty name.
    return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

std::wstring WindowText(HWND window)
{
    // The +1 makes room for the terminator; the text may have shrunk by the time it is read, so
    // the actual length trims the string.
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return text;
}

HWND FindProcessBalloon(DWORD processId)
{
    // Tries the "DS" class first and falls back to the plain balloon class.
    const HWND balloon = FindProcessWindow(processId, L"BalloonWndClassDS");
    return balloon != nullptr ? balloon : FindProcessWindow(processId, L"BalloonWndClass");
}

POINT ClientCentre(HWND window, const RECT& clientRect)
{
    // The centre of a rectangle in client coordinates, returned in screen coordinates.
    POINT point = {(clientRect.left + clientRect.right) / 2,
                   (clientRect.top + clientRect.bottom) / 2};
    ::ClientToScreen(window, &point);
    return point;
}

::testing::AssertionResult ClickTakes(HWND window, const std::function<POINT()>& point,
                                      const std::function<bool()>& taken, DWORD timeout)
{
    // The window is described before the click, while it surely still exists.
    const std::string described = Described(window);
    const std::string seconds = std::to_string(timeout / 1000) + " s";
    POINT at = {};
    std::string unreachable;
    if (!PumpUntil(
            [&] {
                // The point is recomputed on every pass, so a window that moves is followed.
                at = point();
                unreachable = Unreachable(window, at);
                return unreachable.empty();
            },
            timeout))
        return ::testing::AssertionFailure()
               << "no click at " << Described(at) << " reached " << described << " in " << seconds
               << ": " << unreachable;
    if (!ClickPointerAt(at))
        return ::testing::AssertionFailure() << "the pointer never got to " << Described(at);
    if (!PumpUntil(taken, timeout))
    {
        // Checks reachability again to show whether the window was still clickable when the wait
        // ran out.
        const std::string now = Unreachable(window, at);
        return ::testing::AssertionFailure()
               << "a click at " << Described(at) << " on " << described << " took no effect in "
               << seconds << "; now " << (now.empty() ? "a click there still reaches it" : now);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClickTakes(HWND window, const std::function<bool()>& taken,
                                      DWORD timeout)
{
    // The default point is the window rectangle's centre, taken afresh on each try.
    return ClickTakes(
        window, [&] { return WindowCentre(window); }, taken, timeout);
}
