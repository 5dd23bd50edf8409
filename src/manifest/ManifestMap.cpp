#include "ManifestMap.h"

#include "decision/SignatureAddress.h"
#include "decision/SignatureVerdict.h"
#include "download/Downloader.h"
#include "framework/AsciiCase.h"
#include "framework/SharedFileOpen.h"
#include "install/ManifestSignature.h"
#include "ManifestFaultReason.h"
#include "ManifestLimits.h"

#include <new>
#include <vector>

namespace
{
// The manifest's reading, and why it failed when it did.
HRESULT LoadDownloadedManifest(const std::vector<BYTE>& bytes, CUpdateManifest& manifest,
                               CManifestReadReport& report)
{
    try
    {
        return manifest.LoadBytes(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &report);
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory while reading ends this manifest only: it is stored
        // unloaded, like any manifest that cannot be read, and the run goes on.
        manifest = CUpdateManifest();
        report.m_fault = MANIFEST_UNREADABLE;
        return E_OUTOFMEMORY;
    }
}

// The whole file, read through `file`; false when it cannot be read or is larger than `limit`.
bool ReadHeldBytes(HANDLE file, DWORD limit, std::vector<BYTE>& bytes)
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file, &size) || size.QuadPart > limit)
        return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!bytes.empty() &&
        !::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return false;
    bytes.resize(read);
    return true;
}
} // namespace

CSignatureReading FetchSignature(const std::wstring& url, const CTransferLimits& manifestLimits,
                                 std::span<const BYTE> content)
{
    CSignatureReading reading;
    reading.m_strAddress = SignatureAddress(url);
    CTransferLimits limits = manifestLimits;
    limits.m_ullMaxBytes = kMaxSignatureBytes;
    const CDownloader download(reading.m_strAddress, limits);
    reading.m_hrFetch = download.m_hr;
    reading.m_dwHttpStatus = download.m_dwHttpStatus;
    reading.m_bTooLarge = download.m_hr == kTransferTooLarge;
    std::vector<BYTE> signature;
    if (SUCCEEDED(download.m_hr))
    {
        const unique_hfile file(
            OpenExistingFile(download.m_strFile, GENERIC_READ, FILE_SHARE_READ));
        if (!file || !ReadHeldBytes(file.get(), kMaxSignatureBytes, signature))
            reading.m_hrFetch = E_FAIL;
    }
    ::DeleteFileW(download.m_strFile.c_str());
    if (SUCCEEDED(reading.m_hrFetch))
        ReadManifestSignature(signature, content, reading);
    return reading;
}

const CUpdateManifest* CManifestMap::Find(const std::wstring& key) const
{
    for (const Item& item : m_items)
    {
        if (item.first == key)
            return &item.second;
    }
    return nullptr;
}

bool CManifestMap::Add(std::wstring key, CUpdateManifest manifest)
{
    try
    {
        m_items.emplace_back(std::move(key), std::move(manifest));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

void CManifestMap::NoteJudgement(const std::wstring& key, bool taken)
{
    for (Item& item : m_items)
    {
        if (item.first != key)
            continue;
        CUpdateManifest& manifest = item.second;
        manifest.m_bTaken = manifest.m_bTaken || taken;
        manifest.m_bRefused = !manifest.m_bTaken;
        return;
    }
}

bool FetchManifest(const std::wstring& url, CManifestMap& manifests, ManifestFetch* pFetch,
                   bool bHttpsOnly, DWORD dwTimeLimit, SignatureWanted wanted)
{
    ManifestFetch unused;
    ManifestFetch& fetch = pFetch != nullptr ? *pFetch : unused;
    std::wstring key = ToLowerAscii(url);
    if (const CUpdateManifest* earlier = manifests.Find(key))
    {
        fetch.bEarlier = true;
        fetch.bLoaded = earlier->m_bLoaded;
        fetch.bUnverified = earlier->m_bUnverified;
        return true;
    }

    CTransferLimits limits = ManifestTransferLimits(dwTimeLimit);
    limits.m_bHttpsOnly = bHttpsOnly;
    const CDownloader download(url, limits);
    fetch.hr = download.m_hr;
    fetch.dwHttpStatus = download.m_dwHttpStatus;
    // A failed download stores nothing, so the next product with this URL tries again. A
    // manifest too large to take is no failure of the download: it would only be refused
    // again, so it is stored unread like any unusable manifest.
    const bool tooLarge = download.m_hr == kTransferTooLarge;
    if (FAILED(download.m_hr) && !tooLarge)
    {
        // A manifest leaves no file behind, whatever became of its download.
        ::DeleteFileW(download.m_strFile.c_str());
        return false;
    }

    // An unusable manifest is stored all the same, unloaded and without entries, so that
    // it is not downloaded again in this run.
    CUpdateManifest manifest;
    CManifestReadReport report(false);
    HRESULT hrLoad = S_OK;
    if (tooLarge)
        report.m_fault = MANIFEST_TOO_LARGE;
    {
        // Read once, shared with readers only: the bytes a signature is checked over are the
        // bytes parsed.
        std::vector<BYTE> content;
        bool readable = !tooLarge;
        if (readable)
        {
            const unique_hfile held(
                OpenExistingFile(download.m_strFile, GENERIC_READ, FILE_SHARE_READ));
            readable = held && ReadHeldBytes(held.get(), kMaxManifestBytes, content);
            if (!readable)
            {
                content.clear();
                report.m_fault = MANIFEST_UNREADABLE;
                hrLoad = E_FAIL;
            }
        }
        if (wanted != SIGNATURE_NOT_WANTED)
        {
            manifest.m_signature = FetchSignature(url, limits, content);
            manifest.m_bUnverified = wanted == SIGNATURE_REQUIRED &&
                                     JudgeSignature(*manifest.m_signature) != SIGNATURE_HOLDS;
            readable = readable && !manifest.m_bUnverified;
        }
        if (readable)
            hrLoad = LoadDownloadedManifest(content, manifest, report);
    }
    ::DeleteFileW(download.m_strFile.c_str());
    fetch.bLoaded = manifest.m_bLoaded;
    fetch.bUnverified = manifest.m_bUnverified;
    if (!manifest.m_bLoaded && !manifest.m_bUnverified)
        fetch.strUnusable = ManifestFaultReason(report, hrLoad, 0);
    return manifests.Add(std::move(key), std::move(manifest));
}

const CUpdateManifest* FindManifest(const CManifestMap& manifests, const std::wstring& url)
{
    return manifests.Find(ToLowerAscii(url));
}

SignatureWanted SignatureWantedBy(size_t requiring, size_t checked)
{
    return requiring == 0         ? SIGNATURE_NOT_WANTED
           : requiring == checked ? SIGNATURE_REQUIRED
                                  : SIGNATURE_WANTED;
}

bool HoldsManifest(const CManifestMap& manifests, const std::wstring& url)
{
    return manifests.Find(ToLowerAscii(url)) != nullptr;
}

std::optional<EntryFault> FindDroppedEntry(const CManifestMap& manifests, const std::wstring& url,
                                           const std::wstring& appId)
{
    const CUpdateManifest* manifest = manifests.Find(ToLowerAscii(url));
    if (manifest == nullptr)
        return std::nullopt;
    const std::wstring key = ToLowerAscii(appId);
    for (const auto& [id, fault] : manifest->m_dropped)
    {
        if (id == key)
            return fault;
    }
    return std::nullopt;
}

const CUpdateInfo* FindUpdate(const CManifestMap& manifests, const std::wstring& url,
                              const std::wstring& appId)
{
    const CUpdateManifest* manifest = manifests.Find(ToLowerAscii(url));
    if (manifest == nullptr)
        return nullptr;
    const std::wstring key = ToLowerAscii(appId);
    for (const auto& [entryKey, entry] : manifest->m_entries)
    {
        if (entryKey == key)
            return &entry;
    }
    return nullptr;
}

DWORD GetManifestInterval(const CManifestMap& manifests)
{
    DWORD interval = 0;
    for (const auto& [key, manifest] : manifests)
    {
        if (manifest.m_bLoaded && !manifest.m_bRefused && manifest.m_dwInterval != 0)
            interval = manifest.m_dwInterval;
    }
    return interval;
}
