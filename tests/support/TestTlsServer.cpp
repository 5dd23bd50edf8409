/*
 * Puts a loopback TLS front in front of a TestHttpServer by starting a Python script as a Unix
 * program under Wine. The script gets the backend's port, a ports file to write, an alive file to
 * watch and one certificate:key pair per entry of kCertificates. The constructor waits for the
 * ports file to appear and reads one port per certificate from it. Url then maps a Certificate to
 * its port, and the destructor stops the front by deleting the alive file.
 */
#include "TestTlsServer.h"

#include "TestFiles.h"
#include "TestHttpServer.h"
#include "UnixProgram.h"

#include <windows.h>

#include <sstream>
#include <stdexcept>

namespace
{
constexpr DWORD kStartMilliseconds = 30000;
// The order must match the Certificate enum, because Url indexes m_ports by the enum's value:
// Expired, the third value, takes the third port.
constexpr const wchar_t* kCertificates[] = {L"localhost", L"otherhost", L"expired", L"selfsigned"};

// The Windows path of the Unix program that runs the front.
std::wstring PythonPath()
{
    return WindowsPathOfUnix(TEST_PYTHON);
}

// The Unix path of a Windows one, as the front's command line names it.
std::wstring UnixArgument(const std::wstring& path)
{
    const std::string unix = UnixPath(path);
    return std::wstring(unix.begin(), unix.end());
}
} // namespace

TestTlsServer::TestTlsServer(const TestHttpServer& backend)
{
    const std::wstring folder = BesideTestProgram(L"tls\\");
    // Process id plus tick count keeps the files of two servers, in one program or in two, apart.
    const std::wstring tag =
        std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(::GetTickCount64());
    m_strAliveFile = folder + L"alive-" + tag;
    m_strPortsFile = folder + L"ports-" + tag;
    WriteFileBytes(m_strAliveFile, "");

    // The front's arguments are, in order: script, backend port, ports file, alive file, then the
    // certificate pairs.
    std::wstring command = L"\"" + PythonPath() + L"\" \"" + UnixArgument(folder + L"tls_proxy.py") +
                           L"\" " + std::to_wstring(backend.Port()) + L" \"" +
                           UnixArgument(m_strPortsFile) + L"\" \"" + UnixArgument(m_strAliveFile) + L"\"";
    for (const wchar_t* name : kCertificates)
    {
        // Each pair is "PEM:KEY" in Unix paths; for "localhost" it is
        // ".../tls/localhost.pem:.../tls/localhost.key".
        command += L" \"" + UnixArgument(folder + name + L".pem") + L":" +
                   UnixArgument(folder + name + L".key") + L"\"";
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
    // The ports file appearing is the only sign that the front is listening. It is polled every 20
    // ms for up to 30 s.
    while (::GetFileAttributesW(m_strPortsFile.c_str()) == INVALID_FILE_ATTRIBUTES)
    {
        if (::GetTickCount64() > deadline)
            throw std::runtime_error("the TLS front did not start");
        ::Sleep(20);
    }
    std::istringstream ports(ReadFileBytes(m_strPortsFile));
    // The ports are numbers separated by white space, and reading stops at the first token that is
    // not a number.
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
    // The path is widened byte by byte, so it must be ASCII; at() throws for an enum value past
    // the ports read.
    return L"https://localhost:" + std::to_wstring(m_ports.at(static_cast<size_t>(certificate))) +
           std::wstring(path.begin(), path.end());
}
