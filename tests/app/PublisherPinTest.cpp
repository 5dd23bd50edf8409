#include "install/PublisherPin.h"
#include "app/ProductInfo.h"
#include "support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
const std::wstring kProduct = L"software\\Quorvane\\Product";

CPublisherPin Named(const wchar_t* name)
{
    CPublisherPin pin;
    pin.m_nState = CPublisherPin::PIN_NAMED;
    pin.m_strName = name;
    return pin;
}

CPublisherPin Unreadable()
{
    CPublisherPin pin;
    pin.m_nState = CPublisherPin::PIN_UNREADABLE;
    return pin;
}

// The bytes of the text, with its NUL when asked; `trailing` units that are no NUL follow
// it in memory but not in the value, as the registry may read past a given size.
struct ValueBytes
{
    std::vector<uint8_t> bytes;
    DWORD size;
};

ValueBytes Utf16(const std::wstring& text, bool withNul)
{
    const std::wstring stored = text + (withNul ? std::wstring(1, L'\0') : std::wstring()) + L"XX";
    ValueBytes value;
    value.bytes.resize(stored.size() * sizeof(wchar_t));
    std::memcpy(value.bytes.data(), stored.data(), value.bytes.size());
    value.size = static_cast<DWORD>(value.bytes.size() - 2 * sizeof(wchar_t));
    return value;
}
} // namespace

TEST(PublisherPin, AdmitsTheNamedSignerOnlyIgnoringAsciiCase)
{
    const struct
    {
        const char* name;
        CPublisherPin pin;
        const wchar_t* signer;
        bool admitted;
    } cases[] = {
        {"no pin, any signer", CPublisherPin(), L"Anyone", true},
        {"no pin, no common name", CPublisherPin(), L"", true},
        {"same name", Named(L"Example Ltd"), L"Example Ltd", true},
        {"ASCII case ignored", Named(L"example LTD"), L"Example Ltd", true},
        {"other case beyond ASCII counts", Named(L"\u00C9diteur"), L"\u00E9diteur", false},
        {"other name", Named(L"Example Ltd"), L"Example Ltd.", false},
        {"leading space counts", Named(L" Example Ltd"), L"Example Ltd", false},
        {"signer without a common name", Named(L"Example Ltd"), L"", false},
        {"unreadable pin", Unreadable(), L"Example Ltd", false},
        {"unreadable pin, no common name", Unreadable(), L"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.pin.Admits(c.signer), c.admitted) << c.name;
}

TEST(PublisherPin, ProductReadsItsPinAndADamagedOneRefusesAll)
{
    const DWORD number = 7;
    const struct
    {
        const char* name;
        bool present;
        DWORD type;
        ValueBytes value;
        CPublisherPin::State state;
        std::wstring pinned;
    } cases[] = {
        {"missing", false, REG_NONE, {}, CPublisherPin::PIN_NONE, L""},
        {"named", true, REG_SZ, Utf16(L"Example Ltd", true), CPublisherPin::PIN_NAMED,
         L"Example Ltd"},
        {"longest that fits", true, REG_SZ, Utf16(std::wstring(259, L'p'), true),
         CPublisherPin::PIN_NAMED, std::wstring(259, L'p')},
        {"one unit too long", true, REG_SZ, Utf16(std::wstring(260, L'p'), true),
         CPublisherPin::PIN_UNREADABLE, L""},
        {"empty text", true, REG_SZ, Utf16(L"", true), CPublisherPin::PIN_UNREADABLE, L""},
        {"no bytes", true, REG_SZ, {{}, 0}, CPublisherPin::PIN_UNREADABLE, L""},
        // Trailing NULs are dropped, however many a writer left.
        {"not terminated", true, REG_SZ, Utf16(L"Example Ltd", false), CPublisherPin::PIN_NAMED,
         L"Example Ltd"},
        {"padded with NULs", true, REG_SZ, Utf16(std::wstring(L"Example Ltd\0\0\0", 14), true),
         CPublisherPin::PIN_NAMED, L"Example Ltd"},
        {"longest, padded past 260 units", true, REG_SZ,
         Utf16(std::wstring(259, L'p') + std::wstring(300, L'\0'), true), CPublisherPin::PIN_NAMED,
         std::wstring(259, L'p')},
        {"NUL inside", true, REG_SZ, Utf16(std::wstring(L"Example\0Ltd", 11), true),
         CPublisherPin::PIN_UNREADABLE, L""},
        {"expandable text", true, REG_EXPAND_SZ, Utf16(L"Example Ltd", true),
         CPublisherPin::PIN_UNREADABLE, L""},
        {"number",
         true,
         REG_DWORD,
         {std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&number),
                               reinterpret_cast<const uint8_t*>(&number) + 4),
          4},
         CPublisherPin::PIN_UNREADABLE,
         L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RegistrySandbox registry;
        registry.SetString(kProduct, L"UpdateURL", L"http://a/m.xml");
        if (c.present)
            registry.SetValue(kProduct, L"Publisher", c.type, c.value.bytes.data(), c.value.size);
        HRESULT hr = E_FAIL;
        CProductInfo product(L"Product", &hr);
        ASSERT_EQ(hr, S_OK);
        product.ReadPublisher();
        EXPECT_EQ(product.m_publisher.m_nState, c.state);
        EXPECT_EQ(product.m_publisher.m_strName, c.pinned);
        // The product list holds copies: the pin goes with them.
        const CProductInfo copy(product);
        EXPECT_EQ(copy.m_publisher.m_nState, c.state);
        EXPECT_EQ(copy.m_publisher.m_strName, c.pinned);
    }
}

// The pin is read when an installer is about to be verified: by then the product may be gone,
// or the policy may have pinned it already.
TEST(PublisherPin, APinReadLateRefusesARemovedProductAndKeepsThePolicys)
{
    RegistrySandbox registry;
    registry.SetString(kProduct, L"UpdateURL", L"http://a/m.xml");
    registry.SetString(kProduct, L"Publisher", L"Example Ltd");
    HRESULT hr = E_FAIL;
    CProductInfo removed(L"Product", &hr);
    ASSERT_EQ(hr, S_OK);
    CProductInfo pinnedByPolicy(removed);
    pinnedByPolicy.m_bPublisherFromPolicy = true;
    pinnedByPolicy.m_publisher = Named(L"Policy Ltd");
    registry.DeleteTree(kProduct);

    removed.ReadPublisher();
    EXPECT_EQ(removed.m_publisher.m_nState, CPublisherPin::PIN_UNREADABLE);
    pinnedByPolicy.ReadPublisher();
    EXPECT_EQ(pinnedByPolicy.m_publisher.m_nState, CPublisherPin::PIN_NAMED);
    EXPECT_EQ(pinnedByPolicy.m_publisher.m_strName, L"Policy Ltd");
}
