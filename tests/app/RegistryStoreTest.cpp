#include "app/UpdaterApp.h"
#include "framework/FileTimes.h"
#include "support/ManifestXml.h"
#include "support/RegistrySandbox.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
const std::wstring kMaker = L"software\\Quorvane";

class RegistryStoreTest : public ::testing::Test
{
  protected:
    void Register(const std::wstring& name, const std::wstring& url)
    {
        m_registry.SetString(kMaker + L"\\" + name, L"UpdateURL", url);
    }

    std::vector<std::wstring> LoadedNames()
    {
        CUpdaterApp app;
        app.LoadProducts();
        std::vector<std::wstring> names;
        for (const CProductInfo& product : app.m_aProducts)
            names.push_back(product.m_strName);
        return names;
    }

    RegistrySandbox m_registry;
};
} // namespace

TEST_F(RegistryStoreTest, IntervalRules)
{
    struct Case
    {
        const char* name;
        DWORD type;
        std::vector<uint8_t> bytes;
        DWORD expected;
    };
    const std::vector<Case> cases = {
        {"dword", REG_DWORD, {0x10, 0x27, 0, 0}, 10000},
        {"zero dword", REG_DWORD, {0, 0, 0, 0}, 0},
        {"largest", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {"text", REG_SZ, {'6', 0, '0', 0, 0, 0}, 86400000},
        {"binary of four bytes", REG_BINARY, {1, 0, 0, 0}, 86400000},
        {"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, 86400000},
    };
    for (const Case& c : cases)
    {
        m_registry.SetValue(kMaker, L"Interval", c.type, c.bytes.data(),
                            static_cast<DWORD>(c.bytes.size()));
        CUpdaterApp app;
        app.ReadInterval();
        EXPECT_EQ(app.m_dwInterval, c.expected) << c.name;
    }
}

TEST_F(RegistryStoreTest, MissingMakerKeyIsCreatedEmptyAndGivesTheDefault)
{
    CUpdaterApp app;
    app.ReadInterval();
    app.LoadProducts();
    EXPECT_EQ(app.m_dwInterval, 86400000u);
    EXPECT_TRUE(app.m_aProducts.empty());
    EXPECT_TRUE(m_registry.KeyExists(kMaker));
    EXPECT_TRUE(m_registry.ValueNames(kMaker).empty());
}

TEST_F(RegistryStoreTest, WriteIntervalStoresADword)
{
    CUpdaterApp app;
    app.m_dwInterval = 3600000;
    app.WriteInterval();
    const auto value = m_registry.GetValue(kMaker, L"Interval");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value->bytes, (std::vector<uint8_t>{0x80, 0xEE, 0x36, 0x00}));
}

TEST_F(RegistryStoreTest, ProductsKeepRegistryOrderAndFailuresLeaveNoGap)
{
    Register(L"Alpha", L"http://a/1.xml");
    m_registry.SetString(kMaker + L"\\Bravo", L"CurrentVersion", L"1.0");
    Register(L"Charlie", L"http://a/2.xml");
    m_registry.CreateKey(kMaker + L"\\Delta");
    Register(L"Echo", L"http://a/3.xml");

    EXPECT_EQ(LoadedNames(), (std::vector<std::wstring>{L"Alpha", L"Charlie", L"Echo"}));
}

TEST_F(RegistryStoreTest, ThousandsOfProductsAllLoad)
{
    for (int i = 0; i < 2000; ++i)
        Register(L"P" + std::to_wstring(10000 + i), L"http://a/m.xml");
    EXPECT_EQ(LoadedNames().size(), 2000u);
}

TEST_F(RegistryStoreTest, LoadingWritesNothing)
{
    Register(L"Alpha", L"http://a/1.xml");
    LoadedNames();
    EXPECT_EQ(m_registry.ValueNames(kMaker + L"\\Alpha"),
              (std::vector<std::wstring>{L"UpdateURL"}));
    EXPECT_TRUE(m_registry.ValueNames(kMaker).empty());
}

// A product not due at the load is not asked for its check's values then; one that becomes
// due later in the run still reads them before its manifest is judged, so its
// "SignedManifest" refuses an unsigned manifest.
TEST_F(RegistryStoreTest, AProductDueOnlyAfterTheLoadIsStillHeldToItsSignedManifest)
{
    TestHttpServer server;
    HttpResponse manifest;
    manifest.body = ManifestXml("", {{.id = "Alpha", .downloadLink = "http://a/a.exe"}});
    server.Route("/m.xml", manifest);
    const std::wstring alpha = kMaker + L"\\Alpha";
    Register(L"Alpha", server.Url("/m.xml"));
    m_registry.SetDword(alpha, L"SignedManifest", 1);
    const FILETIME checked = CurrentLocalFileTime();
    m_registry.SetValue(alpha, L"LastUpdate", REG_BINARY, &checked, sizeof(checked));

    CUpdaterApp app;
    app.ReadInterval();
    app.LoadProducts();
    ASSERT_EQ(app.m_aProducts.size(), 1u);
    EXPECT_FALSE(app.m_aProducts[0].m_bCheckValuesRead) << "not due: one day to go";

    app.m_dwInterval = 0;
    app.CheckDueProducts();
    EXPECT_TRUE(app.m_aProducts[0].m_bSignedManifest);
    EXPECT_EQ(app.m_aProducts[0].m_pUpdate, nullptr) << "the unsigned manifest is taken";
}
