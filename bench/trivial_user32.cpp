#include <windows.h>

// The process-start floor of a program that uses windows at all: the same as trivial.cpp
// but importing user32, whose start-up under Wine loads the display driver.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return ::IsWindow(nullptr) ? 1 : 0;
}
