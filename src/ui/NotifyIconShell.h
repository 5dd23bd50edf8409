#pragma once

#include <windows.h>

#include <shellapi.h>

// The calls to the notification-area service, in one place. The test bed's shell never
// refuses an icon and never tells where one is: a test puts a stand-in in its place for
// the life of a CNotifyIconShell::CStandIn, as a shell that is not ready at logon or a
// shell that places icons would answer.
class CNotifyIconShell
{
  public:
    // Shell_NotifyIconW: whether the shell took the request.
    static bool Notify(DWORD dwMessage, NOTIFYICONDATAW& record);
    // Shell_NotifyIconGetRect: the icon's rectangle in screen coordinates, when the shell
    // tells it.
    static bool GetIconRect(HWND hwndOwner, UINT nIconId, RECT& out);

    // Answers in the shell's place while it lives, on every thread; one at a time.
    class CStandIn
    {
      public:
        CStandIn();
        virtual ~CStandIn();
        CStandIn(const CStandIn&) = delete;
        CStandIn& operator=(const CStandIn&) = delete;

        virtual bool Notify(DWORD dwMessage, NOTIFYICONDATAW& record) = 0;
        virtual bool GetIconRect(HWND hwndOwner, UINT nIconId, RECT& out) = 0;
    };

  private:
    static inline CStandIn* s_pStandIn = nullptr;
};
