#pragma once

#include <windows.h>

#include <string>

// The publisher a product's installers must be signed by, when the product names one in
// its "Publisher" value: the subject common name of the signing certificate, ASCII letter
// case ignored. Without the value any trusted signer will do. A value that is there but
// cannot be read admits no installer at all, so a damaged pin never turns pinning off.
class CPublisherPin
{
  public:
    enum State
    {
        PIN_NONE,       // no "Publisher" value: any trusted signer
        PIN_NAMED,      // m_strName only
        PIN_UNREADABLE, // present, but of another type, empty, cut by a NUL or too long
    };

    // The pin a product key holds.
    static CPublisherPin Read(HKEY productKey);

    // Whether an installer whose signing certificate bears the common name `signer` (empty
    // when it bears none, or more than one) may run.
    bool Admits(const std::wstring& signer) const;

    State m_nState = PIN_NONE;
    std::wstring m_strName;
};
