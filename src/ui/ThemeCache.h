#pragma once

#include "ui/UpdateTheme.h"

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What names a folder whatever the spelling that reached it: its volume and its 128-bit
// file id, as the file system reports them for the opened folder. The 64-bit file index
// is unique on NTFS but not on ReFS, so it serves only where the id cannot be asked for.
struct FolderIdentity
{
    ULONGLONG nVolumeSerial = 0;
    std::array<BYTE, 16> fileId = {};

    bool operator==(const FolderIdentity&) const = default;
};

// How the folder's FILE_ID_INFO is asked for: GetFileInformationByHandleEx, or in a test a
// query that fails as on a system or file system without the class.
using FileIdQuery = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// The identity of the folder at `path`; none when it cannot be opened as a folder.
// `pFinalPath`, when given, receives the folder's own path with a trailing backslash
// (empty when the system does not tell it). Where `queryFileId` fails, the volume serial
// number and the file index make the identity.
std::optional<FolderIdentity> OpenedFolderIdentity(
    const std::wstring& path, std::wstring* pFinalPath = nullptr,
    FileIdQuery queryFileId = ::GetFileInformationByHandleEx);

// The themes of one run: a folder is loaded the first time it is asked for and shared by
// every name that reaches the same folder, however it is spelled (letter case,
// trailing dots and spaces, short names, "/" for "\"). Each loaded folder holds icons, so
// a run loads at most MAX_THEME_FOLDERS of them; a name beyond them gets no theme. Themes
// handed out stay where they are until the cache is destroyed.
class CThemeCache
{
  public:
    static constexpr size_t MAX_THEME_FOLDERS = 64;

    // The theme of the folder the name reaches, loaded now when no name reached it before;
    // null when MAX_THEME_FOLDERS other folders are loaded already. Names that reach no
    // folder (or none inside the updater's) share one theme of defaults.
    const CUpdateTheme* Get(const std::wstring& name);
    // The folders loaded.
    size_t Count() const { return m_themes.size(); }

  private:
    const CUpdateTheme* Find(const std::wstring& name);

    struct Loaded
    {
        FolderIdentity identity;
        std::unique_ptr<CUpdateTheme> pTheme;
    };
    std::vector<Loaded> m_themes;
    std::unique_ptr<CUpdateTheme> m_pNoFolder;
    // What each spelling met got, so that a spelling named again opens nothing.
    std::unordered_map<std::wstring, const CUpdateTheme*> m_spellings;
};
