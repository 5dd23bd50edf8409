#pragma once

#include "policy/PolicyStore.h"

#include <windows.h>

#include <optional>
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
    // The pin the "ProductPublisher" policy sets for a product, which wins over the product's
    // own: its name, or for a damaged entry one that admits nothing. None where the policy
    // names no publisher for the product.
    static std::optional<CPublisherPin> FromPolicy(const CPolicyPublisher& policy);
    // The pin that holds for a product: the policy's, else the one its key holds.
    static CPublisherPin ForProduct(const CPolicyPublisher& policy, HKEY productKey);

    // Whether an installer whose signing certificate bears the common name `signer` (empty
    // when it bears none, or more than one) may run.
    bool Admits(const std::wstring& signer) const;

    State m_nState = PIN_NONE;
    std::wstring m_strName;
};
