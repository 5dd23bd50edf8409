#include "app/UpdaterApp.h"
#include "framework/ComApartment.h"
#include "framework/SharedFileOpen.h"
#include "Milliseconds.h"
#include "StepHooks.h"

#include <windows.h>

#include <cstdio>
#include <iterator>

// The update cycle as cycle_bench runs it, with checking the due ones taken apart into its
// steps (StepHooks.h): prints one line per step, "name<TAB>milliseconds<TAB>calls", then
// the whole check, the manifests fetched, and the log's writes while recording the checks.
int wmain()
{
    if (!InstallStepHooks())
    {
        std::fprintf(stderr, "an import to time was not found\n");
        return 1;
    }
    // The file opens take the open function from a pointer made at start-up: it is given
    // the timed one.
    SetFileOpenFunction(::CreateFileW);
    const ComApartment apartment;
    CUpdaterApp app;
    app.ReadInterval();
    app.LoadProducts();
    TakeStepTimes();
    LARGE_INTEGER marks[3];
    ::QueryPerformanceCounter(&marks[0]);
    app.CheckDueProducts();
    ::QueryPerformanceCounter(&marks[1]);
    const CheckStepTimes check = TakeStepTimes();
    app.ProcessProducts();
    ::QueryPerformanceCounter(&marks[2]);
    const CheckStepTimes process = TakeStepTimes();
    if (const DWORD interval = GetManifestInterval(app.m_manifests); interval != 0)
        app.m_dwInterval = interval;
    app.WriteInterval();

    for (int step = 0; step < STEP_COUNT; ++step)
        std::printf("%s\t%.2f\t%u\n", CheckStepName(static_cast<CheckStep>(step)),
                    check.milliseconds[step], check.calls[step]);
    std::printf("check\t%.2f\t%zu\n", Milliseconds(marks[0], marks[1]),
                static_cast<size_t>(std::distance(app.m_manifests.begin(), app.m_manifests.end())));
    std::printf("recording\t%.2f\t%zu\n", Milliseconds(marks[1], marks[2]), app.m_aProducts.size());
    std::printf("recording log writes\t%.2f\t%u\n", process.milliseconds[STEP_LOG],
                process.calls[STEP_LOG]);
    return 0;
}
