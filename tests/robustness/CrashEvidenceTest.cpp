// A run that crashes leaves the lines it had gathered, a line naming the crash and a dump
// beside the log, shows no window, and the next run starts as usual.
#include "app/RunLog.h"
#include "framework/UniqueResource.h"
#include "support/ManifestXml.h"
#include "support/TestFiles.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace
{
// Where Wine's debugger, started for a crash nothing handled, would show its box; the
// updater's filter handles every crash, so the box is turned off only so that a fault of
// the filter fails the test instead of holding it.
const std::wstring kWineDebugger = L"Software\\Wine\\WineDbg";

struct Crash
{
    const char* name;
    const wchar_t* kind;
    DWORD exitCode;
    const char* line;
};

const Crash kCrashes[] = {
    {"AccessViolation", L"access violation", EXCEPTION_ACCESS_VIOLATION,
     "crash: exception C0000005 EXCEPTION_ACCESS_VIOLATION at updater.exe+0x"},
    {"UncaughtException", L"C++ exception", 3,
     "crash: uncaught C++ exception: planted fault\\nwith a second line"},
    {"BadAlloc", L"bad_alloc", 3, "crash: uncaught C++ exception: std::bad_alloc"},
};

std::vector<std::wstring> Dumps()
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    const unique_hfind search(
        ::FindFirstFileW((CRunLog::Folder() + L"updater-*.dmp").c_str(), &found));
    if (!search)
        return names;
    do
        names.emplace_back(found.cFileName);
    while (::FindNextFileW(search.get(), &found));
    std::sort(names.begin(), names.end());
    return names;
}

void RemoveDumps()
{
    for (const std::wstring& name : Dumps())
        ::DeleteFileW((CRunLog::Folder() + name).c_str());
}

class CrashEvidence : public WholeRunTest, public ::testing::WithParamInterface<Crash>
{
  protected:
    CrashEvidence()
    {
        m_previousDialog = m_registry.GetValue(kWineDebugger, L"ShowCrashDialog");
        m_registry.SetDword(kWineDebugger, L"ShowCrashDialog", 0);
        RemoveDumps();
    }
    ~CrashEvidence() override
    {
        ::SetEnvironmentVariableW(L"QUORVANE_TEST_CRASH", nullptr);
        if (m_previousDialog)
            m_registry.SetValue(kWineDebugger, L"ShowCrashDialog", m_previousDialog->type,
                                m_previousDialog->bytes.data(),
                                static_cast<DWORD>(m_previousDialog->bytes.size()));
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kWineDebugger.c_str(), L"ShowCrashDialog");
        RemoveDumps();
    }

    // A due product whose entry is found; its checks' last lines are gathered, not yet
    // written, when the run crashes.
    void OfferUpdate()
    {
        ServeManifest(
            "/m.xml",
            ManifestXml("1000",
                        {{.id = "Alpha", .downloadLink = Url("/setup.exe"), .exitCode = "0"}}));
        Register(L"Alpha", m_server.Url("/m.xml"));
    }

    // Runs the crashing build; it must end by itself, as a run held by a box would not.
    DWORD RunCrashing(const wchar_t* kind) const
    {
        ::SetEnvironmentVariableW(L"QUORVANE_TEST_CRASH", kind);
        const DWORD exitCode = RunProgram(TestProgramFolder() + L"crashing\\updater.exe", L"");
        ::SetEnvironmentVariableW(L"QUORVANE_TEST_CRASH", nullptr);
        return exitCode;
    }

    std::optional<RegistryView::Value> m_previousDialog;
};
} // namespace

TEST_P(CrashEvidence, LeavesTheGatheredLinesTheCrashAndADump)
{
    const Crash& crash = GetParam();
    OfferUpdate();
    // The run's own lines: a log another program of the tests still holds open is not
    // removed with it, and keeps the lines of runs before.
    const size_t before = LogLines().size();
    EXPECT_EQ(RunCrashing(crash.kind), crash.exitCode);

    const std::vector<std::string> all = LogLines();
    ASSERT_GE(all.size(), before + 4);
    const std::vector<std::string> lines(all.begin() + static_cast<ptrdiff_t>(before), all.end());
    EXPECT_NE(lines[0].find("run start"), std::string::npos);
    const auto at = [&](const std::string& text) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    const auto found = at("Alpha: entry found");
    const auto crashed = at(crash.line);
    const auto dumped = at("crash dump: ");
    ASSERT_NE(found, lines.end());
    ASSERT_NE(crashed, lines.end()) << "no line " << crash.line;
    ASSERT_NE(dumped, lines.end());
    EXPECT_LT(found, crashed);
    EXPECT_LT(crashed, dumped);

    const std::vector<std::wstring> dumps = Dumps();
    ASSERT_EQ(dumps.size(), 1u);
    // The log doubles the path's backslashes, as every backslash it writes.
    EXPECT_TRUE(dumped->ends_with("\\\\Quorvane\\\\" + Narrow(dumps[0]))) << *dumped;
    std::ifstream dump{std::filesystem::path(CRunLog::Folder() + dumps[0]), std::ios::binary};
    char signature[4] = {};
    dump.read(signature, 4);
    EXPECT_EQ(std::string(signature, 4), "MDMP");

    // The process's end freed the run lock: the next run starts and ends as usual.
    EXPECT_EQ(RunCrashing(L""), 0u);
    const std::vector<std::string> next = LogLines();
    ASSERT_GT(next.size(), all.size());
    EXPECT_NE(next[all.size()].find("run start"), std::string::npos);
    EXPECT_NE(next.back().find("run end"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CrashEvidence, ::testing::ValuesIn(kCrashes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrashEvidence, KeepsTheThreeNewestDumpsAndNothingElseOfTheFolders)
{
    const std::wstring folder = CRunLog::Folder();
    ::CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* old :
         {L"updater-20200101T000000.000Z.dmp", L"updater-20210101T000000.000Z.dmp",
          L"updater-20220101T000000.000Z.dmp", L"other.dmp"})
        std::ofstream{std::filesystem::path(folder + old)} << "MDMP";
    OfferUpdate();
    EXPECT_EQ(RunCrashing(L"access violation"), EXCEPTION_ACCESS_VIOLATION);

    const std::vector<std::wstring> dumps = Dumps();
    ASSERT_EQ(dumps.size(), 3u);
    EXPECT_EQ(dumps[0], L"updater-20210101T000000.000Z.dmp");
    EXPECT_EQ(dumps[1], L"updater-20220101T000000.000Z.dmp");
    EXPECT_TRUE(::DeleteFileW((folder + L"other.dmp").c_str()));
}
