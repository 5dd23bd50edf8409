#pragma once

#include <windows.h>

// The DPI the layouts are written for: one pixel is one pixel at 100 %.
inline constexpr UINT DEFAULT_DPI = 96;

// A length written for 96 DPI, at `dpi`.
inline int ScaleForDpi(int value, UINT dpi)
{
    return ::MulDiv(value, static_cast<int>(dpi), static_cast<int>(DEFAULT_DPI));
}

// The DPI a window is drawn for: its monitor's on a system that tells per window (Windows 10
// 1607 and later), else the system's. Looked up at run time, so older systems still run.
UINT WindowDpi(HWND window);

// The system's message font for `dpi`; the system DPI's where the system cannot scale it.
LOGFONTW MessageFontForDpi(UINT dpi);

// A system metric of a size (SM_CXSMICON, ...) for `dpi`: the system's own where it tells
// one per DPI, else the system DPI's scaled.
int SystemMetricForDpi(int index, UINT dpi);

// Switches off the dialog manager's own rescaling of `dialog` on a DPI change (its
// controls' positions, sizes and fonts), for a dialog that lays itself out again. Windows
// 10 1703 and later have it; elsewhere there is nothing to switch off.
void LayOutDialogOwnDpiChange(HWND dialog);
