#pragma once

#include "Wnd.h"

#include <commctrl.h>

// A progress bar of a dialog, bound with CDialog::BindControl.
class CProgressCtrl : public CWnd
{
  public:
    // The bar's window class belongs to the common controls, which register it only when
    // asked: a template that holds a bar can be made only after this ran, once per process.
    static bool RegisterWindowClass()
    {
        static const bool registered = [] {
            const INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
            return ::InitCommonControlsEx(&controls) != FALSE;
        }();
        return registered;
    }

    void SetRange(int lower, int upper) const
    {
        ::SendMessageW(m_hWnd, PBM_SETRANGE32, static_cast<WPARAM>(lower),
                       static_cast<LPARAM>(upper));
    }
    void SetPos(int position) const
    {
        ::SendMessageW(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
    int GetPos() const { return static_cast<int>(::SendMessageW(m_hWnd, PBM_GETPOS, 0, 0)); }
};
