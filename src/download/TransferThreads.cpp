#include "TransferThreads.h"

#include "framework/ComApartment.h"
#include "framework/ErrorHandling.h"
#include "TransferCallback.h"

#include <new>

namespace
{
// The process's pool and the lock that guards it and its idle threads.
std::mutex g_poolMutex;
CTransferThreads* g_pool = nullptr;
} // namespace

std::shared_ptr<CTransferThread> CTransferThread::Start(HRESULT& hr)
{
    std::shared_ptr<CTransferThread> thread;
    try
    {
        thread.reset(new CTransferThread);
    }
    catch (const std::bad_alloc&)
    {
        hr = E_OUTOFMEMORY;
        return nullptr;
    }
    thread->m_hWork.reset(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
    thread->m_hDone.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!thread->m_hWork || !thread->m_hDone)
    {
        hr = HResultFromLastError();
        return nullptr;
    }
    // The thread's own share, handed over with it.
    auto* share = new (std::nothrow) std::shared_ptr<CTransferThread>(thread);
    if (share == nullptr)
    {
        hr = E_OUTOFMEMORY;
        return nullptr;
    }
    thread->m_hThread.reset(::CreateThread(nullptr, 0, ThreadProc, share, 0, nullptr));
    if (!thread->m_hThread)
    {
        hr = HResultFromLastError();
        delete share;
        return nullptr;
    }
    return thread;
}

void CTransferThread::Post(std::shared_ptr<CTransferCallback> transfer)
{
    ::ResetEvent(m_hDone.get());
    {
        const std::lock_guard lock(m_mutex);
        m_pTransfer = std::move(transfer);
    }
    ::SetEvent(m_hWork.get());
}

void CTransferThread::Leave() noexcept
{
    {
        const std::lock_guard lock(m_mutex);
        m_bLeave = true;
    }
    ::SetEvent(m_hWork.get());
}

DWORD WINAPI CTransferThread::ThreadProc(void* parameter)
{
    const std::unique_ptr<std::shared_ptr<CTransferThread>> share(
        static_cast<std::shared_ptr<CTransferThread>*>(parameter));
    (*share)->Serve();
    return 0;
}

void CTransferThread::Serve() noexcept
{
    // The download service runs on a thread that has joined COM; every transfer goes
    // before the thread leaves COM, and the stop window, made at the first transfer and
    // kept for the next, before it.
    const ComApartment apartment;
    CTransferStopWindow stopWindow;
    for (;;)
    {
        WaitForWork();
        std::shared_ptr<CTransferCallback> transfer;
        {
            const std::lock_guard lock(m_mutex);
            transfer = std::move(m_pTransfer);
        }
        if (transfer)
        {
            if (FAILED(apartment.Result()))
                transfer->Abort(apartment.Result());
            transfer->Run(stopWindow);
            // Let go of before the end is told: the owner may end its share at once.
            transfer.reset();
            ::SetEvent(m_hDone.get());
        }
        const std::lock_guard lock(m_mutex);
        if (m_bLeave)
            return;
    }
}

void CTransferThread::WaitForWork() const noexcept
{
    const HANDLE work = m_hWork.get();
    // The apartment's windows (the download service has one for the thread) may be sent
    // to between transfers; a thread that did not serve them would hold their senders.
    while (::MsgWaitForMultipleObjectsEx(1, &work, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
           WAIT_OBJECT_0 + 1)
    {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
    }
}

CTransferThreads::CTransferThreads()
{
    const std::lock_guard lock(g_poolMutex);
    if (g_pool == nullptr)
    {
        g_pool = this;
        m_bRegistered = true;
    }
}

CTransferThreads::~CTransferThreads()
{
    std::vector<std::shared_ptr<CTransferThread>> idle;
    {
        const std::lock_guard lock(g_poolMutex);
        if (m_bRegistered)
            g_pool = nullptr;
        idle.swap(m_idle);
    }
    // Only idle threads are here: each ends at once. A thread still busy with a transfer
    // leaves when it is returned; one given up on was never put back.
    for (const auto& thread : idle)
        thread->Leave();
    for (const auto& thread : idle)
        ::WaitForSingleObject(thread->Thread(), INFINITE);
}

std::shared_ptr<CTransferThread> CTransferThreads::Take(HRESULT& hr)
{
    {
        const std::lock_guard lock(g_poolMutex);
        if (g_pool != nullptr && !g_pool->m_idle.empty())
        {
            std::shared_ptr<CTransferThread> thread = std::move(g_pool->m_idle.back());
            g_pool->m_idle.pop_back();
            return thread;
        }
    }
    return CTransferThread::Start(hr);
}

void CTransferThreads::Return(std::shared_ptr<CTransferThread> thread) noexcept
{
    {
        const std::lock_guard lock(g_poolMutex);
        if (g_pool != nullptr)
        {
            try
            {
                g_pool->m_idle.push_back(std::move(thread));
                return;
            }
            catch (const std::bad_alloc&)
            {
                // A thread that cannot be kept leaves, like one without a pool.
            }
        }
    }
    thread->Leave();
}
