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

bool CTransferStopWindow::Create()
{
    // Registered once for the process.
    static const ATOM atom = RegisterStopWindowClass();
    if (atom == 0)
        return false;
    return CreateEx(0, MAKEINTATOM(atom), L"", 0, RECT{}, HWND_MESSAGE, 0) != FALSE;
}

WPARAM CTransferStopWindow::Begin(StopFunction function, void* context) noexcept
{
    m_pfnStop = function;
    m_pContext = context;
    m_serial = ++m_lastSerial;
    return m_serial;
}

void CTransferStopWindow::End() noexcept
{
    m_pfnStop = nullptr;
    m_pContext = nullptr;
    m_serial = 0;
}

void CTransferStopWindow::Request(HWND window, WPARAM serial) noexcept
{
    // A window that has gone with its thread takes no post: there is nothing to abort.
    ::PostMessageW(window, WM_STOP_TRANSFER, serial, 0);
}

LRESULT CTransferStopWindow::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_STOP_TRANSFER)
    {
        // A request for a transfer that has ended leaves the one running now alone.
        if (m_pfnStop != nullptr && wParam == m_serial)
            m_pfnStop(m_pContext);
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
