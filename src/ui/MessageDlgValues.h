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
// icon, tip (shown also under NOTIFYICON_VERSION_4) and the callback message, the tip
// being the title's first 64 units.
NOTIFYICONDATAW MessageTrayIconAddition(HWND owner, HICON icon, const std::wstring& title);

// The record that asks for the current way of notifying (NOTIFYICON_VERSION_4): a click,
// or Enter after Win+B, arrives as NIN_SELECT or NIN_KEYSELECT in the callback's lParam.
NOTIFYICONDATAW MessageTrayIconVersion(HWND owner);

// The record that removes it again: owner and id, everything else zero.
NOTIFYICONDATAW MessageTrayIconRemoval(HWND owner);

// Where a box of `size` goes so that it touches the work area's bottom-right corner.
POINT BottomRightCorner(const RECT& workArea, SIZE size);

// Where the plain box goes once its DPI changed, `size` being its size for the new DPI:
// still in the corner of the work area while the platform's suggested rectangle for the new
// DPI lies on that work area's monitor; elsewhere (the box was moved to another monitor)
// where the platform suggests.
POINT PlainBoxPositionAfterDpiChange(const RECT& suggested, const RECT& monitor,
                                     const RECT& workArea, SIZE size);

// A dialog rectangle laid out with a font of the dialog base units `fromUnits`, laid out
// again for a font of `toUnits` (average character width, character height).
RECT ScaleDialogRect(const RECT& rect, SIZE fromUnits, SIZE toUnits);
