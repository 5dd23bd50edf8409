#pragma once

#include "Wnd.h"

// A modal dialog made from a template in the program's own resources. The dialog window
// is subclassed as it initialises, so a derived class's WindowProc sees every later
// message and returns message results directly (a WM_CTLCOLOR* handler returns its brush).
class CDialog : public CWnd
{
  public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr) noexcept;

    // The result given to EndDialog; -1 when the dialog could not be made.
    virtual INT_PTR DoModal();
    void EndDialog(int result) const;

  protected:
    // Binds the controls (DoDataExchange); TRUE gives the focus to the first control.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange();
    // Binds the dialog's control `id` to `control`.
    void BindControl(int id, CWnd& control) const;
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
};
