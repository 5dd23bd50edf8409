#include "MessagePump.h"

namespace
{
constexpr DWORD kIdleWaitMilliseconds = 20;

void SendMouse(DWORD flags, LONG dx = 0, LONG dy = 0)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof(input));
}

// Absolute coordinates run from 0 to 65535 across the primary screen and are mapped back
// by rounding down, so the normalised value is rounded up to land on the same pixel.
LONG Normalised(LONG coordinate, int screenSize)
{
    return static_cast<LONG>((coordinate * 65536LL + screenSize - 1) / screenSize);
}

// The button `flags` (none: a plain move) at a point of the screen, in one input: the
// button goes down or up where the point is, wherever the pointer was.
void SendMouseAt(DWORD flags, POINT screenPoint)
{
    SendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | flags,
              Normalised(screenPoint.x, ::GetSystemMetrics(SM_CXSCREEN)),
              Normalised(screenPoint.y, ::GetSystemMetrics(SM_CYSCREEN)));
}
} // namespace

void PumpPending()
{
    MSG message = {};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
    {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMilliseconds)
{
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMilliseconds;
    for (;;)
    {
        MSG message = {};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
            if (condition())
                return true;
        }
        if (condition())
            return true;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline)
            return false;
        const auto left = static_cast<DWORD>(deadline - now);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                    left < kIdleWaitMilliseconds ? left : kIdleWaitMilliseconds,
                                    QS_ALLINPUT);
    }
}

bool MovePointerTo(POINT screenPoint)
{
    SendMouseAt(0, screenPoint);
    return PumpUntil([&] {
        POINT cursor = {};
        return ::GetCursorPos(&cursor) && cursor.x == screenPoint.x && cursor.y == screenPoint.y;
    });
}

void PressLeftButton()
{
    SendMouse(MOUSEEVENTF_LEFTDOWN);
}

void ReleaseLeftButton()
{
    SendMouse(MOUSEEVENTF_LEFTUP);
}

bool ClickPointerAt(POINT screenPoint)
{
    if (!MovePointerTo(screenPoint))
        return false;
    // The press and the release carry the point. Under Wine on a loaded machine the pointer
    // was seen to jump back to an earlier click's place after it had got here (a pointer
    // event of the X display handled late by some process); a press "where the pointer is"
    // then lands there. On Windows the press lands where the move left the pointer.
    SendMouseAt(MOUSEEVENTF_LEFTDOWN, screenPoint);
    SendMouseAt(MOUSEEVENTF_LEFTUP, screenPoint);
    return true;
}
