// An allocation that fails anywhere in the cycle ends only the work at hand: one product,
// one manifest. Every allocation of a cycle is made to fail in turn, and the cycle must
// come through with the other products handled.
#include "app/UpdaterApp.h"
#include "support/ManifestXml.h"
#include "support/RegistrySandbox.h"
#include "support/TestHttpServer.h"
#include "support/UpdaterProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
// The test thread's countdown to the allocation that fails: -1 fails none. Only the thread
// that arms it is affected, so the server's threads and the other tests of this program
// allocate as always.
thread_local long long t_untilFailure = -1;
thread_local long long t_allocations = 0;

const std::wstring kMaker = L"software\\Quorvane";
const wchar_t* const kProducts[] = {L"Alpha", L"Beta", L"Gamma"};

class OutOfMemory : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (const wchar_t* product : kProducts)
        {
            const std::string id = Narrow(product);
            const std::string path = "/" + id + ".xml";
            HttpResponse manifest;
            manifest.body = ManifestXml(
                "3600000",
                {{.id = "Other", .downloadLink = "http://127.0.0.1:1/o.exe"},
                 {.id = id, .version = "1.0", .downloadLink = "http://127.0.0.1:1/s.exe"}});
            m_server.Route(path, manifest);
            const std::wstring key = kMaker + L"\\" + product;
            m_registry.SetString(key, L"UpdateURL", m_server.Url(path));
            m_registry.SetString(key, L"CurrentVersion", L"1.0");
        }
    }

    // One cycle with the allocation numbered `failure` failing (-1: none): the number of
    // products that got their entry, or -1 when an exception escaped.
    int RunCycle(long long failure)
    {
        CUpdaterApp app;
        // Every product is due in every round, whatever the round before recorded.
        app.m_dwInterval = 0;
        bool escaped = false;
        t_allocations = 0;
        t_untilFailure = failure;
        try
        {
            app.LoadProducts();
            app.CheckDueProducts();
            app.ProcessProducts();
        }
        catch (...)
        {
            escaped = true;
        }
        t_untilFailure = -1;
        if (escaped)
            return -1;
        int matched = 0;
        for (const CProductInfo& product : app.m_aProducts)
            matched += product.m_pUpdate != nullptr ? 1 : 0;
        return matched;
    }

    RegistrySandbox m_registry;
    TestHttpServer m_server;
};
} // namespace

// Replaced for the whole test program; inert until a test thread arms its countdown.
void* operator new(std::size_t size)
{
    if (t_untilFailure == 0)
    {
        t_untilFailure = -1;
        throw std::bad_alloc();
    }
    if (t_untilFailure > 0)
        --t_untilFailure;
    ++t_allocations;
    if (void* memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

TEST_F(OutOfMemory, AFailedAllocationEndsOnlyTheWorkAtHand)
{
    ASSERT_EQ(RunCycle(-1), 3);
    const long long allocations = t_allocations;
    ASSERT_GT(allocations, 0);

    for (long long failure = 0; failure < allocations; ++failure)
        EXPECT_GE(RunCycle(failure), 2) << "allocation " << failure << " of " << allocations;
    EXPECT_EQ(RunCycle(-1), 3);
}
