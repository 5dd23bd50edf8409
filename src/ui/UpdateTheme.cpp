#include "ui/UpdateTheme.h"

#include <shellapi.h>

namespace
{
constexpr int kTrayIconSize = 16;
constexpr SIZE kUnmeasuredIconSize = {16, 16};
constexpr DWORD kValueBufferUnits = 256;

// Loaded from a file, so the handle is ours to destroy; size 0 asks for the icon's own.
unique_hicon LoadIconFile(const std::wstring& folder, const wchar_t* fileName, int size)
{
    return unique_hicon(static_cast<HICON>(::LoadImageW(nullptr, (folder + fileName).c_str(),
                                                        IMAGE_ICON, size, size, LR_LOADFROMFILE)));
}

unique_hicon Duplicate(const unique_hicon& icon)
{
    return unique_hicon(icon ? ::DuplicateIcon(nullptr, icon.get()) : nullptr);
}

SIZE MeasureIcon(const unique_hicon& icon)
{
    if (!icon)
        return SIZE{};
    ICONINFO info = {};
    if (!::GetIconInfo(icon.get(), &info))
        return kUnmeasuredIconSize;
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
    return std::wstring(buffer, length);
}

void ReadColor(const std::wstring& iniPath, const wchar_t* key, COLORREF& target)
{
    const std::wstring value = ReadValue(iniPath, key);
    if (!value.empty())
        target = ParseThemeColor(value);
}
} // namespace

CUpdateTheme::CUpdateTheme(const std::wstring& name) : m_strName(name)
{
    Load();
}

CUpdateTheme::CUpdateTheme(const CUpdateTheme& other)
{
    *this = other;
}

// Each icon assignment destroys the target's old icon once its duplicate exists.
CUpdateTheme& CUpdateTheme::operator=(const CUpdateTheme& other)
{
    if (this == &other)
        return *this;
    m_strName = other.m_strName;
    m_hTrayIcon = Duplicate(other.m_hTrayIcon);
    m_hMsgIcon = Duplicate(other.m_hMsgIcon);
    m_hCloseIcon = Duplicate(other.m_hCloseIcon);
    m_hCloseSelIcon = Duplicate(other.m_hCloseSelIcon);
    m_hButtonIcon = Duplicate(other.m_hButtonIcon);
    m_hButtonSelIcon = Duplicate(other.m_hButtonSelIcon);
    m_sizeMsgIcon = other.m_sizeMsgIcon;
    m_sizeCloseIcon = other.m_sizeCloseIcon;
    m_sizeButtonIcon = other.m_sizeButtonIcon;
    m_clrBackground = other.m_clrBackground;
    m_clrText = other.m_clrText;
    m_clrTitleText = other.m_clrTitleText;
    m_clrTitleBackground = other.m_clrTitleBackground;
    m_clrSeparator0 = other.m_clrSeparator0;
    m_clrSeparator1 = other.m_clrSeparator1;
    m_clrBorder = other.m_clrBorder;
    m_bTitleBar = other.m_bTitleBar;
    return *this;
}

void CUpdateTheme::Load()
{
    wchar_t modulePath[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
    // A cut module path would name some other folder.
    if (length == 0 || length >= MAX_PATH)
        return;
    const std::wstring folder = ThemeFolderPath(std::wstring(modulePath, length), m_strName);
    if (folder.empty())
        return;

    m_hTrayIcon = LoadIconFile(folder, L"tray.ico", kTrayIconSize);
    m_hMsgIcon = LoadIconFile(folder, L"msg.ico", 0);
    m_hCloseIcon = LoadIconFile(folder, L"close.ico", 0);
    m_hCloseSelIcon = LoadIconFile(folder, L"closeSel.ico", 0);
    if (!m_hCloseSelIcon)
        m_hCloseSelIcon = Duplicate(m_hCloseIcon);
    m_hButtonIcon = LoadIconFile(folder, L"button.ico", 0);
    m_hButtonSelIcon = LoadIconFile(folder, L"buttonSel.ico", 0);
    if (!m_hButtonSelIcon)
        m_hButtonSelIcon = Duplicate(m_hButtonIcon);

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
    m_bTitleBar = !titleBar.empty() && ParseThemeBool(titleBar);
}
