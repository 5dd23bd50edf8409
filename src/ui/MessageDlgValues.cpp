/*
 * Builds the records the message dialog hands the notification-area service and works out where
 * its plain box goes. The addition and version records both start from the removal record, so all
 * three carry the same size, owner window and icon id that identify one icon.
 */
#include "ui/MessageDlgValues.h"

#include <algorithm>

NOTIFYICONDATAW MessageTrayIconAddition(HWND owner, HICON icon, const std::wstring& title)
{
    NOTIFYICONDATAW record = MessageTrayIconRemoval(owner);
    // Under NOTIFYICON_VERSION_4, which the dialog asks for, the shell shows the tip only
    // with NIF_SHOWTIP.
    record.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP;
    record.uCallbackMessage = MESSAGE_TRAY_CALLBACK;
    record.hIcon = icon;
    // The tip is cut to at most MESSAGE_TRAY_TIP_LENGTH units and ended just after them: a
    // 100-unit title keeps units 0 to 63, with the terminator at index 64.
    const size_t length = std::min(title.size(), MESSAGE_TRAY_TIP_LENGTH);
    std::copy_n(title.begin(), length, record.szTip);
    record.szTip[length] = L'\0';
    return record;
}

NOTIFYICONDATAW MessageTrayIconVersion(HWND owner)
{
    NOTIFYICONDATAW record = MessageTrayIconRemoval(owner);
    record.uVersion = NOTIFYICON_VERSION_4;
    return record;
}

NOTIFYICONDATAW MessageTrayIconRemoval(HWND owner)
{
    NOTIFYICONDATAW record = {};
    record.cbSize = sizeof(record);
    record.hWnd = owner;
    record.uID = MESSAGE_TRAY_ICON_ID;
    return record;
}

POINT BottomRightCorner(const RECT& workArea, SIZE size)
{
    return POINT{workArea.right - size.cx, workArea.bottom - size.cy};
}

POINT PlainBoxPositionAfterDpiChange(const RECT& suggested, const RECT& monitor,
                                     const RECT& workArea, SIZE size)
{
    // The centre of the platform's suggested rectangle decides: for {100, 100, 300, 200} it is
    // (200, 150), and only if that point lies on `monitor` does the box go back to the corner.
    const POINT centre = {suggested.left + (suggested.right - suggested.left) / 2,
                          suggested.top + (suggested.bottom - suggested.top) / 2};
    if (::PtInRect(&monitor, centre))
        return BottomRightCorner(workArea, size);
    return POINT{suggested.left, suggested.top};
}

RECT ScaleDialogRect(const RECT& rect, SIZE fromUnits, SIZE toUnits)
{
    // MulDiv rounds the scaled value: a left edge of 20 scaled from a width unit of 7 to 14
    // becomes 40.
    const auto x = [&](LONG value) { return ::MulDiv(value, toUnits.cx, fromUnits.cx); };
    const auto y = [&](LONG value) { return ::MulDiv(value, toUnits.cy, fromUnits.cy); };
    return RECT{x(rect.left), y(rect.top), x(rect.right), y(rect.bottom)};
}
