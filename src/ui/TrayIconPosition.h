#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// How the shell's process lays out a toolbar button record and the icon data block it
// points at: the pointer-sized fields follow the bitness of that process.
enum class TrayRecordLayout
{
    Bits32,
    Bits64,
};

// What the search needs of one toolbar button record.
struct TrayButtonRecord
{
    bool bHidden = false;
    // Where, in the shell's process, the button's icon data block lies.
    std::uint64_t nDataAddress = 0;
};

// The notification icon behind a button: its owner window and its id.
struct TrayIconIdentity
{
    HWND hwndOwner = nullptr;
    int nIconId = 0;
};

// The size of a button record (20 or 32 bytes) and of the part of the icon data block the
// search reads (8 or 12 bytes).
std::size_t TrayButtonRecordSize(TrayRecordLayout layout);
std::size_t TrayIconDataSize(TrayRecordLayout layout);

// Decode little-endian bytes read from the shell's process; nothing when fewer bytes
// arrived than the layout needs.
std::optional<TrayButtonRecord> DecodeTrayButtonRecord(TrayRecordLayout layout,
                                                       std::span<const std::uint8_t> bytes);
std::optional<TrayIconIdentity> DecodeTrayIconData(TrayRecordLayout layout,
                                                   std::span<const std::uint8_t> bytes);

// The estimate without a taskbar: a 40 x 20 rectangle in the screen's bottom-right corner.
RECT ScreenCornerRect(int screenWidth, int screenHeight);

// The notification area's end of a taskbar whose own parts cannot be found: a square of
// the bar's thickness at its right end (a bar along the top or bottom edge) or at its
// bottom end (a bar along the left or right edge).
RECT TaskbarTrayEnd(const RECT& taskbar);

// Whether the shell's rectangle for an icon shows where the icon is: not empty, and on the
// taskbar (an icon kept in the overflow has a rectangle elsewhere, or none).
bool ShellIconRectCounts(const RECT& icon, const std::optional<RECT>& taskbar);

// The anchor on an icon's button: 4 pixels right of and 6 below its top-left corner.
POINT IconAnchor(const RECT& button);

// The anchor on an estimate: 16 pixels to the left of where the button anchor would be,
// kept on the taskbar, so that it never lies on another monitor.
POINT EstimateAnchor(const RECT& estimate, const std::optional<RECT>& taskbar);

// The toolbar controls a search visits, in visiting order; those beyond 16 are ignored.
struct TrayToolbarList
{
    static constexpr int kCapacity = 16;
    std::array<HWND, kCapacity> ahwnd = {};
    int nCount = 0;
};

// Finds where the taskbar shows a notification-area icon, so that a balloon can point at it.
class CTrayIconPosition
{
  public:
    virtual ~CTrayIconPosition() = default;

    // -1 while the owner or the id is unset, and the point is left alone; otherwise 1 with
    // the anchor in screen coordinates, from the icon's exact place or from the estimate.
    int GetIconAnchor(POINT& point) const;

    // The icon's button in screen coordinates, read out of the taskbar's toolbars. Only
    // windows of the toolbar class are asked, each for at most a second; a toolbar that
    // does not answer in time ends the search.
    static bool FindIconRect(HWND owner, int id, RECT& out);
    // Where the icon probably is: the first toolbar below the taskbar, else the taskbar's
    // notification area, else the taskbar's end where that area lies, else the screen's
    // corner.
    static RECT GetFallbackRect();
    // Adds the toolbar controls among `first`, its following siblings and all their
    // descendants, each window's descendants before the window itself.
    static void CollectToolbars(HWND first, TrayToolbarList& list);

    HWND m_hwndOwner = nullptr;
    int m_nIconId = -1;
};
