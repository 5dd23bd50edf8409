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

    // The icon's button in screen coordinates, read out of the taskbar's toolbars.
    static bool FindIconRect(HWND owner, int id, RECT& out);
    // Where the icon probably is: the first toolbar below the taskbar, else the taskbar,
    // else the screen's corner.
    static RECT GetFallbackRect();
    // Adds the toolbar controls among `first`, its following siblings and all their
    // descendants, each window's descendants before the window itself.
    static void CollectToolbars(HWND first, TrayToolbarList& list);

    HWND m_hwndOwner = nullptr;
    int m_nIconId = -1;
};
