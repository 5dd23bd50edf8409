/*
 * Tests build a CProductInfo from a product name, with its values written raw into a
 * RegistrySandbox under the maker's key, and check what the constructor reads, the HRESULT it
 * reports through an optional pointer, and what it refuses. A due predicate given to the
 * constructor can hold back the check-only values until ReadCheckValues is called. Three write
 * methods store version, URL and a last-update stamp back to the product key. Copying a product
 * drops its m_pUpdate pointer.
 */
#include "app/ProductInfo.h"
#include "support/RegistrySandbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace
{
const std::wstring kProduct = L"software\\Quorvane\\Product";

// Copies the text's UTF-16 units as raw bytes, adding the terminating NUL when withNul is set;
// with 2-byte wchar_t, L"ab" with its NUL gives 6 bytes. size() counts embedded NULs, so they are
// copied too.
std::vector<uint8_t> Utf16Bytes(const std::wstring& text, bool withNul)
{
    std::vector<uint8_t> bytes((text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.c_str(), bytes.size());
    return bytes;
}

class ProductInfoTest : public ::testing::Test
{
  protected:
    RegistrySandbox m_registry;
};

// One UpdateURL case: the raw bytes are stored under the given type, and a rejected value must
// give expectedRead with an empty URL.
struct StringCase
{
    const char* name;
    DWORD type;
    std::vector<uint8_t> bytes;
    HRESULT expectedRead;
    std::wstring expectedUrl;
};

class UpdateUrlRule : public ::testing::TestWithParam<StringCase>
{
  protected:
    RegistrySandbox m_registry;
};
} // namespace

TEST_P(UpdateUrlRule, TakesOnlyWholeTerminatedTextThatFits)
{
    const StringCase& c = GetParam();
    m_registry.SetValue(kProduct, L"UpdateURL", c.type, c.bytes.data(),
                        static_cast<DWORD>(c.bytes.size()));
    // hr starts as S_OK, so each E_INVALIDARG case proves the constructor set it.
    HRESULT hr = S_OK;
    const CProductInfo product(L"Product", &hr);
    EXPECT_EQ(hr, c.expectedRead);
    EXPECT_EQ(product.m_strUpdateURL, c.expectedUrl);
}

namespace
{
// The text with its NUL is 15 units, or 30 bytes; one more byte makes 31, which is not a whole
// number of UTF-16 units.
std::vector<uint8_t> OddSized()
{
    std::vector<uint8_t> bytes = Utf16Bytes(L"http://a/m.xml", true);
    bytes.push_back(0);
    return bytes;
}

const DWORD kDwordUrl = 42;

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateUrlRule,
    ::testing::Values(
        StringCase{"Plain", REG_SZ, Utf16Bytes(L"http://a/m.xml", true), S_OK, L"http://a/m.xml"},
        StringCase{"ExpandTakenLiterally", REG_EXPAND_SZ, Utf16Bytes(L"http://%HOST%/m.xml", true),
                   S_OK, L"http://%HOST%/m.xml"},
        StringCase{"UpToFirstNul", REG_SZ, Utf16Bytes(std::wstring(L"http://a\0junk", 13), true),
                   S_OK, L"http://a"},
        StringCase{"LongestThatFits", REG_SZ, Utf16Bytes(std::wstring(259, L'u'), true), S_OK,
                   std::wstring(259, L'u')},
        StringCase{"OneUnitTooLong", REG_SZ, Utf16Bytes(std::wstring(260, L'u'), true),
                   E_INVALIDARG, L""},
        StringCase{"NoTerminatingNul", REG_SZ, Utf16Bytes(L"http://a/m.xml", false), E_INVALIDARG,
                   L""},
        StringCase{"OddSize", REG_SZ, OddSized(), E_INVALIDARG, L""},
        StringCase{"Empty", REG_SZ, {}, E_INVALIDARG, L""},
        StringCase{"Dword", REG_DWORD,
                   std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&kDwordUrl),
                                        reinterpret_cast<const uint8_t*>(&kDwordUrl) + 4),
                   E_INVALIDARG, L""},
        StringCase{"Binary", REG_BINARY, Utf16Bytes(L"http://a/m.xml", true), E_INVALIDARG, L""}),
    [](const ::testing::TestParamInfo<StringCase>& info) { return std::string(info.param.name); });
} // namespace

// Unlike an over-long UpdateURL, an over-long CurrentVersion does not fail the load; it is read as
// empty.
TEST_F(ProductInfoTest, VersionOfThreeHundredCharactersReadsAsEmptyButLoads)
{
    m_registry.SetString(kProduct, L"UpdateURL", L"http://a/m.xml");
    m_registry.SetString(kProduct, L"CurrentVersion", std::wstring(300, L'1'));
    HRESULT hr = E_FAIL;
    const CProductInfo product(L"Product", &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_TRUE(product.m_strVersion.empty());
}

TEST_F(ProductInfoTest, ReadsAllThreeValues)
{
    m_registry.SetString(kProduct, L"UpdateURL", L"http://a/m.xml");
    m_registry.SetString(kProduct, L"CurrentVersion", L"1.2.3");
    // The stamp's two halves are given distinct values so that a swap of low and high parts would
    // show.
    const FILETIME stamp = {0x89ABCDEF, 0x01234567};
    m_registry.SetValue(kProduct, L"LastUpdate", REG_BINARY, &stamp, sizeof(stamp));
    HRESULT hr = E_FAIL;
    const CProductInfo product(L"product", &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(product.m_strName, L"product");
    EXPECT_EQ(product.m_strVersion, L"1.2.3");
    EXPECT_EQ(product.m_ftLastUpdate.dwLowDateTime, 0x89ABCDEFu);
    EXPECT_EQ(product.m_ftLastUpdate.dwHighDateTime, 0x01234567u);
}

TEST_F(ProductInfoTest, LastUpdateRules)
{
    struct Case
    {
        DWORD type;
        std::vector<uint8_t> bytes;
        DWORD low, high;
    };
    // A 4-byte REG_BINARY fills only the low part, read little-endian from bytes 1 to 4 as
    // 0x04030201. Nine bytes, a REG_QWORD or text each leave the stamp at zero.
    const std::vector<Case> cases = {
        {REG_BINARY, {1, 2, 3, 4}, 0x04030201, 0},
        {REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 0},
        {REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0},
        {REG_SZ, {'1', 0, 0, 0}, 0, 0},
    };
    m_registry.SetString(kProduct, L"UpdateURL", L"http://a/m.xml");
    // Each case overwrites the same value and loads a fresh product, so nothing carries over from
    // the previous case.
    for (const Case& c : cases)
    {
        m_registry.SetValue(kProduct, L"LastUpdate", c.type, c.bytes.data(),
                            static_cast<DWORD>(c.bytes.size()));
        HRESULT hr = E_FAIL;
        const CProductInfo product(L"Product", &hr);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(product.m_ftLastUpdate.dwLowDateTime, c.low) << "type " << c.type;
        EXPECT_EQ(product.m_ftLastUpdate.dwHighDateTime, c.high) << "type " << c.type;
    }
}

// "SignedManifest" guards: only a REG_DWORD 0, or no value, lets a product take an unsigned
// manifest. "ManifestSigned" counts only as 8 bytes of REG_BINARY.
TEST_F(ProductInfoTest, SignedManifestRequiresUnlessZeroAndManifestSignedIsEightBytes)
{
    // A REG_DWORD 0 is the only value that turns the requirement off; a 2-byte DWORD, text "0" and
    // a QWORD 0 all still require a signature.
    const struct
    {
        const char* name;
        DWORD type;
        std::vector<uint8_t> bytes;
        bool required;
    } required[] = {
        {"DWORD 1", REG_DWORD, {1, 0, 0, 0}, true},
        {"DWORD 0", REG_DWORD, {0, 0, 0, 0}, false},
        {"DWORD 2", REG_DWORD, {2, 0, 0, 0}, true},
        {"text 0", REG_SZ, {'0', 0, 0, 0}, true},
        {"short DWORD", REG_DWORD, {0, 0}, true},
        {"QWORD 0", REG_QWORD, {0, 0, 0, 0, 0, 0, 0, 0}, true},
    };
    m_registry.SetString(kProduct, L"UpdateURL", L"http://a/m.xml");
    // A null HRESULT pointer is accepted, and with no SignedManifest value no signature is
    // required.
    EXPECT_FALSE(CProductInfo(L"Product", nullptr).m_bSignedManifest) << "no value";
    for (const auto& c : required)
    {
        m_registry.SetValue(kProduct, L"SignedManifest", c.type, c.bytes.data(),
                            static_cast<DWORD>(c.bytes.size()));
        EXPECT_EQ(CProductInfo(L"Product", nullptr).m_bSignedManifest, c.required) << c.name;
    }

    const struct
    {
        const char* name;
        DWORD type;
        std::vector<uint8_t> bytes;
        // The value is read little-endian, so bytes 1 to 8 give 0x0807060504030201; any other size
        // or type leaves it empty.
        std::optional<ULONGLONG> kept;
    } kept[] = {
        {"8 bytes", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0807060504030201ULL},
        {"4 bytes", REG_BINARY, {1, 2, 3, 4}, std::nullopt},
        {"9 bytes", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8, 9}, std::nullopt},
        {"QWORD", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}, std::nullopt},
    };
    for (const auto& c : kept)
    {
        m_registry.SetValue(kProduct, L"ManifestSigned", c.type, c.bytes.data(),
                            static_cast<DWORD>(c.bytes.size()));
        EXPECT_EQ(CProductInfo(L"Product", nullptr).m_keptSigned, c.kept) << c.name;
    }
}

// The values only a check reads wait for ReadCheckValues when the product is not due; a
// product removed by then requires a signature from a pin that cannot be read, and a pin
// the policy gives stays.
TEST_F(ProductInfoTest, CheckValuesOfAProductNotDueAreReadWhenAsked)
{
    m_registry.SetString(kProduct, L"UpdateURL", L"http://a/m.xml");
    m_registry.SetString(kProduct, L"Publisher", L"Maker");
    m_registry.SetDword(kProduct, L"SignedManifest", 1);
    const FILETIME kept = {1, 2};
    m_registry.SetValue(kProduct, L"ManifestSigned", REG_BINARY, &kept, sizeof(kept));
    // A predicate that always answers "not due" makes the constructor leave the check-only values
    // unread.
    const auto notDue = [](const CProductInfo&) { return false; };

    CProductInfo product(L"Product", nullptr, notDue);
    // SignedManifest is 1 in the registry, yet it is still false here because ReadCheckValues has
    // not run.
    EXPECT_FALSE(product.m_bSignedManifest);
    product.ReadCheckValues();
    EXPECT_TRUE(product.m_bSignedManifest);
    // The FILETIME {1, 2} is stored as low part 1 and high part 2, giving 0x0000000200000001.
    EXPECT_EQ(product.m_keptSigned, 0x0000000200000001ULL);
    EXPECT_EQ(product.m_publisher.m_strName, L"Maker");

    // Both products are built while SignedManifest is 0, and the key is deleted before
    // ReadCheckValues runs, so their results come from the missing key and not from that 0.
    m_registry.SetDword(kProduct, L"SignedManifest", 0);
    CProductInfo removed(L"Product", nullptr, notDue);
    CProductInfo fromPolicy(L"Product", nullptr, notDue);
    fromPolicy.m_bPublisherFromPolicy = true;
    fromPolicy.m_publisher.m_nState = CPublisherPin::PIN_NAMED;
    fromPolicy.m_publisher.m_strName = L"Policy";
    ASSERT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, kProduct.c_str()), ERROR_SUCCESS);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kProduct.c_str());
    removed.ReadCheckValues();
    fromPolicy.ReadCheckValues();
    // A product whose key is gone requires a signature, marks its pin unreadable and has no kept
    // value.
    EXPECT_TRUE(removed.m_bSignedManifest);
    EXPECT_EQ(removed.m_publisher.m_nState, CPublisherPin::PIN_UNREADABLE);
    EXPECT_FALSE(removed.m_keptSigned.has_value());
    // The pin that fromPolicy set before the key was deleted keeps its name after ReadCheckValues.
    EXPECT_TRUE(fromPolicy.m_bSignedManifest);
    EXPECT_EQ(fromPolicy.m_publisher.m_strName, L"Policy");
}

// Loading a product with no subkey reports the system's not-found error. The maker key exists
// afterwards, but no product subkey is created.
TEST_F(ProductInfoTest, MissingSubkeyGivesTheSystemErrorAndCreatesNothing)
{
    HRESULT hr = S_OK;
    const CProductInfo product(L"Missing", &hr);
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(m_registry.KeyExists(L"software\\Quorvane")) << "the maker key is created";
    EXPECT_FALSE(m_registry.KeyExists(L"software\\Quorvane\\Missing"));
}

TEST_F(ProductInfoTest, CopyDropsTheBorrowedEntry)
{
    m_registry.SetString(kProduct, L"UpdateURL", L"http://a/m.xml");
    HRESULT hr = E_FAIL;
    CProductInfo product(L"Product", &hr);
    // Any non-null address serves to show the pointer is dropped; it is never dereferenced here.
    product.m_pUpdate = reinterpret_cast<const CUpdateInfo*>(&product);

    const CProductInfo copy(product);
    EXPECT_EQ(copy.m_pUpdate, nullptr);
    EXPECT_EQ(copy.m_strUpdateURL, product.m_strUpdateURL);

    // This object loads a missing product so that it has a different name, which the assignment
    // must overwrite with "Product".
    CProductInfo assigned(L"Missing", &hr);
    assigned.m_pUpdate = product.m_pUpdate;
    assigned = product;
    EXPECT_EQ(assigned.m_pUpdate, nullptr);
    EXPECT_EQ(assigned.m_strName, L"Product");
}

TEST_F(ProductInfoTest, WritesStoreExactTypesAndSizesAndLeaveTheRecord)
{
    m_registry.SetString(kProduct, L"UpdateURL", L"http://a/m.xml");
    HRESULT hr = E_FAIL;
    CProductInfo product(L"Product", &hr);
    product.m_strVersion = L"2.0";
    product.m_strUpdateURL = L"http://b/n.xml";

    // The local time is taken before the writes, and the stamp written afterwards must not be
    // earlier than it.
    SYSTEMTIME before;
    ::GetLocalTime(&before);
    product.WriteCurrentVersion();
    product.WriteUpdateURL();
    product.WriteLastUpdate();

    const auto version = m_registry.GetValue(kProduct, L"CurrentVersion");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->type, static_cast<DWORD>(REG_SZ));
    // The version is stored as REG_SZ including its terminating NUL, 8 bytes for "2.0".
    EXPECT_EQ(version->bytes, Utf16Bytes(L"2.0", true));
    const auto url = m_registry.GetValue(kProduct, L"UpdateURL");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->bytes, Utf16Bytes(L"http://b/n.xml", true));

    const auto stamp = m_registry.GetValue(kProduct, L"LastUpdate");
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->type, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(stamp->bytes.size(), 8u);
    FILETIME written;
    std::memcpy(&written, stamp->bytes.data(), 8);
    FILETIME localBefore;
    ::SystemTimeToFileTime(&before, &localBefore);
    EXPECT_GE(::CompareFileTime(&written, &localBefore), 0) << "local time, not UTC";
    // No LastUpdate value existed at load, and the write does not update the in-memory stamp, so
    // it stays zero.
    EXPECT_EQ(product.m_ftLastUpdate.dwLowDateTime, 0u) << "the record keeps what was read";
}

TEST_F(ProductInfoTest, WritesToARemovedProductCreateNothing)
{
    m_registry.SetString(kProduct, L"UpdateURL", L"http://a/m.xml");
    HRESULT hr = E_FAIL;
    const CProductInfo product(L"Product", &hr);
    ASSERT_EQ(::RegDeleteTreeW(HKEY_CURRENT_USER, kProduct.c_str()), ERROR_SUCCESS);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, kProduct.c_str());

    // The writes run on a const product whose key is already deleted, and none of them may
    // recreate that key.
    product.WriteLastUpdate();
    product.WriteCurrentVersion();
    product.WriteUpdateURL();
    EXPECT_FALSE(m_registry.KeyExists(kProduct));
}
