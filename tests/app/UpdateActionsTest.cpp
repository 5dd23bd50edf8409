#include "app/UpdateActions.h"
#include "manifest/UpdateInfo.h"
#include "support/RegistrySandbox.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

namespace
{
const std::wstring kProduct = L"software\\Quorvane\\Alpha";

class UpdateActionsTest : public ::testing::Test
{
  protected:
    CProductInfo Product(const std::wstring& version, const std::wstring& url = L"http://h/m.xml")
    {
        m_registry.SetString(kProduct, L"UpdateURL", url);
        m_registry.SetString(kProduct, L"CurrentVersion", version);
        HRESULT hr = E_FAIL;
        CProductInfo product(L"Alpha", &hr);
        EXPECT_EQ(hr, S_OK);
        return product;
    }

    // A silent entry whose installer request shows whether the update was attempted;
    // the server answers 404, so nothing is ever run.
    CUpdateInfo SilentEntry(const std::wstring& version)
    {
        CUpdateInfo entry;
        entry.m_nType = UPDATE_SILENT;
        entry.m_strAppId = L"Alpha";
        entry.m_strVersion = version;
        entry.m_strDownloadLink = m_server.Url("/setup.exe");
        return entry;
    }

    RegistrySandbox m_registry;
    TestHttpServer m_server;
};
} // namespace

TEST_F(UpdateActionsTest, OnlyANewerOfferIsActedOn)
{
    const struct
    {
        const wchar_t* current;
        const wchar_t* offered;
        bool update;
    } cases[] = {
        {L"1.2", L"1.2.0.0", false},
        {L"1.9.9.9", L"2", true},
        {L"", L"0.0.0.1", true},
        {L"", L"0", false},
        {L"", L"beta", false},
        {L"1.0", L"32768", true},
        {L"1.2.3.4", L"1.2.3.4.5", false},
        {L"2.0", L"1.0", false},
    };
    for (const auto& c : cases)
    {
        CProductInfo product = Product(c.current);
        const CUpdateInfo entry = SilentEntry(c.offered);
        product.m_pUpdate = &entry;
        const size_t requestsBefore = m_server.RequestCount("/setup.exe");

        ProcessProduct(product);
        EXPECT_EQ(m_server.RequestCount("/setup.exe") - requestsBefore, c.update ? 1u : 0u)
            << c.current << " against " << c.offered;
        EXPECT_EQ(product.m_strVersion, c.current) << "a failed download records nothing";
        EXPECT_TRUE(m_registry.GetValue(kProduct, L"LastUpdate")) << "the check is recorded";
        m_registry.DeleteTree(kProduct);
    }
}

TEST_F(UpdateActionsTest, CheckUrlIsAdoptedWhenItDiffersEvenInLetterCaseOnly)
{
    CProductInfo product = Product(L"1.0", L"http://h/m.xml");
    CUpdateInfo entry = SilentEntry(L"1.0");
    entry.m_strCheckURL = L"http://h/M.xml";
    product.m_pUpdate = &entry;

    ProcessProduct(product);
    EXPECT_EQ(product.m_strUpdateURL, L"http://h/M.xml");
    EXPECT_EQ(m_registry.GetString(kProduct, L"UpdateURL"), L"http://h/M.xml");
}

TEST_F(UpdateActionsTest, ProductWithoutEntryGetsNothingWritten)
{
    CProductInfo product = Product(L"1.0");
    const auto before = m_registry.Snapshot(kProduct);
    ProcessProduct(product);
    EXPECT_EQ(m_registry.Snapshot(kProduct), before);
}
