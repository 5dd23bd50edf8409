#include "WindowDriver.h"

#include "framework/DeviceContext.h"
#include "MessagePump.h"

#include <array>

namespace
{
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
    PumpUntil([&] { return (window = FindThreadWindow(threadId, className)) != nullptr; });
    return window;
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
