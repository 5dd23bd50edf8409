/*
 * Fixture for tests that run updater.exe whole. The constructor trusts the test root and clears
 * the maker key, the run log, the installer record and both policy hives; the destructor clears
 * them again. The helpers write product values under the maker key in HKEY_CURRENT_USER, route
 * manifests, signatures and installers on the fixture's HTTP server, and read the run log back.
 * m_strRecord is set in the initialiser list, so it is ready before the constructor's body deletes
 * it.
 */
#include "WholeRunTest.h"

#include "TestFiles.h"
#include "TestInstallers.h"
#include "UpdaterProcess.h"

#include "app/RunLog.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace
{
// One record per test program, so that programs run side by side never share one.
std::wstring InstallerRecordPath()
{
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    // For process 1234 this gives "%TEMP%\installer-record-1234.txt".
    return std::wstring(folder) + L"installer-record-" + std::to_wstring(::GetCurrentProcessId()) +
           L".txt";
}
} // namespace

WholeRunTest::WholeRunTest() : m_strRecord(InstallerRecordPath())
{
    // The trust comes first, before anything in the test can build a certificate chain.
    TrustTestCertificateAuthority();
    RemoveMakerKeyAndRecord();
    RemovePolicies();
}

WholeRunTest::~WholeRunTest()
{
    RemoveMakerKeyAndRecord();
    RemovePolicies();
}

void WholeRunTest::RemoveMakerKeyAndRecord() const
{
    // Both the run log and its rotated copy ".1" go, so that LogLines sees only this test's run.
    m_registry.DeleteTree(kMaker);
    ::DeleteFileW(m_strRecord.c_str());
    ::DeleteFileW((CRunLog::Folder() + L"updater.log").c_str());
    ::DeleteFileW((CRunLog::Folder() + L"updater.log.1").c_str());
}

void WholeRunTest::RemovePolicies() const
{
    // A policy in either hive could change a run, so both are removed.
    m_machine.DeleteTree(kPolicies);
    m_registry.DeleteTree(kPolicies);
}

std::vector<std::string> WholeRunTest::LogLines() const
{
    std::vector<std::string> lines;
    // Opening through filesystem::path takes the wide path as it is.
    std::ifstream log{std::filesystem::path(CRunLog::Folder() + L"updater.log")};
    for (std::string line; std::getline(log, line);)
    {
        // Strips the CR that CRLF line ends leave after getline.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Everything up to and including the first space is treated as the time stamp. "12:00:01
        // Checking" becomes "Checking", and a line with no space is kept whole.
        const size_t text = line.find(' ');
        lines.push_back(text == std::string::npos ? line : line.substr(text + 1));
    }
    return lines;
}

bool WholeRunTest::Logged(const std::string& text) const
{
    const std::vector<std::string> lines = LogLines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    });
}

void WholeRunTest::Register(const std::wstring& name, const std::wstring& url,
                            const std::wstring& version) const
{
    // A product is its subkey of the maker key, holding UpdateURL and CurrentVersion.
    m_registry.SetString(kMaker + L"\\" + name, L"UpdateURL", url);
    m_registry.SetString(kMaker + L"\\" + name, L"CurrentVersion", version);
}

void WholeRunTest::ServeManifest(const std::string& path, const std::string& xml)
{
    HttpResponse response;
    response.body = xml;
    response.contentType = "text/xml";
    m_server.Route(path, response);
}

void WholeRunTest::ServeSignature(const std::string& path, const std::string& signature)
{
    HttpResponse response;
    response.body = signature;
    response.contentType = "application/pkcs7-signature";
    m_server.Route(path, response);
}

void WholeRunTest::ServeInstaller(const std::string& path, const wchar_t* fileName)
{
    HttpResponse response;
    // No content type is set for installers, unlike manifests and signatures.
    response.body = ReadFileBytes(TestInstallerPath(fileName));
    m_server.Route(path, response);
}

std::string WholeRunTest::Url(const std::string& path) const
{
    return Narrow(m_server.Url(path));
}

std::string WholeRunTest::InstallerParameters(unsigned code) const
{
    // With code 3 this gives "/record=C:\...\installer-record-1234.txt /exit=3".
    return "/record=" + Narrow(m_strRecord) + " /exit=" + std::to_string(code);
}

void WholeRunTest::RunUpdater() const
{
    // EXPECT rather than ASSERT, so the test goes on to check the log and registry after a failed
    // run.
    EXPECT_EQ(RunUpdaterProcess(), 0u);
}

std::optional<std::wstring> WholeRunTest::ProductString(const std::wstring& name,
                                                        const wchar_t* value) const
{
    return m_registry.GetString(kMaker + L"\\" + name, value);
}

bool WholeRunTest::HasLastUpdate(const std::wstring& name) const
{
    return m_registry.GetValue(kMaker + L"\\" + name, L"LastUpdate").has_value();
}

void WholeRunTest::SetLastUpdate(const std::wstring& name, const FILETIME& checked) const
{
    // Stored as the raw 8 bytes of the FILETIME, as REG_BINARY.
    m_registry.SetValue(kMaker + L"\\" + name, L"LastUpdate", REG_BINARY, &checked,
                        sizeof(checked));
}

std::optional<DWORD> WholeRunTest::StoredInterval() const
{
    const auto interval = m_registry.GetValue(kMaker, L"Interval");
    // A value of another type, or one that is not exactly 4 bytes, counts as missing.
    if (!interval || interval->type != REG_DWORD || interval->bytes.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD stored = 0;
    std::memcpy(&stored, interval->bytes.data(), sizeof(stored));
    return stored;
}
