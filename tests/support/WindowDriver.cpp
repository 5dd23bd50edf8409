#include "WindowDriver.h"

#include "framework/DeviceContext.h"

#include <array>

namespace
{
constexpr DWORD kPollMilliseconds = 20;

struct ThreadWindowSearch
{
    const wchar_t* className;
    HWND found = nullptr;
};

BOOL CALLBACK MatchThreadWindow(HWND window, LPARAM lParam)
{
    auto* search = reinterpret_cast<ThreadWindowSearch*>(lParam);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
    if (::IsWindowVisible(window) && ::lstrcmpiW(name, search->className) == 0)
    {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

INPUT MouseInput(DWORD flags, LONG dx = 0, LONG dy = 0)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    return input;
}

INPUT KeyInput(WORD virtualKey, DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = flags;
    return input;
}

// Absolute mouse coordinates run from 0 to 65535 across the primary screen.
LONG Normalised(LONG coordinate, int screenSize)
{
    return static_cast<LONG>((coordinate * 65536LL + screenSize / 2) / screenSize);
}
} // namespace

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMilliseconds)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMilliseconds;
    while (!condition())
    {
        if (::GetTickCount64() >= deadline)
            return false;
        ::Sleep(kPollMilliseconds);
    }
    return true;
}

HWND FindThreadWindow(DWORD threadId, const wchar_t* className)
{
    ThreadWindowSearch search{className};
    ::EnumThreadWindows(threadId, &MatchThreadWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND WaitForThreadWindow(DWORD threadId, const wchar_t* className)
{
    HWND window = nullptr;
    WaitUntil([&] { return (window = FindThreadWindow(threadId, className)) != nullptr; });
    return window;
}

void ClickAt(POINT screenPoint)
{
    const LONG dx = Normalised(screenPoint.x, ::GetSystemMetrics(SM_CXSCREEN));
    const LONG dy = Normalised(screenPoint.y, ::GetSystemMetrics(SM_CYSCREEN));
    std::array<INPUT, 3> inputs = {
        MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, dx, dy),
        MouseInput(MOUSEEVENTF_LEFTDOWN),
        MouseInput(MOUSEEVENTF_LEFTUP),
    };
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

POINT WindowCentre(HWND window)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void PressKey(WORD virtualKey)
{
    std::array<INPUT, 2> inputs = {KeyInput(virtualKey, 0), KeyInput(virtualKey, KEYEVENTF_KEYUP)};
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

COLORREF ClientPixel(HWND window, POINT clientPoint)
{
    const CClientDC dc(window);
    return ::GetPixel(dc, clientPoint.x, clientPoint.y);
}
