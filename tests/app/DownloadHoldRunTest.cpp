// Whole runs of updater.exe on a machine that holds downloads nobody asked for: test builds
// whose reading of the machine says "metered connection" or "battery saver" (which Wine's
// network cost manager and power status never say). A silent update waits for a later run;
// a predownload is offered first and downloaded once the user accepts.
#include "res/resource.h"
#include "support/ManifestXml.h"
#include "support/MessagePump.h"
#include "support/TestFiles.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"
#include "support/WindowDriver.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Bounded, yet long enough for a loaded machine to start a Wine process and show a window.
constexpr DWORD kWindowWaitMilliseconds = 60000;

struct HoldCase
{
    const char* name;
    // The test build, below the test programs' folder.
    const wchar_t* updater;
    // Why the run log says the download is held.
    const char* reason;
};

void PrintTo(const HoldCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldDownloadsRun : public WholeRunTest, public ::testing::WithParamInterface<HoldCase>
{
  protected:
    // Polls until the process shows a dialog holding the control; null when the updater
    // ended or the time ran out.
    HWND WaitForDialog(const StartedProgram& updater, int controlId)
    {
        HWND window = nullptr;
        PumpUntil(
            [&] {
                window = FindProcessDialog(updater.ProcessId(), controlId);
                return window != nullptr || updater.HasEnded();
            },
            kWindowWaitMilliseconds);
        return window;
    }
};

const HoldCase kHoldCases[] = {
    {"metered", L"metered\\updater.exe", "a metered connection"},
    {"battery_saver", L"battery_saver\\updater.exe", "battery saver"},
};
} // namespace

TEST_P(HeldDownloadsRun, ASilentUpdateWaitsAndAPredownloadIsOfferedFirst)
{
    const HoldCase& c = GetParam();
    ServeInstaller("/alpha/setup.exe", L"signed.exe");
    ServeInstaller("/beta/setup.exe", L"signed.exe");
    ServeManifest("/update.xml",
                  ManifestXml("3600000", {{.id = "Alpha",
                                           .type = "silent",
                                           .downloadLink = Url("/alpha/setup.exe"),
                                           .parameters = InstallerParameters(0)},
                                          {.id = "Beta",
                                           .type = "predownload",
                                           .downloadLink = Url("/beta/setup.exe"),
                                           .parameters = InstallerParameters(0),
                                           .message = "Version 2.0 of Beta is ready."}}));
    Register(L"Alpha", m_server.Url("/update.xml"));
    Register(L"Beta", m_server.Url("/update.xml"));

    StartedProgram updater(TestProgramFolder() + c.updater, L"");
    const HWND offer = WaitForDialog(updater, IDC_MESSAGE);
    ASSERT_NE(offer, nullptr) << "Beta was not offered";
    EXPECT_EQ(m_server.Requests(), std::vector<std::string>{"/update.xml"})
        << "nothing is downloaded before the user accepts";
    EXPECT_EQ(WindowText(::GetDlgItem(offer, IDC_MESSAGE)), L"Version 2.0 of Beta is ready.");
    EXPECT_EQ(WindowText(::GetDlgItem(offer, IDOK)), L"Download");
    EXPECT_TRUE(ClickPointerAt(WindowCentre(::GetDlgItem(offer, IDOK))));

    const HWND dialog = WaitForDialog(updater, IDC_PROGRESS);
    ASSERT_NE(dialog, nullptr) << "no download dialog";
    const HWND install = ::GetDlgItem(dialog, IDOK);
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(install) || updater.HasEnded(); },
                          kWindowWaitMilliseconds));
    EXPECT_TRUE(ClickPointerAt(WindowCentre(install)));
    EXPECT_EQ(updater.WaitForExit(), 0u);

    EXPECT_EQ(m_server.RequestCount("/alpha/setup.exe"), 0u);
    EXPECT_FALSE(HasLastUpdate(L"Alpha")) << "the held update stays due";
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
    EXPECT_EQ(ProductString(L"Beta", L"CurrentVersion"), L"2.0");
    EXPECT_TRUE(HasLastUpdate(L"Beta"));
    EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), 1u) << "only Beta's installer ran";
    const std::string held = std::string(": download held: ") + c.reason;
    EXPECT_TRUE(Logged("Alpha" + held + ": postponed"));
    EXPECT_TRUE(Logged("Alpha: recorded nothing: the product stays due"));
    EXPECT_TRUE(Logged("Beta" + held + ": offered before it is downloaded"));
}

INSTANTIATE_TEST_SUITE_P(Conditions, HeldDownloadsRun, ::testing::ValuesIn(kHoldCases),
                         [](const auto& info) { return std::string(info.param.name); });
