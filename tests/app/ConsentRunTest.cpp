// Whole runs of updater.exe where nothing is downloaded that the user has not asked for: under
// the "ask first" policy, set for the machine or for the user, and on a machine that holds such
// downloads (test builds whose reading of the machine says "metered connection" or "battery
// saver", which Wine's network cost manager and power status never say). A silent update and a
// predownload are offered before anything is downloaded, or a held silent update waits for a
// later run; what the user answers decides what is fetched, run and written.
#include "res/resource.h"
#include "support/ManifestXml.h"
#include "support/MessagePump.h"
#include "support/RegistryView.h"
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

// Two products on one manifest: Alpha's entry is a silent update with no text of its own (its
// offer names the product), Beta's a predownload.
class ConsentRun : public WholeRunTest
{
  protected:
    void ServeSilentAndPredownload()
    {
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
    }

    // A click answered the window: it went away, or the updater ended.
    static std::function<bool()> Answered(const StartedProgram& updater, HWND window)
    {
        return [&updater, window] { return !::IsWindowVisible(window) || updater.HasEnded(); };
    }

    // Polls until the process shows a dialog holding the control; null when the updater
    // ended or the time ran out.
    static HWND WaitForDialog(const StartedProgram& updater, int controlId)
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

    // Answers the offer showing `message` (its button reads "Download"), and when it is
    // accepted presses "Install" once the download dialog has the installer. Notes the
    // requests made until the offer was answered.
    void Answer(const StartedProgram& updater, const std::wstring& message, bool accept)
    {
        const HWND offer = WaitForDialog(updater, IDC_MESSAGE);
        ASSERT_NE(offer, nullptr) << "no offer of " << Narrow(message);
        EXPECT_EQ(WindowText(::GetDlgItem(offer, IDC_MESSAGE)), message);
        EXPECT_EQ(WindowText(::GetDlgItem(offer, IDOK)), L"Download");
        m_requestsWhenAsked.push_back(m_server.Requests());
        ASSERT_TRUE(ClickTakes(::GetDlgItem(offer, accept ? IDOK : IDC_CLOSE_ICON),
                               Answered(updater, offer), kWindowWaitMilliseconds));
        if (!accept)
            return;
        const HWND dialog = WaitForDialog(updater, IDC_PROGRESS);
        ASSERT_NE(dialog, nullptr) << "no download dialog";
        const HWND install = ::GetDlgItem(dialog, IDOK);
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowEnabled(install) || updater.HasEnded(); },
                              kWindowWaitMilliseconds));
        ASSERT_TRUE(ClickTakes(install, Answered(updater, dialog), kWindowWaitMilliseconds));
    }

    std::vector<std::vector<std::string>> m_requestsWhenAsked;
};

struct AskFirstCase
{
    const char* name;
    // Set for the machine as "UpdateDefault", or for the user as each product's
    // "ProductUpdate" entry, written as text as the Group Policy editor writes list entries.
    bool machine;
    // Whether the user accepts the silent update's offer (Alpha) and the predownload's (Beta).
    bool acceptSilent;
    bool acceptPredownload;
};

void PrintTo(const AskFirstCase& c, std::ostream* os)
{
    *os << c.name;
}

class AskFirstRun : public ConsentRun, public ::testing::WithParamInterface<AskFirstCase>
{
};

const AskFirstCase kAskFirstCases[] = {
    {"MachineDefaultSilentAcceptedPredownloadDeclined", true, true, false},
    {"UserListSilentDeclinedPredownloadAccepted", false, false, true},
};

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

class HeldDownloadsRun : public ConsentRun, public ::testing::WithParamInterface<HoldCase>
{
};

const HoldCase kHoldCases[] = {
    {"metered", L"metered\\updater.exe", "a metered connection"},
    {"battery_saver", L"battery_saver\\updater.exe", "battery saver"},
};
} // namespace

TEST_P(AskFirstRun, NothingIsDownloadedOrInstalledWithoutConsent)
{
    const AskFirstCase& c = GetParam();
    if (c.machine)
    {
        m_machine.SetDword(kPolicy, L"UpdateDefault", 2);
    }
    else
    {
        m_registry.SetString(kPolicy + L"\\ProductUpdate", L"alpha", L"2");
        m_registry.SetString(kPolicy + L"\\ProductUpdate", L"BETA", L"2");
    }
    ServeSilentAndPredownload();

    StartedProgram updater = StartUpdaterProcess();
    Answer(updater, L"A new version of Alpha is ready to install.", c.acceptSilent);
    Answer(updater, L"Version 2.0 of Beta is ready.", c.acceptPredownload);
    EXPECT_EQ(updater.WaitForExit(), 0u);

    ASSERT_EQ(m_requestsWhenAsked.size(), 2u);
    EXPECT_EQ(m_requestsWhenAsked[0], std::vector<std::string>{"/update.xml"});
    EXPECT_EQ(m_server.RequestCount("/alpha/setup.exe"), c.acceptSilent ? 1u : 0u);
    EXPECT_EQ(m_server.RequestCount("/beta/setup.exe"), c.acceptPredownload ? 1u : 0u);
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), c.acceptSilent ? L"2.0" : L"1.0");
    EXPECT_EQ(ProductString(L"Beta", L"CurrentVersion"), c.acceptPredownload ? L"2.0" : L"1.0");
    // Accepted or declined, each check is recorded.
    EXPECT_TRUE(HasLastUpdate(L"Alpha"));
    EXPECT_TRUE(HasLastUpdate(L"Beta"));
    EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), 1u);
    EXPECT_TRUE(Logged(c.machine
                           ? "policy in force: UpdateDefault = 2 (machine policy)"
                           : "policy in force: ProductUpdate for \"alpha\" = 2 (user policy)"));
    EXPECT_TRUE(Logged("Alpha: ask first: offered before it is downloaded"));
    EXPECT_TRUE(Logged("Beta: ask first: offered before it is downloaded"));
}

INSTANTIATE_TEST_SUITE_P(Policies, AskFirstRun, ::testing::ValuesIn(kAskFirstCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(HeldDownloadsRun, ASilentUpdateWaitsAndAPredownloadIsOfferedFirst)
{
    const HoldCase& c = GetParam();
    ServeSilentAndPredownload();

    StartedProgram updater(TestProgramFolder() + c.updater, L"");
    Answer(updater, L"Version 2.0 of Beta is ready.", true);
    EXPECT_EQ(updater.WaitForExit(), 0u);

    ASSERT_EQ(m_requestsWhenAsked.size(), 1u);
    EXPECT_EQ(m_requestsWhenAsked[0], std::vector<std::string>{"/update.xml"})
        << "nothing is downloaded before the user accepts";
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
