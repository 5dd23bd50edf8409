#pragma once

#include <windows.h>

#include <optional>
#include <vector>

// One display monitor: all of it, and the part that docked bars such as the taskbar leave.
struct MonitorArea
{
    RECT rcMonitor = {};
    RECT rcWork = {};
    bool bPrimary = false;
};

// The monitors and the taskbar, as the platform describes them.
struct DesktopLayout
{
    std::vector<MonitorArea> monitors;
    std::optional<RECT> rcTaskbar;
};

// Asks the platform now. There is always at least one monitor, the primary.
DesktopLayout ReadDesktopLayout();

// The monitor that holds the taskbar: the one it overlaps most, else the one nearest to
// it; the primary monitor when there is no taskbar. Null only without monitors.
const MonitorArea* TaskbarMonitor(const DesktopLayout& layout);

// Where the plain box goes: the work area of the taskbar's monitor (empty without
// monitors).
RECT PlainBoxWorkArea(const DesktopLayout& layout);
