#include "WinApp.h"

namespace
{
// Libraries loaded by name come from the system folder only, never from the program's own
// folder or the current one, where anybody may have put a library of the same name. Looked
// up at run time: a system without the call still runs the program with its usual search.
void LoadLibrariesFromSystemFolderOnly()
{
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto setDefaultDllDirectories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories != nullptr)
        setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}
} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    LoadLibrariesFromSystemFolderOnly();
    return RunApplication(instance);
}
