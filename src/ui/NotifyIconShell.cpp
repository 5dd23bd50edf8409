/*
 * Sends every notification-area request through one place: while a CStandIn lives, the static
 * pointer it sets sends each call to it instead of the shell.
 */
#include "ui/NotifyIconShell.h"

bool CNotifyIconShell::Notify(DWORD dwMessage, NOTIFYICONDATAW& record)
{
    if (s_pStandIn != nullptr)
        return s_pStandIn->Notify(dwMessage, record);
    return ::Shell_NotifyIconW(dwMessage, &record) != FALSE;
}

bool CNotifyIconShell::GetIconRect(HWND hwndOwner, UINT nIconId, RECT& out)
{
    if (s_pStandIn != nullptr)
        return s_pStandIn->GetIconRect(hwndOwner, nIconId, out);
    NOTIFYICONIDENTIFIER identifier = {sizeof(identifier)};
    identifier.hWnd = hwndOwner;
    identifier.uID = nIconId;
    // Wine answers E_NOTIMPL; Windows answers for an icon the shell shows.
    return SUCCEEDED(::Shell_NotifyIconGetRect(&identifier, &out));
}

CNotifyIconShell::CStandIn::CStandIn()
{
    s_pStandIn = this;
}

CNotifyIconShell::CStandIn::~CStandIn()
{
    s_pStandIn = nullptr;
}
