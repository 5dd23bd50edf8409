/*
 * Runs whole downloads against a local test server and checks what the CDownloader holds after
 * construction. m_hr says success or failure, m_strURL gives the address actually requested, and
 * m_strFile gives the created file, which is named even when the transfer fails. Each test
 * registers routes on the fixture's server, constructs a downloader and then inspects the file and
 * the server's request log. The tests delete the files they get back, so the download folder's
 * file count stays comparable.
 */
#include "download/Downloader.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <wininet.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace
{

std::string RandomBytes(size_t size)
{
    // A fixed seed makes the bytes the same on every run, so a failure can be reproduced. Each
    // generated value is cut to its low byte.
    std::mt19937 generator(12345);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// The address of a loopback port that nobody listens on.
std::wstring UnreachableUrl(const std::wstring& path)
{
    unsigned short port = 0;
    {
        // The server is destroyed at the end of this block, so the port it held is closed by the
        // time the address is used.
        TestHttpServer closed;
        port = closed.Port();
    }
    return L"http://127.0.0.1:" + std::to_wstring(port) + path;
}

class DownloaderTest : public ::testing::Test
{
  protected:
    // A fresh server per test, so routes and the request log start empty.
    TestHttpServer m_server;
};
} // namespace

TEST_F(DownloaderTest, DownloadsIntoASuffixedTemporaryFile)
{
    HttpResponse response;
    response.body = "<update interval=\"1\"/>";
    m_server.Route("/m/manifest.xml", response);

    const CDownloader download(m_server.Url("/m/manifest.xml"));
    EXPECT_GE(download.m_hr, 0);
    EXPECT_EQ(download.m_strURL, m_server.Url("/m/manifest.xml"));
    EXPECT_EQ(download.m_strFile.substr(download.m_strFile.size() - 4), L".xml");
    EXPECT_EQ(ReadFileBytes(download.m_strFile), response.body);
    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/m/manifest.xml"}));
    DWORD size = 0;
    // With no buffer and a size of 0 the call fails. ERROR_FILE_NOT_FOUND, rather than a buffer
    // error, shows there is no cache entry for the address at all.
    EXPECT_FALSE(::GetUrlCacheEntryInfoW(download.m_strURL.c_str(), nullptr, &size));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND))
        << "no cached copy is left";
    ::DeleteFileW(download.m_strFile.c_str());
}

TEST_F(DownloaderTest, ThreeMegabytesArriveByteIdentical)
{
    HttpResponse response;
    response.body = RandomBytes(3 * 1024 * 1024);
    m_server.Route("/setup.exe", response);

    // The route has no query, so the server matches on the path alone, and the suffix is still
    // taken as .exe.
    const CDownloader download(m_server.Url("/setup.exe?build=7"));
    ASSERT_GE(download.m_hr, 0);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print three megabytes.
    EXPECT_TRUE(ReadFileBytes(download.m_strFile) == response.body);
    ::DeleteFileW(download.m_strFile.c_str());
}

TEST_F(DownloaderTest, AddressWithoutSchemeIsRequestedOverHttp)
{
    HttpResponse response;
    response.body = "plain";
    m_server.Route("/bare.txt", response);

    const std::wstring bare = L"127.0.0.1:" + std::to_wstring(m_server.Port()) + L"/bare.txt";
    const CDownloader download(bare);
    EXPECT_EQ(download.m_strURL, L"http://" + bare);
    EXPECT_GE(download.m_hr, 0);
    EXPECT_EQ(ReadFileBytes(download.m_strFile), "plain");
    ::DeleteFileW(download.m_strFile.c_str());
}

TEST_F(DownloaderTest, ErrorStatusesFailWithTheFileNamed)
{
    const struct
    {
        int status;
        HRESULT expected;
    } cases[] = {
        {404, INET_E_RESOURCE_NOT_FOUND},
        {410, INET_E_RESOURCE_NOT_FOUND},
        {500, INET_E_DOWNLOAD_FAILURE},
        {403, INET_E_DOWNLOAD_FAILURE},
    };
    for (const auto& c : cases)
    {
        HttpResponse response;
        response.status = c.status;
        response.body = "error page";
        // Each pass routes the same path with the next status.
        m_server.Route("/status.exe", response);

        const CDownloader download(m_server.Url("/status.exe"));
        EXPECT_EQ(download.m_hr, c.expected) << c.status;
        // Even on an error status the created file's path is kept, so it can be removed.
        EXPECT_FALSE(download.m_strFile.empty());
        ::DeleteFileW(download.m_strFile.c_str());
    }
}

TEST_F(DownloaderTest, UnreachableHostFailsWithTheFileNamed)
{
    // Nothing listens on the port. Only the fact of a failure is checked, not which failure.
    const CDownloader download(UnreachableUrl(L"/setup.exe"));
    EXPECT_LT(download.m_hr, 0);
    EXPECT_FALSE(download.m_strFile.empty());
}

TEST_F(DownloaderTest, SchemeInCapitalsIsRequestedUnchanged)
{
    // A scheme in capitals still counts as a scheme, so nothing is added in front and the address
    // is reported as given.
    const std::wstring url = L"HTTP://127.0.0.1:" + std::to_wstring(m_server.Port()) + L"/caps.txt";
    HttpResponse response;
    response.body = "caps";
    m_server.Route("/caps.txt", response);

    const CDownloader download(url);
    EXPECT_EQ(download.m_strURL, url);
    EXPECT_GE(download.m_hr, 0);
    ::DeleteFileW(download.m_strFile.c_str());
}

TEST_F(DownloaderTest, DroppedConnectionFails)
{
    // An orderly close after part of the body can look like a whole transfer to the
    // download service; only the file's size against the announced one tells.
    for (const bool reset : {true, false})
    {
        HttpResponse response;
        response.body = RandomBytes(1024 * 1024);
        // 100 KiB of the 1 MiB body go out before the server drops the connection, either with a
        // reset or with an orderly close.
        response.dropAfterBytes = 100 * 1024;
        response.dropWithReset = reset;
        const std::string path = reset ? "/reset.exe" : "/closed.exe";
        m_server.Route(path, response);

        const CDownloader download(m_server.Url(path));
        EXPECT_LT(download.m_hr, 0) << path;
        ::DeleteFileW(download.m_strFile.c_str());
    }
}

TEST_F(DownloaderTest, SlowResponseIsWaitedFor)
{
    HttpResponse response;
    response.body = "late";
    // 1.5 s of silence before the answer must not end the transfer under the default limits.
    response.delayMilliseconds = 1500;
    m_server.Route("/slow.txt", response);

    const CDownloader download(m_server.Url("/slow.txt"));
    EXPECT_GE(download.m_hr, 0);
    EXPECT_EQ(ReadFileBytes(download.m_strFile), "late");
    ::DeleteFileW(download.m_strFile.c_str());
}

TEST_F(DownloaderTest, ASuffixedFileHasNoReservedFileBeside)
{
    HttpResponse response;
    response.body = "x";
    m_server.Route("/file.bin", response);
    const auto before = DownloadFolderFiles();

    const CDownloader download(m_server.Url("/file.bin"));
    // The file lies in the download folder, and the folder gains exactly one file, the download
    // itself.
    EXPECT_EQ(download.m_strFile.compare(0, DownloadFolderPath().size(), DownloadFolderPath()), 0);
    EXPECT_EQ(ReadFileBytes(download.m_strFile), "x");
    EXPECT_EQ(DownloadFolderFiles().size(), before.size() + 1);
    ::DeleteFileW(download.m_strFile.c_str());
}

TEST_F(DownloaderTest, RedirectsAreFollowedButNotInACircle)
{
    HttpResponse moved;
    moved.status = 302;
    // A relative Location, resolved against the same server.
    moved.headers = {"Location: /new/setup.exe"};
    m_server.Route("/old/setup.exe", moved);
    HttpResponse target;
    target.body = "moved here";
    m_server.Route("/new/setup.exe", target);
    HttpResponse circle;
    circle.status = 302;
    circle.headers = {"Location: /circle"};
    m_server.Route("/circle", circle);

    const CDownloader followed(m_server.Url("/old/setup.exe"));
    EXPECT_GE(followed.m_hr, 0);
    EXPECT_EQ(ReadFileBytes(followed.m_strFile), "moved here");
    ::DeleteFileW(followed.m_strFile.c_str());
    // Neither address keeps a copy in the Internet cache.
    for (const std::string path : {"/old/setup.exe", "/new/setup.exe"})
    {
        DWORD size = 0;
        EXPECT_FALSE(::GetUrlCacheEntryInfoW(m_server.Url(path).c_str(), nullptr, &size)) << path;
        EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << path;
    }

    // /circle redirects to itself, so only the redirect limit can end it.
    const CDownloader circling(m_server.Url("/circle"));
    EXPECT_EQ(circling.m_hr, INET_E_REDIRECT_FAILED);
    // The first request and twenty redirects arrived before the transfer stopped it. The
    // service follows redirects on a thread of its own and reports them late, so under load
    // a few more may arrive before the stop reaches it; the bound still tells a circle cut
    // there from one followed on and on.
    const size_t requests = m_server.RequestCount("/circle");
    EXPECT_GE(requests, 21u);
    EXPECT_LE(requests, 100u);
}

TEST_F(DownloaderTest, AStalledServerEndsTheDownloadWithATimeout)
{
    HttpResponse silent;
    silent.silent = true;
    m_server.Route("/silent.exe", silent);
    CTransferLimits limits;
    // The server never answers. A stall window of 2 s ends the transfer within seconds, with a
    // timeout as its result.
    limits.m_dwStallMilliseconds = 2000;

    const CDownloader download(m_server.Url("/silent.exe"), limits);
    EXPECT_EQ(download.m_hr, INET_E_CONNECTION_TIMEOUT);
    EXPECT_FALSE(download.m_strFile.empty());
    ::DeleteFileW(download.m_strFile.c_str());
}
