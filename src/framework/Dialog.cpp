#include "Dialog.h"

#include "DialogTemplate.h"
#include "Dpi.h"

CDialog::CDialog(UINT templateId, CWnd* parent) noexcept
    : m_nIDTemplate(templateId), m_pParentWnd(parent)
{
}

INT_PTR CDialog::DoModal()
{
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    const HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    if (m_bMessageFont)
    {
        const std::vector<DWORD> patched = MessageFontTemplate(instance);
        // A template that cannot be read so is shown as it stands.
        if (!patched.empty())
            return ::DialogBoxIndirectParamW(
                instance, reinterpret_cast<const DLGTEMPLATE*>(patched.data()), parent,
                &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    }
    return ::DialogBoxParamW(instance, MAKEINTRESOURCEW(m_nIDTemplate), parent,
                             &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

std::vector<DWORD> CDialog::MessageFontTemplate(HINSTANCE instance) const
{
    const HRSRC resource = ::FindResourceW(instance, MAKEINTRESOURCEW(m_nIDTemplate), RT_DIALOG);
    const HGLOBAL loaded = resource != nullptr ? ::LoadResource(instance, resource) : nullptr;
    const auto* bytes =
        static_cast<const BYTE*>(loaded != nullptr ? ::LockResource(loaded) : nullptr);
    if (bytes == nullptr)
        return {};
    // The dialog is made at the system DPI; the message font's height there in points.
    const UINT dpi = WindowDpi(nullptr);
    const LOGFONTW font = MessageFontForDpi(dpi);
    const int points =
        ::MulDiv(font.lfHeight < 0 ? -font.lfHeight : font.lfHeight, 72, static_cast<int>(dpi));
    return DialogTemplateWithFont(bytes, ::SizeofResource(instance, resource), font.lfFaceName,
                                  static_cast<WORD>(points > 0 ? points : 8));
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
