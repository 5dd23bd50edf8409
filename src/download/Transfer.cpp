#include "Transfer.h"

CTransfer::CTransfer(const std::wstring& url, const CTransferLimits& limits,
                     ITransferProgress* progress)
    : m_dwStallMilliseconds(limits.m_dwStallMilliseconds),
      m_dwTimeLimitMilliseconds(limits.m_dwTimeLimitMilliseconds),
      m_pCallback(std::make_shared<CTransferCallback>(url, limits, progress))
{
    m_strURL = m_pCallback->m_strURL;
    m_strFile = m_pCallback->m_strFile;
}

CTransfer::~CTransfer()
{
    // A transfer that never ran, or was given up on, tells an observer that is gone nothing.
    m_pCallback->DetachProgress();
}

HRESULT CTransfer::Run()
{
    if (m_bRun)
        return m_hr;
    m_bRun = true;
    HRESULT hr = S_OK;
    std::shared_ptr<CTransferThread> thread = CTransferThreads::Take(hr);
    if (!thread)
    {
        ::DeleteFileW(m_strFile.c_str());
        return m_hr = hr;
    }
    thread->Post(m_pCallback);
    if (!WaitForEnd(*thread) && m_pCallback->GiveUp())
    {
        // The thread stays with the transfer and ends after it; nobody waits for it.
        thread->Leave();
        return m_hr = m_pCallback->StopReason();
    }
    // Ended, though perhaps only just: the thread tells so at once, and is free then.
    ::WaitForSingleObject(thread->DoneEvent(), INFINITE);
    CTransferThreads::Return(std::move(thread));
    m_dwHttpStatus = m_pCallback->HttpStatus();
    return m_hr = m_pCallback->m_hr;
}

void CTransfer::Abort(HRESULT reason) noexcept
{
    // Never waits: the callback answers the stop from now on, and the transfer's own thread
    // aborts the binding when it handles the request.
    m_pCallback->Abort(reason);
}

bool CTransfer::WaitForEnd(const CTransferThread& thread) const
{
    const HANDLE done = thread.DoneEvent();
    const HANDLE stopAsked = m_pCallback->StopAskedEvent();
    if ((m_dwStallMilliseconds == 0 && m_dwTimeLimitMilliseconds == 0) || stopAsked == nullptr)
        return ::WaitForSingleObject(done, INFINITE) == WAIT_OBJECT_0;
    const HANDLE waits[] = {done, stopAsked};
    if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0)
        return true;
    // A short grace from the moment the stop was asked.
    const ULONGLONG since = ::GetTickCount64() - m_pCallback->StopAskedTick();
    const DWORD left = since >= kStopGrace ? 0 : static_cast<DWORD>(kStopGrace - since);
    return ::WaitForSingleObject(done, left) == WAIT_OBJECT_0;
}
