#include "ui/MessageDlgValues.h"

#include <algorithm>

NOTIFYICONDATAW MessageTrayIconAddition(HWND owner, HICON icon, const std::wstring& title)
{
    NOTIFYICONDATAW record = MessageTrayIconRemoval(owner);
    record.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    record.uCallbackMessage = MESSAGE_TRAY_CALLBACK;
    record.hIcon = icon;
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
