#include "app/UpdateActions.h"
#include "framework/ComApartment.h"
#include "manifest/UpdateInfo.h"
#include "manifest/UpdateManifest.h"
#include "ui/ThemeCache.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

// Times reading one manifest file: manifest_bench PATH [--themes]. Prints the milliseconds,
// the entry count, and the process's working set before reading and its peak, in bytes.
// With --themes the time also takes in what a run does for each entry it offers: getting the
// offer's theme from the run's cache, which loads each folder the first time.
int wmain(int argc, wchar_t** argv)
{
    const bool themed = argc == 3 && std::wstring(argv[2]) == L"--themes";
    if (argc != 2 && !themed)
    {
        std::fputs("usage: manifest_bench PATH [--themes]\n", stderr);
        return 2;
    }
    const ComApartment apartment;
    PROCESS_MEMORY_COUNTERS before = {sizeof(before)};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &before, sizeof(before));

    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceFrequency(&frequency);
    CThemeCache themes;
    CUpdateManifest manifest;
    ::QueryPerformanceCounter(&start);
    manifest.Load(argv[1]);
    if (themed)
    {
        for (const auto& [key, entry] : manifest.m_entries)
            OfferTheme(entry, themes);
    }
    ::QueryPerformanceCounter(&end);

    PROCESS_MEMORY_COUNTERS after = {sizeof(after)};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &after, sizeof(after));
    const size_t entries = manifest.m_bLoaded ? manifest.m_entries.size() : 0;
    std::printf("%.3f %zu %zu %zu\n",
                static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 /
                    static_cast<double>(frequency.QuadPart),
                entries, before.WorkingSetSize, after.PeakWorkingSetSize);
    return entries == 0 ? 1 : 0;
}
