#include <windows.h>

#include <urlmon.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>

// The check run's floor: manifest_fetch_floor FILE URL... fetches every URL in turn with a
// plain blocking URLDownloadToFileW into FILE, in one process and with nothing of the
// updater's around it. After each download it deletes the file and the service's cached
// copy, as the updater does, so that the next run fetches from the server again. A
// GUI-subsystem program like the updater, so that both start alike. Prints the number of
// URLs fetched; fails when one of them fails.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (__argc < 3)
        return 2;
    const wchar_t* file = __wargv[1];
    int fetched = 0;
    for (int index = 2; index < __argc; ++index)
    {
        const HRESULT hr = ::URLDownloadToFileW(nullptr, __wargv[index], file, 0, nullptr);
        ::DeleteFileW(file);
        ::DeleteUrlCacheEntryW(__wargv[index]);
        if (FAILED(hr))
        {
            std::fprintf(stderr, "download failed: 0x%08lx\n", static_cast<unsigned long>(hr));
            return 1;
        }
        ++fetched;
    }
    std::printf("%d\n", fetched);
    return 0;
}
