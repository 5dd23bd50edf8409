#include <windows.h>

// The process-start floor: a GUI-subsystem program that does nothing, built with the
// updater's options, so that its run time is what Wine needs to start and end a process.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return 0;
}
