#pragma once

#include "download/TransferTimeLimits.h"
#include "UpdateManifest.h"

#include <deque>
#include <optional>
#include <string>
#include <utility>

// The manifests fetched in one run, in the order they were stored, keyed by manifest
// URL with ASCII letters lowered. Storing a manifest never moves the ones stored
// before, so entry pointers handed out stay valid until the map is destroyed.
class CManifestMap
{
  public:
    using Item = std::pair<std::wstring, CUpdateManifest>;

    // The first manifest stored under the key, or null.
    const CUpdateManifest* Find(const std::wstring& key) const;
    // False when the pair could not be stored for lack of memory.
    bool Add(std::wstring key, CUpdateManifest manifest);

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

  private:
    std::deque<Item> m_items;
};

// What became of a manifest's fetch, as the run log tells it.
struct ManifestFetch
{
    // An earlier product's download of the URL is used: nothing was requested.
    bool bEarlier = false;
    // The download's outcome and the server's last status (0 when none came).
    HRESULT hr = S_OK;
    DWORD dwHttpStatus = 0;
    // Whether the manifest could be read, and when it was downloaded now and could not, why,
    // in the words of the manifest check.
    bool bLoaded = false;
    std::wstring strUnusable;
};

// Makes sure the map holds the manifest at the URL, downloading it unless an earlier
// product's download of it succeeded. True when the map holds it afterwards (also when
// its content was unusable); false when the download failed. `pFetch` is told what
// happened, when given. `bHttpsOnly`: the manifest must come from an https address, the one
// a redirect led to included. `dwTimeLimit`: how long the transfer may take.
bool FetchManifest(const std::wstring& url, CManifestMap& manifests,
                   ManifestFetch* pFetch = nullptr, bool bHttpsOnly = false,
                   DWORD dwTimeLimit = kManifestTransferTimeLimit);

// Whether the map holds the manifest at the URL already, so that FetchManifest requests
// nothing for it.
bool HoldsManifest(const CManifestMap& manifests, const std::wstring& url);

// Why the manifest of the URL dropped the product's entry; none when it kept one or has
// none of that id.
std::optional<EntryFault> FindDroppedEntry(const CManifestMap& manifests, const std::wstring& url,
                                           const std::wstring& appId);

// The entry for the application id in the manifest of the URL, both compared with ASCII
// letter case ignored; null when there is none.
const CUpdateInfo* FindUpdate(const CManifestMap& manifests, const std::wstring& url,
                              const std::wstring& appId);

// The interval of the last loaded manifest with a non-zero interval, or 0.
DWORD GetManifestInterval(const CManifestMap& manifests);
