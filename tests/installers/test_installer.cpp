// A stand-in installer for the tests, run as the updater runs a real one. Parameters:
//   /record=PATH  appends its whole command line (GetCommandLineW) to the file PATH as one
//                 line of UTF-8 ended by a line feed
//   /exit=N       exits with the decimal code N; 0 without it
//   /shown=PATH   appends the show command it was started with (STARTUPINFO's wShowWindow,
//                 in decimal; "none" when the starter gave none) to the file PATH as one line
//   /sleep=MS     waits MS milliseconds before exiting, as a long installation would
//   /load=NAME    loads the library NAME by name, with the system's usual search
//   /wait=NAME    waits until the named event NAME is set (at most two minutes), so that a
//                 test decides when the installation ends
//   /self=move    renames its own file to the same name followed by ".moved"
//   /self=rewrite renames its own file to the same name followed by ".old" and writes a new
//                 file under its own name, as a program that updates itself does: a running
//                 program's file can be renamed, but neither written in place nor deleted
// A /self step waits while another program holds its file against renaming (at most twenty
// seconds); when it cannot be done, the installer exits with 1 whatever /exit says.
#include "framework/UniqueResource.h"

#include <cwchar>
#include <string>
#include <string_view>

namespace
{
constexpr DWORD kEventWaitMilliseconds = 120000;
constexpr DWORD kHeldFileWaitMilliseconds = 20000;
constexpr DWORD kHeldFileRetryMilliseconds = 50;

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

void RecordShowCommand(const wchar_t* path)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    ::GetStartupInfoW(&startup);
    const std::string line = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0
                                 ? std::to_string(startup.wShowWindow) + "\n"
                                 : std::string("none\n");
    const unique_hfile file(::CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

void WaitForEvent(const wchar_t* name)
{
    const unique_handle event(::OpenEventW(SYNCHRONIZE, FALSE, name));
    if (event)
        ::WaitForSingleObject(event.get(), kEventWaitMilliseconds);
}

std::wstring OwnPath()
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

bool WriteNewFile(const std::wstring& path)
{
    const unique_hfile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    constexpr char text[] = "rewritten";
    DWORD written = 0;
    return file && ::WriteFile(file.get(), text, sizeof(text) - 1, &written, nullptr);
}

bool ChangeOwnFileOnce(std::wstring_view change)
{
    const std::wstring self = OwnPath();
    if (change == L"move")
        return ::MoveFileW(self.c_str(), (self + L".moved").c_str());
    if (change == L"rewrite")
        return ::MoveFileW(self.c_str(), (self + L".old").c_str()) && WriteNewFile(self);
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// The program that started this one may let go of the file only a moment after the start.
bool ChangeOwnFile(std::wstring_view change)
{
    const ULONGLONG deadline = ::GetTickCount64() + kHeldFileWaitMilliseconds;
    while (!ChangeOwnFileOnce(change))
    {
        if (::GetLastError() != ERROR_SHARING_VIOLATION || ::GetTickCount64() >= deadline)
            return false;
        ::Sleep(kHeldFileRetryMilliseconds);
    }
    return true;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    constexpr std::wstring_view recordSwitch = L"/record=";
    constexpr std::wstring_view exitSwitch = L"/exit=";
    constexpr std::wstring_view shownSwitch = L"/shown=";
    constexpr std::wstring_view sleepSwitch = L"/sleep=";
    constexpr std::wstring_view loadSwitch = L"/load=";
    constexpr std::wstring_view waitSwitch = L"/wait=";
    constexpr std::wstring_view selfSwitch = L"/self=";
    unsigned long exitCode = 0;
    bool selfChanged = true;
    for (int i = 1; i < argc; ++i)
    {
        const std::wstring_view argument = argv[i];
        if (argument.starts_with(recordSwitch))
            Record(argv[i] + recordSwitch.size());
        else if (argument.starts_with(shownSwitch))
            RecordShowCommand(argv[i] + shownSwitch.size());
        else if (argument.starts_with(exitSwitch))
            exitCode = std::wcstoul(argv[i] + exitSwitch.size(), nullptr, 10);
        else if (argument.starts_with(sleepSwitch))
            ::Sleep(std::wcstoul(argv[i] + sleepSwitch.size(), nullptr, 10));
        else if (argument.starts_with(loadSwitch))
            ::LoadLibraryW(argv[i] + loadSwitch.size());
        else if (argument.starts_with(waitSwitch))
            WaitForEvent(argv[i] + waitSwitch.size());
        else if (argument.starts_with(selfSwitch))
            selfChanged = ChangeOwnFile(argument.substr(selfSwitch.size())) && selfChanged;
    }
    return selfChanged ? static_cast<int>(exitCode) : 1;
}
