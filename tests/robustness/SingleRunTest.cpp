// One run at a time in a logon session: a start while another run goes on ends at once and
// touches neither the registry nor the network.
#include "framework/UniqueResource.h"
#include "support/ManifestXml.h"
#include "support/TestHttpServer.h"
#include "support/TestInstallers.h"
#include "support/UpdaterProcess.h"
#include "support/WholeRunTest.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace
{
// The name every run of the updater takes in its logon session.
constexpr wchar_t kRunLockName[] = L"Local\\Quorvane.Updater";
// The test installer waits for this event, so the test decides when an installation ends.
constexpr wchar_t kInstallerGoName[] = L"Local\\QuorvaneTest.InstallerGo";
// Bounds the waits for a run to reach a point; a run that never does fails the test.
constexpr int kPollRounds = 600;
constexpr DWORD kPollMilliseconds = 100;

class SingleRun : public WholeRunTest
{
  protected:
    // A due product whose manifest offers a silent update; the installer records its start
    // and then runs the extra parameters.
    void OfferSilentUpdate(const std::string& extraParameters)
    {
        ServeInstaller("/setup.exe", L"signed.exe");
        ServeManifest("/m.xml", ManifestXml("1000", {{.id = "Alpha",
                                                      .downloadLink = Url("/setup.exe"),
                                                      .parameters = InstallerParameters(0) + " " +
                                                                    extraParameters,
                                                      .exitCode = "0"}}));
        Register(L"Alpha", m_server.Url("/m.xml"));
    }

    size_t InstallerStarts() const { return ReadInstallerRecord(m_strRecord).size(); }
};

// Sets the event when the test ends, however it ends, so that no installer waits on.
class EventSetter
{
  public:
    explicit EventSetter(HANDLE event) noexcept : m_hEvent(event) {}
    ~EventSetter() { ::SetEvent(m_hEvent); }
    EventSetter(const EventSetter&) = delete;
    EventSetter& operator=(const EventSetter&) = delete;

  private:
    HANDLE m_hEvent;
};

bool IsReady(const std::future<DWORD>& run)
{
    return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
} // namespace

TEST_F(SingleRun, TwoStartsTogetherMakeOneRun)
{
    const unique_handle go(::CreateEventW(nullptr, TRUE, FALSE, kInstallerGoName));
    ASSERT_TRUE(go);
    OfferSilentUpdate("/wait=" + Narrow(kInstallerGoName));
    std::future<DWORD> runs[2];
    {
        const EventSetter installationsEnd(go.get());
        for (std::future<DWORD>& run : runs)
            run = std::async(std::launch::async, RunUpdaterProcess);

        // The installation cannot end before the event is set, so the run that ends first
        // is the one that found the other running.
        int ended = -1;
        for (int i = 0; i < kPollRounds && ended < 0; ++i)
        {
            for (int r = 0; r < 2 && ended < 0; ++r)
                ended = IsReady(runs[r]) ? r : -1;
            if (ended < 0)
                ::Sleep(kPollMilliseconds);
        }
        ASSERT_GE(ended, 0) << "neither run ended while the installation went on";
        EXPECT_FALSE(IsReady(runs[1 - ended])) << "the other run still waits for its installer";
        EXPECT_EQ(runs[ended].get(), 0u);

        bool installing = false;
        for (int i = 0; i < kPollRounds && !installing; ++i)
        {
            installing = InstallerStarts() > 0;
            if (!installing)
                ::Sleep(kPollMilliseconds);
        }
        EXPECT_TRUE(installing);
    }
    for (std::future<DWORD>& run : runs)
    {
        if (run.valid())
        {
            EXPECT_EQ(run.get(), 0u);
        }
    }

    EXPECT_EQ(InstallerStarts(), 1u);
    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/m.xml", "/setup.exe"}));
    EXPECT_EQ(ProductString(L"Alpha", L"CurrentVersion"), L"2.0");
}

TEST_F(SingleRun, AStartWhileTheLockIsHeldTouchesNothing)
{
    OfferSilentUpdate("");
    const auto before = m_registry.Snapshot(kMaker);
    {
        const unique_handle lock(::CreateMutexW(nullptr, TRUE, kRunLockName));
        ASSERT_TRUE(lock);
        ASSERT_NE(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

        EXPECT_EQ(RunUpdaterProcess(), 0u);
        EXPECT_TRUE(m_server.Requests().empty());
        EXPECT_EQ(m_registry.Snapshot(kMaker), before);
        EXPECT_EQ(LogLines(), std::vector<std::string>{"run not started: another run is going on"});
        EXPECT_EQ(InstallerStarts(), 0u);
        ::ReleaseMutex(lock.get());
    }

    // Once let go, the lock is the next run's.
    EXPECT_EQ(RunUpdaterProcess(), 0u);
    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/m.xml", "/setup.exe"}));
    EXPECT_EQ(InstallerStarts(), 1u);
}

TEST_F(SingleRun, ALockLeftByARunThatDiedIsTakenOver)
{
    OfferSilentUpdate("");
    // The thread that takes the lock ends without letting go, as a run that was killed.
    unique_handle lock;
    std::thread([&lock] { lock.reset(::CreateMutexW(nullptr, TRUE, kRunLockName)); }).join();
    ASSERT_TRUE(lock);

    EXPECT_EQ(RunUpdaterProcess(), 0u);
    EXPECT_EQ(m_server.Requests(), (std::vector<std::string>{"/m.xml", "/setup.exe"}));
    EXPECT_EQ(InstallerStarts(), 1u);
}
