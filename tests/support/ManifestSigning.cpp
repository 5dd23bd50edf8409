/*
 * Signs a manifest by writing it to a temporary file, building one openssl cms command line and
 * running it, then reading the detached DER signature back. Both files are deleted before the
 * outcome is judged. Key and certificate files are found beside the test installers and passed as
 * quoted Unix paths.
 */
#include "ManifestSigning.h"

#include "TestFiles.h"
#include "TestInstallers.h"
#include "UnixProgram.h"

#include <windows.h>

#include <stdexcept>

namespace
{
std::string KeyFile(const std::string& name)
{
    // Each byte is widened to one wide character, which keeps a name such as test-signer.pem
    // intact only while it is ASCII.
    const std::wstring file = L"keys\\" + std::wstring(name.begin(), name.end());
    return "'" + UnixPath(TestInstallerPath(file.c_str())) + "'";
}
} // namespace

std::string SignManifest(const std::string& manifest, const ManifestSigning& signing)
{
    const std::wstring content = WriteTemporaryFile(manifest);
    const std::wstring signature = content + L".p7s";
    std::string command;
    // faketime goes in front of the whole command, so openssl sees the shifted clock, as with
    // "-3d".
    if (!signing.clock.empty())
        command = "/usr/bin/faketime -f '" + signing.clock + "' ";
    command += "/usr/bin/openssl cms -sign -binary -md " + signing.digest + " -outform DER -in '" +
               UnixPath(content) + "' -out '" + UnixPath(signature) + "' -signer " +
               KeyFile(signing.signer + ".pem") + " -inkey " + KeyFile(signing.signer + ".key");
    if (!signing.secondSigner.empty())
        command += " -signer " + KeyFile(signing.secondSigner + ".pem") + " -inkey " +
                   KeyFile(signing.secondSigner + ".key");
    if (!signing.chain.empty())
        command += " -certfile " + KeyFile(signing.chain + ".pem");
    const int status = RunShellScript(command);
    std::string bytes = ReadFileBytes(signature);
    ::DeleteFileW(content.c_str());
    ::DeleteFileW(signature.c_str());
    // Both files are already gone here, so a failure leaves nothing behind; the message carries
    // the command that was run.
    if (status != 0 || bytes.empty())
        throw std::runtime_error("openssl cms could not sign the manifest: " + command);
    return bytes;
}
