#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "framework/UniqueResource.h"
#include "ui/ThemeValues.h"

// A notification's colours and pictures, read once from a theme folder beside the
// updater. A run loads each folder once and every offer that names it shares the one
// theme (see CThemeCache), so a theme is never copied.
class CUpdateTheme
{
  public:
    // Defaults only; nothing is read.
    CUpdateTheme() = default;
    // Defaults, then whatever the named theme folder provides.
    explicit CUpdateTheme(const std::wstring& name);
    CUpdateTheme(const CUpdateTheme&) = delete;
    CUpdateTheme& operator=(const CUpdateTheme&) = delete;

    // Meant for a theme still at its defaults: what the folder lacks keeps its default,
    // and an unsafe or over-long name reads nothing at all.
    void Load();
    // As Load, from a folder path that ends in a backslash.
    void LoadFolder(const std::wstring& folder);

    std::wstring m_strName;
    // Each icon file's bytes as read, so that an icon can be made again at the size a
    // window needs without reading the folder again. A missing "closeSel.ico" or
    // "buttonSel.ico" holds the normal-state file's bytes.
    std::vector<BYTE> m_aTrayIconFile;
    std::vector<BYTE> m_aMsgIconFile;
    std::vector<BYTE> m_aCloseIconFile;
    std::vector<BYTE> m_aCloseSelIconFile;
    std::vector<BYTE> m_aButtonIconFile;
    std::vector<BYTE> m_aButtonSelIconFile;
    unique_hicon m_hTrayIcon;
    unique_hicon m_hMsgIcon;
    SIZE m_sizeMsgIcon = {};
    unique_hicon m_hCloseIcon;
    unique_hicon m_hCloseSelIcon;
    SIZE m_sizeCloseIcon = {};
    unique_hicon m_hButtonIcon;
    unique_hicon m_hButtonSelIcon;
    SIZE m_sizeButtonIcon = {};
    COLORREF m_clrBackground = THEME_DEFAULT_COLOR;
    COLORREF m_clrText = RGB(0, 0, 0);
    bool m_bTitleBar = false;
    COLORREF m_clrTitleText = RGB(0, 0, 0);
    COLORREF m_clrTitleBackground = THEME_DEFAULT_COLOR;
    COLORREF m_clrSeparator0 = THEME_DEFAULT_COLOR;
    COLORREF m_clrSeparator1 = THEME_DEFAULT_COLOR;
    // Darker than the default background, whatever background the folder sets.
    COLORREF m_clrBorder = DarkenColor(THEME_DEFAULT_COLOR);
};

// The colours a notification draws with.
struct NotificationColors
{
    COLORREF clrBackground;
    COLORREF clrText;
    COLORREF clrTitleText;
    COLORREF clrTitleBackground;
    COLORREF clrSeparator0;
    COLORREF clrSeparator1;
    COLORREF clrBorder;
    // The frame around the action that has the keyboard focus.
    COLORREF clrFocus;
};

// The theme's colours; under high contrast the system's, so that the user's scheme holds:
// fills take the window colour, text, outline and separators the window-text colour, a
// title band and the focus frame the highlight colours. Icons keep the theme's.
NotificationColors ThemeNotificationColors(const CUpdateTheme& theme, bool bHighContrast);

// Whether the user has high contrast on.
bool IsHighContrastOn();

// Makes an icon of `cx` x `cy` pixels from an icon file's bytes (0 x 0: the image's own
// size), from the image SelectIconImage picks; none when the bytes hold no usable image.
unique_hicon MakeIconFromFile(const std::vector<BYTE>& file, int cx, int cy);
