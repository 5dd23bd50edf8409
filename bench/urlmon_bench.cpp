#include "DownloadReport.h"
#include "framework/ComApartment.h"

#include <urlmon.h>

#include <cstdio>

// The platform's own download service without any of ours: urlmon_bench URL FILE. Prints
// the seconds a plain blocking URLDownloadToFileW and the removal of the copy the service
// keeps in the Internet cache took (the updater removes it after every transfer, and for a
// large file that is a tenth of a second under Wine), and the size of the file it wrote,
// then deletes the file. It calls from a single-threaded apartment, as the updater's
// transfers do, so that both programs pay for joining COM.
int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
    {
        std::fputs("usage: urlmon_bench URL FILE\n", stderr);
        return 2;
    }
    const ComApartment apartment;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&start);
    const HRESULT hr = ::URLDownloadToFileW(nullptr, argv[1], argv[2], 0, nullptr);
    ::DeleteUrlCacheEntryW(argv[1]);
    ::QueryPerformanceCounter(&end);
    return ReportDownload(hr, argv[1], argv[2], start, end);
}
