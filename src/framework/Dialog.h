#pragma once

#include "Wnd.h"

#include <vector>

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
    // Lays the dialog out in the system's message font instead of its template's, so that
    // it reads as the system's own dialogs do at the system's DPI; per-monitor scaling then
    // follows the monitor it is on. Called before DoModal.
    void UseMessageFont() { m_bMessageFont = true; }
    // Binds the controls (DoDataExchange); TRUE gives the focus to the first control.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange();
    // Binds the dialog's control `id` to `control`.
    void BindControl(int id, CWnd& control) const;
    virtual void OnOK();
    virtual void OnCancel();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    std::vector<DWORD> MessageFontTemplate(HINSTANCE instance) const;
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    bool m_bMessageFont = false;
};
