#include "UpdaterApp.h"

#include "MakerKey.h"
#include "framework/ComApartment.h"

#include <new>

namespace
{
constexpr DWORD kDefaultInterval = 86400000; // one day in milliseconds
constexpr DWORD kProductNameUnits = 260;
} // namespace

BOOL CUpdaterApp::InitInstance()
{
    {
        const ComApartment apartment;
        CWinApp::InitInstance();
        SetRegistryKey(L"Quorvane");
        ReadInterval();
        LoadProducts();
    }
    // No message loop: the process ends here.
    return FALSE;
}

void CUpdaterApp::ReadInterval()
{
    const unique_hkey makerKey = OpenMakerKey();
    if (!makerKey)
        return;
    DWORD type = REG_NONE;
    DWORD size = sizeof(m_dwInterval);
    if (::RegQueryValueExW(makerKey.get(), L"Interval", nullptr, &type,
                           reinterpret_cast<BYTE*>(&m_dwInterval), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        m_dwInterval = kDefaultInterval;
}

void CUpdaterApp::WriteInterval() const
{
    const unique_hkey makerKey = OpenMakerKey();
    if (!makerKey)
        return;
    // The result is not checked: a failed write keeps the stored interval.
    ::RegSetValueExW(makerKey.get(), L"Interval", 0, REG_DWORD,
                     reinterpret_cast<const BYTE*>(&m_dwInterval), sizeof(m_dwInterval));
}

void CUpdaterApp::LoadProducts()
{
    const unique_hkey makerKey = OpenMakerKey();
    if (!makerKey)
        return;
    wchar_t name[kProductNameUnits];
    // Any enumeration error ends the list, like its normal end; products found so far stay.
    for (DWORD index = 0;
         ::RegEnumKeyW(makerKey.get(), index, name, kProductNameUnits) == ERROR_SUCCESS; ++index)
    {
        HRESULT hr = S_OK;
        const CProductInfo product(name, &hr);
        if (FAILED(hr))
            continue;
        try
        {
            m_aProducts.push_back(product);
        }
        catch (const std::bad_alloc&)
        {
            // A product that cannot be appended is dropped like one that cannot be read.
        }
    }
}
