// A library signed like the test installers: its signature holds, yet it is no program, so
// launching it as an installer starts nothing.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
