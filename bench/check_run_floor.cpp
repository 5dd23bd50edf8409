#include "framework/ComApartment.h"
#include "framework/UniqueResource.h"
#include "manifest/DomIdentifiers.h"
#include "Milliseconds.h"

#include <windows.h>

#include <msxml2.h>
#include <urlmon.h>
#include <wininet.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

// The check run's floor: the whole work a run over due products must do, with bare platform
// calls and nothing of the updater's. check_run_floor FILE opens the maker key, and for
// every product key opens it in one call and reads its three values; fetches each distinct
// manifest URL (ASCII letters lowered) once into FILE with a blocking URLDownloadToFileW,
// reads and decodes the file and loads it into the DOM document, then deletes the file and
// the cached copy; writes every product's check time, opening each key in one call; and
// writes the interval. A GUI-subsystem program like the updater, so that both start alike.
// Prints the number of products and of manifests, then the milliseconds of reading the
// products, of the manifests and of writing the checks, then those of the manifests' steps
// summed: transfer, file open and read, decode, parse, file delete, cache removal. Fails
// when a manifest does not load.
namespace
{
constexpr wchar_t kMaker[] = L"software\\Quorvane";

std::wstring ReadString(HKEY key, const wchar_t* name)
{
    wchar_t value[260] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) !=
        ERROR_SUCCESS)
        return std::wstring();
    return value;
}

// The manifest steps' times, summed over the run, in the order the benchmark prints them.
enum FloorStep
{
    kTransfer,
    kOpenRead,
    kDecode,
    kParse,
    kFileDelete,
    kCacheRemoval,
    kStepCount
};
double g_steps[kStepCount] = {};

// Adds the time since `mark` to the step and moves the mark on.
void Lap(FloorStep step, LARGE_INTEGER& mark)
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    g_steps[step] += Milliseconds(mark, now);
    mark = now;
}

bool LoadManifest(const wchar_t* file, LARGE_INTEGER& mark)
{
    const unique_hfile handle(::CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        return false;
    const DWORD size = ::GetFileSize(handle.get(), nullptr);
    std::string bytes(size, '\0');
    DWORD read = 0;
    if (!::ReadFile(handle.get(), bytes.data(), size, &read, nullptr))
        return false;
    Lap(kOpenRead, mark);
    std::wstring text(read, L'\0');
    text.resize(static_cast<size_t>(::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(),
                                                          static_cast<int>(read), text.data(),
                                                          static_cast<int>(read))));
    Lap(kDecode, mark);
    ComPtr<IXMLDOMDocument> document;
    if (FAILED(::CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_ALL, kDomDocumentInterface,
                                  reinterpret_cast<void**>(document.GetAddressOf()))))
        return false;
    const unique_bstr xml(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    VARIANT_BOOL parsed = VARIANT_FALSE;
    const bool loaded = SUCCEEDED(document->loadXML(xml.get(), &parsed)) && parsed == VARIANT_TRUE;
    document.Reset();
    Lap(kParse, mark);
    return loaded;
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (__argc != 2)
        return 2;
    const wchar_t* file = __wargv[1];
    const ComApartment apartment;
    LARGE_INTEGER marks[4];
    ::QueryPerformanceCounter(&marks[0]);

    unique_hkey makerKey;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kMaker, 0, KEY_READ | KEY_SET_VALUE, makerKey.put()) !=
        ERROR_SUCCESS)
        return 1;
    std::vector<std::wstring> names;
    std::vector<std::wstring> urls;
    wchar_t name[260];
    for (DWORD index = 0; ::RegEnumKeyW(makerKey.get(), index, name, 260) == ERROR_SUCCESS; ++index)
    {
        unique_hkey productKey;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kMaker) + L"\\" + name).c_str(), 0,
                            KEY_READ, productKey.put()) != ERROR_SUCCESS)
            continue;
        ReadString(productKey.get(), L"CurrentVersion");
        std::wstring url = ReadString(productKey.get(), L"UpdateURL");
        FILETIME lastUpdate;
        DWORD size = sizeof(lastUpdate);
        ::RegQueryValueExW(productKey.get(), L"LastUpdate", nullptr, nullptr,
                           reinterpret_cast<BYTE*>(&lastUpdate), &size);
        if (url.empty())
            continue;
        names.emplace_back(name);
        std::transform(url.begin(), url.end(), url.begin(),
                       [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c + 32 : c; });
        urls.push_back(std::move(url));
    }
    std::sort(urls.begin(), urls.end());
    urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
    ::QueryPerformanceCounter(&marks[1]);

    for (const std::wstring& url : urls)
    {
        LARGE_INTEGER mark;
        ::QueryPerformanceCounter(&mark);
        const HRESULT hr = ::URLDownloadToFileW(nullptr, url.c_str(), file, 0, nullptr);
        Lap(kTransfer, mark);
        const bool loaded = SUCCEEDED(hr) && LoadManifest(file, mark);
        ::QueryPerformanceCounter(&mark);
        ::DeleteFileW(file);
        Lap(kFileDelete, mark);
        ::DeleteUrlCacheEntryW(url.c_str());
        Lap(kCacheRemoval, mark);
        if (!loaded)
        {
            std::fprintf(stderr, "manifest failed: 0x%08lx\n", static_cast<unsigned long>(hr));
            return 1;
        }
    }

    ::QueryPerformanceCounter(&marks[2]);
    for (const std::wstring& product : names)
    {
        unique_hkey productKey;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kMaker) + L"\\" + product).c_str(), 0,
                            KEY_SET_VALUE, productKey.put()) != ERROR_SUCCESS)
            continue;
        SYSTEMTIME local;
        ::GetLocalTime(&local);
        FILETIME now;
        ::SystemTimeToFileTime(&local, &now);
        ::RegSetValueExW(productKey.get(), L"LastUpdate", 0, REG_BINARY,
                         reinterpret_cast<const BYTE*>(&now), sizeof(now));
    }
    const DWORD interval = 86400000;
    ::RegSetValueExW(makerKey.get(), L"Interval", 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&interval), sizeof(interval));
    ::QueryPerformanceCounter(&marks[3]);
    std::printf("%zu %zu %.0f %.0f %.0f", names.size(), urls.size(),
                Milliseconds(marks[0], marks[1]), Milliseconds(marks[1], marks[2]),
                Milliseconds(marks[2], marks[3]));
    for (const double step : g_steps)
        std::printf(" %.2f", step);
    std::printf("\n");
    return 0;
}
