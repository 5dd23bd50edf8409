#pragma once

#include "download/Transfer.h"
#include "framework/Button.h"
#include "framework/Dialog.h"
#include "framework/ProgressCtrl.h"
#include "framework/Static.h"
#include "framework/UniqueResource.h"

#include <mutex>
#include <string>

// The command the worker posts to the dialog when the transfer has ended.
inline constexpr UINT ID_DOWNLOAD_FINISHED = 502;

// Downloads an update's installer behind a small modal window: a status line, a progress
// bar, "Install" and "Cancel". The transfer runs on a worker thread while the dialog's
// thread keeps its message loop. DoModal answers IDOK only through "Install", which is
// enabled once the installer has arrived whole; the caller then runs m_strFile. A failed
// transfer is reported in a message box and answers IDCANCEL, as "Cancel" does.
//
// The dialog never holds the run: left unanswered for its answer time-out after the
// transfer ended, it answers IDTIMEOUT, whether "Install" waited (m_hr succeeded: the file
// is left where it is) or the report of a failure did (m_hr failed). A transfer that has
// not ended within the limits' time limit (counted from its start, as the dialog opens) is
// given up, and the dialog answers IDTIMEOUT at once with m_hr kTransferTimeLimit, without
// a report. On "Cancel" the window goes at once; DoModal then waits for the worker, which a
// transfer whose abort does not take holds for at most a short grace, with no window left
// to stop answering.
//
// The worker never waits for the dialog's thread: it posts what it has to say (status
// lines, positions, the end), so the dialog's thread can wait for the worker to end. Only
// a change is posted, so a busy window's queue never fills; should the post of the end be
// lost all the same, a timer of the dialog sees that the worker has ended.
class CDownloadDlg : public CDialog, private ITransferProgress
{
  public:
    // Prepares the transfer of the download link without starting it. `dwAnswerTimeout` is
    // how long "Install" and the report of a failure wait for the user; `limits` are the
    // transfer's, the stall rule among them.
    CDownloadDlg(const std::wstring& strDownloadLink, DWORD dwAnswerTimeout,
                 const CTransferLimits& limits = {});
    ~CDownloadDlg() override;

    // Shows the dialog; once its window has gone, waits for the worker to end, so that
    // m_hr is the transfer's outcome when this returns.
    INT_PTR DoModal() override;

    // The address requested: the download link, its scheme completed.
    std::wstring m_strURL;
    // The temporary file that receives the installer; it is never deleted here.
    std::wstring m_strFile;
    // When the dialog object was made: the end of a transfer is not reported sooner than
    // two seconds after it, so that the window never merely flashes up.
    DWORD m_dwStartTick;
    // The worker; null until it was started, or when it could not be.
    unique_handle m_hThread;
    // The outcome: E_ABORT until the transfer has ended; E_FAIL when the worker could not
    // be started. Read on the dialog's thread only once the worker has ended.
    HRESULT m_hr = E_ABORT;

  protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The worker has ended the transfer (command ID_DOWNLOAD_FINISHED).
    virtual void OnDownloadFinished();
    // Draws the user's eye to the dialog's taskbar button until the dialog comes to the
    // front; called when a transfer ends while another window is in front.
    virtual void FlashTaskbarButton();
    // Posts a message to the dialog or one of its controls from the worker: PostMessageW,
    // unless a test puts in one that watches the posts or fails them, as a full queue does.
    virtual BOOL PostFromWorker(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    // Tells the dialog that the latest status line has changed.
    static constexpr UINT WM_DOWNLOAD_STATUS = WM_APP + 1;
    // Looks whether the worker has ended, in case the post that tells so was lost.
    static constexpr UINT_PTR kWorkerTimer = 1;
    static constexpr UINT kWorkerTimerMilliseconds = 500;
    // Ends the wait for an answer: to "Install", or to the report of a failure.
    static constexpr UINT_PTR kAnswerTimer = 2;

    static DWORD WINAPI DownloadThreadProc(void* parameter);
    void DownloadThread() noexcept;
    // Worker thread: a status report of the transfer.
    void OnTransferProgress(ULONG statusCode, LPCWSTR statusText, ULONG progress,
                            ULONG progressMax) override;
    void OnStatusChanged();
    void OnAnswerTimer();
    // Asks the transfer to end early, without waiting for it.
    void AskWorkerToStop() noexcept;
    // Ends the transfer early and waits until the worker has ended.
    void StopWorker() noexcept;
    void End(int result);

    CStatic m_wndStatus;
    CProgressCtrl m_wndProgress;
    CButton m_btnCancel;
    CButton m_btnInstall;
    // Set when the dialog is cancelled: the worker then ends without holding back.
    unique_handle m_hCancelEvent;
    CTransfer m_transfer;
    DWORD m_dwAnswerTimeout;
    // The windows the worker posts to, taken before it starts: the dialog's window may be
    // gone while a cancelled transfer still ends, and the worker never reads the window
    // objects the dialog's thread detaches.
    HWND m_hwndNotify = nullptr;
    HWND m_hwndProgress = nullptr;
    // The latest status line, handed from the worker to the dialog's thread.
    std::mutex m_statusMutex;
    std::wstring m_strStatus;
    // What the transfer's thread last posted, so that only a change is posted again.
    std::wstring m_strPostedStatus;
    int m_nPostedPosition = -1;
    bool m_bFinishHandled = false;
    // The report of a failed transfer is shown.
    bool m_bReporting = false;
    bool m_bStopAsked = false;
    bool m_bEnded = false;
};
