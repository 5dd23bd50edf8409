#include "ui/CloseIcon.h"

LRESULT CCloseIcon::WindowProc(UINT message, WPARAM, LPARAM)
{
    switch (message)
    {
    case WM_NCHITTEST:
        // A static control is transparent to the mouse; this one must see the click.
        return HTCLIENT;
    case WM_LBUTTONDOWN:
        ::PostMessageW(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return Default();
    default:
        return Default();
    }
}
