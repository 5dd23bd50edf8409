#pragma once

#include <windows.h>

#include <wininet.h>

#include <cstdio>

// The common end of the download benchmarks: prints "SECONDS BYTES" for a finished
// transfer, then removes the file and any cached copy so that runs do not pile up.
// Returns the program's exit code.
inline int ReportDownload(HRESULT hr, const wchar_t* url, const wchar_t* file, LARGE_INTEGER start,
                          LARGE_INTEGER end)
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    ::GetFileAttributesExW(file, GetFileExInfoStandard, &attributes);
    ::DeleteFileW(file);
    ::DeleteUrlCacheEntryW(url);
    if (FAILED(hr))
    {
        std::fprintf(stderr, "download failed: 0x%08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    const ULONGLONG bytes =
        (static_cast<ULONGLONG>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    std::printf("%.6f %llu\n",
                static_cast<double>(end.QuadPart - start.QuadPart) /
                    static_cast<double>(frequency.QuadPart),
                bytes);
    return 0;
}
