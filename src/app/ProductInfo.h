#pragma once

#include <windows.h>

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
    // Reads the product's values; `hr` receives Read's result.
    CProductInfo(const std::wstring& name, HRESULT* hr);
    // A copy never borrows the source's manifest entry.
    CProductInfo(const CProductInfo& other);
    CProductInfo& operator=(const CProductInfo& other);

    HRESULT Read();
    // Reads "Publisher" into `m_publisher`, unless the policy's pin is there: only a product
    // whose installer is about to be verified needs it, so a run does not read it for every
    // product. A product key that can no longer be opened leaves a pin that cannot be read,
    // so that no installer of a product removed meanwhile runs.
    void ReadPublisher();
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
    // (read by ReadPublisher), or the administrator's "ProductPublisher" policy for it, which
    // wins.
    CPublisherPin m_publisher;
    bool m_bPublisherFromPolicy = false;
    // Borrowed from the run's manifest map, which keeps it in place until the run ends.
    const CUpdateInfo* m_pUpdate = nullptr;

  private:
    unique_hkey OpenForWriting() const;
    void WriteString(const wchar_t* valueName, const std::wstring& value) const;
};
