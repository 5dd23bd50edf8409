#pragma once

#include <windows.h>

#include <functional>

// For window tests whose windows live on the test thread itself: the thread keeps
// dispatching its messages while it waits, and drives the real pointer with SendInput.

// Dispatches the thread's messages until `condition` holds or the time is up; whether it
// held. The condition is checked after every message dispatched.
bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMilliseconds = 15000);

// Dispatches every message already in the thread's queue.
void PumpPending();

// Moves the real pointer to a point on the screen and waits until the system has it there;
// whether it got there.
bool MovePointerTo(POINT screenPoint);

void PressLeftButton();
void ReleaseLeftButton();

// Moves to a point, presses and releases the left button there: the press and the release
// land on the point even when something moved the pointer after it got there.
bool ClickPointerAt(POINT screenPoint);
