#pragma once

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/UniqueResource.h"
#include "framework/Wnd.h"
#include "ui/BalloonAccessible.h"
#include "ui/BalloonGeometry.h"
#include "ui/UpdateTheme.h"

#include <wrl/client.h>

// A popup shaped like a speech balloon whose tail points at an anchor on the screen,
// painted with a notification theme: a header with the title and a close button, a body
// with the balloon image, the word-wrapped message and an optional action button.
//
// It owns itself: once shown it lives until it closes, then reports to its notify window
// by posting WM_COMMAND with IDOK (action button, or a click on the body when the theme
// has no action button) or IDCANCEL (close button, timeout, WM_CLOSE) and deletes itself.
class CBalloonWnd : public CWnd
{
  public:
    // Option bits of m_dwOptions.
    static constexpr DWORD BW_DELETE_ON_DESTROY = 0x0200;
    static constexpr DWORD BW_SHOW_CLOSE_BUTTON = 0x0400;
    static constexpr DWORD BW_TOPMOST = 0x1000;
    static constexpr DWORD BW_NO_SHOW_ANIMATION = 0x4000;
    static constexpr DWORD BW_NO_HIDE_ANIMATION = 0x8000;

    // Button states: 0 until the first mouse movement has drawn the button.
    static constexpr UINT BWS_PRESSED = 0x0200;
    static constexpr UINT BWS_HOT = 0x1000;
    static constexpr UINT BWS_NORMAL = 0x4000;

    // The theme must outlive the balloon. Its message icon becomes the balloon image.
    explicit CBalloonWnd(const CUpdateTheme* pTheme);
    ~CBalloonWnd() override;

    // Makes and shows a balloon that owns itself; the caller keeps no pointer. Whether a
    // balloon is shown: when it cannot be made, the object is freed and nothing will ever
    // be posted to pNotifyWnd. `strActionName` is what a screen reader calls the action
    // (the caption the plain box's button would show).
    static bool ShowBalloon(const std::wstring& strTitle, const std::wstring& strContent,
                            POINT ptAnchor, const CUpdateTheme* pTheme, CWnd* pNotifyWnd,
                            const std::wstring& strURL, DWORD dwTimeout,
                            const std::wstring& strActionName = std::wstring());
    // The same with a balloon the caller constructed (a derived class), which it hands over.
    static bool ShowBalloon(std::unique_ptr<CBalloonWnd> pBalloon, const std::wstring& strTitle,
                            const std::wstring& strContent, POINT ptAnchor, CWnd* pNotifyWnd,
                            const std::wstring& strURL, DWORD dwTimeout,
                            const std::wstring& strActionName = std::wstring());
    // Closes, without posting a result, every balloon of this thread that would report to
    // pNotifyWnd: a window that ends before its balloon calls it, so that no result reaches
    // it after it has ended. Nothing happens when there is no such balloon.
    static void CloseFor(const CWnd* pNotifyWnd);
    // Gives the keyboard to the balloon that reports to pNotifyWnd, when there is one: a
    // user selected the notification icon. The balloon never activates on its own.
    static void ActivateFor(const CWnd* pNotifyWnd);
    // Points the balloon that reports to pNotifyWnd at a new anchor, when there is one: the
    // icon it pointed at was added again to a new taskbar.
    static void MoveAnchorFor(const CWnd* pNotifyWnd, POINT ptAnchor);

    // Brings the balloon to the front with the keyboard focus on its action.
    void Activate();

    // Stores the texts and settings, creates, lays out and shows the window. Once per
    // object; FALSE leaves no window.
    BOOL CreateBalloon(const std::wstring& strTitle, const std::wstring& strContent, POINT ptAnchor,
                       const std::wstring& strURL, DWORD dwTimeout, HICON hIcon);

    // Replace the balloon image; the caller keeps the handles it passes.
    void SetIconImage(HICON hIcon);
    void SetIconImageScaled(HICON hIcon, int cx, int cy);
    void SetBitmapImage(HBITMAP hBitmap, COLORREF crMask);
    void SetBitmapImage(HBITMAP hColor, HBITMAP hMask);

    // Measures, places and shapes the window.
    void UpdateLayout();
    SIZE MeasureClientArea();
    // The work area of the anchor's monitor, cached until the next layout.
    RECT GetWorkArea();
    AnchorQuadrant GetAnchorQuadrant();

    // The class atom, 0 on failure; the drop-shadow class when wanted and available.
    static ATOM RegisterBalloonClasses(BOOL bShadow);

    // Shows the window and starts the timeout.
    void DisplayBalloon();
    // Reports the result (when there is a notify window), hides, destroys and deletes.
    void CloseBalloon(bool bCancel);

    // Where the action and close buttons are now, for the accessible object.
    BalloonActionRects ActionRects() const;

  protected:
    virtual void DrawNonClientArea(HDC hDC);
    virtual void DrawClientArea(HDC hDC);
    // Measure, and with bDraw also draw; the header's and the content's size.
    virtual SIZE DrawHeader(HDC hDC, bool bDraw);
    virtual SIZE DrawContent(HDC hDC, int nTop, bool bDraw);
    // Whether to draw with the system's colours instead of the theme's.
    virtual bool IsHighContrast() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

  private:
    using AnimateWindowFunction = BOOL(WINAPI*)(HWND, DWORD, DWORD);

    // What has the keyboard focus inside the balloon.
    enum BalloonFocus
    {
        BF_ACTION,
        BF_CLOSE,
    };

    static std::vector<HWND> ThreadBalloons();
    static CBalloonWnd* FindFor(const CWnd* pNotifyWnd);

    BOOL OnEraseBkgnd(HDC hDC);
    void OnPaint();
    void OnNcPaint();
    void OnLButtonDown(POINT point);
    void OnLButtonUp(POINT point);
    void OnNcCalcSize(RECT& rcProposed);
    void OnTimer(UINT_PTR nIDEvent);
    UINT OnNcHitTest();
    void OnMouseMove(POINT point);
    void OnDestroy();
    void OnClose();
    void OnShowWindow(BOOL bShow);
    LRESULT OnPrint(HDC hDC, UINT uFlags);
    void OnPrintClient(HDC hDC, UINT uFlags);
    void OnKeyDown(UINT nChar);
    void OnDpiChanged(UINT nDpi);
    void OnFocusChange();
    void OnColorsChange();
    LRESULT OnGetObject(WPARAM wParam, LPARAM lParam);
    void OnCommand(UINT nID);

    NotificationColors Colors() const;
    void DrawFocus(HDC hDC);
    RECT FocusedRect() const;

    bool LoadForDpi();
    BalloonThemeMetrics ThemeMetrics() const;
    void LayoutIfCreated();
    void PlaceButtons();
    void TrackButton(HDC hDC, POINT point, UINT& nState, const RECT& rcButton, HICON hNormal,
                     HICON hHot, SIZE size, COLORREF crBackground);

    AnimateWindowFunction m_pfnAnimateWindow = nullptr;
    DWORD m_dwOptions = 0;
    DWORD m_dwTimeout = 0;
    UINT_PTR m_nTimerId = 0;
    std::wstring m_strContent;
    std::wstring m_strURL;
    POINT m_ptAnchor = {};
    unique_himagelist m_ilIcon;
    // An icon of the theme as drawn at the window's DPI.
    struct ScaledIcon
    {
        unique_hicon hIcon;
        SIZE size = {};
    };
    struct ScaledIcons
    {
        ScaledIcon msg;
        ScaledIcon close;
        ScaledIcon closeSel;
        ScaledIcon button;
        ScaledIcon buttonSel;
    };

    // The DPI of the balloon's monitor, which its fonts, icons and geometry are made for.
    UINT m_nDpi = DEFAULT_DPI;
    // The header's height as last measured: the message's room is what the work area leaves.
    int m_nHeaderHeight = 0;
    unique_hfont m_pTitleFont;
    unique_hfont m_pContentFont;
    ScaledIcons m_icons;
    const CUpdateTheme* m_pTheme;
    RECT m_rcWorkArea = {};
    unique_hrgn m_rgnShape;
    UINT m_nCloseButtonState = 0;
    UINT m_nActionButtonState = 0;
    CWnd* m_pNotifyWnd = nullptr;
    RECT m_rcCloseButton = {};
    RECT m_rcActionButton = {};
    BalloonFocus m_nFocus = BF_ACTION;
    std::wstring m_strActionName;
    // Made on a screen reader's first request; disconnected when the window goes.
    Microsoft::WRL::ComPtr<CBalloonAccessible> m_pAccessible;
    // WM_DESTROY has arrived: no accessible object is handed out any more.
    bool m_bDestroying = false;

    static inline ATOM s_atomBalloonWndClass = 0;
    static inline ATOM s_atomBalloonWndClassDS = 0;
};
