// Stands in for the browser in the whole-run tests: the test points the shell's "open"
// command for web addresses at this program. Each start appends its first argument (the
// address it was given; nothing when started without one) as one line of UTF-8 to
// url-record.txt beside the program, so a test also sees a start by any other route.
#include "framework/UniqueResource.h"

#include <cstdlib>
#include <string>

namespace
{
std::wstring RecordPath()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring record(path, length);
    record.erase(record.find_last_of(L'\\') + 1);
    return record + L"url-record.txt";
}

std::string Utf8(const std::wstring& text)
{
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                          nullptr, nullptr);
    return utf8;
}
} // namespace

// A window program, as a browser is: no console comes up when the shell starts it.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    const std::string line = Utf8(__argc > 1 ? __wargv[1] : L"") + "\n";
    const unique_hfile file(::CreateFileW(RecordPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return 0;
}
