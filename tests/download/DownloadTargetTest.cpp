#include "download/DownloadTarget.h"

#include <urlmon.h>

#include <gtest/gtest.h>

TEST(DownloadTarget, SchemeCompletion)
{
    const struct
    {
        const wchar_t* given;
        const wchar_t* requested;
    } cases[] = {
        {L"http://host/a.xml", L"http://host/a.xml"},
        {L"HTTPS://host/a.xml", L"HTTPS://host/a.xml"},
        {L"Ftp://host/a.xml", L"Ftp://host/a.xml"},
        {L"host/a.xml", L"http://host/a.xml"},
        {L"Host.Example/A.xml", L"http://Host.Example/A.xml"},
        {L"file://c:/a.xml", L"http://file://c:/a.xml"},
        {L"", L"http://"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompleteUrlScheme(c.given), c.requested) << c.given;
}

TEST(DownloadTarget, SuffixNamesAFileTypeNeverAPath)
{
    const struct
    {
        const wchar_t* url;
        const wchar_t* suffix;
    } cases[] = {
        {L"http://host/setup.exe", L".exe"},
        {L"http://host/archive.tar.gz", L".gz"},
        {L"http://host.example/dir/file", L""},
        {L"http://host/setup.exe?x=1", L".exe"},
        {L"http://host/setup.exe?path=a/b.c", L".exe"},
        {L"http://host/setup.exe#part", L".exe"},
        {L"http://host/download?name=setup.exe", L""},
        {L"http://host/a.b\\..\\..\\evil", L""},
        {L"http://host/setup.exe:stream", L""},
        {L"http://127.0.0.1:8080", L""},
        {L"http://host/x.e\"xe", L""},
        {L"host.example", L".example"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DownloadFileSuffix(c.url), c.suffix) << c.url;
}

TEST(DownloadTarget, ReservesAnFhNameInTheTemporaryFolder)
{
    wchar_t folder[MAX_PATH];
    ASSERT_NE(::GetTempPathW(MAX_PATH, folder), 0u);
    std::wstring path;
    ASSERT_EQ(CreateDownloadFileName(L"http://host/setup.exe?x=1", path), S_OK);

    const std::wstring prefix = std::wstring(folder) + L"FH";
    EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
    ASSERT_GT(path.size(), 4u);
    EXPECT_EQ(path.substr(path.size() - 4), L".exe");
    const std::wstring reserved = path.substr(0, path.size() - 4);
    EXPECT_NE(::GetFileAttributesW(reserved.c_str()), INVALID_FILE_ATTRIBUTES)
        << "the reserved name stays";
    ::DeleteFileW(reserved.c_str());
}

TEST(DownloadTarget, ErrorStatusesAndShortTransfersBecomeFailures)
{
    const struct
    {
        HRESULT reported;
        DWORD status;
        ULONG received, expected;
        HRESULT result;
    } cases[] = {
        {S_OK, 200, 10, 10, S_OK},
        {S_OK, 0, 10, 0, S_OK},
        {S_OK, 200, 10, 0, S_OK},
        {S_OK, 304, 0, 0, S_OK},
        {S_OK, 404, 9, 9, INET_E_RESOURCE_NOT_FOUND},
        {S_OK, 410, 9, 9, INET_E_RESOURCE_NOT_FOUND},
        {S_OK, 400, 9, 9, INET_E_DOWNLOAD_FAILURE},
        {S_OK, 503, 9, 9, INET_E_DOWNLOAD_FAILURE},
        {S_OK, 200, 9, 10, INET_E_DOWNLOAD_FAILURE},
        {E_ABORT, 404, 9, 10, E_ABORT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckTransferResult(c.reported, c.status, c.received, c.expected), c.result)
            << c.status << " " << c.received << "/" << c.expected;
}
