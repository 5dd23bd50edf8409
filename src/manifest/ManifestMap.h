#pragma once

#include "download/Transfer.h"
#include "download/TransferTimeLimits.h"
#include "UpdateManifest.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <span>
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
    // Tells whether a product took the manifest under the key or refused it (its signature,
    // its freshness or its expiry): one that every product refused does not count, its
    // interval included.
    void NoteJudgement(const std::wstring& key, bool taken);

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
    // Its signature did not hold, so it was not read.
    bool bUnverified = false;
};

// Whether a manifest's detached signature is fetched beside it.
enum SignatureWanted
{
    SIGNATURE_NOT_WANTED,
    // Some product of the address requires a signature: it is fetched and read, and the
    // manifest is read whatever it shows.
    SIGNATURE_WANTED,
    // Every product of the address requires one: a manifest whose signature does not hold
    // is never read (stored unloaded), so the XML reader sees no unverified byte.
    SIGNATURE_REQUIRED,
};

// How the signature of an address's manifest is wanted by the products checked there,
// `requiring` of the `checked` of which take a manifest only with a valid signature.
SignatureWanted SignatureWantedBy(size_t requiring, size_t checked);

// Makes sure the map holds the manifest at the URL, downloading it unless an earlier
// product's download of it succeeded. True when the map holds it afterwards (also when
// its content was unusable); false when the download failed. `pFetch` is told what
// happened, when given. `bHttpsOnly`: the manifest must come from an https address, the one
// a redirect led to included. `dwTimeLimit`: how long the transfer may take. A wanted
// signature is fetched from SignatureAddress(url) with the manifest's limits (at most
// kMaxSignatureBytes), once with the manifest, and read over the manifest's bytes before they
// are parsed; the map keeps what it showed.
bool FetchManifest(const std::wstring& url, CManifestMap& manifests,
                   ManifestFetch* pFetch = nullptr, bool bHttpsOnly = false,
                   DWORD dwTimeLimit = kManifestTransferTimeLimit,
                   SignatureWanted signature = SIGNATURE_NOT_WANTED);

// Fetches the signature beside the manifest at `url` (SignatureAddress) with the manifest's
// `limits`, at most kMaxSignatureBytes, and reads it over the manifest's bytes `content`.
CSignatureReading FetchSignature(const std::wstring& url, const CTransferLimits& limits,
                                 std::span<const BYTE> content);

// The manifest of the URL that the map holds, or null.
const CUpdateManifest* FindManifest(const CManifestMap& manifests, const std::wstring& url);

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

// The interval of the last loaded manifest with a non-zero interval that not every product
// refused, or 0.
DWORD GetManifestInterval(const CManifestMap& manifests);
