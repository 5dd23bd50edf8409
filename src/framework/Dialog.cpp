#include "Dialog.h"

CDialog::CDialog(UINT templateId, CWnd* parent) noexcept
    : m_nIDTemplate(templateId), m_pParentWnd(parent)
{
}

INT_PTR CDialog::DoModal()
{
    const HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    return ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(m_nIDTemplate), parent,
                             &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

void CDialog::EndDialog(int result) const
{
    ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog()
{
    DoDataExchange();
    return TRUE;
}

void CDialog::DoDataExchange() {}

void CDialog::BindControl(int id, CWnd& control) const
{
    control.SubclassWindow(::GetDlgItem(m_hWnd, id));
}

void CDialog::OnOK()
{
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Enter, Esc, a close request and the notifications of the dialog's own windows all
    // arrive as these two commands.
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
    {
        OnOK();
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL)
    {
        OnCancel();
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// Serves only WM_INITDIALOG: from then on the subclassed window reaches WindowProc first,
// and the dialog manager's default processing calls this procedure for nothing more.
INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    if (!dialog->SubclassWindow(window))
    {
        ::EndDialog(window, -1);
        return FALSE;
    }
    return dialog->OnInitDialog();
}
