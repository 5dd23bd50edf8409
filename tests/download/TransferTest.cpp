#include "download/Transfer.h"
#include "download/InstallerLimits.h"
#include "download/TransferCallback.h"
#include "framework/ComApartment.h"
#include "framework/UniqueResource.h"
#include "support/IgnoredAborts.h"
#include "support/TestFiles.h"
#include "support/TestHttpServer.h"

#include <wininet.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Windows of a few seconds keep the tests short; the rule is the same at any scale.
CTransferLimits StallLimits(DWORD windowMilliseconds)
{
    CTransferLimits limits;
    limits.m_dwStallMilliseconds = windowMilliseconds;
    limits.m_ullStallBytes = 1024;
    return limits;
}

std::string RandomBytes(size_t size)
{
    std::mt19937 generator(4321);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

// Polls the condition until it holds or 30 s have passed; whether it held.
template <typename Condition> bool WaitUntil(Condition condition)
{
    const ULONGLONG deadline = ::GetTickCount64() + 30000;
    while (!condition())
    {
        if (::GetTickCount64() > deadline)
            return false;
        ::Sleep(10);
    }
    return true;
}

// Runs the transfer on a thread of the test's own and waits for it up to 30 s: a transfer
// handed to a thread still busy with another would wait for ever. Its result, or none when
// it did not end by then; its thread is then left to end when it can, holding the transfer
// and `alsoHeld` (what the transfer reports to).
std::optional<HRESULT> RunInTime(const std::shared_ptr<CTransfer>& transfer,
                                 std::shared_ptr<void> alsoHeld = nullptr)
{
    struct Outcome
    {
        unique_handle ended{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        HRESULT hr = E_FAIL;
    };
    const auto outcome = std::make_shared<Outcome>();
    std::thread([transfer, alsoHeld, outcome] {
        outcome->hr = transfer->Run();
        ::SetEvent(outcome->ended.get());
    }).detach();
    if (::WaitForSingleObject(outcome->ended.get(), 30000) != WAIT_OBJECT_0)
        return std::nullopt;
    return outcome->hr;
}

class TransferTest : public ::testing::Test
{
  protected:
    // The transfers run on a pool's threads, as a run's do. The pool ends after the server,
    // so that a pool that waited for a stalled transfer would still end.
    CTransferThreads m_threads;
    TestHttpServer m_server;
};

struct StallCase
{
    const char* name;
    HttpResponse response;
};

HttpResponse StallsAfter(size_t bytes)
{
    HttpResponse response;
    response.body = RandomBytes(100000);
    response.stallAfterBytes = bytes;
    return response;
}

HttpResponse Trickles(size_t bytes, unsigned intervalMilliseconds)
{
    return TrickledResponse(RandomBytes(100000), bytes, intervalMilliseconds);
}

// Records every report with the thread it came on.
class RecordingProgress : public ITransferProgress
{
  public:
    struct Report
    {
        ULONG statusCode;
        ULONG progress;
        ULONG progressMax;
        DWORD thread;
    };

    void OnTransferProgress(ULONG statusCode, LPCWSTR statusText, ULONG progress,
                            ULONG progressMax) override
    {
        EXPECT_NE(statusText, nullptr);
        m_reports.push_back({statusCode, progress, progressMax, ::GetCurrentThreadId()});
    }

    std::vector<Report> m_reports;
};

class FailingProgress : public ITransferProgress
{
  public:
    void OnTransferProgress(ULONG, LPCWSTR, ULONG, ULONG) override { throw std::bad_alloc(); }
};
} // namespace

TEST_F(TransferTest, StalledServersTimeOut)
{
    const StallCase cases[] = {
        {"never answers", SilentResponse()},
        {"headers, then silence", StallsAfter(0)},
        {"part of the body, then silence", StallsAfter(20000)},
        {"one byte a second", Trickles(1, 1000)},
    };
    for (size_t index = 0; index < std::size(cases); ++index)
    {
        const std::string path = "/stall" + std::to_string(index) + ".bin";
        m_server.Route(path, cases[index].response);

        CTransfer transfer(m_server.Url(path), StallLimits(2000));
        EXPECT_EQ(transfer.Run(), INET_E_CONNECTION_TIMEOUT) << cases[index].name;
        EXPECT_EQ(transfer.m_hr, INET_E_CONNECTION_TIMEOUT) << cases[index].name;
        EXPECT_EQ(m_server.RequestCount(path), 1u) << cases[index].name;
        ::DeleteFileW(transfer.m_strFile.c_str());
    }
}

TEST_F(TransferTest, ASlowButSteadyBodyOutlastsTheWindow)
{
    // 16 KB a second against a minimum of 1 KB in 3 s; the body takes about 7 s.
    const std::string body = RandomBytes(28 * 4096);
    m_server.Route("/steady.bin", TrickledResponse(body, 4096, 250));

    CTransfer transfer(m_server.Url("/steady.bin"), StallLimits(3000));
    const ULONGLONG start = ::GetTickCount64();
    EXPECT_GE(transfer.Run(), 0);
    EXPECT_GT(::GetTickCount64() - start, 3000u) << "the body took longer than one window";
    EXPECT_TRUE(ReadFileBytes(transfer.m_strFile) == body);
    ::DeleteFileW(transfer.m_strFile.c_str());
}

// Where the platform's abort does nothing, the caller gives up a short grace after the
// stop: a stalled server costs a window and the grace, and the next transfer is still made.
TEST_F(TransferTest, AStallEndsTheWaitWhereAbortDoesNothing)
{
    m_server.Route("/silent.bin", SilentResponse());
    HttpResponse next;
    next.body = "next";
    m_server.Route("/next.bin", next);
    const IgnoredAborts ignored;

    const ULONGLONG start = ::GetTickCount64();
    CTransfer stalled(m_server.Url("/silent.bin"), StallLimits(2000));
    EXPECT_EQ(stalled.Run(), INET_E_CONNECTION_TIMEOUT);
    // The server holds the connection until the test ends: only giving up ends the wait.
    EXPECT_LT(::GetTickCount64() - start, 2000u + 2 * kStopGrace);

    const auto following =
        std::make_shared<CTransfer>(m_server.Url("/next.bin"), StallLimits(2000));
    const std::optional<HRESULT> hr = RunInTime(following);
    ASSERT_TRUE(hr) << "the next transfer went to the thread given up on";
    EXPECT_GE(*hr, 0);
    EXPECT_EQ(ReadFileBytes(following->m_strFile), "next");
    ::DeleteFileW(following->m_strFile.c_str());
}

// Activity before the body counts: a redirect after most of a window, then the answer
// after most of another, is never silent for a whole window.
TEST_F(TransferTest, AServerSlowBeforeTheBodyButNeverSilentForAWindowIsNotCut)
{
    HttpResponse moved;
    moved.status = 302;
    moved.headers = {"Location: /answer.bin"};
    moved.delayMilliseconds = 1400;
    m_server.Route("/slow.bin", moved);
    HttpResponse answer;
    answer.body = "answer";
    answer.delayMilliseconds = 1400;
    m_server.Route("/answer.bin", answer);

    CTransfer transfer(m_server.Url("/slow.bin"), StallLimits(2000));
    EXPECT_GE(transfer.Run(), 0);
    EXPECT_EQ(ReadFileBytes(transfer.m_strFile), "answer");
    ::DeleteFileW(transfer.m_strFile.c_str());
}

// The time limit counts from the request, whatever still arrives: a body that keeps moving
// far above the stall rule is given up at the limit, and its partial file deleted, while
// one that ends in time is whole.
TEST_F(TransferTest, ATransferEndsAtItsTimeLimitEvenWhileMoving)
{
    HttpResponse quick;
    quick.body = RandomBytes(20000);
    m_server.Route("/quick.bin", quick);
    m_server.Route("/slow.bin", Trickles(1024, 100));
    CTransferLimits limits;
    limits.m_dwTimeLimitMilliseconds = 2000;

    CTransfer slow(m_server.Url("/slow.bin"), limits);
    EXPECT_EQ(slow.Run(), kTransferTimeLimit);
    EXPECT_EQ(::GetFileAttributesW(slow.m_strFile.c_str()), INVALID_FILE_ATTRIBUTES);

    CTransfer whole(m_server.Url("/quick.bin"), limits);
    EXPECT_GE(whole.Run(), 0);
    EXPECT_TRUE(ReadFileBytes(whole.m_strFile) == quick.body);
    ::DeleteFileW(whole.m_strFile.c_str());
}

// Where the platform's abort does nothing and nothing more arrives to be answered, the
// caller gives the transfer up a short grace after its time limit, not a stall window later.
TEST_F(TransferTest, AtItsTimeLimitATransferIsGivenUpWhereAbortDoesNothing)
{
    m_server.Route("/held.bin", StallsAfter(0));
    const IgnoredAborts ignored;
    // A stall window of ten minutes, which the give-up must not wait for.
    CTransferLimits limits = StallLimits(600000);
    limits.m_dwTimeLimitMilliseconds = 2000;
    const ULONGLONG start = ::GetTickCount64();
    CTransfer held(m_server.Url("/held.bin"), limits);
    EXPECT_EQ(held.Run(), kTransferTimeLimit);
    EXPECT_LT(::GetTickCount64() - start, 300000u) << "the give-up waited for the stall window";
    EXPECT_EQ(held.HttpStatus(), 0u) << "the transfer ended instead of being given up";
}

TEST_F(TransferTest, AFailedTransferLeavesNoFile)
{
    CTransfer missing(m_server.Url("/missing.bin"));
    EXPECT_EQ(missing.Run(), INET_E_RESOURCE_NOT_FOUND);
    EXPECT_FALSE(missing.m_strFile.empty());
    EXPECT_EQ(::GetFileAttributesW(missing.m_strFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(TransferTest, MoreThanTheLimitEndsTheTransfer)
{
    constexpr size_t kLimit = 256 * 1024;
    HttpResponse announced;
    announced.body = RandomBytes(kLimit + 1);
    announced.stallAfterBytes = 64 * 1024;
    HttpResponse unannounced;
    unannounced.body = RandomBytes(kLimit + 1);
    unannounced.noContentLength = true;
    HttpResponse atTheLimit;
    atTheLimit.body = RandomBytes(kLimit);
    atTheLimit.noContentLength = true;
    const struct
    {
        const char* name;
        HttpResponse response;
        HRESULT expected;
    } cases[] = {
        // Were the announcement missed, the held connection would take a minute to time out.
        {"announced, then held", announced, kTransferTooLarge},
        {"arrived without an announcement", unannounced, kTransferTooLarge},
        {"exactly the limit", atTheLimit, S_OK},
    };
    for (const auto& c : cases)
    {
        m_server.Route("/big.bin", c.response);
        CTransferLimits limits;
        limits.m_ullMaxBytes = kLimit;

        CTransfer transfer(m_server.Url("/big.bin"), limits);
        EXPECT_EQ(transfer.Run(), c.expected) << c.name;
        if (c.expected == S_OK)
        {
            EXPECT_TRUE(ReadFileBytes(transfer.m_strFile) == c.response.body) << c.name;
        }
        ::DeleteFileW(transfer.m_strFile.c_str());
    }
}

namespace
{
// The free space the fake reading reports at its first read and at every later one, and
// how often it was read.
std::atomic<ULONGLONG> g_firstFreeBytes{0};
std::atomic<ULONGLONG> g_laterFreeBytes{0};
std::atomic<int> g_nVolumeReads{0};

bool FakeVolumeSpace(const std::wstring&, CVolumeSpace& space)
{
    space.m_ullTotal = 1ULL << 40;
    space.m_ullFree = ++g_nVolumeReads == 1 ? g_firstFreeBytes.load() : g_laterFreeBytes.load();
    return true;
}
} // namespace

TEST_F(TransferTest, AnEndlessBodyEndsAtItsCapAndLeavesNoFile)
{
    m_server.Route("/endless.exe", EndlessResponse());
    CTransferLimits limits;
    limits.m_ullMaxBytes = 1 << 20;
    CTransfer transfer(m_server.Url("/endless.exe"), limits);
    EXPECT_EQ(transfer.Run(), kTransferTooLarge);
    EXPECT_EQ(::GetFileAttributesW(transfer.m_strFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(TransferTest, ALengthAnnouncedBeyondFourGibibytesEndsAnInstallerTransfer)
{
    // 8 GiB and one byte: its low 32 bits announce a single byte.
    HttpResponse response;
    response.body = RandomBytes(1024);
    response.noContentLength = true;
    response.headers = {"Content-Length: 8589934593"};
    response.stallAfterBytes = 0;
    m_server.Route("/huge.exe", response);
    CTransfer transfer(m_server.Url("/huge.exe"),
                       InstallerTransferLimits(/*bHttpsOnly=*/false, std::nullopt));
    EXPECT_EQ(transfer.Run(), kTransferTooLarge);
    EXPECT_EQ(::GetFileAttributesW(transfer.m_strFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(TransferTest, TheVolumesFreeSpaceStopsATransferBeforeAndDuringIt)
{
    m_server.Route("/endless.exe", EndlessResponse());
    CTransferLimits limits;
    limits.m_pVolumeSpace = FakeVolumeSpace;

    g_firstFreeBytes = (1ULL << 30) + (64ULL << 20) - 1;
    g_nVolumeReads = 0;
    CTransfer before(m_server.Url("/endless.exe"), limits);
    EXPECT_EQ(before.Run(), kTransferDiskFull);
    EXPECT_EQ(m_server.RequestCount("/endless.exe"), 0u) << "nothing is requested";
    EXPECT_EQ(::GetFileAttributesW(before.m_strFile.c_str()), INVALID_FILE_ATTRIBUTES);

    // Room for the first 64 MiB only: the look after them stops the transfer.
    g_firstFreeBytes = (1ULL << 30) + (100ULL << 20);
    g_laterFreeBytes = 1ULL << 30;
    g_nVolumeReads = 0;
    CTransfer during(m_server.Url("/endless.exe"), limits);
    EXPECT_EQ(during.Run(), kTransferDiskFull);
    EXPECT_EQ(g_nVolumeReads.load(), 2);
    EXPECT_EQ(::GetFileAttributesW(during.m_strFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(TransferTest, AbortFromAnotherThreadEndsAWaitingTransfer)
{
    m_server.Route("/wait.bin", SilentResponse());
    // Default limits: within a minute only the abort can end it.
    CTransfer transfer(m_server.Url("/wait.bin"));
    HRESULT hr = S_OK;
    std::thread worker([&] {
        const ComApartment apartment;
        hr = transfer.Run();
    });
    const bool requested = WaitUntil([&] { return m_server.RequestCount("/wait.bin") == 1; });
    transfer.Abort();
    worker.join();
    EXPECT_TRUE(requested);
    EXPECT_EQ(hr, E_ABORT);
    ::DeleteFileW(transfer.m_strFile.c_str());
}

namespace
{
std::atomic<DWORD> g_abortThread{0};

HRESULT NoteAbortThread(IBinding* binding)
{
    g_abortThread.store(::GetCurrentThreadId());
    return binding->Abort();
}

struct AbortCase
{
    const char* name;
    CTransferLimits limits;
    bool bAbortFromTest;
    HRESULT expected;
};
} // namespace

// A binding belongs to the thread that runs the transfer: an abort asked from another
// thread, or by the stall watch on a pool thread, calls it on that thread only.
TEST_F(TransferTest, AbortsCallTheBindingOnTheRunningThreadOnly)
{
    m_server.Route("/wait.bin", SilentResponse());
    const AbortCase cases[] = {
        {"asked from another thread", StallLimits(5000), true, E_ABORT},
        {"asked by the stall watch", StallLimits(1500), false, INET_E_CONNECTION_TIMEOUT},
    };
    SetBindingAbortFunction(NoteAbortThread);
    for (const AbortCase& test : cases)
    {
        g_abortThread.store(0);
        RecordingProgress progress;
        CTransfer transfer(m_server.Url("/wait.bin"), test.limits, &progress);
        HRESULT hr = S_OK;
        std::thread worker([&] { hr = transfer.Run(); });
        const size_t before = m_server.RequestCount("/wait.bin");
        if (test.bAbortFromTest)
        {
            WaitUntil([&] { return m_server.RequestCount("/wait.bin") > before; });
            transfer.Abort();
        }
        worker.join();
        EXPECT_EQ(hr, test.expected) << test.name;
        ASSERT_FALSE(progress.m_reports.empty()) << test.name;
        // Wine's download service serves only its own window while it waits, so there the
        // request is never handled and the callback and the give-up end the transfer.
        const DWORD abortThread = g_abortThread.load();
        EXPECT_TRUE(abortThread == 0 || abortThread == progress.m_reports.front().thread)
            << test.name;
        ::DeleteFileW(transfer.m_strFile.c_str());
    }
    SetBindingAbortFunction(nullptr);
}

TEST_F(TransferTest, AbortBeforeRunRequestsNothing)
{
    m_server.Route("/never.bin", SilentResponse());
    CTransfer transfer(m_server.Url("/never.bin"));
    transfer.Abort(INET_E_CONNECTION_TIMEOUT);
    transfer.Abort(E_ABORT);
    EXPECT_EQ(transfer.Run(), INET_E_CONNECTION_TIMEOUT) << "the first reason wins";
    EXPECT_TRUE(m_server.Requests().empty());
    ::DeleteFileW(transfer.m_strFile.c_str());
}

TEST_F(TransferTest, AbortRacingTheEndOfATransferIsSafe)
{
    HttpResponse response;
    response.body = RandomBytes(64 * 1024);
    m_server.Route("/race.bin", response);
    // The abort lands anywhere from before the binding exists to after it was released.
    for (int round = 0; round < 30; ++round)
    {
        CTransfer transfer(m_server.Url("/race.bin"));
        HRESULT hr = S_OK;
        std::thread worker([&] {
            const ComApartment apartment;
            hr = transfer.Run();
        });
        ::Sleep(static_cast<DWORD>(round % 10));
        transfer.Abort();
        worker.join();
        if (SUCCEEDED(hr))
        {
            EXPECT_TRUE(ReadFileBytes(transfer.m_strFile) == response.body) << round;
        }
        else
        {
            EXPECT_EQ(hr, E_ABORT) << round;
        }
        ::DeleteFileW(transfer.m_strFile.c_str());
    }
}

TEST_F(TransferTest, ProgressIsReportedOnTheTransfersOwnThread)
{
    HttpResponse response;
    response.body = RandomBytes(3 * 1024 * 1024);
    m_server.Route("/setup.exe", response);

    RecordingProgress progress;
    CTransfer transfer(m_server.Url("/setup.exe"), {}, &progress);
    ASSERT_GE(transfer.Run(), 0);
    const auto size = static_cast<ULONG>(response.body.size());
    ASSERT_FALSE(progress.m_reports.empty());
    bool began = false;
    ULONG bytes = 0;
    const DWORD transferThread = progress.m_reports.front().thread;
    EXPECT_NE(transferThread, ::GetCurrentThreadId());
    for (const auto& report : progress.m_reports)
    {
        EXPECT_EQ(report.thread, transferThread);
        if (report.statusCode == BINDSTATUS_BEGINDOWNLOADDATA)
            began = true;
        if (report.statusCode == BINDSTATUS_DOWNLOADINGDATA)
        {
            EXPECT_GE(report.progress, bytes);
            bytes = report.progress;
        }
    }
    EXPECT_TRUE(began);
    const auto& last = progress.m_reports.back();
    EXPECT_EQ(last.statusCode, static_cast<ULONG>(BINDSTATUS_ENDDOWNLOADDATA));
    EXPECT_EQ(last.progress, size);
    EXPECT_EQ(last.progressMax, size);
    ::DeleteFileW(transfer.m_strFile.c_str());
}

TEST_F(TransferTest, AnObserverThatThrowsEndsTheTransfer)
{
    HttpResponse response;
    response.body = RandomBytes(1024 * 1024);
    m_server.Route("/setup.exe", response);

    FailingProgress progress;
    CTransfer transfer(m_server.Url("/setup.exe"), {}, &progress);
    EXPECT_EQ(transfer.Run(), E_OUTOFMEMORY);
    ::DeleteFileW(transfer.m_strFile.c_str());
}

// A run's transfers share one thread; a thread whose transfer was given up on leaves the
// pool, the next transfer gets another, the pool's end waits for its idle thread but never
// for the one given up on, and that one deletes its transfer's file once it ends.
TEST(TransferThreads, OneThreadServesTransferAfterTransferUntilOneIsGivenUpOn)
{
    const IgnoredAborts ignored;
    // The pool is made first, so that a test ended early ends the server first: a pool that
    // waited for the stalled transfer would otherwise wait for ever.
    auto threads = std::make_unique<CTransferThreads>();
    auto server = std::make_unique<TestHttpServer>();
    HttpResponse small;
    small.body = "small";
    server->Route("/small.bin", small);
    server->Route("/silent.bin", SilentResponse());
    const auto threadOf = [&server]() -> DWORD {
        const auto progress = std::make_shared<RecordingProgress>();
        const auto transfer = std::make_shared<CTransfer>(server->Url("/small.bin"),
                                                          StallLimits(2000), progress.get());
        const std::optional<HRESULT> hr = RunInTime(transfer, progress);
        EXPECT_TRUE(hr) << "the transfer went to the thread given up on";
        if (!hr)
            return 0;
        EXPECT_GE(*hr, 0);
        ::DeleteFileW(transfer->m_strFile.c_str());
        return progress->m_reports.empty() ? 0 : progress->m_reports.front().thread;
    };

    const DWORD first = threadOf();
    ASSERT_NE(first, 0u);
    EXPECT_EQ(threadOf(), first);
    // The stall takes the idle thread, which the ignored abort leaves in the transfer.
    CTransfer stalled(server->Url("/silent.bin"), StallLimits(2000));
    EXPECT_EQ(stalled.Run(), INET_E_CONNECTION_TIMEOUT);
    const DWORD next = threadOf();
    EXPECT_NE(next, first);

    const unique_handle given(::OpenThread(SYNCHRONIZE, FALSE, first));
    const unique_handle idle(::OpenThread(SYNCHRONIZE, FALSE, next));
    ASSERT_TRUE(given && idle);
    std::atomic<bool> ended{false};
    std::thread ending([&] {
        threads.reset();
        ended = true;
    });
    // Where the internet layer keeps the silent connection (Wine does), the stalled
    // transfer holds its thread until the server ends: a pool that waited for it would not
    // end before.
    EXPECT_TRUE(WaitUntil([&] { return ended.load(); })) << "the pool waited for the stall";
    EXPECT_EQ(::WaitForSingleObject(idle.get(), 0), WAIT_OBJECT_0);
    // The server's end ends the stalled transfer, and with it its thread, which deletes
    // the file nobody will use.
    server.reset();
    ending.join();
    EXPECT_EQ(::WaitForSingleObject(given.get(), 30000), WAIT_OBJECT_0);
    EXPECT_EQ(::GetFileAttributesW(stalled.m_strFile.c_str()), INVALID_FILE_ATTRIBUTES);
}

namespace
{
// Asks its transfer to stop once the transfer's data has ended: the request is posted to the
// thread's stop window while the transfer still runs.
class StopsAtTheEnd : public ITransferProgress
{
  public:
    void OnTransferProgress(ULONG statusCode, LPCWSTR, ULONG, ULONG) override
    {
        if (statusCode == BINDSTATUS_ENDDOWNLOADDATA)
            m_pTransfer->Abort();
    }

    CTransferCallback* m_pTransfer = nullptr;
};

// Serves the thread's messages at every report, as Windows' download service does while it
// waits (Wine's serves only its own window).
class ServesTheThreadsMessages : public ITransferProgress
{
  public:
    void OnTransferProgress(ULONG, LPCWSTR, ULONG, ULONG) override
    {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
    }
};
} // namespace

// A thread keeps its stop window from one transfer to the next: a stop asked for a transfer
// that has ended, still waiting in the thread's queue, leaves the next transfer running to
// its end.
TEST(TransferCallback, AStopForAnEndedTransferLeavesTheNextOneRunning)
{
    TestHttpServer server;
    HttpResponse response;
    response.body = RandomBytes(256 * 1024);
    server.Route("/first.bin", response);
    server.Route("/second.bin", response);
    const ComApartment apartment;
    CTransferStopWindow stopWindow;

    StopsAtTheEnd stopper;
    const auto first =
        std::make_shared<CTransferCallback>(server.Url("/first.bin"), CTransferLimits{}, &stopper);
    stopper.m_pTransfer = first.get();
    first->Run(stopWindow);
    ::DeleteFileW(first->m_strFile.c_str());

    ServesTheThreadsMessages serving;
    const auto second =
        std::make_shared<CTransferCallback>(server.Url("/second.bin"), CTransferLimits{}, &serving);
    EXPECT_EQ(second->Run(stopWindow), S_OK);
    EXPECT_TRUE(ReadFileBytes(second->m_strFile) == response.body);
    ::DeleteFileW(second->m_strFile.c_str());
}

namespace
{
// A binding that only counts its references and abort requests, to watch the callback's
// rules.
class CountingBinding : public IBinding
{
  public:
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override { return --m_references; }
    STDMETHODIMP Abort() override
    {
        ++m_aborts;
        return S_OK;
    }
    STDMETHODIMP Suspend() override { return S_OK; }
    STDMETHODIMP Resume() override { return S_OK; }
    STDMETHODIMP SetPriority(LONG) override { return S_OK; }
    STDMETHODIMP GetPriority(LONG*) override { return S_OK; }
    STDMETHODIMP GetBindResult(CLSID*, DWORD*, LPOLESTR*, DWORD*) override { return S_OK; }

    ULONG m_references = 0;
    int m_aborts = 0;
};
} // namespace

TEST(TransferCallback, Contract)
{
    // The bindings outlive the callback, which lets go of them when it goes.
    CountingBinding first, second;
    {
        CTransferCallback callback(L"http://127.0.0.1:1/x");

        void* unknown = nullptr;
        EXPECT_EQ(callback.QueryInterface(IID_IUnknown, &unknown), S_OK);
        EXPECT_EQ(unknown, static_cast<IBindStatusCallback*>(&callback));
        void* untouched = &callback;
        EXPECT_EQ(callback.QueryInterface(IID_IStream, &untouched), E_NOINTERFACE);
        EXPECT_EQ(untouched, nullptr);
        EXPECT_EQ(callback.Release(), 0u) << "the interface handed out was counted";

        EXPECT_EQ(callback.OnStartBinding(0, nullptr), E_POINTER);
        EXPECT_EQ(callback.OnStartBinding(0, &first), S_OK);
        EXPECT_EQ(callback.OnStartBinding(0, &first), S_OK);
        EXPECT_EQ(first.m_references, 1u) << "the same binding twice keeps one reference";
        EXPECT_EQ(callback.OnStartBinding(0, &second), S_OK);
        EXPECT_EQ(callback.OnStopBinding(E_ACCESSDENIED, nullptr), S_OK);
        EXPECT_EQ(callback.m_hr, E_ACCESSDENIED);
        callback.Abort();
        EXPECT_EQ(first.m_aborts + second.m_aborts, 0) << "a stopped binding is not called";
        EXPECT_EQ(first.m_references, 1u) << "kept until the callback lets go of all";
        EXPECT_EQ(second.m_references, 1u);

        LONG priority = 5;
        EXPECT_EQ(callback.GetPriority(&priority), S_OK);
        EXPECT_EQ(priority, 0);
        EXPECT_EQ(callback.GetPriority(nullptr), S_OK);
        ::DeleteFileW(callback.m_strFile.c_str());
    }
    EXPECT_EQ(first.m_references, 0u);
    EXPECT_EQ(second.m_references, 0u);
}

// The service's references keep the callback alive after its owners let go of it, so a
// Release the service makes late still meets the object; the last one ends it.
TEST(TransferCallback, TheServicesReferencesKeepItAlive)
{
    auto callback = std::make_shared<CTransferCallback>(L"http://127.0.0.1:1/x");
    const std::wstring file = callback->m_strFile;
    const std::weak_ptr<CTransferCallback> watch = callback;
    IBindStatusCallback* service = nullptr;
    ASSERT_EQ(callback->QueryInterface(IID_PPV_ARGS(&service)), S_OK);
    EXPECT_EQ(service->AddRef(), 2u);
    callback.reset();
    EXPECT_EQ(service->Release(), 1u);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(service->Release(), 0u);
    EXPECT_TRUE(watch.expired());
    ::DeleteFileW(file.c_str());
}

TEST(TransferCallback, AnAbortIsAnsweredByTheCallbackAndNamesTheOutcome)
{
    CountingBinding binding;
    CountingBinding lateBinding;
    CTransferCallback callback(L"http://127.0.0.1:1/x");
    EXPECT_EQ(callback.OnStartBinding(0, &binding), S_OK);
    callback.Abort(INET_E_CONNECTION_TIMEOUT);
    EXPECT_EQ(binding.m_aborts, 0) << "only the running thread calls the binding";
    EXPECT_EQ(callback.OnProgress(0, 0, BINDSTATUS_CONNECTING, nullptr), E_ABORT);
    EXPECT_EQ(callback.OnStopBinding(E_ABORT, nullptr), S_OK);
    EXPECT_EQ(callback.m_hr, INET_E_CONNECTION_TIMEOUT);

    // A binding that arrives after the request is turned away; a success the service
    // still reports for it is no success, since no data ended.
    CTransferCallback late(L"http://127.0.0.1:1/y");
    late.Abort();
    EXPECT_EQ(late.OnStartBinding(0, &lateBinding), E_ABORT);
    EXPECT_EQ(late.OnStopBinding(S_OK, nullptr), S_OK);
    EXPECT_EQ(late.m_hr, E_ABORT);

    // Data that ended before the request took effect keeps its success.
    CountingBinding wholeBinding;
    CTransferCallback whole(L"http://127.0.0.1:1/z");
    EXPECT_EQ(whole.OnStartBinding(0, &wholeBinding), S_OK);
    whole.Abort();
    EXPECT_EQ(whole.OnProgress(22, 22, BINDSTATUS_ENDDOWNLOADDATA, L""), E_ABORT);
    EXPECT_EQ(whole.OnStopBinding(S_OK, nullptr), S_OK);
    EXPECT_GE(whole.m_hr, 0);
    for (const CTransferCallback* transfer : {&callback, &late, &whole})
        ::DeleteFileW(transfer->m_strFile.c_str());
}

TEST(TransferCallback, BindInfoIsClearedToAPlainGet)
{
    CTransferCallback callback(L"http://127.0.0.1:1/x");

    BINDINFO info;
    std::memset(&info, 0xAB, sizeof(info));
    info.cbSize = 0;
    DWORD flags = 7;
    EXPECT_EQ(callback.GetBindInfo(&flags, &info), E_INVALIDARG);
    EXPECT_EQ(flags, 7u);
    EXPECT_EQ(info.dwBindVerb, 0xABABABABu) << "nothing is written";
    EXPECT_EQ(callback.GetBindInfo(nullptr, &info), E_INVALIDARG);
    EXPECT_EQ(callback.GetBindInfo(&flags, nullptr), E_INVALIDARG);

    info.cbSize = sizeof(info);
    EXPECT_EQ(callback.GetBindInfo(&flags, &info), S_OK);
    EXPECT_EQ(flags, 0x33u);
    EXPECT_EQ(info.cbSize, sizeof(info));
    EXPECT_EQ(info.dwBindVerb, static_cast<DWORD>(BINDVERB_GET));
    EXPECT_EQ(info.szExtraInfo, nullptr);
    EXPECT_EQ(info.grfBindInfoF, 0u);
    ::DeleteFileW(callback.m_strFile.c_str());
}
