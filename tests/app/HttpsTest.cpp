// Whole runs over HTTPS: a loopback TLS front whose certificate chains to the trusted test
// root serves the manifest and the installer; a certificate that is self-signed, for
// another host or expired is refused, and nothing is fetched through it.
#include "support/ManifestXml.h"
#include "support/TestInstallers.h"
#include "support/TestTlsServer.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

namespace
{
using Certificate = TestTlsServer::Certificate;

class Https : public WholeRunTest
{
  protected:
    // A silent update of Alpha to 2.0: the manifest and the installer each through the
    // front with the certificate given.
    void OfferSilentUpdate(Certificate manifest, Certificate installer)
    {
        ServeInstaller("/setup.exe", L"signed.exe");
        ServeManifest(
            "/update.xml",
            ManifestXml("3600000", {{.id = "Alpha",
                                     .downloadLink = Narrow(m_tls.Url(installer, "/setup.exe")),
                                     .parameters = InstallerParameters(0)}}));
        Register(L"Alpha", m_tls.Url(manifest, "/update.xml"));
    }

    TestTlsServer m_tls{m_server};
};

const struct
{
    const char* name;
    Certificate certificate;
} kRefused[] = {
    {"self-signed", Certificate::SelfSigned},
    {"for another host", Certificate::OtherHost},
    {"expired", Certificate::Expired},
};
} // namespace

TEST_F(Https, AManifestAndAnInstallerOverHttpsInstall)
{
    OfferSilentUpdate(Certificate::Trusted, Certificate::Trusted);
    RunUpdater();
    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/update.xml", "/setup.exe"}));
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"2.0");
    EXPECT_EQ(ReadInstallerRecord(m_strRecord).size(), 1u);
}

// A manifest that cannot be fetched leaves the product due, so it is asked again next time.
TEST_F(Https, AManifestBehindARefusedCertificateIsNeverRead)
{
    for (const auto& c : kRefused)
    {
        SCOPED_TRACE(c.name);
        RemoveMakerKeyAndRecord();
        OfferSilentUpdate(c.certificate, Certificate::Trusted);
        const size_t before = m_server.Requests().size();
        RunUpdater();
        EXPECT_EQ(m_server.Requests().size(), before) << "nothing passed the handshake";
        EXPECT_FALSE(HasLastUpdate(L"Alpha"));
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
    }
}

// An installer that cannot be fetched is a failed download: the check is recorded, nothing
// runs.
TEST_F(Https, AnInstallerBehindARefusedCertificateIsNeverRun)
{
    for (const auto& c : kRefused)
    {
        SCOPED_TRACE(c.name);
        RemoveMakerKeyAndRecord();
        OfferSilentUpdate(Certificate::Trusted, c.certificate);
        RunUpdater();
        EXPECT_EQ(m_server.RequestCount("/setup.exe"), 0u);
        EXPECT_TRUE(HasLastUpdate(L"Alpha"));
        EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"1.0");
        EXPECT_TRUE(ReadInstallerRecord(m_strRecord).empty());
    }
}
