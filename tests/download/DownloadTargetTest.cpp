/*
 * Tests the pieces that decide where a download lands and how it ends: completing an address that
 * has no scheme, taking a file-type suffix from an address, creating uniquely named empty files in
 * the download folder, judging and sweeping old downloads, and turning a finished transfer's
 * status and byte counts into a result. Each table-driven test streams the failing input next to
 * its expectation, so a broken case names itself. Tests that touch the disk delete what they
 * create, so the folder's file count can be compared before and after.
 */
#include "download/DownloadTarget.h"
#include "download/DownloadFolder.h"
#include "framework/UniqueResource.h"
#include "support/TestFiles.h"

#include <urlmon.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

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
    // The suffix is the text from the last dot of the last path segment, after anything from ? or
    // # is cut away, so archive.tar.gz yields .gz. Names inside a query do not count. A segment
    // whose suffix would hold a backslash, a colon or a quote yields none, so no suffix can carry
    // a path or a stream name into a created file's name. A bare host with a port gives nothing,
    // while host.example without a scheme gives .example.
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

TEST(DownloadTarget, CreatesNewFhFilesInTheDownloadFolderWithNothingBeside)
{
    const std::wstring folder = DownloadFolderPath();
    const auto before = DownloadFolderFiles();
    std::set<std::wstring> paths;
    // A hundred files are created from the same address and must all get distinct names. The set
    // drops duplicates, so its size shows any collision.
    for (int i = 0; i < 100; ++i)
    {
        std::wstring path;
        ASSERT_EQ(CreateDownloadFile(L"http://host/setup.exe?x=1", path), S_OK);
        paths.insert(path);
    }
    std::wstring plain;
    // An address with no suffix falls back to .tmp.
    ASSERT_EQ(CreateDownloadFile(L"http://host/download", plain), S_OK);

    EXPECT_EQ(paths.size(), 100u) << "every file has a name of its own";
    for (const std::wstring& path : paths)
    {
        // Each name begins with the folder itself followed by FH, which is the prefix the expiry
        // rule below looks for.
        EXPECT_EQ(path.compare(0, folder.size() + 2, folder + L"FH"), 0) << path;
        EXPECT_EQ(path.substr(path.size() - 4), L".exe");
        EXPECT_EQ(ReadFileBytes(path), "") << "created empty";
    }
    EXPECT_EQ(plain.compare(0, folder.size() + 2, folder + L"FH"), 0) << plain;
    EXPECT_EQ(plain.substr(plain.size() - 4), L".tmp");
    // Exactly one file per call appears in the folder, so creating a name leaves no second
    // reserved file beside it.
    EXPECT_EQ(DownloadFolderFiles().size(), before.size() + 101) << "no reservation file beside";
    for (const std::wstring& path : paths)
        ::DeleteFileW(path.c_str());
    ::DeleteFileW(plain.c_str());
}

TEST(DownloadTarget, ExpiredDownloadsAreFhFilesMoreThanADayOld)
{
    // Builds a FILETIME for a given hour, counted in 100-nanosecond ticks, 36,000,000,000 to the
    // hour. The base of a million hours keeps every value far from zero.
    const auto at = [](ULONGLONG hours) {
        ULARGE_INTEGER value;
        value.QuadPart = (1000000ULL + hours) * 36000000000ULL;
        return FILETIME{value.LowPart, value.HighPart};
    };
    const struct
    {
        const wchar_t* name;
        ULONGLONG writtenHour;
        bool expired;
    } cases[] = {
        {L"FH0A1B2C3D.exe", 0, true},
        {L"fh0A1B2C3D.tmp", 0, true},
        {L"FH0A1B2C3D.exe", 24, false},
        {L"FH0A1B2C3D.exe", 48, false},
        {L"FH0A1B2C3D.exe", 60, false},
        {L"setup.exe", 0, false},
        {L"FH", 0, false},
    };
    // Now is hour 48. A file written at hour 0 is 48 hours old and expired. One written at hour 24
    // is exactly a day old and kept, so the age must exceed a day. One at hour 60 lies in the
    // future and is kept. The FH prefix matches in either case, but a name that is only FH, or
    // that lacks the prefix, never expires.
    for (const auto& c : cases)
        EXPECT_EQ(IsExpiredDownload(c.name, at(c.writtenHour), at(48)), c.expired)
            << c.name << " written at hour " << c.writtenHour;
}

TEST(DownloadTarget, OldDownloadsGoUnlessHeldOpen)
{
    const std::wstring folder = DownloadFolderPath() + L"sweep\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER old;
    old.LowPart = now.dwLowDateTime;
    old.HighPart = now.dwHighDateTime;
    // Backdates the files to 25 hours before now, just past the one-day limit.
    old.QuadPart -= 25ULL * 36000000000ULL;
    const FILETIME oldTime = {old.LowPart, old.HighPart};
    // Writes a one-byte file. When asked, it sets the creation, access and write times to the old
    // time through a handle that closes at the end of the block.
    const auto make = [&](const wchar_t* name, bool isOld) {
        const std::wstring path = folder + name;
        WriteFileBytes(path, "x");
        if (isOld)
        {
            const unique_hfile file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                                  OPEN_EXISTING, 0, nullptr));
            EXPECT_TRUE(::SetFileTime(file.get(), &oldTime, &oldTime, &oldTime));
        }
        return path;
    };
    const std::wstring expired = make(L"FH00000001.exe", true);
    const std::wstring held = make(L"FH00000002.exe", true);
    const std::wstring recent = make(L"FH00000003.exe", false);
    const std::wstring other = make(L"other.exe", true);
    // As an installer's child process reads the installer it came from.
    unique_hfile holder(::CreateFileW(held.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      0, nullptr));
    ASSERT_TRUE(holder);

    // Swept with the same now that the old time was derived from, so the 25-hour margin holds.
    RemoveExpiredDownloads(folder, now);

    EXPECT_FALSE(std::filesystem::exists(expired));
    EXPECT_TRUE(std::filesystem::exists(held)) << "a file held open stays";
    // A sweep that shared the file with its holder would have left it marked for deletion,
    // and it would go as soon as the holder let go.
    holder.reset();
    EXPECT_TRUE(std::filesystem::exists(held)) << "a held file stays after its holder closes";
    EXPECT_TRUE(std::filesystem::exists(recent));
    EXPECT_TRUE(std::filesystem::exists(other)) << "only downloads are removed";
    // The expired file is already gone, so only the three survivors are removed here.
    for (const auto& path : {held, recent, other})
        ::DeleteFileW(path.c_str());
    ::RemoveDirectoryW(folder.c_str());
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
    // A failure the service reported passes through unchanged, even with a 404 and a short body.
    // Otherwise 404 and 410 become not found, and the other error statuses shown, 400 and 503,
    // become a download failure. A status of 0 or 304 counts as success. A body shorter than the
    // announced length fails, but an announced length of 0 means none was given and is not
    // checked.
    for (const auto& c : cases)
        EXPECT_EQ(CheckTransferResult(c.reported, c.status, c.received, c.expected), c.result)
            << c.status << " " << c.received << "/" << c.expected;
}
