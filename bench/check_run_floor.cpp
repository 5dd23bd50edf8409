#include "decision/SignatureAddress.h"
#include "framework/ComApartment.h"
#include "framework/UniqueResource.h"
#include "manifest/DomIdentifiers.h"
#include "Milliseconds.h"

#include <windows.h>

#include <msxml2.h>
#include <urlmon.h>
#include <wincrypt.h>
#include <wininet.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

// The check run's floor: the whole work a run over due products must do, with bare platform
// calls and nothing of the updater's. check_run_floor FILE [--signed] opens the maker key, and for
// every product key opens it in one call and reads its three values; fetches each distinct
// manifest URL (ASCII letters lowered) once into FILE with a blocking URLDownloadToFileW,
// reads and decodes the file and loads it into the DOM document, then deletes the file and
// the cached copy; writes every product's check time, opening each key in one call; and
// writes the interval. A GUI-subsystem program like the updater, so that both start alike.
// Prints the number of products and of manifests, then the milliseconds of reading the
// products, of the manifests and of writing the checks, then those of the manifests' steps
// summed: transfer, file open and read, decode, parse, file delete, cache removal. Fails
// when a manifest does not load. With --signed, each manifest's detached signature (its
// address with ".p7s" after the path) is fetched into FILE.p7s as well, and before the
// manifest is decoded the signature is decoded over the manifest's bytes, its computed
// digest and signer read, the signature over its attributes verified and the signer's chain
// built; the milliseconds of those steps, summed, are printed after the others. Fails when a
// signature does not verify.
namespace
{
constexpr wchar_t kMaker[] = L"software\\Quorvane";

struct CryptMessageTraits
{
    using pointer = HCRYPTMSG;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::CryptMsgClose(value); }
};
struct StoreTraits
{
    using pointer = HCERTSTORE;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::CertCloseStore(value, 0); }
};
struct CertificateTraits
{
    using pointer = PCCERT_CONTEXT;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::CertFreeCertificateContext(value); }
};
struct ChainTraits
{
    using pointer = PCCERT_CHAIN_CONTEXT;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer value) noexcept { ::CertFreeCertificateChain(value); }
};
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

std::wstring ReadString(HKEY key, const wchar_t* name)
{
    wchar_t value[260] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (::RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) !=
        ERROR_SUCCESS)
        return std::wstring();
    return value;
}

// The manifest steps' times, summed over the run, in the order the benchmark prints them.
enum FloorStep
{
    kTransfer,
    kOpenRead,
    kDecode,
    kParse,
    kFileDelete,
    kCacheRemoval,
    kSignature,
    kStepCount
};
double g_steps[kStepCount] = {};

// Adds the time since `mark` to the step and moves the mark on.
void Lap(FloorStep step, LARGE_INTEGER& mark)
{
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    g_steps[step] += Milliseconds(mark, now);
    mark = now;
}

bool ReadBytes(const wchar_t* file, std::string& bytes)
{
    const unique_hfile handle(::CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        return false;
    bytes.assign(::GetFileSize(handle.get(), nullptr), '\0');
    DWORD read = 0;
    if (!::ReadFile(handle.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return false;
    bytes.resize(read);
    return true;
}

std::string MessageParam(HCRYPTMSG message, DWORD param)
{
    DWORD size = 0;
    if (!::CryptMsgGetParam(message, param, 0, nullptr, &size))
        return std::string();
    std::string value(size, '\0');
    if (!::CryptMsgGetParam(message, param, 0, value.data(), &size))
        return std::string();
    value.resize(size);
    return value;
}

// The detached signature decoded over the content, its digest and signer read, its signature
// verified and the signer's chain built.
bool VerifySignature(const std::string& signature, const std::string& content)
{
    const UniqueResource<CryptMessageTraits> message(
        ::CryptMsgOpenToDecode(kEncoding, CMSG_DETACHED_FLAG, 0, 0, nullptr, nullptr));
    if (!message ||
        !::CryptMsgUpdate(message.get(), reinterpret_cast<const BYTE*>(signature.data()),
                          static_cast<DWORD>(signature.size()), TRUE) ||
        !::CryptMsgUpdate(message.get(), reinterpret_cast<const BYTE*>(content.data()),
                          static_cast<DWORD>(content.size()), TRUE))
        return false;
    const std::string digest = MessageParam(message.get(), CMSG_COMPUTED_HASH_PARAM);
    const std::string attributes = MessageParam(message.get(), CMSG_SIGNER_AUTH_ATTR_PARAM);
    std::string signer = MessageParam(message.get(), CMSG_SIGNER_CERT_INFO_PARAM);
    if (digest.empty() || attributes.empty() || signer.empty())
        return false;
    const UniqueResource<StoreTraits> store(
        ::CertOpenStore(CERT_STORE_PROV_MSG, kEncoding, 0, 0, message.get()));
    const UniqueResource<CertificateTraits> certificate(::CertGetSubjectCertificateFromStore(
        store.get(), kEncoding, reinterpret_cast<PCERT_INFO>(signer.data())));
    if (!certificate)
        return false;
    CMSG_CTRL_VERIFY_SIGNATURE_EX_PARA verify = {sizeof(verify)};
    verify.dwSignerType = CMSG_VERIFY_SIGNER_CERT;
    verify.pvSigner = const_cast<CERT_CONTEXT*>(certificate.get());
    if (!::CryptMsgControl(message.get(), 0, CMSG_CTRL_VERIFY_SIGNATURE_EX, &verify))
        return false;
    CERT_CHAIN_PARA chainPara = {sizeof(chainPara)};
    UniqueResource<ChainTraits> chain;
    return ::CertGetCertificateChain(nullptr, certificate.get(), nullptr, store.get(), &chainPara,
                                     0, nullptr, chain.put()) &&
           chain.get()->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR;
}

bool LoadManifest(const wchar_t* file, const std::string* signature, LARGE_INTEGER& mark)
{
    std::string bytes;
    if (!ReadBytes(file, bytes))
        return false;
    const DWORD read = static_cast<DWORD>(bytes.size());
    Lap(kOpenRead, mark);
    if (signature)
    {
        const bool verified = VerifySignature(*signature, bytes);
        Lap(kSignature, mark);
        if (!verified)
        {
            std::fprintf(stderr, "signature failed\n");
            return false;
        }
    }
    std::wstring text(read, L'\0');
    text.resize(static_cast<size_t>(::MultiByteToWideChar(CP_THREAD_ACP, 0, bytes.data(),
                                                          static_cast<int>(read), text.data(),
                                                          static_cast<int>(read))));
    Lap(kDecode, mark);
    ComPtr<IXMLDOMDocument> document;
    if (FAILED(::CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_ALL, kDomDocumentInterface,
                                  reinterpret_cast<void**>(document.GetAddressOf()))))
        return false;
    const unique_bstr xml(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    VARIANT_BOOL parsed = VARIANT_FALSE;
    const bool loaded = SUCCEEDED(document->loadXML(xml.get(), &parsed)) && parsed == VARIANT_TRUE;
    document.Reset();
    Lap(kParse, mark);
    return loaded;
}
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    const bool signedManifests = __argc == 3 && std::wstring(__wargv[2]) == L"--signed";
    if (__argc != 2 && !signedManifests)
        return 2;
    const wchar_t* file = __wargv[1];
    const std::wstring signatureFile = std::wstring(file) + L".p7s";
    const ComApartment apartment;
    LARGE_INTEGER marks[4];
    ::QueryPerformanceCounter(&marks[0]);

    unique_hkey makerKey;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kMaker, 0, KEY_READ | KEY_SET_VALUE, makerKey.put()) !=
        ERROR_SUCCESS)
        return 1;
    std::vector<std::wstring> names;
    std::vector<std::wstring> urls;
    wchar_t name[260];
    for (DWORD index = 0; ::RegEnumKeyW(makerKey.get(), index, name, 260) == ERROR_SUCCESS; ++index)
    {
        unique_hkey productKey;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kMaker) + L"\\" + name).c_str(), 0,
                            KEY_READ, productKey.put()) != ERROR_SUCCESS)
            continue;
        ReadString(productKey.get(), L"CurrentVersion");
        std::wstring url = ReadString(productKey.get(), L"UpdateURL");
        FILETIME lastUpdate;
        DWORD size = sizeof(lastUpdate);
        ::RegQueryValueExW(productKey.get(), L"LastUpdate", nullptr, nullptr,
                           reinterpret_cast<BYTE*>(&lastUpdate), &size);
        if (url.empty())
            continue;
        names.emplace_back(name);
        std::transform(url.begin(), url.end(), url.begin(),
                       [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c + 32 : c; });
        urls.push_back(std::move(url));
    }
    std::sort(urls.begin(), urls.end());
    urls.erase(std::unique(urls.begin(), urls.end()), urls.end());
    ::QueryPerformanceCounter(&marks[1]);

    for (const std::wstring& url : urls)
    {
        LARGE_INTEGER mark;
        ::QueryPerformanceCounter(&mark);
        HRESULT hr = S_OK;
        std::string signature;
        const std::wstring signatureUrl = SignatureAddress(url);
        if (signedManifests)
        {
            hr = ::URLDownloadToFileW(nullptr, signatureUrl.c_str(), signatureFile.c_str(), 0,
                                      nullptr);
            if (SUCCEEDED(hr) && !ReadBytes(signatureFile.c_str(), signature))
                hr = E_FAIL;
        }
        if (SUCCEEDED(hr))
            hr = ::URLDownloadToFileW(nullptr, url.c_str(), file, 0, nullptr);
        Lap(kTransfer, mark);
        const bool loaded =
            SUCCEEDED(hr) && LoadManifest(file, signedManifests ? &signature : nullptr, mark);
        ::QueryPerformanceCounter(&mark);
        ::DeleteFileW(file);
        if (signedManifests)
            ::DeleteFileW(signatureFile.c_str());
        Lap(kFileDelete, mark);
        ::DeleteUrlCacheEntryW(url.c_str());
        if (signedManifests)
            ::DeleteUrlCacheEntryW(signatureUrl.c_str());
        Lap(kCacheRemoval, mark);
        if (!loaded)
        {
            std::fprintf(stderr, "manifest failed: 0x%08lx\n", static_cast<unsigned long>(hr));
            return 1;
        }
    }

    ::QueryPerformanceCounter(&marks[2]);
    for (const std::wstring& product : names)
    {
        unique_hkey productKey;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, (std::wstring(kMaker) + L"\\" + product).c_str(), 0,
                            KEY_SET_VALUE, productKey.put()) != ERROR_SUCCESS)
            continue;
        SYSTEMTIME local;
        ::GetLocalTime(&local);
        FILETIME now;
        ::SystemTimeToFileTime(&local, &now);
        ::RegSetValueExW(productKey.get(), L"LastUpdate", 0, REG_BINARY,
                         reinterpret_cast<const BYTE*>(&now), sizeof(now));
    }
    const DWORD interval = 86400000;
    ::RegSetValueExW(makerKey.get(), L"Interval", 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&interval), sizeof(interval));
    ::QueryPerformanceCounter(&marks[3]);
    std::printf("%zu %zu %.0f %.0f %.0f", names.size(), urls.size(),
                Milliseconds(marks[0], marks[1]), Milliseconds(marks[1], marks[2]),
                Milliseconds(marks[2], marks[3]));
    for (const double step : g_steps)
        std::printf(" %.2f", step);
    std::printf("\n");
    return 0;
}
