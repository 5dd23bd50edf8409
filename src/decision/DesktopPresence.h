#pragma once

#include "decision/UpdateType.h"

#include <windows.h>

#include <shellapi.h>

// What the platform says about whether a user can see the updater's windows now.
struct DesktopPresence
{
    // The process runs in session 0, the services' session, which no user sees.
    bool bSessionZero = false;
    // The process's window station is the interactive one (WSF_VISIBLE).
    bool bVisibleWindowStation = true;
    // The desktop that receives the user's input can be opened: not a locked or switched
    // session, not a window station without one.
    bool bInputDesktop = true;
    // The user's notification state; QUNS_ACCEPTS_NOTIFICATIONS also when it cannot be
    // asked. Full-screen programs and applications, presentations, quiet hours and a user
    // who is away accept none.
    QUERY_USER_NOTIFICATION_STATE nNotificationState = QUNS_ACCEPTS_NOTIFICATIONS;
    // The process runs elevated: an installer starts without an elevation prompt.
    bool bElevated = false;
};

// Asks the platform. Where a question cannot be answered, its field keeps the value that
// lets an offer go ahead: an offer is postponed only on the platform's word.
DesktopPresence ReadDesktopPresence();

// Whether an update of this kind can go ahead now; otherwise it is postponed. An offer,
// and a silent update that would ask for elevation, need a user who sees the desktop and
// accepts notifications; a silent update of an elevated run asks for nothing and goes on.
bool CanUpdateNow(const DesktopPresence& presence, UpdateType type);
