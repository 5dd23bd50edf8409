#include "TestTlsServer.h"

#include "TestFiles.h"
#include "TestHttpServer.h"

#include <windows.h>

#include <sstream>
#include <stdexcept>

namespace
{
constexpr DWORD kStartMilliseconds = 30000;
constexpr const wchar_t* kCertificates[] = {L"localhost", L"otherhost", L"expired", L"selfsigned"};

FARPROC WineFunction(const char* name)
{
    const FARPROC function = ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name);
    if (function == nullptr)
        throw std::runtime_error("the TLS front needs Wine");
    return function;
}

// The Windows path of the Unix program that runs the front.
std::wstring PythonPath()
{
    using Convert = wchar_t* (*)(const char*);
    const auto convert =
        reinterpret_cast<Convert>(reinterpret_cast<void*>(WineFunction("wine_get_dos_file_name")));
    wchar_t* dos = convert(TEST_PYTHON);
    if (dos == nullptr)
        throw std::runtime_error("no Windows path for python3");
    std::wstring path = dos;
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return path;
}

// The Unix path of a Windows one: the front is a Unix program.
std::wstring UnixPath(const std::wstring& path)
{
    using Convert = char* (*)(LPCWSTR);
    const auto convert =
        reinterpret_cast<Convert>(reinterpret_cast<void*>(WineFunction("wine_get_unix_file_name")));
    char* unix = convert(path.c_str());
    if (unix == nullptr)
        throw std::runtime_error("no Unix path for a test file");
    std::wstring converted;
    for (const char* c = unix; *c != '\0'; ++c)
        converted += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return converted;
}
} // namespace

TestTlsServer::TestTlsServer(const TestHttpServer& backend)
{
    const std::wstring folder = BesideTestProgram(L"tls\\");
    const std::wstring tag =
        std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64());
    m_strAliveFile = folder + L"alive-" + tag;
    m_strPortsFile = folder + L"ports-" + tag;
    WriteFileBytes(m_strAliveFile, "");

    std::wstring command = L"\"" + PythonPath() + L"\" \"" + UnixPath(folder + L"tls_proxy.py") +
                           L"\" " + std::to_wstring(backend.Port()) + L" \"" +
                           UnixPath(m_strPortsFile) + L"\" \"" + UnixPath(m_strAliveFile) + L"\"";
    for (const wchar_t* name : kCertificates)
    {
        command += L" \"" + UnixPath(folder + name + L".pem") + L":" +
                   UnixPath(folder + name + L".key") + L"\"";
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process))
        throw std::runtime_error("cannot start the TLS front");
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);

    const ULONGLONG deadline = ::GetTickCount64() + kStartMilliseconds;
    while (::GetFileAttributesW(m_strPortsFile.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        if (::GetTickCount64() > deadline)
            throw std::runtime_error("the TLS front did not start");
        ::Sleep(20);
    }
    std::istringstream ports(ReadFileBytes(m_strPortsFile));
    for (unsigned port = 0; ports >> port;)
        m_ports.push_back(static_cast<unsigned short>(port));
    if (m_ports.size() != std::size(kCertificates))
        throw std::runtime_error("the TLS front named too few ports");
}

TestTlsServer::~TestTlsServer()
{
    // The front ends once its file is gone.
    ::DeleteFileW(m_strAliveFile.c_str());
    ::DeleteFileW(m_strPortsFile.c_str());
}

std::wstring TestTlsServer::Url(Certificate certificate, const std::string& path) const
{
    return L"https://localhost:" + std::to_wstring(m_ports.at(static_cast<size_t>(certificate))) +
           std::wstring(path.begin(), path.end());
}
