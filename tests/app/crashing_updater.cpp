// updater.exe whose run crashes when it comes to handling the products, after it has
// gathered the lines of their checks: the program's own library, entry point and resources,
// and an application object that faults there, as the environment variable
// QUORVANE_TEST_CRASH says: "access violation", "C++ exception" or "bad_alloc".
#include "app/UpdaterApp.h"

#include <new>
#include <stdexcept>
#include <string>

namespace
{
class CCrashingApp : public CUpdaterApp
{
  public:
    void ProcessProducts() override
    {
        wchar_t kind[32] = {};
        ::GetEnvironmentVariableW(L"QUORVANE_TEST_CRASH", kind, 32);
        const std::wstring fault = kind;
        if (fault == L"access violation")
        {
            // Not a null pointer, which the compiler may take for unreachable code.
            volatile int* volatile wild = reinterpret_cast<int*>(0x10);
            *wild = 1;
        }
        else if (fault == L"C++ exception")
        {
            throw std::runtime_error("planted fault\nwith a second line");
        }
        else if (fault == L"bad_alloc")
        {
            throw std::bad_alloc();
        }
        CUpdaterApp::ProcessProducts();
    }
};
} // namespace

CCrashingApp theApp;
