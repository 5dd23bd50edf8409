/*
 * Builds the publisher pin that holds for a product and judges signers against it. ForProduct asks
 * FromPolicy first and reads the product key's "Publisher" value only when the policy names no
 * publisher for the product. Admits lets any signer through without a pin, only a matching common
 * name when named, and nothing when unreadable.
 */
#include "PublisherPin.h"

#include "framework/AsciiCase.h"
#include "framework/RegistryText.h"

#include <vector>

CPublisherPin CPublisherPin::Read(HKEY productKey)
{
    CPublisherPin pin;
    DWORD type = REG_NONE;
    std::vector<uint8_t> bytes;
    const LSTATUS status = QueryRegistryBytes(productKey, L"Publisher", type, bytes);
    if (status == ERROR_FILE_NOT_FOUND)
        return pin;
    // Any other failure (too long, denied) leaves a value that is there but cannot be read.
    pin.m_nState = PIN_UNREADABLE;
    if (status != ERROR_SUCCESS || type != REG_SZ ||
        ReadRegistryText(bytes, kRegistryTextMaxChars, pin.m_strName) != REGISTRY_TEXT_VALID)
        return pin;
    pin.m_nState = PIN_NAMED;
    return pin;
}

std::optional<CPublisherPin> CPublisherPin::FromPolicy(const CPolicyPublisher& policy)
{
    if (policy.m_nState == CPolicyPublisher::PUBLISHER_NONE)
        return std::nullopt;
    CPublisherPin pin;
    // Any policy state other than none or named maps to unreadable, so a damaged policy entry
    // blocks every installer.
    pin.m_nState =
        policy.m_nState == CPolicyPublisher::PUBLISHER_NAMED ? PIN_NAMED : PIN_UNREADABLE;
    pin.m_strName = policy.m_strName;
    return pin;
}

CPublisherPin CPublisherPin::ForProduct(const CPolicyPublisher& policy, HKEY productKey)
{
    if (std::optional<CPublisherPin> pin = FromPolicy(policy))
        return *pin;
    return Read(productKey);
}

bool CPublisherPin::Admits(const std::wstring& signer) const
{
    switch (m_nState)
    {
    case PIN_NONE:
        return true;
    case PIN_NAMED:
        // An empty signer never matches, so a certificate with no single common name is refused
        // even under a pin.
        return !signer.empty() && EqualsIgnoringAsciiCase(signer, m_strName);
    case PIN_UNREADABLE:
        break;
    }
    return false;
}
