#include "ui/MessageDlg.h"

#include "framework/DeviceContext.h"
#include "framework/Dpi.h"
#include "res/resource.h"
#include "ui/BalloonWnd.h"
#include "ui/DesktopLayout.h"
#include "ui/MessageDlgValues.h"
#include "ui/NotifyIconShell.h"
#include "ui/TextFit.h"
#include "ui/UpdateTheme.h"

#include <shellapi.h>

#include <algorithm>

namespace
{
// Light yellow, behind the box and its message.
constexpr COLORREF kBackgroundColor = 0x00E0FFFF;
// What a click on the balloon opens is fixed; the balloon only needs it to be non-empty.
constexpr wchar_t kBalloonClickTarget[] = L"url";
// The balloon stays until the user answers it; the dialog's own timer postpones it.
constexpr DWORD kBalloonTimeout = 0xFFFFFFFF;
constexpr UINT_PTR kAnswerTimer = 1;
// As an edit control wraps: a word longer than the line is broken inside.
constexpr UINT kMessageFormat = DT_NOPREFIX | DT_WORDBREAK | DT_EDITCONTROL;

// A child window's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child)
{
    RECT rect = {};
    ::GetWindowRect(child, &rect);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The dialog base units of a font, as the dialog manager measures them: the average width
// of the Latin letters and the line height. Never 0, so that they can divide.
SIZE FontBaseUnits(HWND window, HFONT font)
{
    static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const CClientDC dc(window);
    const SelectGuard selected(dc, font);
    RECT rect = {};
    ::DrawTextW(dc, kLetters, 52, &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    return SIZE{std::max(1L, (rect.right / 26 + 1) / 2), std::max(1L, rect.bottom)};
}

HFONT WindowFont(HWND window)
{
    return reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0));
}
} // namespace

CMessageDlg::CMessageDlg(std::wstring strTitle, std::wstring strMessage, const wchar_t* pszAction,
                         const CUpdateTheme* pTheme, DWORD dwAnswerTimeout)
    : CDialog(IDD_MESSAGE), m_strTitle(std::move(strTitle)), m_strMessage(std::move(strMessage)),
      m_pszAction(pszAction), m_pTheme(pTheme), m_dwAnswerTimeout(dwAnswerTimeout),
      m_brush(::CreateSolidBrush(kBackgroundColor))
{
    UseMessageFont();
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
    // The box has no caption bar: the title names it in the task switcher.
    SetWindowText(m_strTitle);
    // The box lays itself out again when its DPI changes, from the template's layout.
    LayOutDialogOwnDpiChange(m_hWnd);
    RecordTemplateLayout();
    RECT window = {};
    ::GetWindowRect(m_hWnd, &window);
    // A shell started again (Explorer restarted) broadcasts this; an elevated run would not
    // receive it from a shell without elevation unless it is let through. The results are
    // not checked: without it the icon is not added again.
    m_nTaskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    if (m_nTaskbarCreated != 0)
        ::ChangeWindowMessageFilterEx(m_hWnd, m_nTaskbarCreated, MSGFLT_ALLOW, nullptr);
    // A timer that cannot be made leaves the offer waiting for its answer, as before.
    ::SetTimer(m_hWnd, kAnswerTimer, m_dwAnswerTimeout, nullptr);
    // A shell that refuses the icon (not ready yet at logon) leaves nothing for a balloon
    // to point at, and a balloon may not be made: the offer is shown in the box instead.
    if (m_pTheme == nullptr || !ShowBalloonPresentation(window))
        ShowPlainPresentation();
    // No control takes the focus: focusing one would activate the dialog.
    return FALSE;
}

bool CMessageDlg::ShowBalloonPresentation(const RECT& window)
{
    // At the system's small-icon size for the DPI, made from the theme's file; the theme's
    // own 16 x 16 icon where the file gives none.
    const int iconSize = SystemMetricForDpi(SM_CXSMICON, WindowDpi(m_hWnd));
    m_hTrayIcon = MakeIconFromFile(m_pTheme->m_aTrayIconFile, iconSize, iconSize);
    if (!AddTrayIcon())
    {
        m_hTrayIcon.reset();
        return false;
    }
    m_bBalloon = true;
    // Never activated and never in the task switcher: the balloon is what the user sees.
    // The dialog is shown, out of sight, so that the modal loop does not show (and
    // activate) it; its action button stays disabled, so no key can accept for it.
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE,
                        ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW |
                            WS_EX_NOACTIVATE);
    ::EnableWindow(m_btnAction.m_hWnd, FALSE);
    ::SetWindowPos(m_hWnd, nullptr, -(window.right - window.left), -(window.bottom - window.top), 0,
                   0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    m_trayPos.m_hwndOwner = m_hWnd;
    m_trayPos.m_nIconId = MESSAGE_TRAY_ICON_ID;
    POINT anchor = {};
    if (m_trayPos.GetIconAnchor(anchor) != 0 &&
        CBalloonWnd::ShowBalloon(m_strTitle, m_strMessage, anchor, m_pTheme, this,
                                 kBalloonClickTarget, kBalloonTimeout, ActionCaption()))
        return true;
    UndoBalloonPresentation();
    return false;
}

bool CMessageDlg::AddTrayIcon()
{
    NOTIFYICONDATAW record = MessageTrayIconAddition(
        m_hWnd, m_hTrayIcon ? m_hTrayIcon.get() : m_pTheme->m_hTrayIcon.get(), m_strTitle);
    if (!CNotifyIconShell::Notify(NIM_ADD, record))
        return false;
    // Selections arrive as NIN_SELECT and NIN_KEYSELECT; a shell that keeps the old way
    // only misses the keyboard, which is absorbed.
    NOTIFYICONDATAW version = MessageTrayIconVersion(m_hWnd);
    CNotifyIconShell::Notify(NIM_SETVERSION, version);
    return true;
}

void CMessageDlg::UndoBalloonPresentation()
{
    m_bBalloon = false;
    NOTIFYICONDATAW record = MessageTrayIconRemoval(m_hWnd);
    CNotifyIconShell::Notify(NIM_DELETE, record);
    m_hTrayIcon.reset();
    m_trayPos.m_hwndOwner = nullptr;
    m_trayPos.m_nIconId = -1;
    // The template has neither style; the box is hidden until it is placed.
    ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE,
                        ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE) &
                            ~static_cast<LONG_PTR>(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE));
    ::EnableWindow(m_btnAction.m_hWnd, TRUE);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW |
                       SWP_FRAMECHANGED);
}

void CMessageDlg::ShowPlainPresentation()
{
    // The whole message, which a screen reader reads; the box draws what fits.
    m_wndMessage.SetWindowText(m_strMessage);
    if (m_pszAction != nullptr)
        m_btnAction.SetWindowText(m_pszAction);
    LayOutPlainBox(FirstLayoutDpi(), nullptr);
    // In front of other windows, yet the program the user types in keeps the keyboard.
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // A screen reader reads the new box out as it reads a message box.
    ::NotifyWinEvent(EVENT_SYSTEM_ALERT, m_hWnd, OBJID_CLIENT, CHILDID_SELF);
}

void CMessageDlg::RecordTemplateLayout()
{
    RECT window = {};
    RECT client = {};
    ::GetWindowRect(m_hWnd, &window);
    ::GetClientRect(m_hWnd, &client);
    m_template.units = FontBaseUnits(m_hWnd, WindowFont(m_hWnd));
    m_template.client = {client.right, client.bottom};
    m_template.frame = {window.right - window.left - client.right,
                        window.bottom - window.top - client.bottom};
    m_template.rcMessage = ChildRect(m_wndMessage.m_hWnd);
    m_template.rcButton = ChildRect(m_btnAction.m_hWnd);
    m_template.rcClose = ChildRect(m_wndClose.m_hWnd);
}

// The same for every DPI the box meets, so that a box moved to another monitor looks as
// one made there: the template's layout scaled by the base units of the message font for
// the DPI, the message fitted again, the box in its corner.
void CMessageDlg::LayOutPlainBox(UINT dpi, const RECT* pSuggested)
{
    const LOGFONTW logFont = MessageFontForDpi(dpi);
    unique_hfont font(::CreateFontIndirectW(&logFont));
    // A font that cannot be made leaves the box in the one it has.
    if (font)
    {
        for (const HWND control : {m_wndMessage.m_hWnd, m_btnAction.m_hWnd})
            ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
        m_font = std::move(font);
    }
    const SIZE units = FontBaseUnits(m_hWnd, WindowFont(m_wndMessage.m_hWnd));
    const auto place = [&](HWND control, const RECT& rect, UINT flags) {
        const RECT scaled = ScaleDialogRect(rect, m_template.units, units);
        ::SetWindowPos(control, nullptr, scaled.left, scaled.top, scaled.right - scaled.left,
                       scaled.bottom - scaled.top, SWP_NOZORDER | SWP_NOACTIVATE | flags);
    };
    place(m_wndMessage.m_hWnd, m_template.rcMessage, 0);
    place(m_btnAction.m_hWnd, m_template.rcButton, 0);
    LayOutCloseGlyph(dpi, ScaleDialogRect(m_template.rcClose, m_template.units, units));
    const RECT client = ScaleDialogRect(RECT{0, 0, m_template.client.cx, m_template.client.cy},
                                        m_template.units, units);
    const SIZE box = {client.right + m_template.frame.cx, client.bottom + m_template.frame.cy};
    // The corner of the monitor the user looks to for notifications: the taskbar's.
    const DesktopLayout desktop = ReadDesktopLayout();
    const RECT workArea = PlainBoxWorkArea(desktop);
    const MonitorArea* monitor = TaskbarMonitor(desktop);
    const int grow = FitMessage(box.cy, workArea);
    const SIZE size = {box.cx, box.cy + grow};
    const POINT position =
        pSuggested != nullptr
            ? PlainBoxPositionAfterDpiChange(
                  *pSuggested, monitor != nullptr ? monitor->rcMonitor : workArea, workArea, size)
            : BottomRightCorner(workArea, size);
    ::SetWindowPos(m_hWnd, nullptr, position.x, position.y, size.cx, size.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

// The glyph shows the close icon at the system's small-icon size for the DPI, drawn for
// that size (the module's icon holds the sizes of the usual scales; others are stretched
// from the nearest), and its control is as large as the picture, so that the target the
// user clicks grows with the box. An icon that cannot be loaded leaves the picture as it
// is, at the new place.
void CMessageDlg::LayOutCloseGlyph(UINT dpi, const RECT& rcScaled)
{
    const int size = SystemMetricForDpi(SM_CXSMICON, dpi);
    unique_hicon icon(
        static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_CLOSE),
                                        IMAGE_ICON, size, size, LR_DEFAULTCOLOR)));
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (icon)
    {
        // The control borrows the icon. The one it showed before is either the last
        // layout's, destroyed here once it is no longer shown, or the template's, which
        // the system shares and which is not ours to destroy.
        ::SendMessageW(m_wndClose.m_hWnd, STM_SETICON, reinterpret_cast<WPARAM>(icon.get()), 0);
        m_hCloseIcon = std::move(icon);
    }
    else
    {
        flags |= SWP_NOSIZE;
    }
    ::SetWindowPos(m_wndClose.m_hWnd, nullptr, rcScaled.left, rcScaled.top, size, size, flags);
}

std::wstring CMessageDlg::ActionCaption() const
{
    return m_pszAction != nullptr ? m_pszAction : m_btnAction.GetWindowText();
}

// Grows the message and the box to fit the message, up to a third of the work area's
// height; the rest of a longer message is cut with an ellipsis. How much the box grew.
int CMessageDlg::FitMessage(int boxHeight, const RECT& workArea)
{
    const RECT message = ChildRect(m_wndMessage.m_hWnd);
    const int width = message.right - message.left;
    const int height = message.bottom - message.top;

    const CClientDC dc(m_wndMessage.m_hWnd);
    const SelectGuard font(dc, WindowFont(m_wndMessage.m_hWnd));
    const auto measure = [&](const std::wstring& text) {
        RECT rect = {0, 0, width, 0};
        ::DrawTextW(dc, text.c_str(), -1, &rect, DT_CALCRECT | kMessageFormat);
        return static_cast<int>(rect.bottom);
    };
    const int room = std::max(0, static_cast<int>(workArea.bottom - workArea.top) / 3 - boxHeight);
    const int grow = std::clamp(measure(m_strMessage) - height, 0, room);
    m_strShownMessage = FitTextWithEllipsis(
        m_strMessage, [&](const std::wstring& text) { return measure(text) <= height + grow; });
    if (grow == 0)
        return 0;
    ::SetWindowPos(m_wndMessage.m_hWnd, nullptr, 0, 0, width, height + grow,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const RECT button = ChildRect(m_btnAction.m_hWnd);
    ::SetWindowPos(m_btnAction.m_hWnd, nullptr, button.left, button.top + grow, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return grow;
}

void CMessageDlg::OnDrawItem(const DRAWITEMSTRUCT& item)
{
    if (item.hwndItem != m_wndMessage.m_hWnd)
        return;
    RECT rect = item.rcItem;
    ::FillRect(item.hDC, &rect, BackgroundBrush());
    const SelectGuard font(item.hDC, WindowFont(item.hwndItem));
    ::SetBkMode(item.hDC, TRANSPARENT);
    ::SetTextColor(item.hDC, ::GetSysColor(COLOR_WINDOWTEXT));
    ::DrawTextW(item.hDC, m_strShownMessage.c_str(), -1, &rect, kMessageFormat);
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

void CMessageDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kAnswerTimer)
        return;
    // Nobody answered: the offer is postponed, not declined.
    RemoveNotification();
    EndDialog(IDTIMEOUT);
}

void CMessageDlg::OnTrayNotify(UINT nEvent)
{
    // A click on the icon, or Enter on it after Win+B, hands the balloon the keyboard.
    if (nEvent == NIN_SELECT || nEvent == NIN_KEYSELECT)
        CBalloonWnd::ActivateFor(this);
}

void CMessageDlg::OnTaskbarCreated()
{
    // The new taskbar knows no icon of the offer's: it is added again and the balloon
    // pointed at it. A refused icon leaves the balloon where it was.
    if (!m_bBalloon || m_bNotificationRemoved || !AddTrayIcon())
        return;
    POINT anchor = {};
    if (m_trayPos.GetIconAnchor(anchor) != 0)
        CBalloonWnd::MoveAnchorFor(this, anchor);
}

void CMessageDlg::OnDpiChanged(UINT nDpi, const RECT& suggested)
{
    // The dialog behind a balloon is out of sight; the balloon lays itself out.
    if (!m_bBalloon)
        LayOutPlainBox(nDpi, &suggested);
}

void CMessageDlg::OnDestroy()
{
    // Also a dialog destroyed without an answer, or ended by WM_QUIT, leaves no balloon
    // and no icon behind.
    RemoveNotification();
    ::KillTimer(m_hWnd, kAnswerTimer);
}

void CMessageDlg::RemoveNotification()
{
    if (m_bNotificationRemoved)
        return;
    m_bNotificationRemoved = true;
    ::KillTimer(m_hWnd, kAnswerTimer);
    // A balloon still shown (Esc or a close request reached the hidden dialog) goes first,
    // without answering: its answer would reach a dialog that has ended.
    CBalloonWnd::CloseFor(this);
    // Also when no icon was added: the call then fails, which is absorbed.
    NOTIFYICONDATAW record = MessageTrayIconRemoval(m_hWnd);
    CNotifyIconShell::Notify(NIM_DELETE, record);
}

LRESULT CMessageDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == m_nTaskbarCreated && m_nTaskbarCreated != 0)
    {
        OnTaskbarCreated();
        return 0;
    }
    switch (message)
    {
    case WM_DPICHANGED:
        OnDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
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
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_DRAWITEM:
        OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case MESSAGE_TRAY_CALLBACK:
        OnTrayNotify(LOWORD(lParam));
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        return CDialog::WindowProc(message, wParam, lParam);
    case WM_DESTROY:
        OnDestroy();
        return CDialog::WindowProc(message, wParam, lParam);
    default:
        return CDialog::WindowProc(message, wParam, lParam);
    }
}

void CMessageDlg::OnPaint()
{
    const CPaintDC dc(m_hWnd);
    if (!::IsIconic(m_hWnd))
        ::FillRect(dc, &dc.m_ps.rcPaint, BackgroundBrush());
}

HBRUSH CMessageDlg::OnCtlColor(UINT message, HDC dc, HWND control)
{
    const auto defaultBrush = reinterpret_cast<HBRUSH>(Default());
    if (IsHighContrast())
    {
        // The user's scheme: the message in the window-text colour on the window colour.
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
    }
    else
    {
        ::SetBkColor(dc, kBackgroundColor);
    }
    if (message == WM_CTLCOLORDLG || control == m_wndMessage.m_hWnd)
        return BackgroundBrush();
    return defaultBrush;
}

HBRUSH CMessageDlg::BackgroundBrush() const
{
    // The system's brush is borrowed: it is never deleted.
    return IsHighContrast() ? ::GetSysColorBrush(COLOR_WINDOW) : m_brush.get();
}

bool CMessageDlg::IsHighContrast() const
{
    return IsHighContrastOn();
}

UINT CMessageDlg::FirstLayoutDpi() const
{
    return WindowDpi(m_hWnd);
}
