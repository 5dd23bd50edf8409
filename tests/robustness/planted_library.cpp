// A library planted where it does not belong: when a process loads it, it leaves a file
// named after itself with ".loaded" appended, and does nothing else.
#include "framework/UniqueResource.h"

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(self, path, MAX_PATH);
    const std::wstring mark = std::wstring(path, length) + L".loaded";
    const unique_hfile file(::CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    return TRUE;
}
