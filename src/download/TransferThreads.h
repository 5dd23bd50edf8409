#pragma once

#include "framework/UniqueResource.h"

#include <memory>
#include <mutex>
#include <vector>

class CTransferCallback;

// One thread that runs transfers, one after another: it joins COM once, so the download
// service sets itself up for the thread once, and waits for its next transfer with its
// message queue served, as a thread in a single-threaded apartment must. Shared by the
// thread itself and whoever waits for its transfer, so that either may finish last.
class CTransferThread
{
  public:
    // A new thread, waiting for its first transfer; null, with `hr` set, when none can be
    // had.
    static std::shared_ptr<CTransferThread> Start(HRESULT& hr);

    // Hands the thread its next transfer; it must have ended the one before.
    void Post(std::shared_ptr<CTransferCallback> transfer);
    // Set once the transfer posted last has ended on the thread.
    HANDLE DoneEvent() const noexcept { return m_hDone.get(); }
    HANDLE Thread() const noexcept { return m_hThread.get(); }
    // The thread ends once its transfer, if it has one, has ended; nobody waits for it.
    void Leave() noexcept;

    CTransferThread(const CTransferThread&) = delete;
    CTransferThread& operator=(const CTransferThread&) = delete;

  private:
    CTransferThread() = default;
    static DWORD WINAPI ThreadProc(void* parameter);
    void Serve() noexcept;
    // Waits until a transfer or the leave has been posted, serving the thread's messages.
    void WaitForWork() const noexcept;

    unique_handle m_hThread;
    unique_handle m_hWork;
    unique_handle m_hDone;
    std::mutex m_mutex;
    std::shared_ptr<CTransferCallback> m_pTransfer;
    bool m_bLeave = false;
};

// The threads a run's transfers go to. While the object lives, every transfer of the
// process runs on one of its threads, which stays for the next transfer once one ends: a
// run of many manifests starts one thread, not one per manifest. Without it, a transfer
// has a thread of its own that ends with the transfer. A thread whose transfer was given
// up on leaves the pool and ends on its own once that transfer ends; the next transfer
// gets another thread. Destruction ends the idle threads and waits for them, never for
// one that was given up on. One object at a time is the process's; a second one does
// nothing.
class CTransferThreads
{
  public:
    CTransferThreads();
    ~CTransferThreads();
    CTransferThreads(const CTransferThreads&) = delete;
    CTransferThreads& operator=(const CTransferThreads&) = delete;

    // An idle thread of the process's pool, or a new one; null, with `hr` set, when none
    // can be had.
    static std::shared_ptr<CTransferThread> Take(HRESULT& hr);
    // A thread whose transfer has ended goes back to the pool, or leaves when there is
    // none.
    static void Return(std::shared_ptr<CTransferThread> thread) noexcept;

  private:
    std::vector<std::shared_ptr<CTransferThread>> m_idle;
    bool m_bRegistered = false;
};
