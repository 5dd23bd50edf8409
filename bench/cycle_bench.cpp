#include "app/UpdaterApp.h"
#include "framework/ComApartment.h"
#include "Milliseconds.h"

#include <windows.h>

#include <cstdio>

// One update cycle, the updater's own steps in its order: prints the milliseconds of
// joining the COM apartment, loading the products, checking the due ones and processing
// them (storing the interval at the end is a single write and is not timed).
int wmain()
{
    LARGE_INTEGER marks[5];
    ::QueryPerformanceCounter(&marks[0]);
    const ComApartment apartment;
    ::QueryPerformanceCounter(&marks[1]);
    CUpdaterApp app;
    app.ReadInterval();
    app.LoadProducts();
    ::QueryPerformanceCounter(&marks[2]);
    app.CheckDueProducts();
    ::QueryPerformanceCounter(&marks[3]);
    app.ProcessProducts();
    ::QueryPerformanceCounter(&marks[4]);
    if (const DWORD interval = GetManifestInterval(app.m_manifests); interval != 0)
        app.m_dwInterval = interval;
    app.WriteInterval();
    std::printf("%zu products: com %.1f ms, load %.1f ms, check %.1f ms, process %.1f ms\n",
                app.m_aProducts.size(), Milliseconds(marks[0], marks[1]),
                Milliseconds(marks[1], marks[2]), Milliseconds(marks[2], marks[3]),
                Milliseconds(marks[3], marks[4]));
    return 0;
}
