// A stand-in installer for the tests, run as the updater runs a real one. Parameters:
//   /record=PATH  appends its whole command line (GetCommandLineW) to the file PATH as one
//                 line of UTF-8 ended by a line feed
//   /exit=N       exits with the decimal code N; 0 without it
//   /sleep=MS     waits MS milliseconds before exiting, as a long installation would
#include "framework/UniqueResource.h"

#include <cwchar>
#include <string>
#include <string_view>

namespace
{
void Record(const wchar_t* path)
{
    const unique_hfile file(::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const wchar_t* commandLine = ::GetCommandLineW();
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, nullptr, 0, nullptr, nullptr);
    std::string line(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, line.data(), size, nullptr, nullptr);
    line.back() = '\n';
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    constexpr std::wstring_view recordSwitch = L"/record=";
    constexpr std::wstring_view exitSwitch = L"/exit=";
    constexpr std::wstring_view sleepSwitch = L"/sleep=";
    unsigned long exitCode = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring_view argument = argv[i];
        if (argument.starts_with(recordSwitch))
            Record(argv[i] + recordSwitch.size());
        else if (argument.starts_with(exitSwitch))
            exitCode = std::wcstoul(argv[i] + exitSwitch.size(), nullptr, 10);
        else if (argument.starts_with(sleepSwitch))
            ::Sleep(std::wcstoul(argv[i] + sleepSwitch.size(), nullptr, 10));
    }
    return static_cast<int>(exitCode);
}
