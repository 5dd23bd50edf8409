#include "ui/MessageDlg.h"

#include "framework/DeviceContext.h"
#include "manifest/UpdateInfo.h"
#include "res/resource.h"
#include "ui/BalloonWnd.h"
#include "ui/MessageDlgValues.h"

#include <shellapi.h>

namespace
{
// Light yellow, behind the box and its message.
constexpr COLORREF kBackgroundColor = 0x00E0FFFF;
// What a click on the balloon opens is fixed; the balloon only needs it to be non-empty.
constexpr wchar_t kBalloonClickTarget[] = L"url";
// The balloon stays until the user answers it.
constexpr DWORD kBalloonTimeout = 0xFFFFFFFF;
} // namespace

CMessageDlg::CMessageDlg(const CUpdateInfo* pInfo)
    : CDialog(IDD_MESSAGE), m_pInfo(pInfo), m_brush(::CreateSolidBrush(kBackgroundColor))
{
}

void CMessageDlg::DoDataExchange()
{
    BindControl(IDC_CLOSE_ICON, m_wndClose);
    BindControl(IDC_MESSAGE, m_wndMessage);
    BindControl(IDOK, m_btnAction);
}

BOOL CMessageDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    RECT window = {};
    // The box's size comes from the template.
    ::GetWindowRect(m_hWnd, &window);
    if (!m_pInfo->m_theme.m_strName.empty())
        ShowBalloonPresentation(window);
    else
        ShowPlainPresentation(window);
    return TRUE;
}

void CMessageDlg::ShowBalloonPresentation(const RECT& window)
{
    MoveWindow(-(window.right - window.left), -(window.bottom - window.top), 0, 0);
    // The hidden box still takes the foreground, and Enter would press its default button:
    // keys typed for another program must not accept the update. Only the balloon accepts.
    ::EnableWindow(m_btnAction.m_hWnd, FALSE);
    NOTIFYICONDATAW record =
        MessageTrayIconAddition(m_hWnd, m_pInfo->m_theme.m_hTrayIcon.get(), m_pInfo->m_strTitle);
    // A failed call is absorbed: the balloon then points at where the icon would be.
    ::Shell_NotifyIconW(NIM_ADD, &record);
    m_trayPos.m_hwndOwner = m_hWnd;
    m_trayPos.m_nIconId = MESSAGE_TRAY_ICON_ID;
    POINT anchor = {};
    // Without a balloon nothing could ever end the hidden dialog.
    if (m_trayPos.GetIconAnchor(anchor) == 0 ||
        !CBalloonWnd::ShowBalloon(m_pInfo->m_strTitle, m_pInfo->m_strMessage, anchor,
                                  &m_pInfo->m_theme, this, kBalloonClickTarget, kBalloonTimeout))
        OnCancel();
}

void CMessageDlg::ShowPlainPresentation(const RECT& window)
{
    m_wndMessage.SetWindowText(m_pInfo->m_strMessage);
    RECT workArea = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const SIZE size = {window.right - window.left, window.bottom - window.top};
    const POINT corner = BottomRightCorner(workArea, size);
    MoveWindow(corner.x, corner.y, size.cx, size.cy);
    if (const wchar_t* caption = ActionButtonCaption(m_pInfo->m_nType))
        m_btnAction.SetWindowText(caption);
}

void CMessageDlg::OnOK()
{
    RemoveNotification();
    EndDialog(IDOK);
}

void CMessageDlg::OnCancel()
{
    RemoveNotification();
    EndDialog(IDCANCEL);
}

void CMessageDlg::RemoveNotification()
{
    // A balloon still shown (Esc or a close request reached the hidden dialog) goes first,
    // without answering: its answer would reach a dialog that has ended.
    CBalloonWnd::CloseFor(this);
    // Also when no icon was added: the call then fails, which is absorbed.
    NOTIFYICONDATAW record = MessageTrayIconRemoval(m_hWnd);
    ::Shell_NotifyIconW(NIM_DELETE, &record);
}

LRESULT CMessageDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(
            OnCtlColor(message, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    default:
        return CDialog::WindowProc(message, wParam, lParam);
    }
}

void CMessageDlg::OnPaint()
{
    const CPaintDC dc(m_hWnd);
    if (!::IsIconic(m_hWnd))
        ::FillRect(dc, &dc.m_ps.rcPaint, m_brush.get());
}

HBRUSH CMessageDlg::OnCtlColor(UINT message, HDC dc, HWND control)
{
    const auto defaultBrush = reinterpret_cast<HBRUSH>(Default());
    ::SetBkColor(dc, kBackgroundColor);
    if (message == WM_CTLCOLORDLG || control == m_wndMessage.m_hWnd)
        return m_brush.get();
    return defaultBrush;
}
