#include "framework/ComApartment.h"
#include "manifest/UpdateManifest.h"

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

// Times reading one manifest file: manifest_bench PATH [--themes]. Prints Load's
// milliseconds, the entry count, and the process's working set before Load and its peak, in
// bytes. With --themes the entries' themes are looked up and loaded as a run does.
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
    manifest.Load(argv[1], nullptr, themed ? &themes : nullptr);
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
