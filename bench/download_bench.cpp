#include "download/Downloader.h"
#include "download/TransferCallback.h"
#include "DownloadReport.h"
#include "framework/ComApartment.h"

#include <cstdio>
#include <cwchar>

// Times one background download: download_bench URL [--calling-thread]. Prints the seconds
// the downloader's construction took and the size of the file it wrote, then deletes the
// file. With --calling-thread the same transfer runs on the calling thread instead of one
// of its own, which tells what the transfer's thread costs.
int wmain(int argc, wchar_t** argv)
{
    const bool callingThread = argc == 3 && std::wcscmp(argv[2], L"--calling-thread") == 0;
    if (argc != 2 && !callingThread)
    {
        std::fputs("usage: download_bench URL [--calling-thread]\n", stderr);
        return 2;
    }
    // The updater downloads from a single-threaded apartment; so does the measurement.
    const ComApartment apartment;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    if (callingThread)
    {
        ::QueryPerformanceCounter(&start);
        CTransferCallback transfer(argv[1]);
        // Made by the transfer, on the clock, as a transfer thread makes its own.
        CTransferStopWindow stopWindow;
        const HRESULT hr = transfer.Run(stopWindow);
        ::QueryPerformanceCounter(&end);
        return ReportDownload(hr, transfer.m_strURL.c_str(), transfer.m_strFile.c_str(), start,
                              end);
    }
    ::QueryPerformanceCounter(&start);
    const CDownloader download(argv[1]);
    ::QueryPerformanceCounter(&end);
    return ReportDownload(download.m_hr, download.m_strURL.c_str(), download.m_strFile.c_str(),
                          start, end);
}
