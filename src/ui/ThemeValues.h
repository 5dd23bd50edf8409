#pragma once

#include <windows.h>

#include <string>

// The background, title bar and separator colour of a theme that sets none; the default
// border is a shade darker.
inline constexpr COLORREF THEME_DEFAULT_COLOR = RGB(254, 254, 230);

// "#RRGGBB" or three decimal numbers separated by commas and/or spaces; anything else
// is black.
COLORREF ParseThemeColor(const std::wstring& text);

// "true"/"yes" and "false"/"no" in any ASCII case, otherwise a decimal number that is
// true when non-zero.
bool ParseThemeBool(const std::wstring& text);

// Each component scaled to nine tenths, rounded down.
COLORREF DarkenColor(COLORREF color);

// Whether a theme name stays inside the updater's folder: relative, no drive or stream,
// and no empty, "." or ".." component.
bool IsSafeThemeName(const std::wstring& name);

// The folder of the theme `name` beside the module file, with a trailing backslash;
// empty when the name is unsafe or the folder would not fit MAX_PATH.
std::wstring ThemeFolderPath(const std::wstring& modulePath, const std::wstring& name);
