#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// For window tests whose windows run a modal loop on the test thread while a driver thread
// finds them and types as a user would; MessagePump.h moves and clicks the pointer.

// The first visible top-level window of the thread whose class is `className`; null when
// there is none (yet).
HWND FindThreadWindow(DWORD threadId, const wchar_t* className);

// FindThreadWindow, polled until the window shows up; null when it never does.
HWND WaitForThreadWindow(DWORD threadId, const wchar_t* className);

// The centre of a window's rectangle, on the screen.
POINT WindowCentre(HWND window);

// Presses and releases a key.
void PressKey(WORD virtualKey);

// The colour of a pixel of the window's client area, as the window painted it.
COLORREF ClientPixel(HWND window, POINT clientPoint);

// For tests that drive the windows of another process, such as a whole run of updater.exe.

// The visible top-level windows of a process, topmost first.
std::vector<HWND> ProcessWindows(DWORD processId);

// The first visible top-level window of the process whose class is `className`; null when
// there is none (yet).
HWND FindProcessWindow(DWORD processId, const wchar_t* className);

// A balloon window of the process, of the class with or without the drop shadow.
HWND FindProcessBalloon(DWORD processId);

// The screen point at the centre of a rectangle in the window's client coordinates.
POINT ClientCentre(HWND window, const RECT& clientRect);

// The first visible dialog ("#32770") of the process that holds a control with the id;
// null when there is none (yet).
HWND FindProcessDialog(DWORD processId, int controlId);

// A window's class name and its text; both are read across processes.
std::wstring WindowClassName(HWND window);
std::wstring WindowText(HWND window);

// Clicks a window of another thread or process as a user does, once a click there takes:
// waits until the window is shown, enabled and painted and a click at `point` reaches it
// (the point is read again at each look, for a window still being placed), clicks there,
// and waits until `taken`, the click's effect, holds. Each wait lasts at most `timeout`;
// a failure says which one ran out and what the window and the point showed then.
::testing::AssertionResult ClickTakes(HWND window, const std::function<POINT()>& point,
                                      const std::function<bool()>& taken, DWORD timeout = 15000);
// The same at the centre of the window, as for a control.
::testing::AssertionResult ClickTakes(HWND window, const std::function<bool()>& taken,
                                      DWORD timeout = 15000);
