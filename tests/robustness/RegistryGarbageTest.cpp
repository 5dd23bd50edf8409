// Whatever others leave under the maker key, the load rules hold and a run writes only
// the values it owns.
#include "app/UpdaterApp.h"
#include "framework/FileTimes.h"
#include "support/RegistrySandbox.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
const std::wstring kMaker = L"software\\Quorvane";

struct Garbage
{
    const char* name;
    DWORD type;
    // What the value must hold.
    std::vector<uint8_t> bytes;
    // Bytes kept in the buffer just past the stored ones: the registry terminates a string
    // of its own accord when the two bytes after it are zero, so a value that must stay
    // unterminated needs something else there.
    std::vector<uint8_t> padding = {};
};

std::vector<uint8_t> Text(const std::wstring& text, bool withNul = true)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(text.c_str());
    return std::vector<uint8_t>(begin, begin + (text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
}

// Values of every wrong type and size.
std::vector<Garbage> GarbageValues()
{
    std::vector<uint8_t> odd = Text(L"http://x/m.xml");
    odd.push_back(0x41);
    return {
        {"none", REG_NONE, Text(L"http://x/m.xml")},
        {"dword", REG_DWORD, {1, 2, 3, 4}},
        {"short dword", REG_DWORD, {1}},
        {"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"binary text", REG_BINARY, Text(L"http://x/m.xml")},
        {"multi string", REG_MULTI_SZ, Text(std::wstring(L"http://x/m.xml\0", 15))},
        {"link", REG_LINK, Text(L"http://x/m.xml")},
        {"odd size", REG_SZ, odd},
        {"no terminator", REG_SZ, Text(L"http://x/m.xml", false), {0x41, 0x41}},
        {"too long", REG_SZ, Text(std::wstring(4000, L'x'))},
        {"empty", REG_SZ, {}},
        {"lone nul", REG_SZ, {0, 0}},
        {"huge binary", REG_BINARY, std::vector<uint8_t>(100000, 0xFF)},
    };
}

class RegistryGarbage : public ::testing::Test
{
  protected:
    // Stores the garbage and checks that the registry holds exactly those bytes.
    void SetProduct(const std::wstring& name, const std::wstring& value, const Garbage& garbage)
    {
        std::vector<uint8_t> buffer = garbage.bytes;
        buffer.insert(buffer.end(), garbage.padding.begin(), garbage.padding.end());
        const std::wstring key = kMaker + L"\\" + name;
        m_registry.SetValue(key, value, garbage.type, buffer.data(),
                            static_cast<DWORD>(garbage.bytes.size()));
        const auto stored = m_registry.GetValue(key, value);
        ASSERT_TRUE(stored.has_value()) << garbage.name;
        ASSERT_EQ(stored->bytes, garbage.bytes) << garbage.name;
    }

    RegistrySandbox m_registry;
};
} // namespace

TEST_F(RegistryGarbage, LoadRulesHoldAndARunWritesOnlyItsOwnValues)
{
    // The server knows no manifest, so every fetch fails with 404.
    TestHttpServer server;
    const std::wstring missingUrl = server.Url("/m.xml");
    const std::vector<Garbage> garbage = GarbageValues();
    for (size_t i = 0; i < garbage.size(); ++i)
    {
        // Garbage in place of the URL: never loaded.
        SetProduct(L"BadUrl" + std::to_wstring(i), L"UpdateURL", garbage[i]);
        SetProduct(L"BadUrl" + std::to_wstring(i), L"CurrentVersion", garbage[i]);
        // Garbage beside a good URL: loaded with the garbage read as missing.
        const std::wstring good = L"GoodUrl" + std::to_wstring(i);
        m_registry.SetString(kMaker + L"\\" + good, L"UpdateURL", missingUrl);
        SetProduct(good, L"CurrentVersion", garbage[i]);
        SetProduct(good, L"LastUpdate", garbage[i]);
    }
    const std::wstring longName(255, L'N');
    m_registry.SetString(kMaker + L"\\" + longName, L"UpdateURL", missingUrl);
    m_registry.SetValue(kMaker, L"Interval", REG_SZ, L"5", 4);

    // Thousands of products not due, which a run must leave exactly as they are.
    const FILETIME now = CurrentLocalFileTime();
    for (int i = 0; i < 3000; ++i)
    {
        const std::wstring key = kMaker + L"\\Quiet" + std::to_wstring(i);
        m_registry.SetString(key, L"UpdateURL", missingUrl);
        m_registry.SetValue(key, L"LastUpdate", REG_BINARY, &now, sizeof(now));
    }
    auto before = m_registry.Snapshot(kMaker);

    CUpdaterApp app;
    EXPECT_FALSE(app.InitInstance());

    size_t good = 0;
    for (const CProductInfo& product : app.m_aProducts)
    {
        EXPECT_EQ(product.m_strName.rfind(L"BadUrl", 0), std::wstring::npos);
        EXPECT_EQ(product.m_strUpdateURL, missingUrl);
        if (product.m_strName.rfind(L"GoodUrl", 0) == 0)
        {
            ++good;
            EXPECT_TRUE(product.m_strVersion.empty());
            EXPECT_EQ(product.m_ftLastUpdate.dwLowDateTime, 0u);
            EXPECT_EQ(product.m_ftLastUpdate.dwHighDateTime, 0u);
        }
    }
    EXPECT_EQ(good, garbage.size());
    EXPECT_EQ(app.m_aProducts.size(), garbage.size() + 1 + 3000);
    EXPECT_TRUE(std::any_of(app.m_aProducts.begin(), app.m_aProducts.end(),
                            [&](const CProductInfo& p) { return p.m_strName == longName; }));

    // No manifest could be fetched, so nothing but the interval is written: the one
    // read at the start, since no manifest prescribed another.
    auto after = m_registry.Snapshot(kMaker);
    const auto interval = after.extract(kMaker + L"|Interval");
    ASSERT_FALSE(interval.empty());
    EXPECT_EQ(interval.mapped().type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(interval.mapped().bytes, (std::vector<uint8_t>{0x00, 0x5C, 0x26, 0x05}));
    before.erase(kMaker + L"|Interval");
    EXPECT_TRUE(after == before);
}
