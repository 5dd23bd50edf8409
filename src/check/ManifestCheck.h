#pragma once

#include "check/InstallerCheck.h"
#include "check/ManifestEncoding.h"
#include "decision/SignatureReading.h"
#include "manifest/ManifestReadReport.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Everything a maker's check of one manifest finds: how it was fetched, what its bytes
// show, and what the updater's own reading and lookup make of it.
class CManifestCheck
{
  public:
    // The path or URL as given.
    std::wstring m_strSource;
    bool m_bUrl = false;
    // A download that failed, or a file that cannot be opened.
    HRESULT m_hrFetch = S_OK;
    ULONGLONG m_nSize = 0;
    CManifestEncoding m_encoding;
    // The reading's result and its report.
    HRESULT m_hrLoad = S_OK;
    CManifestReadReport m_read;
    DWORD m_dwInterval = 0xFFFFFFFF;
    // For each stored entry, the position of the entry that a lookup by its id finds.
    std::vector<size_t> m_foundEntries;
    // The installers of the kept entries, when they were asked for.
    bool m_bInstallersChecked = false;
    std::vector<CInstallerCheck> m_installers;
    // The installed "CurrentVersion" of each kept entry's product that is registered on this
    // machine with one, when the installers were checked.
    struct InstalledVersion
    {
        size_t m_nChild = 0;
        std::wstring m_strVersion;
    };
    std::vector<InstalledVersion> m_installedVersions;
    // The "RequireHttps" policy on this machine, when the installers were checked and
    // either policy key holds it.
    std::optional<CPolicySetting> m_requireHttps;
    // When the check was made, in UTC seconds (decision/UtcTime.h) and as this machine's
    // wall-clock second of the day, for the staged rollouts' shares and the daily window.
    int64_t m_nNow = 0;
    DWORD m_dwLocalSecondOfDay = 0;
    // This machine's policy, for its target version prefixes, its pilot policy and its daily
    // window without checks.
    std::shared_ptr<const CPolicyStore> m_pPolicy;
    // The signature looked for beside the manifest: at the manifest's address with ".p7s"
    // added to its path, or in the file named as the manifest file with ".p7s" added.
    CSignatureReading m_signature;
    // The manifest's "expires" attribute, when it has one.
    bool m_bHasExpiry = false;
    std::wstring m_strExpires;
    // This machine's clock when the manifest was checked, a FILETIME in UTC.
    ULONGLONG m_ullNow = 0;
};

// Whether a signature was found beside the manifest.
bool HasSignature(const CManifestCheck& check);

// Why the signature found beside the manifest is refused by every product on this machine, in
// the run log's words; empty when it holds. A signature dated more than a day ahead of this
// machine's clock, or by a certificate without a single common name, is refused whoever the
// product; the pin and the kept signing time are each product's own.
std::wstring SignatureRefusal(const CManifestCheck& check);

// Whether the updater stores the "app" element as an entry and finds it by its id.
bool IsKeptEntry(const CManifestCheck& check, const CManifestReadReport::Child& child);

// Fetches the manifest at a URL (http, https or ftp) as the updater does, or opens the
// file at a path, and reads it with the updater's own code.
CManifestCheck CheckManifest(const std::wstring& source);

// Reads the installed version of every kept entry's product on this machine, and downloads
// and checks the installer of every kept entry that has one, held to `publisher`
// when one is given, else to the administrator's "ProductPublisher" policy for the product
// on this machine, else to the product's "Publisher" value on this machine. Also notes the
// "RequireHttps" policy of this machine.
void CheckInstallers(CManifestCheck& check, const std::optional<std::wstring>& publisher);
