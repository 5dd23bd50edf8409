/*
 * Uses Wine's path-conversion exports from kernel32, looked up at run time, to turn Windows paths
 * into Unix ones and back. Runs shell scripts through /bin/sh and learns each one's exit status
 * from a file the script writes as its last step. The strings Wine returns are copied and then
 * freed with HeapFree.
 */
#include "UnixProgram.h"

#include "TestFiles.h"

#include "framework/UniqueResource.h"

#include <windows.h>

#include <stdexcept>

namespace
{
constexpr ULONGLONG kScriptMilliseconds = 60000;

FARPROC WineFunction(const char* name)
{
    // Outside Wine the export is missing and GetProcAddress returns null, which becomes the throw
    // below.
    const FARPROC function = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name);
    if (function == nullptr)
        throw std::runtime_error("a Unix program needs Wine");
    return function;
}
} // namespace

std::string UnixPath(const std::wstring& path)
{
    using Convert = char* (*)(LPCWSTR);
    // Going through void* turns the FARPROC into the real signature.
    const auto convert =
        reinterpret_cast<Convert>(reinterpret_cast<void*>(WineFunction("wine_get_unix_file_name")));
    char* unix = convert(path.c_str());
    if (unix == nullptr)
        throw std::runtime_error("no Unix path for a test file");
    std::string converted = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return converted;
}

std::wstring WindowsPathOfUnix(const char* path)
{
    using Convert = wchar_t* (*)(const char*);
    const auto convert =
        reinterpret_cast<Convert>(reinterpret_cast<void*>(WineFunction("wine_get_dos_file_name")));
    wchar_t* dos = convert(path);
    if (dos == nullptr)
        throw std::runtime_error(std::string("no Windows path for ") + path);
    std::wstring converted = dos;
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return converted;
}

int RunShellScript(const std::string& script)
{
    // The empty temporary file supplies a unique name, and the status file's name is derived from
    // it.
    const std::wstring scriptFile = WriteTemporaryFile("");
    const std::wstring statusFile = scriptFile + L".status";
    const std::string status = UnixPath(statusFile);
    // The status is written aside and renamed, so that it is whole once it is there.
    WriteFileBytes(scriptFile, script + "\necho $? > '" + status + ".part' && mv '" + status +
                                   ".part' '" + status + "'\n");
    const std::string unixScript = UnixPath(scriptFile);
    std::wstring command = L"\"" + WindowsPathOfUnix("/bin/sh") + L"\" \"" +
                           std::wstring(unixScript.begin(), unixScript.end()) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        throw std::runtime_error("cannot start /bin/sh");
    // Owning both handles closes them on every path out of this function, throws included.
    const unique_handle thread(process.hThread);
    const unique_handle owner(process.hProcess);
    const ULONGLONG deadline = ::GetTickCount64() + kScriptMilliseconds;
    // Polled every 20 ms for up to 60 s, since Wine offers no wait on the Unix process.
    while (::GetFileAttributesW(statusFile.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        if (::GetTickCount64() > deadline)
            throw std::runtime_error("a shell script did not end");
        ::Sleep(20);
    }
    // The file holds a line such as "0\n", which stoi reads as 0.
    const int exitStatus = std::stoi(ReadFileBytes(statusFile));
    ::DeleteFileW(scriptFile.c_str());
    ::DeleteFileW(statusFile.c_str());
    return exitStatus;
}
