// The run log gathers its lines and writes them before every window and wait: whoever reads
// the log while the run waits, or ends the run there, finds every line told before.
#include "res/resource.h"
#include "support/ManifestXml.h"
#include "support/MessagePump.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"
#include "support/WindowDriver.h"

#include <gtest/gtest.h>

namespace
{
// Bounded, yet long enough for a loaded machine to start a Wine process and show a window.
constexpr DWORD kWaitMilliseconds = 60000;

using LogBeforeWait = WholeRunTest;
} // namespace

// Alpha's manifest comes at once; Beta's server takes the request and never answers.
TEST_F(LogBeforeWait, ADownloadFindsTheLinesBeforeItWritten)
{
    ServeManifest(
        "/alpha.xml",
        ManifestXml("3600000", {{.id = "Alpha", .version = "1.0", .downloadLink = Url("/a.exe")}}));
    m_server.Route("/beta.xml", HttpResponse{.silent = true});
    Register(L"Alpha", m_server.Url("/alpha.xml"));
    Register(L"Beta", m_server.Url("/beta.xml"));

    StartedProgram updater = StartUpdaterProcess();
    ASSERT_TRUE(
        PumpUntil([&] { return m_server.RequestCount("/beta.xml") == 1; }, kWaitMilliseconds))
        << "Beta's manifest was never asked for";
    EXPECT_TRUE(Logged("run start: "));
    EXPECT_TRUE(Logged("Alpha: manifest " + Url("/alpha.xml") + ": fetched, HTTP 200"));
    EXPECT_TRUE(Logged("Alpha: entry found"));
    EXPECT_FALSE(updater.HasEnded());
}

// Alpha's offer is up and nobody answers it.
TEST_F(LogBeforeWait, AnOfferFindsTheLinesBeforeItWritten)
{
    ServeManifest("/alpha.xml", ManifestXml("3600000", {{.id = "Alpha",
                                                         .type = "link",
                                                         .message = "Version 2.0 is ready.",
                                                         .downloadPage = Url("/page.html")}}));
    Register(L"Alpha", m_server.Url("/alpha.xml"));

    StartedProgram updater = StartUpdaterProcess();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return FindProcessDialog(updater.ProcessId(), IDC_MESSAGE) != nullptr ||
                   updater.HasEnded();
        },
        kWaitMilliseconds));
    ASSERT_FALSE(updater.HasEnded()) << "no offer";
    EXPECT_TRUE(Logged("Alpha: manifest " + Url("/alpha.xml") + ": fetched, HTTP 200"));
    EXPECT_TRUE(Logged("Alpha: installed 1.0, offered 2.0 (link)"));
}
