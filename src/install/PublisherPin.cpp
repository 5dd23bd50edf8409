#include "PublisherPin.h"

#include "framework/AsciiCase.h"

namespace
{
// As long as the other string values of a product may be.
constexpr DWORD kPublisherBufferUnits = 260;
} // namespace

CPublisherPin CPublisherPin::Read(HKEY productKey)
{
    CPublisherPin pin;
    wchar_t buffer[kPublisherBufferUnits];
    DWORD type = REG_NONE;
    DWORD size = sizeof(buffer);
    const LSTATUS status = ::RegQueryValueExW(productKey, L"Publisher", nullptr, &type,
                                              reinterpret_cast<BYTE*>(buffer), &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return pin;
    // Any other failure (too long, denied) leaves a value that is there but cannot be read.
    pin.m_nState = PIN_UNREADABLE;
    if (status != ERROR_SUCCESS || type != REG_SZ || size % sizeof(wchar_t) != 0)
        return pin;
    const DWORD units = size / sizeof(wchar_t);
    // One terminating NUL and no other: a name cut short by an earlier NUL is no name.
    if (units < 2 || buffer[units - 1] != L'\0' ||
        std::wstring_view(buffer, units - 1).find(L'\0') != std::wstring_view::npos)
        return pin;
    pin.m_nState = PIN_NAMED;
    pin.m_strName.assign(buffer, units - 1);
    return pin;
}

bool CPublisherPin::Admits(const std::wstring& signer) const
{
    switch (m_nState)
    {
    case PIN_NONE:
        return true;
    case PIN_NAMED:
        return !signer.empty() && EqualsIgnoringAsciiCase(signer, m_strName);
    case PIN_UNREADABLE:
        break;
    }
    return false;
}
