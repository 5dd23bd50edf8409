#include "download/Downloader.h"
#include "DownloadReport.h"
#include "framework/ComApartment.h"

#include <cstdio>

// Times one background download: download_bench URL. Prints the seconds the downloader's
// construction took and the size of the file it wrote, then deletes the file.
int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::fputs("usage: download_bench URL\n", stderr);
        return 2;
    }
    // The updater downloads from a single-threaded apartment; so does the measurement.
    const ComApartment apartment;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    ::QueryPerformanceCounter(&start);
    const CDownloader download(argv[1]);
    ::QueryPerformanceCounter(&end);
    return ReportDownload(download.m_hr, download.m_strURL.c_str(), download.m_strFile.c_str(),
                          start, end);
}
