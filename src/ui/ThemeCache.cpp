#include "ui/ThemeCache.h"

#include "framework/UniqueResource.h"
#include "ui/ThemeValues.h"

#include <cstring>

namespace
{
// FILE_ID_INFO and its class, number 18, came with Windows 8; the headers of a build for
// Windows 7 leave them out.
constexpr auto kFileIdInfo = static_cast<FILE_INFO_BY_HANDLE_CLASS>(18);
struct FileIdInformation
{
    ULONGLONG VolumeSerialNumber;
    BYTE FileId[16];
};

// The folder's own path as the file system names it, with a trailing backslash: the
// spelling that reached it may not name it again once a file name follows (a trailing
// space is kept before a backslash). Empty when the system does not tell.
std::wstring FinalFolderPath(HANDLE folder)
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(folder, path.data(), MAX_PATH, VOLUME_NAME_DOS);
    if (length >= MAX_PATH)
    {
        path.resize(length);
        length = ::GetFinalPathNameByHandleW(folder, path.data(), length, VOLUME_NAME_DOS);
    }
    if (length == 0 || length >= path.size())
        return std::wstring();
    path.resize(length);
    // "\\?\C:\..." and "\\?\UNC\server\share\...": the profile functions that read
    // "theme.ini" want the plain form, which fits as the name that reached it did.
    if (path.starts_with(L"\\\\?\\UNC\\"))
        path = L"\\" + path.substr(7);
    else if (path.starts_with(L"\\\\?\\"))
        path = path.substr(4);
    path += L'\\';
    return path.size() < MAX_PATH ? path : std::wstring();
}
} // namespace

std::optional<FolderIdentity> OpenedFolderIdentity(const std::wstring& path,
                                                   std::wstring* pFinalPath,
                                                   FileIdQuery queryFileId)
{
    // Only the attributes are read: a folder the user may not list still has an identity.
    const unique_hfile folder(::CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION information = {};
    if (!folder || !::GetFileInformationByHandle(folder.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::nullopt;
    if (pFinalPath != nullptr)
        *pFinalPath = FinalFolderPath(folder.get());
    FolderIdentity identity;
    FileIdInformation fileId = {};
    // Not supported before Windows 8 and Server 2012, nor by every file system.
    if (queryFileId(folder.get(), kFileIdInfo, &fileId, sizeof(fileId)))
    {
        identity.nVolumeSerial = fileId.VolumeSerialNumber;
        std::memcpy(identity.fileId.data(), fileId.FileId, identity.fileId.size());
        return identity;
    }
    identity.nVolumeSerial = information.dwVolumeSerialNumber;
    const ULONGLONG index =
        (ULONGLONG{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    std::memcpy(identity.fileId.data(), &index, sizeof(index));
    return identity;
}

const CUpdateTheme* CThemeCache::Get(const std::wstring& name)
{
    if (const auto known = m_spellings.find(name); known != m_spellings.end())
        return known->second;
    const CUpdateTheme* theme = Find(name);
    m_spellings.emplace(name, theme);
    return theme;
}

const CUpdateTheme* CThemeCache::Find(const std::wstring& name)
{
    wchar_t modulePath[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, modulePath, MAX_PATH);
    // The folder is opened only when the name stays inside the updater's folder, and
    // without the final backslash, so that trailing dots and spaces go as the system drops
    // them from a path's end.
    const std::wstring folder = length != 0 && length < MAX_PATH
                                    ? ThemeFolderPath(std::wstring(modulePath, length), name)
                                    : std::wstring();
    std::wstring finalPath;
    const std::optional<FolderIdentity> identity =
        folder.empty() ? std::nullopt
                       : OpenedFolderIdentity(folder.substr(0, folder.size() - 1), &finalPath);
    if (!identity)
    {
        // Nothing to read: the defaults, made once, however many names reach nothing.
        if (!m_pNoFolder)
        {
            m_pNoFolder = std::make_unique<CUpdateTheme>();
            m_pNoFolder->m_strName = name;
        }
        return m_pNoFolder.get();
    }
    // A run names few folders: a search in order is enough.
    for (const Loaded& loaded : m_themes)
    {
        if (loaded.identity == *identity)
            return loaded.pTheme.get();
    }
    if (m_themes.size() >= MAX_THEME_FOLDERS)
        return nullptr;
    auto theme = std::make_unique<CUpdateTheme>();
    theme->m_strName = name;
    theme->LoadFolder(finalPath.empty() ? folder : finalPath);
    m_themes.push_back(Loaded{*identity, std::move(theme)});
    return m_themes.back().pTheme.get();
}
