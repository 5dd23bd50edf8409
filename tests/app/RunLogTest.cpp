#include "app/RunLog.h"
#include "app/RunLogText.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
