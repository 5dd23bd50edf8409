#include "app/RunLog.h"
#include "app/LocalTime.h"
#include "framework/EscapedLogText.h"
#include "report/RunLogText.h"
#include "support/PlantedJunction.h"
#include "support/TestFiles.h"
#include "support/UpdaterProcess.h"

#include <gtest/gtest.h>

#include <urlmon.h>
#include <wintrust.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(RunLogText, TimeStampIsLocalTimeWithItsOffset)
{
    const SYSTEMTIME local = {2026, 12, 2, 15, 21, 10, 33, 123};
    const struct
    {
        LONG bias;
        const wchar_t* expected;
    } cases[] = {
        {0, L"2026-12-15T21:10:33.123+00:00"},
        {-60, L"2026-12-15T21:10:33.123+01:00"},
        {300, L"2026-12-15T21:10:33.123-05:00"},
        {-330, L"2026-12-15T21:10:33.123+05:30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogTimeStamp(local, c.bias), c.expected) << c.bias;
}

namespace
{
// Zones as GetTimeZoneInformation gives them: the rule's date is the month, the weekday
// and its week (5 for the last), at the hour of the local time that is left.
TIME_ZONE_INFORMATION Zone(LONG bias, SYSTEMTIME standardDate, SYSTEMTIME daylightDate)
{
    TIME_ZONE_INFORMATION zone = {};
    zone.Bias = bias;
    zone.StandardDate = standardDate;
    zone.DaylightDate = daylightDate;
    zone.DaylightBias = standardDate.wMonth != 0 ? -60 : 0;
    return zone;
}

const TIME_ZONE_INFORMATION kCentralEurope =
    Zone(-60, {0, 10, 0, 5, 3, 0, 0, 0}, {0, 3, 0, 5, 2, 0, 0, 0});
const TIME_ZONE_INFORMATION kEasternAmerica =
    Zone(300, {0, 11, 0, 1, 2, 0, 0, 0}, {0, 3, 0, 2, 2, 0, 0, 0});
// South of the equator daylight time spans the turn of the year.
const TIME_ZONE_INFORMATION kEasternAustralia =
    Zone(-600, {0, 4, 0, 1, 3, 0, 0, 0}, {0, 10, 0, 1, 2, 0, 0, 0});
const TIME_ZONE_INFORMATION kIndia = Zone(-330, {}, {});
} // namespace

// Each moment gets the offset of its own side of a daylight-saving change, and the local
// time that goes with it.
TEST(RunLogText, EachMomentHasItsOwnOffset)
{
    const struct
    {
        const TIME_ZONE_INFORMATION* zone;
        SYSTEMTIME utc;
        const wchar_t* expected;
    } cases[] = {
        // 29 March 2026: clocks go from 02:00 to 03:00 local time.
        {&kCentralEurope, {2026, 3, 0, 29, 0, 59, 59, 999}, L"2026-03-29T01:59:59.999+01:00"},
        {&kCentralEurope, {2026, 3, 0, 29, 1, 0, 0, 0}, L"2026-03-29T03:00:00.000+02:00"},
        // 25 October 2026: clocks go back from 03:00 to 02:00.
        {&kCentralEurope, {2026, 10, 0, 25, 0, 59, 59, 999}, L"2026-10-25T02:59:59.999+02:00"},
        {&kCentralEurope, {2026, 10, 0, 25, 1, 0, 0, 0}, L"2026-10-25T02:00:00.000+01:00"},
        // 8 March 2026, the second Sunday: from 02:00 to 03:00.
        {&kEasternAmerica, {2026, 3, 0, 8, 6, 59, 0, 0}, L"2026-03-08T01:59:00.000-05:00"},
        {&kEasternAmerica, {2026, 3, 0, 8, 7, 0, 0, 0}, L"2026-03-08T03:00:00.000-04:00"},
        {&kEasternAustralia, {2026, 12, 0, 31, 13, 30, 0, 0}, L"2027-01-01T00:30:00.000+11:00"},
        {&kEasternAustralia, {2026, 7, 0, 1, 0, 0, 0, 0}, L"2026-07-01T10:00:00.000+10:00"},
        {&kIndia, {2026, 7, 0, 1, 0, 0, 0, 0}, L"2026-07-01T05:30:00.000+05:30"},
    };
    for (const auto& c : cases)
    {
        const LocalMoment moment = LocalMomentIn(*c.zone, c.utc);
        EXPECT_EQ(LogTimeStamp(moment.local, moment.nBias), c.expected);
    }
}

TEST(RunLogText, NoTextCanBreakALineOrActOnAReader)
{
    using namespace std::string_literals;
    const struct
    {
        std::wstring text;
        const wchar_t* expected;
    } cases[] = {
        {L"Alpha: offered 2.0 (silent)", L"Alpha: offered 2.0 (silent)"},
        {L"Caf\u00e9 \u00a0\u65e5\U0001F600\u2027\u202F\u206A",
         L"Caf\u00e9 \u00a0\u65e5\U0001F600\u2027\u202F\u206A"},
        // The backslash is doubled, so an escape in the log always stands for one character.
        {L"C:\\new\\x1B", L"C:\\\\new\\\\x1B"},
        {L"2.0\r\n2026-01-01T00:00:00.000+00:00 Alpha: recorded",
         L"2.0\\r\\n2026-01-01T00:00:00.000+00:00 Alpha: recorded"},
        {L"a\tb\x0B\x0C\x1B[2J\x7F"s, L"a\\tb\\x0B\\x0C\\x1B[2J\\x7F"},
        {L"nul\0end"s, L"nul\\x00end"},
        {L"\x80\x85\x9B"
         L"2J\x9F",
         L"\\x80\\x85\\x9B2J\\x9F"},
        {L"\u2028\u2029", L"\\u2028\\u2029"},
        {L"\u202A\u202B\u202C\u202D\u202E", L"\\u202A\\u202B\\u202C\\u202D\\u202E"},
        {L"\u2066\u2067\u2068\u2069\u200E\u200F\u061C",
         L"\\u2066\\u2067\\u2068\\u2069\\u200E\\u200F\\u061C"},
        // A surrogate that is not half of a pair cannot be written as UTF-8.
        {L"a\xD800"s, L"a\\uD800"},
        {L"\xDC00\xD83D"s + L"x", L"\\uDC00\\uD83Dx"},
        {L"\xD83D\xD83D\xDE00"s, L"\\uD83D\U0001F600"},
    };
    for (const auto& c : cases)
    {
        const std::wstring escaped = EscapedLogText(c.text);
        EXPECT_EQ(escaped, c.expected);
        // What is left is valid UTF-16 that converts without loss.
        EXPECT_GT(::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, escaped.data(),
                                        static_cast<int>(escaped.size()), nullptr, 0, nullptr,
                                        nullptr),
                  0);
    }
}

// A signature's refusal and a launch's failure are named as a download's failure is; a
// declined elevation prompt (which "runas" never shows under Wine) reads apart from the rest.
TEST(RunLogText, FailuresAreNamedWhereTheyHaveANameAndADeclinedPromptIsTold)
{
    const struct
    {
        std::wstring text;
        const wchar_t* expected;
    } cases[] = {
        {LoggedResult(INET_E_RESOURCE_NOT_FOUND), L"800C0005 INET_E_RESOURCE_NOT_FOUND"},
        {LoggedResult(TRUST_E_NOSIGNATURE), L"800B0100 TRUST_E_NOSIGNATURE"},
        {LoggedResult(CERT_E_UNTRUSTEDROOT), L"800B0109 CERT_E_UNTRUSTEDROOT"},
        {LoggedResult(E_UNEXPECTED), L"8000FFFF"},
        {LaunchFailureText(HRESULT_FROM_WIN32(ERROR_CANCELLED)),
         L"the elevation prompt was declined (800704C7 ERROR_CANCELLED)"},
        {LaunchFailureText(HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)),
         L"800700C1 ERROR_BAD_EXE_FORMAT"},
        {LaunchFailureText(S_FALSE), L"no process came back to wait for"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(RunLogText, UrlsLoseTheirUserInformationQueryAndFragment)
{
    const struct
    {
        const wchar_t* url;
        const wchar_t* expected;
    } cases[] = {
        {L"https://example.com/update.xml", L"https://example.com/update.xml"},
        {L"https://user:secret@example.com/update.xml", L"https://example.com/update.xml"},
        {L"http://example.com/update.xml?token=secret#part", L"http://example.com/update.xml"},
        {L"example.com/a@b/update.xml", L"example.com/a@b/update.xml"},
        {L"ftp://me@example.com", L"ftp://example.com"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoggedUrl(c.url), c.expected) << c.url;
    EXPECT_EQ(LoggedResult(static_cast<HRESULT>(0x800C0005)),
              L"800C0005 INET_E_RESOURCE_NOT_FOUND");
    EXPECT_EQ(Utf8(L"Caf\u00e9"), "Caf\xc3\xa9");
}

namespace
{
// The log goes to a folder of the test's own for one test.
class RunLogFolder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        wchar_t saved[MAX_PATH] = {};
        m_bHadSaved = ::GetEnvironmentVariableW(L"LOCALAPPDATA", saved, MAX_PATH) > 0;
        m_strSaved = saved;
        m_strBase = TestProgramFolder() + L"runlog-test";
        std::filesystem::remove_all(m_strBase);
        std::filesystem::create_directories(m_strBase);
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", m_strBase.c_str());
    }

    void TearDown() override
    {
        ::SetEnvironmentVariableW(L"LOCALAPPDATA", m_bHadSaved ? m_strSaved.c_str() : nullptr);
        std::filesystem::remove_all(m_strBase);
    }

    std::wstring LogPath(const wchar_t* name) const { return m_strBase + L"\\Quorvane\\" + name; }

    std::wstring m_strBase;
    std::wstring m_strSaved;
    bool m_bHadSaved = false;
};
} // namespace

TEST_F(RunLogFolder, LinesAreAppendedAndAFullLogMovesAside)
{
    {
        CRunLog run;
        run.Append(L"first");
    }
    {
        CRunLog run;
        run.Append(L"second \u00e9");
    }
    std::string log = ReadFileBytes(LogPath(L"updater.log"));
    EXPECT_NE(log.find(" first\r\n"), std::string::npos);
    EXPECT_NE(log.find(" second \xc3\xa9\r\n"), std::string::npos);
    EXPECT_LT(log.find(" first"), log.find(" second"));

    const std::string full(static_cast<size_t>(CRunLog::ROLLOVER_BYTES), 'x');
    WriteFileBytes(LogPath(L"updater.log"), full);
    {
        CRunLog run;
        run.Append(L"after the rollover");
    }
    EXPECT_TRUE(ReadFileBytes(LogPath(L"updater.log.1")) == full) << "the full log moved aside";
    log = ReadFileBytes(LogPath(L"updater.log"));
    EXPECT_NE(log.find(" after the rollover\r\n"), std::string::npos);
    EXPECT_LT(log.size(), 100u);
}

TEST_F(RunLogFolder, TheTextOfALineIsEscapedWhereItIsAppended)
{
    {
        CRunLog run;
        run.Append(L"Alpha: offered 2.0\r\n2026-01-01T00:00:00.000+00:00 forged\x1B[2J");
    }
    const std::string log = ReadFileBytes(LogPath(L"updater.log"));
    EXPECT_EQ(log.substr(log.find(' ')),
              " Alpha: offered 2.0\\r\\n2026-01-01T00:00:00.000+00:00 forged\\x1B[2J\r\n");
}

TEST_F(RunLogFolder, ALogThatCannotBeWrittenIsPassedOver)
{
    // The log's folder is taken by a file: nothing can be written, and nothing fails.
    WriteFileBytes(m_strBase + L"\\Quorvane", std::string("not a folder"));
    CRunLog run;
    run.Append(L"lost");
    EXPECT_EQ(ReadFileBytes(m_strBase + L"\\Quorvane"), "not a folder");
}

// A run that writes past 1 MB moves the log aside itself and goes on in a new one.
TEST_F(RunLogFolder, ARunThatFillsTheLogMovesItAside)
{
    CRunLog run;
    const std::wstring line(1000, L'l');
    for (int count = 0; count < 1100; ++count)
        run.Append(line);
    const auto moved = std::filesystem::file_size(LogPath(L"updater.log.1"));
    EXPECT_GE(moved, static_cast<uintmax_t>(CRunLog::ROLLOVER_BYTES));
    EXPECT_LT(moved, static_cast<uintmax_t>(CRunLog::ROLLOVER_BYTES) + 2000);
    EXPECT_GT(std::filesystem::file_size(LogPath(L"updater.log")), 0u);
}

namespace
{
// The moments the test's clock gives, one for each line.
std::vector<SYSTEMTIME> g_moments;

void WINAPI NextMoment(LPSYSTEMTIME utc)
{
    *utc = g_moments.front();
    g_moments.erase(g_moments.begin());
}

DWORD WINAPI CentralEurope(LPTIME_ZONE_INFORMATION zone)
{
    *zone = kCentralEurope;
    return TIME_ZONE_ID_STANDARD;
}
} // namespace

// The zone is read once, at the run's first line, but each line's offset is its own
// moment's: a run across the change to summer time shows both.
TEST_F(RunLogFolder, EachLineHasTheOffsetOfItsOwnMoment)
{
    // 29 March 2026: clocks go from 02:00 to 03:00, at 01:00 UTC.
    g_moments = {{2026, 3, 0, 29, 0, 59, 0, 0}, {2026, 3, 0, 29, 1, 1, 0, 0}};
    CRunLogSources sources;
    sources.m_pUtcNow = NextMoment;
    sources.m_pReadZone = CentralEurope;
    {
        CRunLog run(sources);
        run.Append(L"before");
        run.Append(L"after");
    }
    EXPECT_EQ(ReadFileBytes(LogPath(L"updater.log")), "2026-03-29T01:59:00.000+01:00 before\r\n"
                                                      "2026-03-29T03:01:00.000+02:00 after\r\n");
}

// What could lead an elevated run's log elsewhere is not written to, and nothing fails.
TEST_F(RunLogFolder, NoLogIsWrittenWhereAJunctionOrALinkWouldLeadIt)
{
    {
        // The folder judged through its handle reads as a junction.
        const PlantedJunction planted(L"Quorvane");
        CRunLog run;
        run.Append(L"lost");
    }
    EXPECT_EQ(::GetFileAttributesW(LogPath(L"updater.log").c_str()), INVALID_FILE_ATTRIBUTES);

    // The log is a second name of a file elsewhere.
    const std::wstring elsewhere = m_strBase + L"\\elsewhere.txt";
    WriteFileBytes(elsewhere, "kept");
    ASSERT_TRUE(::CreateHardLinkW(LogPath(L"updater.log").c_str(), elsewhere.c_str(), nullptr));
    {
        CRunLog run;
        run.Append(L"lost");
    }
    EXPECT_EQ(ReadFileBytes(elsewhere), "kept");
}

namespace
{
// Every open of the log's files, and an old log whose deletion may be refused, as when
// another program holds it without sharing deletion.
struct LogOpen
{
    std::wstring name;
    DWORD access;
    DWORD flags;
};
std::vector<LogOpen> g_opens;
bool g_oldLogHeld = false;

HANDLE WINAPI RecordOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD disposition, DWORD flags, HANDLE model)
{
    const std::wstring name = std::wstring(path).substr(std::wstring(path).rfind(L'\\') + 1);
    g_opens.push_back({name, access, flags});
    if (g_oldLogHeld && name == L"updater.log.1")
    {
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    return ::CreateFileW(path, access, share, security, disposition, flags, model);
}
} // namespace

// The log and the old one are opened as they are, never followed; the old one is deleted
// by its handle and the log renamed by its own, never over a file that is there.
TEST_F(RunLogFolder, AFullLogMovesAsideByHandleNeverOverAnother)
{
    CRunLogSources sources;
    sources.m_pOpenFile = RecordOpen;
    const std::string full(static_cast<size_t>(CRunLog::ROLLOVER_BYTES), 'x');
    std::filesystem::create_directories(m_strBase + L"\\Quorvane");
    WriteFileBytes(LogPath(L"updater.log"), full);
    WriteFileBytes(LogPath(L"updater.log.1"), "old");
    g_opens.clear();
    g_oldLogHeld = false;
    {
        CRunLog run(sources);
        run.Append(L"moved");
    }
    EXPECT_TRUE(ReadFileBytes(LogPath(L"updater.log.1")) == full);
    EXPECT_NE(ReadFileBytes(LogPath(L"updater.log")).find(" moved\r\n"), std::string::npos);
    ASSERT_FALSE(g_opens.empty());
    bool oldDeleted = false;
    for (const LogOpen& open : g_opens)
    {
        EXPECT_NE(open.flags & FILE_FLAG_OPEN_REPARSE_POINT, 0u) << Narrow(open.name);
        oldDeleted |= open.name == L"updater.log.1" && (open.access & DELETE) != 0;
    }
    EXPECT_TRUE(oldDeleted);

    // An old log that cannot be deleted keeps its name: the log grows instead.
    WriteFileBytes(LogPath(L"updater.log"), full);
    WriteFileBytes(LogPath(L"updater.log.1"), "old");
    g_oldLogHeld = true;
    {
        CRunLog run(sources);
        run.Append(L"grown");
    }
    g_oldLogHeld = false;
    EXPECT_EQ(ReadFileBytes(LogPath(L"updater.log.1")), "old");
    const std::string log = ReadFileBytes(LogPath(L"updater.log"));
    EXPECT_TRUE(log.substr(0, full.size()) == full) << "the full log kept its lines";
    EXPECT_NE(log.find(" grown\r\n"), std::string::npos);
}
