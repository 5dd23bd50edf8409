/*
 * Gathers every monitor's bounds and work area plus the taskbar's rectangle into a DesktopLayout,
 * then picks the monitor the taskbar sits on so the plain box can be placed in that monitor's work
 * area. ReadDesktopLayout takes the snapshot once; TaskbarMonitor and PlainBoxWorkArea only read
 * it, and the pointer they return points into its monitors vector.
 */
#include "ui/DesktopLayout.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
const wchar_t kTaskbarClass[] = L"Shell_TrayWnd";

std::int64_t OverlapArea(const RECT& a, const RECT& b)
{
    RECT overlap = {};
    if (!::IntersectRect(&overlap, &a, &b))
        return 0;
    // Widened before multiplying so wide rectangles cannot overflow LONG.
    return static_cast<std::int64_t>(overlap.right - overlap.left) * (overlap.bottom - overlap.top);
}

// How far a point lies outside a rectangle, squared; 0 inside. The right and bottom edges
// are outside, as everywhere.
std::int64_t DistanceSquared(const RECT& rect, POINT point)
{
    const auto gap = [](LONG low, LONG highExclusive, LONG value) -> std::int64_t {
        if (value < low)
            return low - value;
        if (value >= highExclusive)
            return static_cast<std::int64_t>(value) - highExclusive + 1;
        return 0;
    };
    const std::int64_t dx = gap(rect.left, rect.right, point.x);
    const std::int64_t dy = gap(rect.top, rect.bottom, point.y);
    return dx * dx + dy * dy;
}

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM lParam)
{
    MONITORINFO info = {sizeof(info)};
    if (::GetMonitorInfoW(monitor, &info))
    {
        reinterpret_cast<std::vector<MonitorArea>*>(lParam)->push_back(
            MonitorArea{info.rcMonitor, info.rcWork, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    }
    // TRUE keeps enumerating even when one monitor's info could not be read; that monitor is
    // simply left out.
    return TRUE;
}
} // namespace

DesktopLayout ReadDesktopLayout()
{
    DesktopLayout layout;
    ::EnumDisplayMonitors(nullptr, nullptr, &AddMonitor,
                          reinterpret_cast<LPARAM>(&layout.monitors));
    // The primary monitor's work area, as the system keeps it for SPI_SETWORKAREA.
    RECT primaryWork = {};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &primaryWork, 0);
    const auto primary = std::find_if(layout.monitors.begin(), layout.monitors.end(),
                                      [](const MonitorArea& m) { return m.bPrimary; });
    // The system's primary work area replaces the enumerated one; with no primary found, one is
    // built from the screen size so the layout is never empty.
    if (primary != layout.monitors.end())
        primary->rcWork = primaryWork;
    else
        layout.monitors.push_back(MonitorArea{
            RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)},
            primaryWork, true});

    if (const HWND taskbar = ::FindWindowW(kTaskbarClass, nullptr))
    {
        RECT rect = {};
        // An empty or unreadable rectangle leaves rcTaskbar unset, which sends TaskbarMonitor to
        // the primary monitor.
        if (::GetWindowRect(taskbar, &rect) && !::IsRectEmpty(&rect))
            layout.rcTaskbar = rect;
    }
    return layout;
}

const MonitorArea* TaskbarMonitor(const DesktopLayout& layout)
{
    const MonitorArea* chosen = nullptr;
    if (layout.rcTaskbar)
    {
        std::int64_t largest = 0;
        for (const MonitorArea& monitor : layout.monitors)
        {
            const std::int64_t area = OverlapArea(monitor.rcMonitor, *layout.rcTaskbar);
            // Strict comparison keeps the first monitor on ties; when no overlap is positive,
            // chosen stays null and the nearest-centre search below decides.
            if (area > largest)
            {
                largest = area;
                chosen = &monitor;
            }
        }
        if (chosen != nullptr)
            return chosen;
        const RECT& taskbar = *layout.rcTaskbar;
        const POINT centre = {taskbar.left + (taskbar.right - taskbar.left) / 2,
                              taskbar.top + (taskbar.bottom - taskbar.top) / 2};
        std::int64_t nearest = std::numeric_limits<std::int64_t>::max();
        for (const MonitorArea& monitor : layout.monitors)
        {
            const std::int64_t distance = DistanceSquared(monitor.rcMonitor, centre);
            if (distance < nearest)
            {
                nearest = distance;
                chosen = &monitor;
            }
        }
        return chosen;
    }
    // Without a taskbar: the primary monitor, else the first, else null.
    for (const MonitorArea& monitor : layout.monitors)
    {
        if (monitor.bPrimary)
            return &monitor;
    }
    return layout.monitors.empty() ? nullptr : &layout.monitors.front();
}

RECT PlainBoxWorkArea(const DesktopLayout& layout)
{
    const MonitorArea* monitor = TaskbarMonitor(layout);
    // An empty RECT when there are no monitors at all.
    return monitor != nullptr ? monitor->rcWork : RECT{};
}
