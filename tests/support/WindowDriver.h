#pragma once

#include <windows.h>

#include <functional>

// Real input for window tests: the test thread runs a modal loop while a driver thread
// finds the windows and clicks and types as a user would, with SendInput.

// How long a test waits for a window or a condition before it gives up.
inline constexpr DWORD kWindowWaitMilliseconds = 15000;

// Polls `condition` until it holds or the time is up; whether it held.
bool WaitUntil(const std::function<bool()>& condition,
               DWORD timeoutMilliseconds = kWindowWaitMilliseconds);

// The first visible top-level window of the thread whose class is `className`; null when
// there is none (yet).
HWND FindThreadWindow(DWORD threadId, const wchar_t* className);

// FindThreadWindow, polled until the window shows up; null when it never does.
HWND WaitForThreadWindow(DWORD threadId, const wchar_t* className);

// Moves the mouse to a point on the screen and clicks the left button there.
void ClickAt(POINT screenPoint);

// The centre of a window's rectangle, on the screen.
POINT WindowCentre(HWND window);

// Presses and releases a key.
void PressKey(WORD virtualKey);

// The colour of a pixel of the window's client area, as the window painted it.
COLORREF ClientPixel(HWND window, POINT clientPoint);
