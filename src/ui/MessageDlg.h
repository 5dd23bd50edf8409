#pragma once

#include "framework/Button.h"
#include "framework/Dialog.h"
#include "framework/Static.h"
#include "framework/UniqueResource.h"
#include "ui/CloseIcon.h"
#include "ui/TrayIconPosition.h"

#include <string>

class CUpdateTheme;

// How long an offer waits for an answer before it closes as postponed: four hours.
inline constexpr DWORD MESSAGE_ANSWER_TIMEOUT = 4 * 60 * 60 * 1000;

// The modal notification that offers an update: IDOK when the user accepts, IDCANCEL when
// the user dismisses it, IDTIMEOUT when nobody answered in time. With a theme it is shown
// as a balloon pointing at an icon in the notification area, the dialog itself out of
// sight; without one as a small box in the bottom-right corner of the work area.
//
// It never takes the keyboard from the program the user works in: it appears in front
// without being activated, and Enter and Esc reach it once the user clicks it or switches
// to it. In the balloon presentation the hidden dialog is never activated at all.
class CMessageDlg : public CDialog
{
  public:
    // `pszAction` is the action button's caption (null keeps "Install"); the theme, when
    // there is one, must outlive the dialog.
    CMessageDlg(std::wstring strTitle, std::wstring strMessage, const wchar_t* pszAction,
                const CUpdateTheme* pTheme, DWORD dwAnswerTimeout = MESSAGE_ANSWER_TIMEOUT);

  protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Whether to draw with the system's colours instead of the box's own.
    virtual bool IsHighContrast() const;
    // The DPI the plain box is first laid out for: its monitor's.
    virtual UINT FirstLayoutDpi() const;
    // As much of the message as the plain box shows.
    const std::wstring& ShownMessage() const { return m_strShownMessage; }

  private:
    // The box as the template lays it out, in the template's font, in client coordinates.
    struct TemplateLayout
    {
        SIZE units = {};
        SIZE client = {};
        // What the frame adds to the client area.
        SIZE frame = {};
        RECT rcMessage = {};
        RECT rcButton = {};
        RECT rcClose = {};
    };

    // False when the offer cannot be shown as a balloon (the shell refuses the icon, the
    // balloon cannot be made): everything it set up is undone then.
    bool ShowBalloonPresentation(const RECT& window);
    void UndoBalloonPresentation();
    bool AddTrayIcon();
    void ShowPlainPresentation();
    void RecordTemplateLayout();
    // Lays the box out, fits its message and places it for `dpi`; `pSuggested` is the
    // platform's rectangle after a DPI change.
    void LayOutPlainBox(UINT dpi, const RECT* pSuggested);
    // Shows the close glyph for `dpi` at the top left of `rcScaled`, the template's
    // rectangle scaled.
    void LayOutCloseGlyph(UINT dpi, const RECT& rcScaled);
    // Whatever ends the dialog first takes its balloon and its notification-area icon
    // away; later calls find nothing left to do.
    void RemoveNotification();
    // The action button's caption: the one given, else the template's.
    std::wstring ActionCaption() const;
    void OnPaint();
    HBRUSH OnCtlColor(UINT message, HDC dc, HWND control);
    HBRUSH BackgroundBrush() const;
    int FitMessage(int boxHeight, const RECT& workArea);
    void OnDrawItem(const DRAWITEMSTRUCT& item);
    void OnTimer(UINT_PTR nIDEvent);
    void OnTrayNotify(UINT nEvent);
    void OnTaskbarCreated();
    void OnDpiChanged(UINT nDpi, const RECT& suggested);
    void OnDestroy();

    std::wstring m_strTitle;
    std::wstring m_strMessage;
    // As much of the message as the box shows.
    std::wstring m_strShownMessage;
    const wchar_t* m_pszAction;
    const CUpdateTheme* m_pTheme;
    DWORD m_dwAnswerTimeout;
    bool m_bNotificationRemoved = false;
    // The notification-area icon and the balloon are shown.
    bool m_bBalloon = false;
    // The message the shell broadcasts when the taskbar is made again (Explorer restarted).
    UINT m_nTaskbarCreated = 0;
    TemplateLayout m_template;
    // The plain box's font, for the DPI it is laid out for.
    unique_hfont m_font;
    // The close glyph's picture for the DPI the box is laid out for; it outlives the
    // control that shows it.
    unique_hicon m_hCloseIcon;
    CCloseIcon m_wndClose;
    CStatic m_wndMessage;
    CButton m_btnAction;
    unique_hbrush m_brush;
    // The notification-area icon, kept until the icon is removed.
    unique_hicon m_hTrayIcon;
    CTrayIconPosition m_trayPos;
};
