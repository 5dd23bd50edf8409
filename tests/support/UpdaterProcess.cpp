/*
 * Starts the built programs, which it finds from the test program's own path. RunProgram waits for
 * a program to exit and returns its code. StartedProgram owns a running process's handle, can be
 * polled or waited on, and ends the process by force when it is destroyed. RunningProcessCount
 * counts processes by image name from a Toolhelp snapshot. Narrow makes ASCII strings for
 * messages, URLs and paths.
 */
#include "UpdaterProcess.h"

#include "framework/UniqueResource.h"

#include <tlhelp32.h>

#include <filesystem>
#include <stdexcept>

namespace
{
// Generous: a whole run under a loaded machine, yet bounded so a hang fails the test.
constexpr DWORD kRunTimeoutMilliseconds = 120000;
} // namespace

// The programs are built in the src folder beside the tests folder.
std::wstring BuiltProgramPath(const std::wstring& name)
{
    wchar_t path[MAX_PATH];
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    while (!folder.empty() && folder.filename() != L"tests")
        folder = folder.parent_path();
    return (folder.parent_path() / L"src" / name).wstring();
}

DWORD RunUpdaterProcess()
{
    return RunBuiltProgram(L"updater.exe", L"");
}

DWORD RunBuiltProgram(const std::wstring& name, const std::wstring& arguments, HANDLE output)
{
    return RunProgram(BuiltProgramPath(name), arguments, output);
}

DWORD RunProgram(const std::wstring& program, const std::wstring& arguments, HANDLE output)
{
    // A program that does not end in time is ended as the started program goes.
    return StartedProgram(program, arguments, std::wstring(), output).WaitForExit();
}

StartedProgram::StartedProgram(const std::wstring& program, const std::wstring& arguments,
                               const std::wstring& desktop, HANDLE output)
    : m_strProgram(program)
{
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!arguments.empty())
        commandLine += L" " + arguments;
    // Brace-initialisation sets cb and zeroes every other member.
    STARTUPINFOW startup = {sizeof(startup)};
    // lpDesktop takes a non-const pointer, and the copy must outlive CreateProcessW.
    std::wstring desktopName = desktop;
    if (!desktopName.empty())
        startup.lpDesktop = desktopName.data();
    if (output != nullptr)
    {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION process = {};
    // Handles are inherited only when an output is given, so that the output handle reaches the
    // child.
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr,
                          0, nullptr, nullptr, &startup, &process))
        throw std::runtime_error("cannot start " + Narrow(program));
    m_hProcess.reset(process.hProcess);
    // The thread handle is closed when the constructor ends; only the process handle is kept.
    const unique_handle thread(process.hThread);
    m_dwProcessId = process.dwProcessId;
}

StartedProgram::~StartedProgram()
{
    // A moved-from object holds no handle and so ends nothing.
    if (m_hProcess && !HasEnded())
    {
        ::TerminateProcess(m_hProcess.get(), 1);
        ::WaitForSingleObject(m_hProcess.get(), kRunTimeoutMilliseconds);
    }
}

bool StartedProgram::HasEnded() const
{
    return ::WaitForSingleObject(m_hProcess.get(), 0) == WAIT_OBJECT_0;
}

DWORD StartedProgram::WaitForExit()
{
    // Throwing leaves the process running, so the owner's destructor ends it.
    if (::WaitForSingleObject(m_hProcess.get(), kRunTimeoutMilliseconds) != WAIT_OBJECT_0)
        throw std::runtime_error(Narrow(m_strProgram) + " did not end");
    // If GetExitCodeProcess fails, 1 is returned.
    DWORD exitCode = 1;
    ::GetExitCodeProcess(m_hProcess.get(), &exitCode);
    return exitCode;
}

StartedProgram StartUpdaterProcess(const std::wstring& desktop)
{
    return StartedProgram(BuiltProgramPath(L"updater.exe"), L"", desktop);
}

size_t RunningProcessCount(const std::wstring& imageName)
{
    // It fails with INVALID_HANDLE_VALUE, as CreateFileW does.
    const unique_hfile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        throw std::runtime_error("cannot list the processes");
    size_t count = 0;
    PROCESSENTRY32W entry = {sizeof(entry)};
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry))
    {
        // szExeFile holds only the file name, so imageName must be a bare name such as
        // "setup.exe".
        if (::lstrcmpiW(entry.szExeFile, imageName.c_str()) == 0)
            ++count;
    }
    return count;
}

std::string Narrow(const std::wstring& text)
{
    // Each UTF-16 unit is cast to char, so only ASCII comes through intact.
    return std::string(text.begin(), text.end());
}
