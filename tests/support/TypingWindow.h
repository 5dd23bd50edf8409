#pragma once

#include <windows.h>

#include <string>

// The program a user types in: a multi-line edit window of the creating thread, brought
// to the front with the keyboard focus. That thread must keep dispatching messages (a
// modal loop or PumpUntil) for the window to take what is typed.
class TypingWindow
{
  public:
    TypingWindow();
    ~TypingWindow();
    TypingWindow(const TypingWindow&) = delete;
    TypingWindow& operator=(const TypingWindow&) = delete;

    HWND Handle() const { return m_hWnd; }
    // Whether the window is in front; waits for it to get there.
    bool IsInFront() const;
    // What has been typed so far; may be read from any thread.
    std::wstring Text() const;

  private:
    HWND m_hWnd = nullptr;
};
