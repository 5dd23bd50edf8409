#include "WholeRunTest.h"

#include "TestFiles.h"
#include "TestInstallers.h"
#include "UpdaterProcess.h"

#include <cstring>

namespace
{
// One record per test program, so that programs run side by side never share one.
std::wstring InstallerRecordPath()
{
    wchar_t folder[MAX_PATH];
    ::GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"installer-record-" + std::to_wstring(::GetCurrentProcessId()) +
           L".txt";
}
} // namespace

WholeRunTest::WholeRunTest() : m_strRecord(InstallerRecordPath())
{
    TrustTestCertificateAuthority();
    RemoveMakerKeyAndRecord();
}

WholeRunTest::~WholeRunTest()
{
    RemoveMakerKeyAndRecord();
}

void WholeRunTest::RemoveMakerKeyAndRecord() const
{
    m_registry.DeleteTree(kMaker);
    ::DeleteFileW(m_strRecord.c_str());
}

void WholeRunTest::Register(const std::wstring& name, const std::wstring& url,
                            const std::wstring& version) const
{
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

void WholeRunTest::ServeInstaller(const std::string& path, const wchar_t* fileName)
{
    HttpResponse response;
    response.body = ReadFileBytes(TestInstallerPath(fileName));
    m_server.Route(path, response);
}

std::string WholeRunTest::Url(const std::string& path) const
{
    return Narrow(m_server.Url(path));
}

std::string WholeRunTest::InstallerParameters(unsigned code) const
{
    return "/record=" + Narrow(m_strRecord) + " /exit=" + std::to_string(code);
}

void WholeRunTest::RunUpdater() const
{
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

std::optional<DWORD> WholeRunTest::StoredInterval() const
{
    const auto interval = m_registry.GetValue(kMaker, L"Interval");
    if (!interval || interval->type != REG_DWORD || interval->bytes.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD stored = 0;
    std::memcpy(&stored, interval->bytes.data(), sizeof(stored));
    return stored;
}
