#pragma once

#include "TransferCallback.h"
#include "TransferThreads.h"
#include "TransferTimeLimits.h"

#include <memory>
#include <string>

// One download of a URL into a new temporary file, run on a transfer thread
// (TransferThreads.h: one of the run's pool, or one of its own; see CTransferCallback for
// what it checks). The caller's Run waits for it, but never longer than a short grace after
// a stop was asked (TransferTimeLimits.h): a platform whose abort does nothing, or waits
// for the transfer's thread, cannot hold the caller. A transfer given up on keeps its thread, which
// leaves the pool and runs the transfer until it ends on its own or with the process; its file is
// deleted then and never used.
class CTransfer
{
  public:
    // Prepares the transfer: completes the URL's scheme and creates the temporary file the
    // URL's suffix names. Nothing is requested yet. `progress` is told of every status
    // report, on the transfer's thread, until Run returns.
    explicit CTransfer(const std::wstring& url, const CTransferLimits& limits = {},
                       ITransferProgress* progress = nullptr);
    ~CTransfer();
    CTransfer(const CTransfer&) = delete;
    CTransfer& operator=(const CTransfer&) = delete;

    // Runs the transfer and returns its outcome once it has ended, or the stop's reason
    // once it was given up on; it runs once, later calls give the same outcome. The
    // calling thread need not have joined COM.
    HRESULT Run();
    // Asks the transfer to end with the failure `reason`, from any thread; the first reason
    // asked for is the outcome, unless the transfer ended whole before the request took
    // effect. Asked before Run, Run requests nothing.
    void Abort(HRESULT reason = E_ABORT) noexcept;
    // The status of the server's last answer once Run has returned; 0 when none came or
    // the transfer was given up on.
    DWORD HttpStatus() const noexcept { return m_dwHttpStatus; }

    // The address requested and the file that receives it, set by the constructor.
    std::wstring m_strURL;
    std::wstring m_strFile;
    // The outcome: E_ABORT until the transfer has ended.
    HRESULT m_hr = E_ABORT;

  private:
    // Waits for the transfer on its thread: to its end, or to a short grace after a stop.
    // True when it ended.
    bool WaitForEnd(const CTransferThread& thread) const;

    const DWORD m_dwStallMilliseconds;
    const DWORD m_dwTimeLimitMilliseconds;
    const std::shared_ptr<CTransferCallback> m_pCallback;
    bool m_bRun = false;
    DWORD m_dwHttpStatus = 0;
};
