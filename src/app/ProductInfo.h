#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "framework/MakerKey.h"
#include "framework/UniqueResource.h"
#include "install/PublisherPin.h"

class CUpdateInfo;

// One registered product: a subkey of the maker key with its installed version, the URL
// of its update manifest and the time of its last check.
class CProductInfo
{
  public:
    // Tells from the values read first whether the product is due for its check.
    using DueTest = std::function<bool(const CProductInfo&)>;

    // Reads the product's values; `hr` receives Read's result. Those only a check reads are
    // read with them, through the same open key, unless `isDue` says the product is not due.
    CProductInfo(const std::wstring& name, HRESULT* hr, const DueTest& isDue = {});
    // A copy never borrows the source's manifest entry.
    CProductInfo(const CProductInfo& other);
    CProductInfo& operator=(const CProductInfo& other);

    HRESULT Read(const DueTest& isDue = {});
    // Reads "SignedManifest", and the pin and "ManifestSigned" when it asks for signed
    // manifests, unless Read did: a run reads them only for a product it checks (one not due
    // at the start may be due later). A product key that can no longer be opened requires a
    // signature from a pin that cannot be read, so that no manifest is taken for a product
    // removed meanwhile.
    void ReadCheckValues();
    // Reads the pin (unless the policy's is there) and "ManifestSigned" afresh, for a product
    // the policy rather than its own "SignedManifest" holds to signed manifests. A product key
    // that can no longer be opened leaves a pin that cannot be read.
    void ReadSigningValues();
    // Reads "Publisher" into `m_publisher`, unless the policy's pin is there: only a product
    // whose installer is about to be verified needs it, so a run does not read it for every
    // product. A product key that can no longer be opened leaves a pin that cannot be read,
    // so that no installer of a product removed meanwhile runs.
    void ReadPublisher();
    // Writes the check time, and "ManifestSigned" from m_signedAccepted when this run accepted
    // a signed manifest.
    void WriteLastUpdate() const;
    void WriteUpdateURL() const;
    void WriteCurrentVersion() const;

    std::wstring m_strName;
    std::wstring m_strVersion;
    std::wstring m_strUpdateURL;
    FILETIME m_ftLastUpdate = {};
    // How "UpdateURL" and "CurrentVersion" read: a value that could not be used reads as
    // empty.
    StringValueReading m_urlReading;
    StringValueReading m_versionReading;
    // "Publisher": who must have signed the product's installers, when the product says
    // (read by ReadPublisher, and with the check's values when "SignedManifest" asks for
    // signed manifests), or the administrator's "ProductPublisher" policy for it, which wins.
    CPublisherPin m_publisher;
    bool m_bPublisherFromPolicy = false;
    // "SignedManifest": the product takes a manifest only with a valid signature. A value
    // that is there but not a REG_DWORD 0 or 1 counts as 1.
    bool m_bSignedManifest = false;
    // "ManifestSigned": the signing time (a FILETIME in UTC) of the last manifest the product
    // accepted; none before the first, or when the value is not 8 bytes of REG_BINARY.
    std::optional<ULONGLONG> m_keptSigned;
    // Whether "SignedManifest" is read, and with it the pin and "ManifestSigned" when it asks
    // for signed manifests (see ReadCheckValues).
    bool m_bCheckValuesRead = false;
    // The signing time of the manifest this run's check accepted, to be kept when the check
    // is recorded.
    std::optional<ULONGLONG> m_signedAccepted;
    // Borrowed from the run's manifest map, which keeps it in place until the run ends.
    const CUpdateInfo* m_pUpdate = nullptr;

  private:
    void ReadCheckValues(HKEY productKey);
    void ReadSigningValues(HKEY productKey);
    unique_hkey OpenForWriting() const;
    void WriteString(const wchar_t* valueName, const std::wstring& value) const;
};
