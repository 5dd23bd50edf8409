#pragma once

#include <string>

// How a test signs a manifest, with the throwaway keys the build made beside the test
// installers (see TestInstallers.h and tests/installers/make-test-installers.sh).
struct ManifestSigning
{
    // The key pair that signs: test-signer ("Updater Test Publisher"), other-signer,
    // mail-signer (under the test root, without the code-signing usage), untrusted-signer.
    std::string signer = "test-signer";
    // The certificate carried beside the signer's; empty: the signer's alone.
    std::string chain = "test-ca";
    std::string digest = "sha256";
    // The signer's clock as faketime's offset ("-3d", "+5d"); empty: now.
    std::string clock;
    // A second signer; empty: one.
    std::string secondSigner;
};

// The detached CMS signature of the exact bytes of `manifest`, DER, made by openssl cms as a
// maker makes one; throws when signing fails.
std::string SignManifest(const std::string& manifest, const ManifestSigning& signing = {});
