/*
 * Builds a notification theme from a folder of icon files and a theme.ini. Load finds the folder
 * from the running module's path and the theme name. LoadFolder reads each icon file into bytes
 * kept on the theme, makes icons from them, measures three of them, and lays the colours and
 * title-bar flag from the ini's "theme" section over the defaults. ThemeNotificationColors then
 * gives either those colours or the system's high-contrast ones, and IsHighContrastOn tells the
 * caller which to ask for.
 */
#include "ui/UpdateTheme.h"

#include <shellapi.h>

namespace
{
constexpr int kTrayIconSize = 16;
constexpr SIZE kUnmeasuredIconSize = {16, 16};
// GetPrivateProfileStringW cuts a longer value to 255 characters plus the terminator, so an
// over-long ini value is read cut short.
constexpr DWORD kValueBufferUnits = 256;
// No picture of a notification comes near this; a larger file is not read.
constexpr LONGLONG kMaxIconFileBytes = 4 * 1024 * 1024;
// The format version CreateIconFromResourceEx asks for.
constexpr DWORD kIconFormatVersion = 0x00030000;

// A missing, unreadable or oversized file reads as empty.
std::vector<BYTE> ReadIconFile(const std::wstring& folder, const wchar_t* fileName)
{
    const unique_hfile file(::CreateFileW((folder + fileName).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    // The size cap is checked before anything is allocated, and it also keeps the byte count
    // within the DWORD that ReadFile takes.
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxIconFileBytes)
        return {};
    std::vector<BYTE> bytes(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // A zero-byte file skips the read and comes back as the empty vector. A short read counts as a
    // failure rather than giving a partial icon.
    if (!bytes.empty() &&
        (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size()))
        return {};
    return bytes;
}

// Gives 0 x 0 when there is no icon, and 16 x 16 when an icon exists but its colour bitmap cannot
// be read.
SIZE MeasureIcon(const unique_hicon& icon)
{
    if (!icon)
        return SIZE{};
    ICONINFO info = {};
    if (!::GetIconInfo(icon.get(), &info))
        return kUnmeasuredIconSize;
    // GetIconInfo hands back bitmaps the caller must delete. Both are wrapped before any return so
    // that neither leaks, the mask included, although only the colour bitmap is measured.
    const unique_hbitmap color(info.hbmColor);
    const unique_hbitmap mask(info.hbmMask);
    // A monochrome icon has no colour bitmap, so this fails for it too.
    BITMAP bitmap = {};
    if (::GetObjectW(color.get(), sizeof(bitmap), &bitmap) == 0)
        return kUnmeasuredIconSize;
    return SIZE{bitmap.bmWidth, bitmap.bmHeight};
}

// A missing file, section or key reads as empty, like an empty value.
std::wstring ReadValue(const std::wstring& iniPath, const wchar_t* key)
{
    wchar_t buffer[kValueBufferUnits];
    const DWORD length =
        ::GetPrivateProfileStringW(L"theme", key, L"", buffer, kValueBufferUnits, iniPath.c_str());
    // The returned length leaves out the terminator, so the string holds just the value. A missing
    // key gives the L"" default and so a length of 0.
    return std::wstring(buffer, length);
}

void ReadColor(const std::wstring& iniPath, const wchar_t* key, COLORREF& target)
{
    const std::wstring value = ReadValue(iniPath, key);
    // Only a non-empty value reaches ParseThemeColor. Otherwise the member keeps whatever it held,
    // which is normally its default.
    if (!value.empty())
        target = ParseThemeColor(value);
}
} // namespace

CUpdateTheme::CUpdateTheme(const std::wstring& name) : m_strName(name)
{
    // The initialiser sets m_strName before Load runs, and Load builds the folder path from it.
    Load();
}

void CUpdateTheme::Load()
{
    wchar_t modulePath[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
    // A cut module path would name some other folder.
    if (length == 0 || length >= MAX_PATH)
        return;
    const std::wstring folder = ThemeFolderPath(std::wstring(modulePath, length), m_strName);
    if (!folder.empty())
        LoadFolder(folder);
}

void CUpdateTheme::LoadFolder(const std::wstring& folder)
{
    // Every file is read once; the icons are made from the bytes kept.
    m_aTrayIconFile = ReadIconFile(folder, L"tray.ico");
    m_aMsgIconFile = ReadIconFile(folder, L"msg.ico");
    m_aCloseIconFile = ReadIconFile(folder, L"close.ico");
    m_aCloseSelIconFile = ReadIconFile(folder, L"closeSel.ico");
    m_aButtonIconFile = ReadIconFile(folder, L"button.ico");
    m_aButtonSelIconFile = ReadIconFile(folder, L"buttonSel.ico");
    // The tray icon is made at 16 x 16, while every other icon keeps its image's own size.
    m_hTrayIcon = MakeIconFromFile(m_aTrayIconFile, kTrayIconSize, kTrayIconSize);
    m_hMsgIcon = MakeIconFromFile(m_aMsgIconFile, 0, 0);
    m_hCloseIcon = MakeIconFromFile(m_aCloseIconFile, 0, 0);
    m_hCloseSelIcon = MakeIconFromFile(m_aCloseSelIconFile, 0, 0);
    // When closeSel.ico gave no icon but close.ico did, the normal bytes are copied and a second
    // icon is made from them. Each member then holds its own handle, and the kept bytes still
    // match the icon.
    if (!m_hCloseSelIcon && m_hCloseIcon)
    {
        m_aCloseSelIconFile = m_aCloseIconFile;
        m_hCloseSelIcon = MakeIconFromFile(m_aCloseSelIconFile, 0, 0);
    }
    m_hButtonIcon = MakeIconFromFile(m_aButtonIconFile, 0, 0);
    m_hButtonSelIcon = MakeIconFromFile(m_aButtonSelIconFile, 0, 0);
    if (!m_hButtonSelIcon && m_hButtonIcon)
    {
        m_aButtonSelIconFile = m_aButtonIconFile;
        m_hButtonSelIcon = MakeIconFromFile(m_aButtonSelIconFile, 0, 0);
    }

    // A member whose icon is missing measures 0 x 0.
    m_sizeMsgIcon = MeasureIcon(m_hMsgIcon);
    m_sizeCloseIcon = MeasureIcon(m_hCloseIcon);
    m_sizeButtonIcon = MeasureIcon(m_hButtonIcon);

    const std::wstring iniPath = folder + L"theme.ini";
    ReadColor(iniPath, L"bgcolor", m_clrBackground);
    ReadColor(iniPath, L"fgcolor", m_clrText);
    ReadColor(iniPath, L"clrtitle", m_clrTitleText);
    ReadColor(iniPath, L"bgtitle", m_clrTitleBackground);
    ReadColor(iniPath, L"sep0", m_clrSeparator0);
    ReadColor(iniPath, L"sep1", m_clrSeparator1);
    ReadColor(iniPath, L"border", m_clrBorder);
    const std::wstring titleBar = ReadValue(iniPath, L"titlebar");
    // A missing or empty titlebar value means no title band, and ParseThemeBool is not called.
    m_bTitleBar = !titleBar.empty() && ParseThemeBool(titleBar);
}

unique_hicon MakeIconFromFile(const std::vector<BYTE>& file, int cx, int cy)
{
    // The requested width guides which image is picked; with 0 the choice is left wholly to
    // SelectIconImage.
    const std::optional<IconFileImage> image = SelectIconImage(file, cx);
    if (!image)
        return unique_hicon();
    // The call reads the image only, never past the size it is given; it does not write.
    auto* bits = const_cast<BYTE*>(file.data() + image->nOffset);
    // TRUE asks for an icon rather than a cursor.
    return unique_hicon(::CreateIconFromResourceEx(bits, static_cast<DWORD>(image->nSize), TRUE,
                                                   kIconFormatVersion, cx, cy, LR_DEFAULTCOLOR));
}

NotificationColors ThemeNotificationColors(const CUpdateTheme& theme, bool bHighContrast)
{
    // Outside high contrast, the focus frame is drawn in the theme's text colour.
    if (!bHighContrast)
        return NotificationColors{theme.m_clrBackground, theme.m_clrText,
                                  theme.m_clrTitleText,  theme.m_clrTitleBackground,
                                  theme.m_clrSeparator0, theme.m_clrSeparator1,
                                  theme.m_clrBorder,     theme.m_clrText};
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    const COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    // A title in a band of its own stands on the highlight colour, as a caption would.
    const bool band = theme.m_bTitleBar;
    return NotificationColors{window,
                              text,
                              band ? ::GetSysColor(COLOR_HIGHLIGHTTEXT) : text,
                              band ? highlight : window,
                              text,
                              text,
                              text,
                              highlight};
}

bool IsHighContrastOn()
{
    // cbSize is the first member and must hold the structure's size before the call; the other
    // fields start at zero. A failed call reads as high contrast off.
    HIGHCONTRASTW contrast = {sizeof(contrast)};
    return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}
