#pragma once

#include <windows.h>

#include <string>

#include "framework/UniqueResource.h"
#include "ui/ThemeValues.h"

// A notification's colours and pictures, read once from a theme folder beside the
// updater. Every copy owns its own duplicates of the icons.
class CUpdateTheme
{
  public:
    // Defaults only; nothing is read.
    CUpdateTheme() = default;
    // Defaults, then whatever the named theme folder provides.
    explicit CUpdateTheme(const std::wstring& name);
    CUpdateTheme(const CUpdateTheme& other);
    CUpdateTheme& operator=(const CUpdateTheme& other);
    // Moving hands the icons on without duplicating them.
    CUpdateTheme(CUpdateTheme&& other) noexcept = default;
    CUpdateTheme& operator=(CUpdateTheme&& other) noexcept = default;

    // Meant for a theme still at its defaults: what the folder lacks keeps its default,
    // and an unsafe or over-long name reads nothing at all.
    void Load();

    std::wstring m_strName;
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
