// Trusts a test root certificate in the current Wine prefix: trust_test_ca PATH.cer.
// Exits with 0 when the certificate is among the machine's trusted roots.
#include "support/TestInstallers.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    return TrustRootCertificate(argv[1]) ? 0 : 1;
}
