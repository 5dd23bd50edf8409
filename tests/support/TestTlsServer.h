#pragma once

#include "framework/UniqueResource.h"

#include <string>
#include <vector>

class TestHttpServer;

// A loopback TLS front for a TestHttpServer (tests/tls/tls_proxy.py, python3's ssl module):
// one port per certificate, each piping what a handshake lets through to the HTTP server,
// whose routes and request log then serve HTTPS as well. The certificates are made by the
// build (tests/tls/make-tls-certificates.sh); the trusted one chains to the test root that
// TrustTestCertificateAuthority trusts. Wine matches no IP addresses in certificates, so
// the addresses name localhost.
class TestTlsServer
{
  public:
    enum class Certificate
    {
        Trusted,
        OtherHost,
        Expired,
        SelfSigned,
    };

    // Throws when the front cannot be started.
    explicit TestTlsServer(const TestHttpServer& backend);
    ~TestTlsServer();
    TestTlsServer(const TestTlsServer&) = delete;
    TestTlsServer& operator=(const TestTlsServer&) = delete;

    // "https://localhost:PORT" followed by the path, on the port of the certificate.
    std::wstring Url(Certificate certificate, const std::string& path) const;

  private:
    std::wstring m_strAliveFile;
    std::wstring m_strPortsFile;
    std::vector<unsigned short> m_ports;
};
