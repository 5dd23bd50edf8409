#include "ManifestMap.h"

#include "download/Downloader.h"
#include "framework/AsciiCase.h"
#include "ManifestFaultReason.h"
#include "ManifestLimits.h"

#include <new>

namespace
{
// The manifest's reading, and why it failed when it did.
HRESULT LoadDownloadedManifest(const std::wstring& path, CUpdateManifest& manifest,
                               CManifestReadReport& report)
{
    try
    {
        return manifest.Load(path, &report);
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
} // namespace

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

bool FetchManifest(const std::wstring& url, CManifestMap& manifests, ManifestFetch* pFetch,
                   bool bHttpsOnly, DWORD dwTimeLimit)
{
    ManifestFetch unused;
    ManifestFetch& fetch = pFetch != nullptr ? *pFetch : unused;
    std::wstring key = ToLowerAscii(url);
    if (const CUpdateManifest* earlier = manifests.Find(key))
    {
        fetch.bEarlier = true;
        fetch.bLoaded = earlier->m_bLoaded;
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
    else
        hrLoad = LoadDownloadedManifest(download.m_strFile, manifest, report);
    ::DeleteFileW(download.m_strFile.c_str());
    fetch.bLoaded = manifest.m_bLoaded;
    if (!manifest.m_bLoaded)
        fetch.strUnusable = ManifestFaultReason(report, hrLoad, 0);
    return manifests.Add(std::move(key), std::move(manifest));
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
        if (manifest.m_bLoaded && manifest.m_dwInterval != 0)
            interval = manifest.m_dwInterval;
    }
    return interval;
}
