// A whole run whose manifest, installer signature and registry carry forged run log lines:
// each must stay inside the line that names it, escaped.
#include "app/RunLog.h"
#include "res/resource.h"
#include "support/BrowserStandIn.h"
#include "support/ManifestXml.h"
#include "support/MessagePump.h"
#include "support/TestFiles.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"
#include "support/WindowDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Bounded, yet long enough for a loaded machine to start a Wine process and show a window.
constexpr DWORD kWindowWaitMilliseconds = 60000;

// A forged line as a manifest writes it (XML character references), and as the log must
// show it.
const std::string kForgedXml = "&#13;&#10;2026-01-01T00:00:00.000+00:00 ";
const std::string kForgedLogged = "\\r\\n2026-01-01T00:00:00.000+00:00 ";

ULONGLONG Units(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

ULONGLONG UtcNow()
{
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    return Units(now);
}

// The UTC moment a line's time stamp names; none when the line does not begin with one.
std::optional<ULONGLONG> StampedMoment(const std::string& line)
{
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    unsigned offsetHours = 0, offsetMinutes = 0;
    char sign = 0;
    int length = 0;
    if (std::sscanf(line.c_str(), "%4u-%2u-%2uT%2u:%2u:%2u.%3u%c%2u:%2u %n", &year, &month, &day,
                    &hour, &minute, &second, &millisecond, &sign, &offsetHours, &offsetMinutes,
                    &length) != 10 ||
        length != 30 || (sign != '+' && sign != '-'))
        return std::nullopt;
    const SYSTEMTIME local = {
        static_cast<WORD>(year),   static_cast<WORD>(month),      0,
        static_cast<WORD>(day),    static_cast<WORD>(hour),       static_cast<WORD>(minute),
        static_cast<WORD>(second), static_cast<WORD>(millisecond)};
    FILETIME time = {};
    if (!::SystemTimeToFileTime(&local, &time))
        return std::nullopt;
    const LONGLONG offset = (offsetHours * 60LL + offsetMinutes) * 60 * 10000000;
    return Units(time) - (sign == '+' ? offset : -offset);
}

// Whether the UTF-8 line holds a character that breaks a line or changes how the text
// around it reads: a control character, a line or paragraph separator, a bidirectional
// control.
bool HoldsLayoutCharacter(const std::string& line)
{
    for (size_t i = 0; i < line.size(); ++i)
    {
        const auto byte = static_cast<unsigned char>(line[i]);
        const auto next = i + 1 < line.size() ? static_cast<unsigned char>(line[i + 1]) : 0;
        const auto third = i + 2 < line.size() ? static_cast<unsigned char>(line[i + 2]) : 0;
        if (byte < 0x20 || byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F) ||
            (byte == 0xE2 && next == 0x80 && third >= 0xA8 && third <= 0xAE) ||
            (byte == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9))
            return true;
    }
    return false;
}

class ForgedLog : public WholeRunTest
{
  protected:
    void SetUp() override { ::DeleteFileW(UrlRecordPath().c_str()); }
    void TearDown() override { ::DeleteFileW(UrlRecordPath().c_str()); }
};
} // namespace

// Alpha's silent update offers a version, names a new manifest address and brings an
// installer signed by a self-signed certificate, each forging a line; Beta's installed
// version (a registry value) and its download page forge more, and its offer is accepted
// so that the page is logged too. The log's every line is one of this run's events.
TEST_F(ForgedLog, NoTextFromOutsideWritesALineOfItsOwn)
{
    const BrowserStandIn browser;
    ServeInstaller("/setup.exe", L"self-signed.exe");
    // U+009B is the one-byte form of a terminal's escape, U+202E turns the text after it
    // round: both are allowed in XML, unlike ESC itself.
    ServeManifest(
        "/update.xml",
        ManifestXml("3600000",
                    {{.id = "Alpha",
                      .version = "2.0" + kForgedXml + "Alpha: recorded: CurrentVersion 9.9",
                      .type = "silent",
                      .downloadLink = Url("/setup.exe"),
                      .parameters = InstallerParameters(0),
                      .checkUrl = Url("/v2" + kForgedXml + "Alpha: recorded: LastUpdate&#155;2J/")},
                     {.id = "Beta",
                      .type = "link",
                      .message = "Version 2.0 of Beta is ready.",
                      .downloadPage = Url("/page" + kForgedXml + "Beta: run end&#8238;")}}));
    Register(L"Alpha", m_server.Url("/update.xml"));
    Register(L"Beta", m_server.Url("/update.xml"), L"1.0\r\n2026-01-01T00:00:00.000+00:00 Beta");

    const ULONGLONG before = UtcNow();
    StartedProgram updater = StartUpdaterProcess();
    HWND box = nullptr;
    PumpUntil(
        [&] {
            return (box = FindProcessDialog(updater.ProcessId(), IDC_MESSAGE)) != nullptr ||
                   updater.HasEnded();
        },
        kWindowWaitMilliseconds);
    ASSERT_NE(box, nullptr) << "no offer for Beta";
    ASSERT_TRUE(ClickTakes(
        ::GetDlgItem(box, IDOK), [&] { return !::IsWindowVisible(box) || updater.HasEnded(); },
        kWindowWaitMilliseconds));
    EXPECT_EQ(updater.WaitForExit(), 0u);
    // The shell has started the browser before the updater ended; it ends on its own.
    EXPECT_TRUE(PumpUntil([] { return RunningProcessCount(L"url_recorder.exe") == 0; },
                          kWindowWaitMilliseconds));
    const ULONGLONG after = UtcNow();

    // Each line begins with a time stamp of this run (a second's leeway either side for the
    // stamp's rounding) and holds nothing that breaks it.
    constexpr ULONGLONG kSecond = 10000000;
    const std::string log = ReadFileBytes(CRunLog::Folder() + L"updater.log");
    ASSERT_GE(log.size(), 2u);
    ASSERT_EQ(log.substr(log.size() - 2), "\r\n");
    for (size_t start = 0, end = 0; start < log.size(); start = end + 2)
    {
        end = log.find("\r\n", start);
        const std::string line = log.substr(start, end - start);
        const std::optional<ULONGLONG> moment = StampedMoment(line);
        EXPECT_TRUE(moment && *moment + kSecond >= before && *moment <= after + kSecond) << line;
        EXPECT_FALSE(HoldsLayoutCharacter(line)) << line;
    }

    // The forged text is there, escaped, inside the line of the event that names it.
    const std::vector<std::string> logged = {
        "Alpha: installed 1.0, offered 2.0" + kForgedLogged +
            "Alpha: recorded: CurrentVersion 9.9 (silent)",
        "Alpha: signature refused: ",
        ", signed by \"Forger" + kForgedLogged + "Alpha: installed\\x1B[2J\"",
        "Alpha: recorded: UpdateURL " + Url("/v2") + kForgedLogged +
            "Alpha: recorded: LastUpdate\\x9B2J/",
        "Beta: installed 1.0" + kForgedLogged + "Beta, offered 2.0 (link)",
        "Beta: offer accepted",
        "Beta: download page opened: " + Url("/page") + kForgedLogged + "Beta: run end\\u202E",
    };
    std::string lacking;
    for (const std::string& line : logged)
    {
        if (!Logged(line))
            lacking += "  " + line + "\n";
    }
    EXPECT_TRUE(lacking.empty()) << "the log lacks\n" << lacking << "in\n" << log;
    // The self-signed installer never ran, and the new address is stored as it came: only
    // the log escapes.
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
    EXPECT_EQ(ProductString(L"Alpha", L"UpdateURL"),
              m_server.Url("/v2") +
                  L"\r\n2026-01-01T00:00:00.000+00:00 Alpha: recorded: LastUpdate\x9B"
                  L"2J/");
}
