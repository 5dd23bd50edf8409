#include "PlantedJunction.h"

#include "framework/OwnFolder.h"

namespace
{
std::wstring g_name;
DWORD g_attributes = 0;

BOOL WINAPI ReadPlanted(HANDLE folder, LPBY_HANDLE_FILE_INFORMATION information)
{
    if (!::GetFileInformationByHandle(folder, information))
        return FALSE;
    wchar_t path[MAX_PATH * 2];
    const DWORD length = ::GetFinalPathNameByHandleW(folder, path, MAX_PATH * 2, 0);
    if (length > 0 && length < MAX_PATH * 2 && std::wstring(path, length).ends_with(g_name))
        information->dwFileAttributes = g_attributes;
    return TRUE;
}
} // namespace

PlantedJunction::PlantedJunction(std::wstring name, DWORD attributes)
{
    g_name = L"\\" + std::move(name);
    g_attributes = attributes;
    SetFolderInformationFunction(ReadPlanted);
}

PlantedJunction::~PlantedJunction()
{
    SetFolderInformationFunction(nullptr);
}
