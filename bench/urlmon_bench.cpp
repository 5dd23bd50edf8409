#include <windows.h>

#include <urlmon.h>
#include <wininet.h>

#include <cstdio>

// The platform's own download service without any of ours: urlmon_bench URL FILE. Prints
// the seconds a plain blocking URLDownloadToFileW took and the size of the file it
// wrote, then deletes the file and its cached copy.
int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
    {
        std::fputs("usage: urlmon_bench URL FILE\n", stderr);
        return 2;
    }
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    const HRESULT hr = ::URLDownloadToFileW(nullptr, argv[1], argv[2], 0, nullptr);
    ::QueryPerformanceCounter(&end);

    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    ::GetFileAttributesExW(argv[2], GetFileExInfoStandard, &attributes);
    ::DeleteFileW(argv[2]);
    ::DeleteUrlCacheEntryW(argv[1]);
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
