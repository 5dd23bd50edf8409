#include "download/Downloader.h"
#include "framework/ComApartment.h"

#include <windows.h>

#include <wininet.h>

#include <cstdio>

// Times one background download: download_bench URL. Prints the seconds the downloader's
// construction took and the size of the file it wrote, then deletes the file and its
// cached copy.
int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: download_bench URL\n", stderr);
        return 2;
    }
    // The updater downloads from a single-threaded apartment; so does the measurement.
    const ComApartment apartment;
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    const CDownloader download(argv[1]);
    ::QueryPerformanceCounter(&end);

    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    ::GetFileAttributesExW(download.m_strFile.c_str(), GetFileExInfoStandard, &attributes);
    ::DeleteFileW(download.m_strFile.c_str());
    // Wine keeps a copy in the Internet cache despite BINDF_NOWRITECACHE; leave none.
    ::DeleteUrlCacheEntryW(download.m_strURL.c_str());
    if (FAILED(download.m_hr))
    {
        std::fprintf(stderr, "download failed: 0x%08lx\n",
                     static_cast<unsigned long>(download.m_hr));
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
