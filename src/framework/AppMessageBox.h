#pragma once

#include <windows.h>

#include <string>

// A message box of the program's own: captioned with the program's name, and with the
// exclamation icon when `type` names no icon. Returns the button the user pressed.
int AppMessageBox(HWND owner, const std::wstring& text, UINT type = MB_OK);

// The program's name: its file name without folder and extension ("updater").
std::wstring AppTitle();
