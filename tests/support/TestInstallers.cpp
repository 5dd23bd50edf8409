#include "TestInstallers.h"

#include "TestFiles.h"

#include "framework/UniqueResource.h"

#include <wincrypt.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace
{
std::wstring FromUtf8(const std::string& text)
{
    const int length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}
} // namespace

// Test programs are built in the build tree's tests folder or one of its subfolders, and
// the installers are made in tests/installers beside them; found from the program's own
// path, that folder comes out as a Windows path even when the build tree is a Unix one.
std::wstring TestInstallerPath(const wchar_t* fileName)
{
    wchar_t module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    const std::filesystem::path program(std::wstring(module, length));
    for (std::filesystem::path folder = program.parent_path(); folder.has_relative_path();
         folder = folder.parent_path())
    {
        const std::filesystem::path installers = folder / L"installers";
        if (std::filesystem::exists(installers / L"test-ca.cer"))
            return (installers / fileName).wstring();
    }
    throw std::runtime_error("the test installers have not been built");
}

void TrustTestCertificateAuthority()
{
    if (!TrustRootCertificate(TestInstallerPath(L"test-ca.cer")))
        throw std::runtime_error("cannot trust the test certificate authority");
}

bool TrustRootCertificate(const std::wstring& cerPath)
{
    const std::string certificate = ReadFileBytes(cerPath);
    if (certificate.empty())
        return false;
    const unique_cert_store root(
        ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
    return root &&
           ::CertAddEncodedCertificateToStore(
               root.get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(certificate.data()),
               static_cast<DWORD>(certificate.size()), CERT_STORE_ADD_USE_EXISTING, nullptr);
}

std::vector<std::wstring> ReadInstallerRecord(const std::wstring& recordPath)
{
    std::vector<std::wstring> lines;
    const std::string record = ReadFileBytes(recordPath);
    for (size_t start = 0; start < record.size();)
    {
        const size_t end = record.find('\n', start);
        lines.push_back(FromUtf8(record.substr(start, end - start)));
        start = end == std::string::npos ? record.size() : end + 1;
    }
    return lines;
}
