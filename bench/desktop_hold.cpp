#include <windows.h>

#include <cstdio>

// Keeps Wine's desktop process running while the bench runs, as Windows' desktop always
// is: Wine ends it soon after its last window is gone, and the next program that
// registers a window class (joining COM does) waits for it to start again. Prints
// "ready" once it holds a window; runs until it is ended.
int main()
{
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                          ::GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
        ::DispatchMessageW(&msg);
    return 0;
}
