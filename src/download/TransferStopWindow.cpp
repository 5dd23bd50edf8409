#include "TransferStopWindow.h"

namespace
{
ATOM RegisterStopWindowClass()
{
    WNDCLASSEXW description = {sizeof(description)};
    description.lpfnWndProc = &CWnd::WndProc;
    description.hInstance = ::GetModuleHandleW(nullptr);
    description.lpszClassName = L"UpdaterTransferStop";
    return ::RegisterClassExW(&description);
}
} // namespace

bool CTransferStopWindow::Create(StopFunction function, void* context)
{
    // Registered once for the process.
    static const ATOM atom = RegisterStopWindowClass();
    if (atom == 0)
        return false;
    m_pfnStop = function;
    m_pContext = context;
    return CreateEx(0, MAKEINTATOM(atom), L"", 0, RECT{}, HWND_MESSAGE, 0) != FALSE;
}

void CTransferStopWindow::Request(HWND window) noexcept
{
    // A window that has gone with its transfer takes no post: there is nothing to abort.
    ::PostMessageW(window, WM_STOP_TRANSFER, 0, 0);
}

LRESULT CTransferStopWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_STOP_TRANSFER)
    {
        m_pfnStop(m_pContext);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
