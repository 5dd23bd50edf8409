#pragma once

#include "framework/Button.h"
#include "framework/Dialog.h"
#include "framework/Static.h"
#include "framework/UniqueResource.h"
#include "ui/CloseIcon.h"
#include "ui/TrayIconPosition.h"

class CUpdateInfo;

// The modal notification that offers an update: IDOK when the user accepts, IDCANCEL when
// the user dismisses it. An entry with a theme is shown as a balloon pointing at an icon
// in the notification area, the dialog itself out of sight; one without a theme as a
// small box in the bottom-right corner of the work area.
class CMessageDlg : public CDialog
{
  public:
    // The entry must outlive the dialog.
    explicit CMessageDlg(const CUpdateInfo* pInfo);

  protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void ShowBalloonPresentation(const RECT& window);
    void ShowPlainPresentation(const RECT& window);
    // Whatever ends the dialog first takes its balloon and its notification-area icon away.
    void RemoveNotification();
    void OnPaint();
    HBRUSH OnCtlColor(UINT message, HDC dc, HWND control);

    const CUpdateInfo* m_pInfo;
    CCloseIcon m_wndClose;
    CStatic m_wndMessage;
    CButton m_btnAction;
    unique_hbrush m_brush;
    CTrayIconPosition m_trayPos;
};
