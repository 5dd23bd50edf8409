#include "ManifestCheck.h"

#include "decision/ManifestAcceptance.h"
#include "decision/UtcTime.h"
#include "download/Downloader.h"
#include "download/DownloadTarget.h"
#include "framework/ErrorHandling.h"
#include "framework/FileTimes.h"
#include "framework/MakerKey.h"
#include "framework/UniqueResource.h"
#include "install/ManifestSignature.h"
#include "manifest/ManifestLimits.h"
#include "manifest/ManifestMap.h"

#include <new>
#include <span>
#include <unordered_map>

namespace
{
// The code page that CP_THREAD_ACP names for this thread, to be told to the maker.
UINT ThreadAnsiCodePage()
{
    UINT codePage = 0;
    if (::GetLocaleInfoW(::GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                         reinterpret_cast<LPWSTR>(&codePage),
                         sizeof(codePage) / sizeof(wchar_t)) == 0)
        return ::GetACP();
    return codePage;
}

// The size and, unless the updater would not read a file that large, the bytes of the file.
HRESULT ReadBytes(const std::wstring& path, ULONGLONG& size, std::string& bytes)
{
    // Read once, shared with readers only: the bytes a signature is checked over are the bytes
    // parsed, as in the updater.
    const unique_hfile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return HResultFromLastError();
    LARGE_INTEGER fileSize;
    if (!::GetFileSizeEx(file.get(), &fileSize))
        return HResultFromLastError();
    size = static_cast<ULONGLONG>(fileSize.QuadPart);
    if (size > kMaxManifestBytes)
        return S_OK;
    bytes.resize(static_cast<size_t>(size));
    DWORD read = 0;
    if (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return HResultFromLastError();
    bytes.resize(read);
    return S_OK;
}

// Looks every stored entry up by its id, as the updater looks a product up.
void LookUpEntries(CUpdateManifest manifest, CManifestCheck& check)
{
    // A map of this one manifest; its URL plays no part in the lookup.
    const std::wstring url = L"";
    CManifestMap manifests;
    // Out of memory here is out of memory for the whole check, as it is for the updater.
    if (!manifests.Add(url, std::move(manifest)))
        throw std::bad_alloc();
    const CUpdateManifest& stored = *manifests.Find(url);
    std::unordered_map<const CUpdateInfo*, size_t> positions;
    for (size_t position = 0; position < stored.m_entries.size(); ++position)
        positions.emplace(&stored.m_entries[position].second, position);
    for (const auto& [key, entry] : stored.m_entries)
        check.m_foundEntries.push_back(positions.at(FindUpdate(manifests, url, entry.m_strAppId)));
}

// The pin the updater would hold the product's installers to on this machine: the policy's
// over the product's own.
PublisherSource ProductPublisher(const CPolicyStore& policy, const std::wstring& appId,
                                 CPublisherPin& pin, std::optional<CPolicySetting>& setting)
{
    const CPolicyPublisher policyPublisher = policy.GetProductPublisher(appId);
    if (const std::optional<CPublisherPin> policyPin = CPublisherPin::FromPolicy(policyPublisher))
    {
        setting = *policyPublisher.m_pSetting;
        pin = *policyPin;
        return PUBLISHER_FROM_POLICY;
    }
    const unique_hkey product = OpenExistingProductKey(appId, KEY_READ);
    if (!product)
        return PUBLISHER_NO_PRODUCT;
    pin = CPublisherPin::Read(product.get());
    return pin.m_nState == CPublisherPin::PIN_NONE ? PUBLISHER_NOT_SET : PUBLISHER_FROM_PRODUCT;
}

void CheckManifestFile(const std::wstring& path, CManifestCheck& check, std::string& bytes)
{
    check.m_hrFetch = ReadBytes(path, check.m_nSize, bytes);
    if (FAILED(check.m_hrFetch))
        return;
    if (check.m_nSize > kMaxManifestBytes)
    {
        check.m_read.m_fault = MANIFEST_TOO_LARGE;
        check.m_hrLoad = E_FAIL;
        return;
    }
    check.m_encoding = ScanManifestBytes(bytes, ThreadAnsiCodePage());

    CUpdateManifest manifest;
    check.m_hrLoad = manifest.LoadBytes(bytes, &check.m_read);
    check.m_dwInterval = manifest.m_dwInterval;
    check.m_bHasExpiry = manifest.m_bLoaded && manifest.m_bHasExpiry;
    check.m_strExpires = manifest.m_strExpires;
    LookUpEntries(std::move(manifest), check);
}
// The signature beside a manifest file: the file of its name with ".p7s" added.
void CheckSignatureFile(const std::wstring& path, std::span<const BYTE> content,
                        CSignatureReading& reading)
{
    reading.m_strAddress = path + L".p7s";
    std::string signature;
    ULONGLONG size = 0;
    reading.m_hrFetch = ReadBytes(reading.m_strAddress, size, signature);
    reading.m_bTooLarge = SUCCEEDED(reading.m_hrFetch) && size > kMaxSignatureBytes;
    if (reading.m_bTooLarge)
        reading.m_hrFetch = kTransferTooLarge;
    if (FAILED(reading.m_hrFetch))
        return;
    ReadManifestSignature(
        std::span(reinterpret_cast<const BYTE*>(signature.data()), signature.size()), content,
        reading);
}

// Reads the signature beside the manifest over the manifest's bytes, as the updater reads it.
void CheckSignature(CManifestCheck& check, const std::string& bytes)
{
    check.m_ullNow = CurrentUtcFileTimeNumber();
    const std::span content(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    if (check.m_bUrl)
        check.m_signature = FetchSignature(check.m_strSource, ManifestTransferLimits(), content);
    else
        CheckSignatureFile(check.m_strSource, content, check.m_signature);
}
} // namespace

bool HasSignature(const CManifestCheck& check)
{
    return SUCCEEDED(check.m_signature.m_hrFetch) || check.m_signature.m_bTooLarge;
}

std::wstring SignatureRefusal(const CManifestCheck& check)
{
    const CSignatureReading& signature = check.m_signature;
    if (const SignatureFault fault = JudgeSignature(signature); fault != SIGNATURE_HOLDS)
        return SignatureFaultText(fault, signature, signature.m_strAddress);
    if (signature.m_strSigner.empty())
        return L"its signer's certificate has no single common name, so it is no product's "
               L"pinned publisher";
    if (JudgeFreshness(signature.m_ullSigned, std::nullopt, check.m_ullNow) != MANIFEST_AHEAD)
        return std::wstring();
    CManifestReadings readings;
    readings.m_pSignature = &signature;
    return ManifestVerdictText(MANIFEST_SIGNED_AHEAD, readings, signature.m_strAddress);
}

CManifestCheck CheckManifest(const std::wstring& source)
{
    CManifestCheck check;
    check.m_strSource = source;
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    check.m_nNow = UtcSecondsFromFileTime(now);
    SYSTEMTIME local = {};
    ::GetLocalTime(&local);
    check.m_dwLocalSecondOfDay = local.wHour * 3600u + local.wMinute * 60u + local.wSecond;
    check.m_pPolicy = std::make_shared<const CPolicyStore>(CPolicyStore::Read());
    // The updater would take anything else for an http address; a maker means a file.
    check.m_bUrl = CompleteUrlScheme(source) == source;
    std::string bytes;
    if (!check.m_bUrl)
    {
        CheckManifestFile(source, check, bytes);
        if (SUCCEEDED(check.m_hrFetch) && check.m_read.m_fault != MANIFEST_TOO_LARGE)
            CheckSignature(check, bytes);
        return check;
    }
    // Fetched as the updater fetches a manifest; the download is deleted after reading.
    const CDownloader download(source, ManifestTransferLimits());
    if (download.m_hr == kTransferTooLarge)
    {
        // Stopped in transfer, as the updater stops it: its whole size is not known.
        check.m_read.m_fault = MANIFEST_TOO_LARGE;
        check.m_hrLoad = E_FAIL;
    }
    else
    {
        check.m_hrFetch = download.m_hr;
        if (SUCCEEDED(download.m_hr))
            CheckManifestFile(download.m_strFile, check, bytes);
    }
    if (!download.m_strFile.empty())
        ::DeleteFileW(download.m_strFile.c_str());
    if (SUCCEEDED(check.m_hrFetch) && check.m_read.m_fault != MANIFEST_TOO_LARGE)
        CheckSignature(check, bytes);
    return check;
}

bool IsKeptEntry(const CManifestCheck& check, const CManifestReadReport::Child& child)
{
    return child.m_outcome == CManifestReadReport::CHILD_STORED &&
           child.m_nEntry < check.m_foundEntries.size() &&
           check.m_foundEntries[child.m_nEntry] == child.m_nEntry;
}

void CheckInstallers(CManifestCheck& check, const std::optional<std::wstring>& publisher)
{
    check.m_bInstallersChecked = true;
    const CPolicyStore policy = CPolicyStore::Read();
    if (const CPolicySetting* requireHttps = policy.GetWinningSetting(POLICY_REQUIRE_HTTPS))
        check.m_requireHttps = *requireHttps;
    const std::vector<CManifestReadReport::Child>& children = check.m_read.m_children;
    for (size_t index = 0; index < children.size(); ++index)
    {
        const CManifestReadReport::Child& child = children[index];
        if (!IsKeptEntry(check, child))
            continue;
        if (const unique_hkey product = OpenExistingProductKey(child.m_strAppId, KEY_READ))
        {
            std::wstring installed = ReadStoreString(product.get(), L"CurrentVersion");
            if (!installed.empty())
                check.m_installedVersions.push_back({index, std::move(installed)});
        }
        if (child.m_nType == UPDATE_LINK)
            continue;
        CPublisherPin pin;
        PublisherSource source = PUBLISHER_FROM_OPTION;
        std::optional<CPolicySetting> publisherPolicy;
        if (publisher)
        {
            pin.m_nState = CPublisherPin::PIN_NAMED;
            pin.m_strName = *publisher;
        }
        else
            source = ProductPublisher(policy, child.m_strAppId, pin, publisherPolicy);
        CInstallerBinding binding;
        binding.m_ullSize = child.m_ullSize;
        binding.m_sha256 = child.m_sha256;
        CInstallerCheck installer = CInstallerCheck::Check(
            child.m_strDownloadLink, pin, source,
            policy.GetProductPolicy(child.m_strAppId).m_bRequireHttps, binding);
        installer.m_publisherPolicy = std::move(publisherPolicy);
        installer.m_nChild = index;
        check.m_installers.push_back(std::move(installer));
    }
}
