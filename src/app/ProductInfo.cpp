#include "ProductInfo.h"

#include "framework/FileTimes.h"
#include "framework/MakerKey.h"
#include "framework/StoreValues.h"

CProductInfo::CProductInfo(const std::wstring& name, HRESULT* hr, const DueTest& isDue)
    : m_strName(name)
{
    const HRESULT result = Read(isDue);
    if (hr != nullptr)
        *hr = result;
}

CProductInfo::CProductInfo(const CProductInfo& other)
    : m_strName(other.m_strName), m_strVersion(other.m_strVersion),
      m_strUpdateURL(other.m_strUpdateURL), m_ftLastUpdate(other.m_ftLastUpdate),
      m_urlReading(other.m_urlReading), m_versionReading(other.m_versionReading),
      m_publisher(other.m_publisher), m_bPublisherFromPolicy(other.m_bPublisherFromPolicy),
      m_bSignedManifest(other.m_bSignedManifest), m_keptSigned(other.m_keptSigned),
      m_bCheckValuesRead(other.m_bCheckValuesRead), m_signedAccepted(other.m_signedAccepted)
{
}

CProductInfo& CProductInfo::operator=(const CProductInfo& other)
{
    m_strName = other.m_strName;
    m_strVersion = other.m_strVersion;
    m_strUpdateURL = other.m_strUpdateURL;
    m_ftLastUpdate = other.m_ftLastUpdate;
    m_urlReading = other.m_urlReading;
    m_versionReading = other.m_versionReading;
    m_publisher = other.m_publisher;
    m_bPublisherFromPolicy = other.m_bPublisherFromPolicy;
    m_bSignedManifest = other.m_bSignedManifest;
    m_keptSigned = other.m_keptSigned;
    m_bCheckValuesRead = other.m_bCheckValuesRead;
    m_signedAccepted = other.m_signedAccepted;
    m_pUpdate = nullptr;
    return *this;
}

HRESULT CProductInfo::Read(const DueTest& isDue)
{
    // Loading reads every product in turn: an existing product key is opened in one call,
    // not through the maker key opened afresh each time. Whenever that fails, the maker
    // key's route decides, as it always did: it creates a missing maker key and tells
    // which open failed. The values are read from the same key either way.
    unique_hkey productKey = OpenExistingProductKey(m_strName, KEY_READ);
    if (!productKey)
    {
        const unique_hkey makerKey = OpenMakerKey();
        if (!makerKey)
            return E_HANDLE;
        LSTATUS error = ERROR_SUCCESS;
        productKey = OpenProductKey(makerKey.get(), m_strName.c_str(), KEY_READ, &error);
        if (!productKey)
            return HRESULT_FROM_WIN32(error);
    }

    m_strVersion = ReadStoreString(productKey.get(), L"CurrentVersion", &m_versionReading);
    m_strUpdateURL = ReadStoreString(productKey.get(), L"UpdateURL", &m_urlReading);
    m_ftLastUpdate = ReadStoreTime(productKey.get(), L"LastUpdate");

    m_bCheckValuesRead = false;
    if (!isDue || isDue(*this))
        ReadCheckValues(productKey.get());
    return m_strUpdateURL.empty() ? E_INVALIDARG : S_OK;
}

void CProductInfo::ReadCheckValues()
{
    if (m_bCheckValuesRead)
        return;
    if (const unique_hkey productKey = OpenExistingProductKey(m_strName, KEY_QUERY_VALUE))
    {
        ReadCheckValues(productKey.get());
        return;
    }
    m_bSignedManifest = true;
    m_keptSigned.reset();
    if (!m_bPublisherFromPolicy)
    {
        m_publisher = {};
        m_publisher.m_nState = CPublisherPin::PIN_UNREADABLE;
    }
    m_bCheckValuesRead = true;
}

void CProductInfo::ReadCheckValues(HKEY productKey)
{
    m_bSignedManifest = ReadSignedManifest(productKey);

    // A product that takes only signed manifests needs its pin and its last signing time
    // for every check; they are read from the key already open. Its installers still read
    // the pin afresh (ReadPublisher).
    m_keptSigned.reset();
    if (m_bSignedManifest)
        ReadSigningValues(productKey);
    m_bCheckValuesRead = true;
}

void CProductInfo::ReadSigningValues()
{
    const unique_hkey productKey = OpenExistingProductKey(m_strName, KEY_QUERY_VALUE);
    if (productKey)
    {
        ReadSigningValues(productKey.get());
        return;
    }
    m_keptSigned.reset();
    if (!m_bPublisherFromPolicy)
    {
        m_publisher = {};
        m_publisher.m_nState = CPublisherPin::PIN_UNREADABLE;
    }
}

void CProductInfo::ReadSigningValues(HKEY productKey)
{
    if (!m_bPublisherFromPolicy)
        m_publisher = CPublisherPin::Read(productKey);
    m_keptSigned = ReadManifestSigned(productKey);
}

void CProductInfo::ReadPublisher()
{
    if (m_bPublisherFromPolicy)
        return;
    const unique_hkey productKey = OpenExistingProductKey(m_strName, KEY_QUERY_VALUE);
    if (!productKey)
    {
        m_publisher = {};
        m_publisher.m_nState = CPublisherPin::PIN_UNREADABLE;
        return;
    }
    m_publisher = CPublisherPin::Read(productKey.get());
}

// Writes ignore their results: a failed write leaves the stored value as it was, and the
// in-memory record is not touched either way.
void CProductInfo::WriteLastUpdate() const
{
    const unique_hkey productKey = OpenForWriting();
    if (!productKey)
        return;
    const FILETIME now = CurrentLocalFileTime();
    ::RegSetValueExW(productKey.get(), L"LastUpdate", 0, REG_BINARY,
                     reinterpret_cast<const BYTE*>(&now), sizeof(now));
    // Kept with the check it belongs to, through the same open key.
    if (!m_signedAccepted)
        return;
    const FILETIME signedAt = {static_cast<DWORD>(*m_signedAccepted),
                               static_cast<DWORD>(*m_signedAccepted >> 32)};
    ::RegSetValueExW(productKey.get(), L"ManifestSigned", 0, REG_BINARY,
                     reinterpret_cast<const BYTE*>(&signedAt), sizeof(signedAt));
}

void CProductInfo::WriteUpdateURL() const
{
    WriteString(L"UpdateURL", m_strUpdateURL);
}

void CProductInfo::WriteCurrentVersion() const
{
    WriteString(L"CurrentVersion", m_strVersion);
}

void CProductInfo::WriteString(const wchar_t* valueName, const std::wstring& value) const
{
    const unique_hkey productKey = OpenForWriting();
    if (!productKey)
        return;
    ::RegSetValueExW(productKey.get(), valueName, 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The product subkey must already exist: a product removed meanwhile gets nothing written.
// Opened in one call, as a read opens it; the maker key's route only when that fails.
unique_hkey CProductInfo::OpenForWriting() const
{
    if (unique_hkey productKey = OpenExistingProductKey(m_strName, KEY_WRITE))
        return productKey;
    const unique_hkey makerKey = OpenMakerKey();
    if (!makerKey)
        return unique_hkey();
    return OpenProductKey(makerKey.get(), m_strName.c_str(), KEY_WRITE);
}
