#include "NotifyRecorder.h"

NotifyRecorder::NotifyRecorder()
{
    static const ATOM atom = [] {
        WNDCLASSEXW description = {sizeof(description)};
        description.lpfnWndProc = &CWnd::WndProc;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.lpszClassName = L"TestNotifyRecorder";
        return ::RegisterClassExW(&description);
    }();
    CreateEx(0, MAKEINTATOM(atom), L"", 0, RECT{}, HWND_MESSAGE, 0);
}

LRESULT NotifyRecorder::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        m_results.push_back(wParam);
    return CWnd::WindowProc(message, wParam, lParam);
}
