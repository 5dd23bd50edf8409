/*
 * Shows message boxes captioned with the program's file name, without folder or extension, adding
 * the exclamation icon when the caller names none.
 */
#include "AppMessageBox.h"

int AppMessageBox(HWND owner, const std::wstring& text, UINT type)
{
    if ((type & MB_ICONMASK) == 0)
        type |= MB_ICONEXCLAMATION;
    return ::MessageBoxW(owner, text.c_str(), AppTitle().c_str(), type);
}

std::wstring AppTitle()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path that fills the buffer may be cut short, so it yields an empty title.
    std::wstring title(path, length < MAX_PATH ? length : 0);
    title.erase(0, title.find_last_of(L"\\/") + 1);
    const size_t dot = title.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0)
        title.erase(dot);
    return title;
}
