/*
 * Creates a visible multi-line EDIT window at a fixed screen rectangle, asks for foreground and
 * focus, and pumps messages until the system reports it in front.
 */
#include "TypingWindow.h"

#include "MessagePump.h"

namespace
{
// Away from the corners where the notifications appear.
constexpr RECT kPlace = {300, 300, 700, 500};
} // namespace

TypingWindow::TypingWindow()
    : m_hWnd(::CreateWindowExW(0, L"EDIT", L"Typing window",
                               WS_OVERLAPPEDWINDOW | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN,
                               kPlace.left, kPlace.top, kPlace.right - kPlace.left,
                               kPlace.bottom - kPlace.top, nullptr, nullptr, nullptr, nullptr))
{
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(m_hWnd);
    // SetForegroundWindow may not take effect at once, so the constructor waits for it.
    PumpUntil([this] { return ::GetForegroundWindow() == m_hWnd; });
}

TypingWindow::~TypingWindow()
{
    ::DestroyWindow(m_hWnd);
}

bool TypingWindow::IsInFront() const
{
    return PumpUntil([this] { return ::GetForegroundWindow() == m_hWnd; });
}

std::wstring TypingWindow::Text() const
{
    // Reads at most 255 characters; longer text is cut off.
    wchar_t text[256] = {};
    ::GetWindowTextW(m_hWnd, text, static_cast<int>(std::size(text)));
    return text;
}
