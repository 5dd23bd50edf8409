#include "UpdaterProcess.h"

#include "framework/UniqueResource.h"

#include <filesystem>
#include <stdexcept>

namespace
{
// Generous: a whole run under a loaded machine, yet bounded so a hang fails the test.
constexpr DWORD kRunTimeoutMilliseconds = 120000;

// updater.exe is built in the src folder beside the tests folder.
std::wstring UpdaterPath()
{
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    while (!folder.empty() && folder.filename() != L"tests")
        folder = folder.parent_path();
    return (folder.parent_path() / L"src" / L"updater.exe").wstring();
}
} // namespace

DWORD RunUpdaterProcess()
{
    const std::wstring program = UpdaterPath();
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process))
        throw std::runtime_error("cannot start updater.exe");
    const unique_handle processHandle(process.hProcess);
    const unique_handle threadHandle(process.hThread);
    if (::WaitForSingleObject(processHandle.get(), kRunTimeoutMilliseconds) != WAIT_OBJECT_0)
    {
        ::TerminateProcess(processHandle.get(), 1);
        throw std::runtime_error("updater.exe did not end");
    }
    DWORD exitCode = 1;
    ::GetExitCodeProcess(processHandle.get(), &exitCode);
    return exitCode;
}

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}
