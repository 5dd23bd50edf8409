#include "ui/BalloonWnd.h"

#include "framework/DeviceContext.h"
#include "ui/TextFit.h"
#include "ui/UpdateTheme.h"

#include <windowsx.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr UINT_PTR kTimeoutTimer = 1;
constexpr DWORD kFadeMilliseconds = 200;
constexpr int kSeparatorLines = 2;
constexpr UINT kTitleFormat = DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE | DT_END_ELLIPSIS;
// As an edit control wraps: a word longer than the line is broken inside.
constexpr UINT kMessageFormat = DT_NOPREFIX | DT_EXPANDTABS | DT_WORDBREAK | DT_EDITCONTROL;
constexpr UINT kImageListFlags = ILC_COLOR24 | ILC_MASK;
// The focus frame's distance outside the focused action.
constexpr int kFocusMargin = 1;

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

CBalloonWnd* CBalloonWnd::FindFor(const CWnd* pNotifyWnd)
{
    if (pNotifyWnd == nullptr)
        return nullptr;
    for (HWND window : ThreadBalloons())
    {
        auto* pBalloon = static_cast<CBalloonWnd*>(FromHandlePermanent(window));
        if (pBalloon != nullptr && pBalloon->m_pNotifyWnd == pNotifyWnd)
            return pBalloon;
    }
    return nullptr;
}

std::vector<HWND> CBalloonWnd::ThreadBalloons()
{
    std::vector<HWND> windows;
    const auto collect = [](HWND window, LPARAM lParam) -> BOOL {
        const auto atom = static_cast<ATOM>(::GetClassLongPtrW(window, GCW_ATOM));
        if (atom != 0 && (atom == s_atomBalloonWndClass || atom == s_atomBalloonWndClassDS))
            reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(window);
        return TRUE;
    };
    ::EnumThreadWindows(::GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

void CBalloonWnd::CloseFor(const CWnd* pNotifyWnd)
{
    // Looked up again one by one: closing one balloon must not leave a stale pointer.
    while (CBalloonWnd* pBalloon = FindFor(pNotifyWnd))
    {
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
    const HWND hOwner = GetSafeOwner();

    const ATOM atom = RegisterBalloonClasses(TRUE);
    if (atom == 0)
        return FALSE;

    if (!SystemFlag(SPI_GETTOOLTIPANIMATION) || !SystemFlag(SPI_GETTOOLTIPFADE) ||
        m_pfnAnimateWindow == nullptr)
        m_dwOptions |= BW_NO_SHOW_ANIMATION | BW_NO_HIDE_ANIMATION;

    const DWORD exStyle = WS_EX_TOOLWINDOW | ((m_dwOptions & BW_TOPMOST) ? WS_EX_TOPMOST : 0);
    // Made at the anchor, so that it takes the DPI of the anchor's monitor; the layout
    // replaces the first rectangle.
    if (!CreateEx(exStyle, MAKEINTATOM(atom), strTitle.c_str(), WS_POPUP,
                  RECT{ptAnchor.x, ptAnchor.y, ptAnchor.x + 10, ptAnchor.y + 10}, hOwner, 0))
        return FALSE;
    m_nDpi = WindowDpi(m_hWnd);
    if (!LoadForDpi())
    {
        DestroyWindow();
        return FALSE;
    }
    m_dwOptions |= BW_DELETE_ON_DESTROY;
    if (hIcon != nullptr)
        SetIconImage(hIcon);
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

// The fonts, the button images and the balloon image for the window's DPI: the system's
// message font, and each theme icon at the scaled size when its file holds an image of
// that size, otherwise at its own size.
bool CBalloonWnd::LoadForDpi()
{
    LOGFONTW font = MessageFontForDpi(m_nDpi);
    unique_hfont content(::CreateFontIndirectW(&font));
    font.lfWeight = FW_BOLD;
    unique_hfont title(::CreateFontIndirectW(&font));
    if (!content || !title)
        return false;
    m_pContentFont = std::move(content);
    m_pTitleFont = std::move(title);

    const auto load = [this](const std::vector<BYTE>& file, SIZE own, ScaledIcon& icon) {
        const SIZE wanted = {ScaleForDpi(own.cx, m_nDpi), ScaleForDpi(own.cy, m_nDpi)};
        const std::optional<IconFileImage> image = SelectIconImage(file, wanted.cx);
        const bool scaled = m_nDpi != DEFAULT_DPI && image && image->cx == wanted.cx;
        icon.hIcon =
            scaled ? MakeIconFromFile(file, wanted.cx, wanted.cy) : MakeIconFromFile(file, 0, 0);
        icon.size = icon.hIcon ? (scaled ? wanted : own) : SIZE{};
    };
    const CUpdateTheme& theme = *m_pTheme;
    load(theme.m_aMsgIconFile, theme.m_sizeMsgIcon, m_icons.msg);
    load(theme.m_aCloseIconFile, theme.m_sizeCloseIcon, m_icons.close);
    load(theme.m_aCloseSelIconFile, theme.m_sizeCloseIcon, m_icons.closeSel);
    load(theme.m_aButtonIconFile, theme.m_sizeButtonIcon, m_icons.button);
    load(theme.m_aButtonSelIconFile, theme.m_sizeButtonIcon, m_icons.buttonSel);
    m_ilIcon.reset();
    if (m_icons.msg.hIcon)
        SetIconImageScaled(m_icons.msg.hIcon.get(), m_icons.msg.size.cx, m_icons.msg.size.cy);
    return true;
}

BalloonThemeMetrics CBalloonWnd::ThemeMetrics() const
{
    BalloonThemeMetrics metrics;
    metrics.sizeMsgIcon = m_icons.msg.size;
    metrics.sizeCloseIcon = m_icons.close.size;
    metrics.sizeButtonIcon = m_icons.button.size;
    metrics.bHasButtonIcon = static_cast<bool>(m_icons.button.hIcon);
    metrics.bTitleBar = m_pTheme->m_bTitleBar;
    metrics.nDpi = m_nDpi;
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
    return BalloonClientSize(header, content, m_nDpi);
}

void CBalloonWnd::UpdateLayout()
{
    const SIZE client = MeasureClientArea();
    ::SetRectEmpty(&m_rcWorkArea);
    const BalloonPlacement placement = PlaceBalloon(client, m_ptAnchor, GetWorkArea(), m_nDpi);
    const RECT& window = placement.rcWindow;
    MoveWindow(window.left, window.top, window.right - window.left, window.bottom - window.top,
               TRUE);
    PlaceButtons();

    const unique_hrgn tail(::CreatePolygonRgn(placement.ptTail, 3, ALTERNATE));
    const RECT& body = placement.rcBody;
    const int corner = BalloonCornerEllipse(m_nDpi);
    const unique_hrgn bodyRegion(
        ::CreateRoundRectRgn(body.left, body.top, body.right, body.bottom, corner, corner));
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
    if ((m_dwOptions & BW_SHOW_CLOSE_BUTTON) && m_icons.close.hIcon)
        m_rcCloseButton = BalloonCloseButtonRect(client.right, m_icons.close.size, m_nDpi);
    if (m_icons.button.hIcon)
        m_rcActionButton =
            BalloonActionButtonRect(SIZE{client.right, client.bottom}, m_icons.button.size, m_nDpi);
}

SIZE CBalloonWnd::DrawHeader(HDC hDC, bool bDraw)
{
    const BalloonThemeMetrics metrics = ThemeMetrics();
    const bool bShowClose = (m_dwOptions & BW_SHOW_CLOSE_BUTTON) != 0;
    const LONG clientWidth = ClientRect(m_hWnd).right;
    const SelectGuard selectFont(hDC, m_pTitleFont.get());

    const std::wstring title = GetWindowText();
    RECT titleRect = {};
    // Measured whole; the header cuts it to the wrap width, and drawing ends it in an ellipsis.
    ::DrawTextW(hDC, title.c_str(), -1, &titleRect,
                DT_CALCRECT | (kTitleFormat & ~DT_END_ELLIPSIS));
    const SIZE header =
        BalloonHeaderSize(metrics, bShowClose,
                          SIZE{titleRect.right - titleRect.left, titleRect.bottom - titleRect.top});
    m_nHeaderHeight = header.cy;
    if (!bDraw)
        return header;

    const NotificationColors colors = Colors();
    const unique_hbrush background(::CreateSolidBrush(colors.clrTitleBackground));
    const RECT band = {0, 0, clientWidth, header.cy};
    ::FillRect(hDC, &band, background.get());

    if (bShowClose && m_icons.close.hIcon)
    {
        DrawButtonImage(hDC, m_icons.close.hIcon.get(), m_icons.close.size,
                        POINT{m_rcCloseButton.left, m_rcCloseButton.top},
                        colors.clrTitleBackground);
    }

    ::SetBkMode(hDC, TRANSPARENT);
    ::SetTextColor(hDC, colors.clrTitleText);
    RECT titleArea = {BalloonTitleLeft(metrics), BalloonTitleTop(m_nDpi),
                      BalloonTitleRight(metrics, bShowClose && m_icons.close.hIcon, clientWidth),
                      header.cy};
    ::DrawTextW(hDC, title.c_str(), -1, &titleArea, kTitleFormat);

    if (m_pTheme->m_bTitleBar)
    {
        // Declared before the selection, so the previous pen is back before they go.
        const unique_hpen upper(::CreatePen(PS_SOLID, 1, colors.clrSeparator0));
        const unique_hpen lower(::CreatePen(PS_SOLID, 1, colors.clrSeparator1));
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
    const SelectGuard selectFont(hDC, m_pContentFont.get());

    std::optional<SIZE> message;
    std::wstring shown = m_strContent;
    if (!m_strContent.empty())
    {
        const RECT workArea = GetWorkArea();
        const int wrap = BalloonWrapWidth(m_nDpi);
        const int maxHeight =
            BalloonMessageMaxHeight(metrics, m_nHeaderHeight, workArea.bottom - workArea.top);
        const auto measure = [&](const std::wstring& text) {
            RECT measured = {0, 0, wrap, 0};
            ::DrawTextW(hDC, text.c_str(), -1, &measured, DT_CALCRECT | kMessageFormat);
            return SIZE{std::min<LONG>(measured.right, wrap), measured.bottom};
        };
        // A message too tall for the work area is cut with an ellipsis.
        shown = FitTextWithEllipsis(
            m_strContent, [&](const std::wstring& text) { return measure(text).cy <= maxHeight; });
        message = measure(shown);
    }
    const RECT content = BalloonContentRect(metrics, nTop, message);
    if (bDraw)
    {
        const NotificationColors colors = Colors();
        ::SetBkMode(hDC, TRANSPARENT);
        ::SetTextColor(hDC, colors.clrText);
        RECT text = {BalloonMessageLeft(metrics), nTop, content.right, content.bottom};
        ::DrawTextW(hDC, shown.c_str(), -1, &text, kMessageFormat);

        if (m_ilIcon)
        {
            ::ImageList_SetBkColor(m_ilIcon.get(), colors.clrBackground);
            ::ImageList_Draw(m_ilIcon.get(), 0, hDC, BalloonImageLeft(m_nDpi),
                             BalloonImageTop(metrics, nTop, content), ILD_NORMAL);
        }

        if (m_icons.button.hIcon)
        {
            DrawButtonImage(hDC, m_icons.button.hIcon.get(), m_icons.button.size,
                            POINT{m_rcActionButton.left, m_rcActionButton.top},
                            colors.clrBackground);
        }
    }
    return SIZE{content.right - content.left, content.bottom - content.top};
}

void CBalloonWnd::DrawClientArea(HDC hDC)
{
    const SIZE header = DrawHeader(hDC, true);
    DrawContent(hDC, BalloonContentTop(header.cy, m_nDpi), true);
    DrawFocus(hDC);
}

// The action that Enter or Space would take, framed while the balloon has the keyboard.
void CBalloonWnd::DrawFocus(HDC hDC)
{
    if (::GetFocus() != m_hWnd)
        return;
    RECT frame = FocusedRect();
    if (::IsRectEmpty(&frame))
        return;
    ::InflateRect(&frame, kFocusMargin, kFocusMargin);
    if (IsHighContrast())
    {
        const unique_hbrush highlight(::CreateSolidBrush(Colors().clrFocus));
        ::FrameRect(hDC, &frame, highlight.get());
        ::InflateRect(&frame, -1, -1);
        ::FrameRect(hDC, &frame, highlight.get());
        return;
    }
    ::SetTextColor(hDC, Colors().clrText);
    ::SetBkColor(hDC, Colors().clrBackground);
    ::DrawFocusRect(hDC, &frame);
}

RECT CBalloonWnd::FocusedRect() const
{
    if (m_nFocus == BF_CLOSE)
        return m_rcCloseButton;
    if (!::IsRectEmpty(&m_rcActionButton))
        return m_rcActionButton;
    // Without an action button the body is the button.
    RECT client = ClientRect(m_hWnd);
    ::InflateRect(&client, -2 * kFocusMargin, -2 * kFocusMargin);
    return client;
}

NotificationColors CBalloonWnd::Colors() const
{
    return ThemeNotificationColors(*m_pTheme, IsHighContrast());
}

bool CBalloonWnd::IsHighContrast() const
{
    return IsHighContrastOn();
}

void CBalloonWnd::Activate()
{
    // The shell lets the process of a selected notification icon take the foreground.
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(m_hWnd);
}

void CBalloonWnd::ActivateFor(const CWnd* pNotifyWnd)
{
    if (CBalloonWnd* pBalloon = FindFor(pNotifyWnd))
        pBalloon->Activate();
}

void CBalloonWnd::MoveAnchorFor(const CWnd* pNotifyWnd, POINT ptAnchor)
{
    if (CBalloonWnd* pBalloon = FindFor(pNotifyWnd))
    {
        pBalloon->m_ptAnchor = ptAnchor;
        pBalloon->UpdateLayout();
    }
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

    const NotificationColors colors = Colors();
    ::ExcludeClipRect(hDC, client.left, client.top, client.right, client.bottom);
    FillSolidRect(hDC, window, colors.clrBackground);
    ::SelectClipRgn(hDC, nullptr);
    const unique_hbrush outline(::CreateSolidBrush(colors.clrBorder));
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
    case WM_DPICHANGED:
        OnDpiChanged(LOWORD(wParam));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(static_cast<UINT>(wParam));
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        OnFocusChange();
        return 0;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        OnColorsChange();
        return CWnd::WindowProc(message, wParam, lParam);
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
    FillSolidRect(hDC, ClientRect(m_hWnd), Colors().clrBackground);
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
    rcProposed = BalloonClientFromWindow(rcProposed, GetAnchorQuadrant(), m_nDpi);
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
    const NotificationColors colors = Colors();
    if ((m_dwOptions & BW_SHOW_CLOSE_BUTTON) && !::IsRectEmpty(&m_rcCloseButton))
        TrackButton(dc, point, m_nCloseButtonState, m_rcCloseButton, m_icons.close.hIcon.get(),
                    m_icons.closeSel.hIcon.get(), m_icons.close.size, colors.clrTitleBackground);
    if (!::IsRectEmpty(&m_rcActionButton))
        TrackButton(dc, point, m_nActionButtonState, m_rcActionButton, m_icons.button.hIcon.get(),
                    m_icons.buttonSel.hIcon.get(), m_icons.button.size, colors.clrBackground);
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

// Tab moves the focus between the action and the close button; Enter and Space take the
// focused one, Esc declines: what a click would do.
void CBalloonWnd::OnKeyDown(UINT nChar)
{
    switch (nChar)
    {
    case VK_TAB:
        if (!::IsRectEmpty(&m_rcCloseButton))
            m_nFocus = m_nFocus == BF_ACTION ? BF_CLOSE : BF_ACTION;
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        break;
    case VK_RETURN:
    case VK_SPACE:
        if (m_nFocus == BF_CLOSE)
            CloseBalloon(true);
        else if (!::IsRectEmpty(&m_rcActionButton) || !m_strURL.empty())
            CloseBalloon(false);
        break;
    case VK_ESCAPE:
        CloseBalloon(true);
        break;
    default:
        break;
    }
}

// Moved to a monitor of another DPI: drawn anew for it, still pointing at the anchor.
void CBalloonWnd::OnDpiChanged(UINT nDpi)
{
    m_nDpi = nDpi;
    if (LoadForDpi())
        UpdateLayout();
}

void CBalloonWnd::OnFocusChange()
{
    // The focus frame comes and goes with the keyboard focus, always starting on the action.
    if (::GetFocus() != m_hWnd)
        m_nFocus = BF_ACTION;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

void CBalloonWnd::OnColorsChange()
{
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

void CBalloonWnd::OnDestroy()
{
    m_bDestroying = true;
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
    // A window on its way out hands out nothing: an object made now would never be
    // disconnected and would outlive the window it reads.
    if (m_bDestroying)
        return 0;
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
