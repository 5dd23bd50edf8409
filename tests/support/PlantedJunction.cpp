/*
 * While an object lives, folder information reads go through ReadPlanted. It calls the real
 * function, then overwrites the attributes of basic information for a path ending in the planted
 * name. The name and attributes sit in globals, so one planting holds at a time.
 */
#include "PlantedJunction.h"

#include "framework/OwnFolder.h"

namespace
{
std::wstring g_name;
DWORD g_attributes = 0;

BOOL WINAPI ReadPlanted(HANDLE folder, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information,
                        DWORD size)
{
    if (!::GetFileInformationByHandleEx(folder, kind, information, size))
        return FALSE;
    wchar_t path[MAX_PATH * 2];
    const DWORD length = ::GetFinalPathNameByHandleW(folder, path, MAX_PATH * 2, 0);
    if (kind == FileBasicInfo && length > 0 && length < MAX_PATH * 2 &&
        std::wstring(path, length).ends_with(g_name))
        static_cast<FILE_BASIC_INFO*>(information)->FileAttributes = g_attributes;
    return TRUE;
}
} // namespace

PlantedJunction::PlantedJunction(std::wstring name, DWORD attributes)
{
    // The leading backslash makes the match a whole last component: "cache" matches ...\cache but
    // not ...\mycache.
    g_name = L"\\" + std::move(name);
    g_attributes = attributes;
    SetFolderInformationFunction(ReadPlanted);
}

PlantedJunction::~PlantedJunction()
{
    SetFolderInformationFunction(nullptr);
}
