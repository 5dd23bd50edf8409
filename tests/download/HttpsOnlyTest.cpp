// Transfers that may use https only: the address test itself, an address that is not https
// refused before anything is requested, and a redirect from https to plain http cut.
#include "download/Downloader.h"
#include "download/DownloadTarget.h"
#include "download/TransferErrorNames.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/TestTlsServer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
// Default limits with only the https rule switched on.
CTransferLimits HttpsOnly()
{
    CTransferLimits limits;
    limits.m_bHttpsOnly = true;
    return limits;
}

class HttpsOnlyTransfer : public ::testing::Test
{
  protected:
    // The test authority is trusted before any transfer, so the TLS server's trusted certificate
    // passes validation. Every test gets a plain /setup.exe route to aim at.
    void SetUp() override
    {
        TrustTestCertificateAuthority();
        HttpResponse installer;
        installer.body = "installer";
        m_server.Route("/setup.exe", installer);
    }

    // A route of the server that redirects to `location`.
    void Redirect(const std::string& path, const std::wstring& location)
    {
        HttpResponse moved;
        moved.status = 302;
        // Each wide character is copied into a char, which keeps the ASCII addresses these tests
        // use intact.
        moved.headers = {"Location: " + std::string(location.begin(), location.end())};
        m_server.Route(path, moved);
    }

    TestHttpServer m_server;
    // Declared after m_server because it is built from it, and members are constructed in
    // declaration order.
    TestTlsServer m_tls{m_server};
};
} // namespace

TEST(HttpsAddress, OnlyTheHttpsSchemeInAnyAsciiCase)
{
    const struct
    {
        const wchar_t* url;
        bool https;
    } cases[] = {
        {L"https://host/setup.exe", true},
        {L"HTTPS://host/setup.exe", true},
        {L"hTtPs://host", true},
        {L"http://host/setup.exe", false},
        {L"ftp://host/setup.exe", false},
        {L"host/setup.exe", false},
        {L"", false},
        {L"https:/host", false},
        {L"https:host", false},
        {L"httpsx://host", false},
        {L" https://host", false},
        // A long s folds to "s" outside ASCII only.
        {L"http\u017F://host", false},
        {L"file://c:/https://host", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsHttpsAddress(c.url), c.https) << c.url;
}

TEST(HttpsAddress, TheRefusalHasAName)
{
    // The refusal code has a readable name of its own and counts as a failure.
    ASSERT_NE(InternetErrorName(kTransferNotHttps), nullptr);
    EXPECT_STREQ(InternetErrorName(kTransferNotHttps), L"HTTPS_REQUIRED");
    EXPECT_TRUE(FAILED(kTransferNotHttps));
}

TEST_F(HttpsOnlyTransfer, AnAddressThatIsNotHttpsRequestsNothing)
{
    const std::wstring http = m_server.Url("/setup.exe");
    // Covers the full http address and the same address with its scheme stripped. The stripped
    // form would be completed to http, so it must be refused as well.
    for (const std::wstring& url : {http, http.substr(http.find(L"//") + 2)})
    {
        SCOPED_TRACE(url);
        const CDownloader download(url, HttpsOnly());
        EXPECT_EQ(download.m_hr, kTransferNotHttps);
        EXPECT_FALSE(std::filesystem::exists(download.m_strFile)) << "no file is left";
    }
    // The refusal comes before any request, so the server saw nothing.
    EXPECT_TRUE(m_server.Requests().empty());

    // The same address without the rule is fetched: the server is there.
    const CDownloader allowed(http);
    EXPECT_GE(allowed.m_hr, 0);
    ::DeleteFileW(allowed.m_strFile.c_str());
}

TEST_F(HttpsOnlyTransfer, AnHttpsAddressIsFetched)
{
    const CDownloader download(m_tls.Url(TestTlsServer::Certificate::Trusted, "/setup.exe"),
                               HttpsOnly());
    EXPECT_GE(download.m_hr, 0);
    EXPECT_EQ(ReadFileBytes(download.m_strFile), "installer");
    ::DeleteFileW(download.m_strFile.c_str());
}

TEST_F(HttpsOnlyTransfer, ARedirectFromHttpsToHttpFails)
{
    Redirect("/hop.exe", m_server.Url("/setup.exe"));
    const std::wstring url = m_tls.Url(TestTlsServer::Certificate::Trusted, "/hop.exe");

    // The first hop is https but points at plain http. The transfer is cut and its file removed.
    const CDownloader refused(url, HttpsOnly());
    EXPECT_EQ(refused.m_hr, kTransferNotHttps);
    EXPECT_FALSE(std::filesystem::exists(refused.m_strFile)) << "no file is left";

    // Without the rule the platform follows the same redirect: the refusal is the rule's.
    const CDownloader followed(url);
    EXPECT_GE(followed.m_hr, 0);
    EXPECT_EQ(ReadFileBytes(followed.m_strFile), "installer");
    ::DeleteFileW(followed.m_strFile.c_str());
}

TEST_F(HttpsOnlyTransfer, ARedirectFromHttpsToHttpsIsFollowed)
{
    // A hop from https to https stays within the rule and is followed.
    Redirect("/hop.exe", m_tls.Url(TestTlsServer::Certificate::Trusted, "/setup.exe"));
    const CDownloader download(m_tls.Url(TestTlsServer::Certificate::Trusted, "/hop.exe"),
                               HttpsOnly());
    EXPECT_GE(download.m_hr, 0);
    EXPECT_EQ(ReadFileBytes(download.m_strFile), "installer");
    ::DeleteFileW(download.m_strFile.c_str());
}
