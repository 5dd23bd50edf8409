#include "ui/BalloonWnd.h"

#include "framework/DeviceContext.h"
#include "ui/UpdateTheme.h"

#include <windowsx.h>

#include <vector>

namespace
{
constexpr UINT_PTR kTimeoutTimer = 1;
constexpr DWORD kFadeMilliseconds = 200;
constexpr int kCornerEllipse = 5;
constexpr int kContentGap = 5;
constexpr int kImageLeft = 8;
constexpr int kTitleTop = 5;
constexpr int kSeparatorLines = 2;
constexpr UINT kTitleFormat = DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE;
constexpr UINT kMessageFormat = DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK;
constexpr UINT kImageListFlags = ILC_COLOR24 | ILC_MASK;

SIZE BitmapSize(HBITMAP bitmap, bool& bRead)
{
    BITMAP info = {};
    bRead = bitmap != nullptr && ::GetObjectW(bitmap, sizeof(info), &info) != 0;
    return SIZE{info.bmWidth, info.bmHeight};
}

// A button image is an icon drawn through a list of its own, so that its transparent
// parts show the colour behind the button.
void DrawButtonImage(HDC dc, HICON icon, SIZE size, POINT at, COLORREF background)
{
    const unique_himagelist list(::ImageList_Create(size.cx, size.cy, kImageListFlags, 1, 0));
    if (!list)
        return;
    ::ImageList_ReplaceIcon(list.get(), -1, icon);
    ::ImageList_SetBkColor(list.get(), background);
    ::ImageList_Draw(list.get(), 0, dc, at.x, at.y, ILD_NORMAL);
}

RECT ClientRect(HWND window)
{
    RECT client = {};
    ::GetClientRect(window, &client);
    return client;
}

bool SystemFlag(UINT action)
{
    BOOL value = FALSE;
    return ::SystemParametersInfoW(action, 0, &value, 0) && value;
}

POINT PointFrom(LPARAM lParam)
{
    return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}
} // namespace

CBalloonWnd::CBalloonWnd(const CUpdateTheme* pTheme) : m_pTheme(pTheme)
{
    // Only a module already loaded is asked: the balloon loads none for a fade.
    if (const HMODULE user32 = ::GetModuleHandleW(L"USER32.DLL"))
        m_pfnAnimateWindow = reinterpret_cast<AnimateWindowFunction>(
            reinterpret_cast<void (*)()>(::GetProcAddress(user32, "AnimateWindow")));
    if (m_pTheme->m_hMsgIcon)
        SetIconImageScaled(m_pTheme->m_hMsgIcon.get(), m_pTheme->m_sizeMsgIcon.cx,
                           m_pTheme->m_sizeMsgIcon.cy);
}

CBalloonWnd::~CBalloonWnd() = default;

bool CBalloonWnd::ShowBalloon(const std::wstring& strTitle, const std::wstring& strContent,
                              POINT ptAnchor, const CUpdateTheme* pTheme, CWnd* pNotifyWnd,
                              const std::wstring& strURL, DWORD dwTimeout,
                              const std::wstring& strActionName)
{
    return ShowBalloon(std::make_unique<CBalloonWnd>(pTheme), strTitle, strContent, ptAnchor,
                       pNotifyWnd, strURL, dwTimeout, strActionName);
}

bool CBalloonWnd::ShowBalloon(std::unique_ptr<CBalloonWnd> pBalloon, const std::wstring& strTitle,
                              const std::wstring& strContent, POINT ptAnchor, CWnd* pNotifyWnd,
                              const std::wstring& strURL, DWORD dwTimeout,
                              const std::wstring& strActionName)
{
    pBalloon->m_pNotifyWnd = pNotifyWnd;
    pBalloon->m_strActionName = strActionName;
    // A failed creation, even one that got as far as destroying its window, never set
    // BW_DELETE_ON_DESTROY: the object is still ours to free.
    if (!pBalloon->CreateBalloon(strTitle, strContent, ptAnchor, strURL, dwTimeout, nullptr))
        return false;
    // From here on the balloon deletes itself when it closes.
    pBalloon.release();
    return true;
}

void CBalloonWnd::CloseFor(const CWnd* pNotifyWnd)
{
    std::vector<HWND> windows;
    const auto collect = [](HWND window, LPARAM lParam) -> BOOL {
        const auto atom = static_cast<ATOM>(::GetClassLongPtrW(window, GCW_ATOM));
        if (atom != 0 && (atom == s_atomBalloonWndClass || atom == s_atomBalloonWndClassDS))
            reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
        return TRUE;
    };
    ::EnumThreadWindows(::GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&windows));
    // Looked up again one by one: closing one balloon must not leave a stale pointer.
    for (HWND window : windows)
    {
        auto* pBalloon = static_cast<CBalloonWnd*>(FromHandlePermanent(window));
        if (pBalloon == nullptr || pNotifyWnd == nullptr || pBalloon->m_pNotifyWnd != pNotifyWnd)
            continue;
        pBalloon->m_pNotifyWnd = nullptr;
        pBalloon->CloseBalloon(true);
    }
}

BOOL CBalloonWnd::CreateBalloon(const std::wstring& strTitle, const std::wstring& strContent,
                                POINT ptAnchor, const std::wstring& strURL, DWORD dwTimeout,
                                HICON hIcon)
{
    m_strContent = strContent;
    m_ptAnchor = ptAnchor;
    if (m_hWnd != nullptr)
        UpdateLayout();
    // BW_DELETE_ON_DESTROY comes once the window exists: a creation that fails after the
    // first message destroys the window, and the object is then still the caller's.
    m_dwOptions = BW_SHOW_CLOSE_BUTTON | BW_TOPMOST;
    m_strURL = strURL;
    m_dwTimeout = dwTimeout;
    if (hIcon != nullptr)
        SetIconImage(hIcon);
    const HWND hOwner = GetSafeOwner();

    if (m_pContentFont == nullptr)
    {
        m_pContentFont = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
        if (m_pContentFont == nullptr)
            return FALSE;
    }
    if (!m_pTitleFont)
    {
        LOGFONTW font = {};
        ::GetObjectW(m_pContentFont, sizeof(font), &font);
        font.lfWeight = FW_BOLD;
        m_pTitleFont.reset(::CreateFontIndirectW(&font));
        if (!m_pTitleFont)
            return FALSE;
    }

    const ATOM atom = RegisterBalloonClasses(TRUE);
    if (atom == 0)
        return FALSE;

    if (!SystemFlag(SPI_GETTOOLTIPANIMATION) || !SystemFlag(SPI_GETTOOLTIPFADE) ||
        m_pfnAnimateWindow == nullptr)
        m_dwOptions |= BW_NO_SHOW_ANIMATION | BW_NO_HIDE_ANIMATION;

    const DWORD exStyle = WS_EX_TOOLWINDOW | ((m_dwOptions & BW_TOPMOST) ? WS_EX_TOPMOST : 0);
    // The layout replaces the first rectangle.
    if (!CreateEx(exStyle, MAKEINTATOM(atom), strTitle.c_str(), WS_POPUP, RECT{0, 0, 10, 10},
                  hOwner, 0))
        return FALSE;
    m_dwOptions |= BW_DELETE_ON_DESTROY;
    UpdateLayout();
    DisplayBalloon();
    return TRUE;
}

ATOM CBalloonWnd::RegisterBalloonClasses(BOOL bShadow)
{
    if (s_atomBalloonWndClass == 0)
    {
        WNDCLASSEXW description = {sizeof(description)};
        description.style = CS_DROPSHADOW | CS_SAVEBITS | CS_DBLCLKS;
        description.lpfnWndProc = &CWnd::WndProc;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        description.hbrBackground = ::GetSysColorBrush(COLOR_WINDOW);
        description.lpszClassName = L"BalloonWndClassDS";
        s_atomBalloonWndClassDS = ::RegisterClassExW(&description);
        description.style &= ~CS_DROPSHADOW;
        description.lpszClassName = L"BalloonWndClass";
        s_atomBalloonWndClass = ::RegisterClassExW(&description);
    }
    return bShadow && s_atomBalloonWndClassDS != 0 ? s_atomBalloonWndClassDS
                                                   : s_atomBalloonWndClass;
}

void CBalloonWnd::SetBitmapImage(HBITMAP hBitmap, COLORREF crMask)
{
    m_ilIcon.reset();
    bool bRead = false;
    const SIZE size = BitmapSize(hBitmap, bRead);
    if (bRead)
    {
        m_ilIcon.reset(::ImageList_Create(size.cx, size.cy, kImageListFlags, 1, 0));
        if (m_ilIcon)
            ::ImageList_AddMasked(m_ilIcon.get(), hBitmap, crMask);
    }
    LayoutIfCreated();
}

void CBalloonWnd::SetBitmapImage(HBITMAP hColor, HBITMAP hMask)
{
    m_ilIcon.reset();
    bool bRead = false;
    const SIZE size = BitmapSize(hColor, bRead);
    if (bRead)
    {
        m_ilIcon.reset(::ImageList_Create(size.cx, size.cy, kImageListFlags, 1, 0));
        if (m_ilIcon)
            ::ImageList_Add(m_ilIcon.get(), hColor, hMask);
    }
    LayoutIfCreated();
}

void CBalloonWnd::SetIconImage(HICON hIcon)
{
    m_ilIcon.reset();
    ICONINFO info = {};
    if (hIcon == nullptr || !::GetIconInfo(hIcon, &info))
    {
        LayoutIfCreated();
        return;
    }
    const unique_hbitmap color(info.hbmColor);
    const unique_hbitmap mask(info.hbmMask);
    SetBitmapImage(color.get(), mask.get());
}

void CBalloonWnd::SetIconImageScaled(HICON hIcon, int cx, int cy)
{
    ICONINFO info = {};
    if (hIcon == nullptr || !::GetIconInfo(hIcon, &info))
        return;
    const unique_hbitmap color(info.hbmColor);
    const unique_hbitmap mask(info.hbmMask);
    bool bRead = false;
    const SIZE size = BitmapSize(color.get(), bRead);
    if (!bRead)
        return;

    const COLORREF background = m_pTheme->m_clrBackground;
    const CClientDC screen(nullptr);
    const CMemoryDC source(screen);
    const CMemoryDC target(screen);
    const unique_hbitmap drawn(::CreateCompatibleBitmap(screen, size.cx, size.cy));
    const unique_hbitmap scaled(::CreateCompatibleBitmap(screen, cx, cy));
    {
        const SelectGuard selectDrawn(source, drawn.get());
        const SelectGuard selectScaled(target, scaled.get());
        FillSolidRect(source, RECT{0, 0, size.cx, size.cy}, background);
        ::DrawIconEx(source, 0, 0, hIcon, size.cx, size.cy, 0, nullptr, DI_NORMAL);
        ::SetStretchBltMode(target, HALFTONE);
        ::StretchBlt(target, 0, 0, cx, cy, source, 0, 0, size.cx, size.cy, SRCCOPY);
    }
    // The icon's transparent parts took the background colour, which so becomes the mask.
    SetBitmapImage(scaled.get(), background);
}

void CBalloonWnd::LayoutIfCreated()
{
    if (m_hWnd != nullptr)
        UpdateLayout();
}

BalloonThemeMetrics CBalloonWnd::ThemeMetrics() const
{
    BalloonThemeMetrics metrics;
    metrics.sizeMsgIcon = m_pTheme->m_sizeMsgIcon;
    metrics.sizeCloseIcon = m_pTheme->m_sizeCloseIcon;
    metrics.sizeButtonIcon = m_pTheme->m_sizeButtonIcon;
    metrics.bHasButtonIcon = static_cast<bool>(m_pTheme->m_hButtonIcon);
    metrics.bTitleBar = m_pTheme->m_bTitleBar;
    return metrics;
}

RECT CBalloonWnd::GetWorkArea()
{
    if (::IsRectEmpty(&m_rcWorkArea))
    {
        MONITORINFO monitor = {sizeof(monitor)};
        if (::GetMonitorInfoW(::MonitorFromPoint(m_ptAnchor, MONITOR_DEFAULTTONEAREST), &monitor))
            m_rcWorkArea = monitor.rcWork;
    }
    return m_rcWorkArea;
}

AnchorQuadrant CBalloonWnd::GetAnchorQuadrant()
{
    return AnchorQuadrantOf(GetWorkArea(), m_ptAnchor);
}

SIZE CBalloonWnd::MeasureClientArea()
{
    const CClientDC dc(m_hWnd);
    const SIZE header = DrawHeader(dc, false);
    const SIZE content = DrawContent(dc, 0, false);
    return BalloonClientSize(header, content);
}

void CBalloonWnd::UpdateLayout()
{
    const SIZE client = MeasureClientArea();
    ::SetRectEmpty(&m_rcWorkArea);
    const BalloonPlacement placement = PlaceBalloon(client, m_ptAnchor, GetWorkArea());
    const RECT& window = placement.rcWindow;
    MoveWindow(window.left, window.top, window.right - window.left, window.bottom - window.top,
               TRUE);
    PlaceButtons();

    const unique_hrgn tail(::CreatePolygonRgn(placement.ptTail, 3, ALTERNATE));
    const RECT& body = placement.rcBody;
    const unique_hrgn bodyRegion(::CreateRoundRectRgn(body.left, body.top, body.right, body.bottom,
                                                      kCornerEllipse, kCornerEllipse));
    unique_hrgn shape(::CreateRectRgn(0, 0, 0, 0));
    ::CombineRgn(shape.get(), tail.get(), bodyRegion.get(), RGN_OR);
    if (!m_rgnShape)
        m_rgnShape.reset(::CreateRectRgn(0, 0, 1, 1));
    // An unchanged shape costs no region change and no forced redraw.
    if (::EqualRgn(shape.get(), m_rgnShape.get()))
        return;
    ::CombineRgn(m_rgnShape.get(), shape.get(), nullptr, RGN_COPY);
    // The window owns the region from here on.
    ::SetWindowRgn(m_hWnd, shape.release(), TRUE);
    ::RedrawWindow(m_hWnd, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// The buttons are placed with the window, which moves nowhere else, and drawn where they
// were placed: they take their clicks from the moment the window is placed. Placed only
// when drawn, a balloon before its first paint had no buttons, and a click on the close
// button counted as a click on the body, which accepts.
void CBalloonWnd::PlaceButtons()
{
    const RECT client = ClientRect(m_hWnd);
    if ((m_dwOptions & BW_SHOW_CLOSE_BUTTON) && m_pTheme->m_hCloseIcon)
        m_rcCloseButton = BalloonCloseButtonRect(client.right, m_pTheme->m_sizeCloseIcon);
    if (m_pTheme->m_hButtonIcon)
        m_rcActionButton =
            BalloonActionButtonRect(SIZE{client.right, client.bottom}, m_pTheme->m_sizeButtonIcon);
}

SIZE CBalloonWnd::DrawHeader(HDC hDC, bool bDraw)
{
    const BalloonThemeMetrics metrics = ThemeMetrics();
    const bool bShowClose = (m_dwOptions & BW_SHOW_CLOSE_BUTTON) != 0;
    const LONG clientWidth = ClientRect(m_hWnd).right;
    const SelectGuard selectFont(hDC, m_pTitleFont.get());

    const std::wstring title = GetWindowText();
    RECT titleRect = {};
    ::DrawTextW(hDC, title.c_str(), -1, &titleRect, DT_CALCRECT | kTitleFormat);
    const SIZE header =
        BalloonHeaderSize(metrics, bShowClose,
                          SIZE{titleRect.right - titleRect.left, titleRect.bottom - titleRect.top});
    if (!bDraw)
        return header;

    const unique_hbrush background(::CreateSolidBrush(m_pTheme->m_clrTitleBackground));
    const RECT band = {0, 0, clientWidth, header.cy};
    ::FillRect(hDC, &band, background.get());

    if (bShowClose && m_pTheme->m_hCloseIcon)
    {
        DrawButtonImage(hDC, m_pTheme->m_hCloseIcon.get(), m_pTheme->m_sizeCloseIcon,
                        POINT{m_rcCloseButton.left, m_rcCloseButton.top},
                        m_pTheme->m_clrTitleBackground);
    }

    ::SetBkMode(hDC, TRANSPARENT);
    ::SetTextColor(hDC, m_pTheme->m_clrTitleText);
    RECT titleArea = {BalloonTitleLeft(metrics), kTitleTop, clientWidth, header.cy};
    ::DrawTextW(hDC, title.c_str(), -1, &titleArea, kTitleFormat);

    if (m_pTheme->m_bTitleBar)
    {
        // Declared before the selection, so the previous pen is back before they go.
        const unique_hpen upper(::CreatePen(PS_SOLID, 1, m_pTheme->m_clrSeparator0));
        const unique_hpen lower(::CreatePen(PS_SOLID, 1, m_pTheme->m_clrSeparator1));
        const SelectGuard selectPen(hDC, upper.get());
        const int upperY = header.cy - kSeparatorLines;
        ::MoveToEx(hDC, 0, upperY, nullptr);
        ::LineTo(hDC, clientWidth, upperY);
        ::SelectObject(hDC, lower.get());
        ::MoveToEx(hDC, 0, upperY + 1, nullptr);
        ::LineTo(hDC, clientWidth, upperY + 1);
    }
    return header;
}

SIZE CBalloonWnd::DrawContent(HDC hDC, int nTop, bool bDraw)
{
    const BalloonThemeMetrics metrics = ThemeMetrics();
    const SelectGuard selectFont(hDC, m_pContentFont);

    std::optional<SIZE> message;
    if (!m_strContent.empty())
    {
        const RECT workArea = GetWorkArea();
        RECT measured = {0, nTop, kBalloonWrapWidth, workArea.bottom - workArea.top};
        ::DrawTextW(hDC, m_strContent.c_str(), -1, &measured, DT_CALCRECT | kMessageFormat);
        message = SIZE{measured.right - measured.left, measured.bottom - measured.top};
    }
    const RECT content = BalloonContentRect(metrics, nTop, message);
    if (bDraw)
    {
        ::SetBkMode(hDC, TRANSPARENT);
        ::SetTextColor(hDC, m_pTheme->m_clrText);
        RECT text = {BalloonMessageLeft(metrics), nTop, content.right, content.bottom};
        ::DrawTextW(hDC, m_strContent.c_str(), -1, &text, kMessageFormat);

        if (m_ilIcon)
        {
            ::ImageList_SetBkColor(m_ilIcon.get(), m_pTheme->m_clrBackground);
            ::ImageList_Draw(m_ilIcon.get(), 0, hDC, kImageLeft,
                             BalloonImageTop(metrics, nTop, content), ILD_NORMAL);
        }

        if (m_pTheme->m_hButtonIcon)
        {
            DrawButtonImage(hDC, m_pTheme->m_hButtonIcon.get(), m_pTheme->m_sizeButtonIcon,
                            POINT{m_rcActionButton.left, m_rcActionButton.top},
                            m_pTheme->m_clrBackground);
        }
    }
    return SIZE{content.right - content.left, content.bottom - content.top};
}

void CBalloonWnd::DrawClientArea(HDC hDC)
{
    const SIZE header = DrawHeader(hDC, true);
    DrawContent(hDC, header.cy + kContentGap, true);
}

void CBalloonWnd::DrawNonClientArea(HDC hDC)
{
    RECT window = {};
    ::GetWindowRect(m_hWnd, &window);
    POINT clientOrigin = {0, 0};
    ::ClientToScreen(m_hWnd, &clientOrigin);
    RECT client = ClientRect(m_hWnd);
    ::OffsetRect(&client, clientOrigin.x - window.left, clientOrigin.y - window.top);
    ::OffsetRect(&window, -window.left, -window.top);

    ::ExcludeClipRect(hDC, client.left, client.top, client.right, client.bottom);
    FillSolidRect(hDC, window, m_pTheme->m_clrBackground);
    ::SelectClipRgn(hDC, nullptr);
    const unique_hbrush outline(::CreateSolidBrush(m_pTheme->m_clrBorder));
    ::FrameRgn(hDC, m_rgnShape.get(), outline.get(), 1, 1);
}

void CBalloonWnd::DisplayBalloon()
{
    ShowWindow(SW_SHOWNOACTIVATE);
    if (m_hWnd == nullptr)
        return;
    // A screen reader reads the new balloon out as it reads a message box.
    ::NotifyWinEvent(EVENT_SYSTEM_ALERT, m_hWnd, OBJID_CLIENT, CHILDID_SELF);
    if (m_dwTimeout > 0)
        m_nTimerId = ::SetTimer(m_hWnd, kTimeoutTimer, m_dwTimeout, nullptr);
    else
        ::KillTimer(m_hWnd, m_nTimerId);
}

void CBalloonWnd::CloseBalloon(bool bCancel)
{
    if (m_pNotifyWnd != nullptr && m_pNotifyWnd->GetSafeHwnd() != nullptr)
        ::PostMessageW(m_pNotifyWnd->GetSafeHwnd(), WM_COMMAND, bCancel ? IDCANCEL : IDOK, 0);
    ShowWindow(SW_HIDE);
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    // With BW_DELETE_ON_DESTROY the object is gone once this returns.
    DestroyWindow();
}

void CBalloonWnd::PostNcDestroy()
{
    CWnd::PostNcDestroy();
    if (m_dwOptions & BW_DELETE_ON_DESTROY)
        delete this;
}

LRESULT CBalloonWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_ERASEBKGND:
        return OnEraseBkgnd(reinterpret_cast<HDC>(wParam));
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_NCPAINT:
        OnNcPaint();
        return 0;
    case WM_LBUTTONDOWN:
        OnLButtonDown(PointFrom(lParam));
        return 0;
    case WM_LBUTTONUP:
        OnLButtonUp(PointFrom(lParam));
        return 0;
    case WM_NCCALCSIZE:
        // Whether or not wParam asks for valid rectangles, the first rectangle comes first.
        OnNcCalcSize(*reinterpret_cast<RECT*>(lParam));
        return 0;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return 0;
    case WM_NCHITTEST:
        return OnNcHitTest();
    case WM_MOUSEMOVE:
        OnMouseMove(PointFrom(lParam));
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_SHOWWINDOW:
        OnShowWindow(static_cast<BOOL>(wParam));
        return 0;
    case WM_PRINT:
        return OnPrint(reinterpret_cast<HDC>(wParam), static_cast<UINT>(lParam));
    case WM_PRINTCLIENT:
        OnPrintClient(reinterpret_cast<HDC>(wParam), static_cast<UINT>(lParam));
        return 0;
    case WM_GETOBJECT:
        return OnGetObject(wParam, lParam);
    case WM_COMMAND:
        OnCommand(LOWORD(wParam));
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

BOOL CBalloonWnd::OnEraseBkgnd(HDC hDC)
{
    FillSolidRect(hDC, ClientRect(m_hWnd), m_pTheme->m_clrBackground);
    return TRUE;
}

void CBalloonWnd::OnPaint()
{
    const CPaintDC dc(m_hWnd);
    DrawClientArea(dc);
}

void CBalloonWnd::OnNcPaint()
{
    const CWindowDC dc(m_hWnd);
    DrawNonClientArea(dc);
}

void CBalloonWnd::OnLButtonDown(POINT point)
{
    if (::PtInRect(&m_rcCloseButton, point))
        m_nCloseButtonState |= BWS_PRESSED;
    else if (::PtInRect(&m_rcActionButton, point))
        m_nActionButtonState |= BWS_PRESSED;
    else
        return;
    ::SetCapture(m_hWnd);
    OnMouseMove(point);
}

void CBalloonWnd::OnLButtonUp(POINT point)
{
    if ((m_dwOptions & BW_SHOW_CLOSE_BUTTON) && (m_nCloseButtonState & BWS_PRESSED))
    {
        ::ReleaseCapture();
        m_nCloseButtonState &= ~BWS_PRESSED;
        if (::PtInRect(&m_rcCloseButton, point))
            CloseBalloon(true);
        return;
    }
    if (m_nActionButtonState & BWS_PRESSED)
    {
        ::ReleaseCapture();
        m_nActionButtonState &= ~BWS_PRESSED;
        if (::PtInRect(&m_rcActionButton, point))
            CloseBalloon(false);
        return;
    }
    // Without an action button the whole balloon, header included, is the button.
    if (!m_strURL.empty() && ::IsRectEmpty(&m_rcActionButton))
    {
        const RECT client = ClientRect(m_hWnd);
        if (::PtInRect(&client, point))
            CloseBalloon(false);
    }
}

void CBalloonWnd::OnNcCalcSize(RECT& rcProposed)
{
    rcProposed = BalloonClientFromWindow(rcProposed, GetAnchorQuadrant());
}

void CBalloonWnd::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kTimeoutTimer)
        return;
    ::KillTimer(m_hWnd, m_nTimerId);
    CloseBalloon(true);
}

UINT CBalloonWnd::OnNcHitTest()
{
    // The border and the tail take part in clicks as client area.
    return HTCLIENT;
}

void CBalloonWnd::OnMouseMove(POINT point)
{
    const CClientDC dc(m_hWnd);
    if ((m_dwOptions & BW_SHOW_CLOSE_BUTTON) && !::IsRectEmpty(&m_rcCloseButton))
        TrackButton(dc, point, m_nCloseButtonState, m_rcCloseButton, m_pTheme->m_hCloseIcon.get(),
                    m_pTheme->m_hCloseSelIcon.get(), m_pTheme->m_sizeCloseIcon,
                    m_pTheme->m_clrTitleBackground);
    if (!::IsRectEmpty(&m_rcActionButton))
        TrackButton(dc, point, m_nActionButtonState, m_rcActionButton,
                    m_pTheme->m_hButtonIcon.get(), m_pTheme->m_hButtonSelIcon.get(),
                    m_pTheme->m_sizeButtonIcon, m_pTheme->m_clrBackground);
}

// The image follows the pointer, hot inside and normal outside; while the button is held
// inside it, every movement draws the hot image again.
void CBalloonWnd::TrackButton(HDC hDC, POINT point, UINT& nState, const RECT& rcButton,
                              HICON hNormal, HICON hHot, SIZE size, COLORREF crBackground)
{
    const UINT pressed = nState & BWS_PRESSED;
    nState &= ~BWS_PRESSED;
    const UINT newState = ::PtInRect(&rcButton, point) ? (BWS_HOT | pressed) : BWS_NORMAL;
    const HICON image = (newState & BWS_HOT) ? hHot : hNormal;
    if (newState != nState && image != nullptr)
    {
        DrawButtonImage(hDC, image, size, POINT{rcButton.left, rcButton.top}, crBackground);
        nState = newState;
    }
    nState |= pressed;
}

void CBalloonWnd::OnDestroy()
{
    if (m_pAccessible)
        m_pAccessible->Disconnect();
    Default();
}

void CBalloonWnd::OnClose()
{
    CloseBalloon(true);
}

void CBalloonWnd::OnShowWindow(BOOL bShow)
{
    if (m_pfnAnimateWindow == nullptr)
        return;
    if (bShow && !(m_dwOptions & BW_NO_SHOW_ANIMATION))
        m_pfnAnimateWindow(m_hWnd, kFadeMilliseconds, AW_BLEND);
    else if (!bShow && !(m_dwOptions & BW_NO_HIDE_ANIMATION))
        m_pfnAnimateWindow(m_hWnd, kFadeMilliseconds, AW_BLEND | AW_HIDE);
}

LRESULT CBalloonWnd::OnPrint(HDC hDC, UINT uFlags)
{
    if (uFlags & PRF_NONCLIENT)
        DrawNonClientArea(hDC);
    return Default();
}

void CBalloonWnd::OnPrintClient(HDC hDC, UINT uFlags)
{
    if (uFlags & PRF_ERASEBKGND)
        ::SendMessageW(m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hDC), 0);
    if (uFlags & PRF_CLIENT)
        DrawClientArea(hDC);
}

LRESULT CBalloonWnd::OnGetObject(WPARAM wParam, LPARAM lParam)
{
    // The object id arrives as a 32-bit value, whatever the width of lParam.
    if (static_cast<LONG>(static_cast<DWORD>(lParam)) != OBJID_CLIENT)
        return Default();
    if (!m_pAccessible)
    {
        m_pAccessible.Attach(new CBalloonAccessible(
            m_hWnd, BalloonAccessibleText{GetWindowText(), m_strContent, m_strActionName},
            [this] { return ActionRects(); }));
    }
    return ::LresultFromObject(__uuidof(IAccessible), wParam,
                               static_cast<IAccessible*>(m_pAccessible.Get()));
}

// A screen reader's default action arrives as the command a click on that button gives.
void CBalloonWnd::OnCommand(UINT nID)
{
    if (nID == IDOK || nID == IDCANCEL)
        CloseBalloon(nID == IDCANCEL);
}

BalloonActionRects CBalloonWnd::ActionRects() const
{
    return BalloonActionRects{m_rcActionButton, m_rcCloseButton};
}
