#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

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

// Where one image of an .ico file lies in the file, and its size in pixels.
struct IconFileImage
{
    size_t nOffset = 0;
    size_t nSize = 0;
    int cx = 0;
    int cy = 0;
};

// The image of an .ico file to make an icon `width` pixels wide from: with a width of 0 the
// file's first image; otherwise the image of that width (the most colours among equals),
// else the narrowest wider one, else the widest. None when the bytes are no icon file or an
// image lies outside them.
std::optional<IconFileImage> SelectIconImage(const std::vector<BYTE>& file, int width);
