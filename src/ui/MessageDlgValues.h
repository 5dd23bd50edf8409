#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

// The id of the notification dialog's icon in the taskbar notification area; the dialog
// window owns it.
inline constexpr UINT MESSAGE_TRAY_ICON_ID = 1;

// The longest tip the notification-area icon shows, in UTF-16 units.
inline constexpr size_t MESSAGE_TRAY_TIP_LENGTH = 64;

// The message the notification-area icon sends its owner when the user selects it.
inline constexpr UINT MESSAGE_TRAY_CALLBACK = WM_APP + 2;

// The record that adds the dialog's notification-area icon: the build's full record size,
// icon, tip and the callback message, the tip being the title's first 64 units.
NOTIFYICONDATAW MessageTrayIconAddition(HWND owner, HICON icon, const std::wstring& title);

// The record that asks for the current way of notifying (NOTIFYICON_VERSION_4): a click,
// or Enter after Win+B, arrives as NIN_SELECT or NIN_KEYSELECT in the callback's lParam.
NOTIFYICONDATAW MessageTrayIconVersion(HWND owner);

// The record that removes it again: owner and id, everything else zero.
NOTIFYICONDATAW MessageTrayIconRemoval(HWND owner);

// Where a box of `size` goes so that it touches the work area's bottom-right corner.
POINT BottomRightCorner(const RECT& workArea, SIZE size);
