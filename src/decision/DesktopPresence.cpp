#include "decision/DesktopPresence.h"

#include "framework/UniqueResource.h"

namespace
{
bool IsSessionZero()
{
    DWORD session = 0;
    return ::ProcessIdToSessionId(::GetCurrentProcessId(), &session) && session == 0;
}

bool IsWindowStationVisible()
{
    USEROBJECTFLAGS flags = {};
    if (!::GetUserObjectInformationW(::GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof(flags),
                                     nullptr))
        return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

bool CanOpenInputDesktop()
{
    return static_cast<bool>(unique_hdesk(::OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS)));
}

QUERY_USER_NOTIFICATION_STATE NotificationState()
{
    QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
    if (FAILED(::SHQueryUserNotificationState(&state)))
        return QUNS_ACCEPTS_NOTIFICATIONS;
    return state;
}

bool IsElevated()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    const unique_handle owned(token);
    TOKEN_ELEVATION elevation = {};
    DWORD size = 0;
    return ::GetTokenInformation(owned.get(), TokenElevation, &elevation, sizeof(elevation),
                                 &size) &&
           elevation.TokenIsElevated != 0;
}
} // namespace

DesktopPresence ReadDesktopPresence()
{
    DesktopPresence presence;
    presence.bSessionZero = IsSessionZero();
    presence.bVisibleWindowStation = IsWindowStationVisible();
    presence.bInputDesktop = CanOpenInputDesktop();
    presence.nNotificationState = NotificationState();
    presence.bElevated = IsElevated();
    return presence;
}

bool CanUpdateNow(const DesktopPresence& presence, UpdateType type)
{
    const bool seen =
        !presence.bSessionZero && presence.bVisibleWindowStation && presence.bInputDesktop;
    // Only the one state that says so accepts: every other one, and any the platform adds
    // later, means the user must not be interrupted.
    const bool accepting = presence.nNotificationState == QUNS_ACCEPTS_NOTIFICATIONS;
    // An elevated run starts its installer without a prompt, so a silent update interrupts
    // no one; otherwise its elevation prompt is a window like an offer.
    if (type == UPDATE_SILENT && presence.bElevated)
        return true;
    return seen && accepting;
}
