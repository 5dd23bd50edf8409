// A manifest server that accepts the connection and never answers, at the real limits:
// the run still ends, the other products are handled and the interval is written.
#include "support/ManifestXml.h"
#include "support/TestHttpServer.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

namespace
{
using StalledServer = WholeRunTest;
} // namespace

TEST_F(StalledServer, ARunEndsAfterTheStallWindowWithTheOtherProductsHandled)
{
    HttpResponse silent;
    silent.silent = true;
    m_server.Route("/silent.xml", silent);
    ServeManifest("/beta.xml",
                  ManifestXml("3600000", {{.id = "Beta",
                                           .version = "1.0",
                                           .downloadLink = "http://127.0.0.1:1/s.exe"}}));
    Register(L"Alpha", m_server.Url("/silent.xml"));
    Register(L"Beta", m_server.Url("/beta.xml"));

    // A minute of silence, then the run goes on; the process is given two.
    EXPECT_EQ(RunUpdaterProcess(), 0u);
    EXPECT_EQ(m_server.RequestCount("/silent.xml"), 1u);
    EXPECT_EQ(m_server.RequestCount("/beta.xml"), 1u);
    EXPECT_FALSE(HasLastUpdate(L"Alpha"))
        << "a product whose manifest never came is not recorded as checked";
    EXPECT_TRUE(HasLastUpdate(L"Beta"));
    EXPECT_EQ(StoredInterval(), 3600000u);
}
