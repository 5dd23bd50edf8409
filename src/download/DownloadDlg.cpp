#include "DownloadDlg.h"

#include "download/DownloadDlgValues.h"
#include "framework/AppMessageBox.h"
#include "res/resource.h"

#include <cwchar>

namespace
{
// The shortest time from the dialog's making to the report of a transfer's end.
constexpr DWORD kMinimumShowMilliseconds = 2000;
// A message box is a dialog of the system's dialog class.
constexpr wchar_t kDialogClass[] = L"#32770";

// The message box that `owner` shows: the dialog window of this thread that it owns.
HWND FindOwnedMessageBox(HWND owner)
{
    struct Search
    {
        HWND owner;
        HWND box;
    } search{owner, nullptr};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND window, LPARAM lParam) -> BOOL {
            auto* search = reinterpret_cast<Search*>(lParam);
            wchar_t name[std::size(kDialogClass)] = {};
            if (::GetWindow(window, GW_OWNER) != search->owner ||
                ::GetClassNameW(window, name, static_cast<int>(std::size(name))) == 0 ||
                std::wcscmp(name, kDialogClass) != 0)
                return TRUE;
            search->box = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.box;
}
} // namespace

CDownloadDlg::CDownloadDlg(const std::wstring& strDownloadLink, DWORD dwAnswerTimeout,
                           const CTransferLimits& limits)
    : CDialog(IDD_DOWNLOAD), m_dwStartTick(::GetTickCount()),
      m_hCancelEvent(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_transfer(strDownloadLink, limits, this), m_dwAnswerTimeout(dwAnswerTimeout)
{
    m_strURL = m_transfer.m_strURL;
    m_strFile = m_transfer.m_strFile;
    // A failure shows when the template cannot be made: DoModal answers -1.
    CProgressCtrl::RegisterWindowClass();
    UseMessageFont();
}

CDownloadDlg::~CDownloadDlg()
{
    // Only a dialog that was never shown can leave a worker here.
    StopWorker();
}

INT_PTR CDownloadDlg::DoModal()
{
    const INT_PTR result = CDialog::DoModal();
    // The window is gone: a cancelled transfer that is still ending holds no window, and
    // the outcome is the worker's once it has ended.
    StopWorker();
    return result;
}

void CDownloadDlg::DoDataExchange()
{
    BindControl(IDC_PROGRESS, m_wndProgress);
    BindControl(IDC_STATUS, m_wndStatus);
    BindControl(IDCANCEL, m_btnCancel);
    BindControl(IDOK, m_btnInstall);
}

BOOL CDownloadDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_wndProgress.SetRange(0, 100);
    m_wndProgress.SetPos(0);
    m_hwndNotify = m_hWnd;
    m_hwndProgress = m_wndProgress.m_hWnd;
    if (m_hCancelEvent)
        m_hThread.reset(::CreateThread(nullptr, 0, DownloadThreadProc, this, 0, nullptr));
    if (!m_hThread)
    {
        m_hr = E_FAIL;
        ::PostMessageW(m_hWnd, WM_COMMAND, ID_DOWNLOAD_FINISHED, 0);
    }
    else
    {
        // Without the timer a lost post would leave "Install" disabled for ever.
        ::SetTimer(m_hWnd, kWorkerTimer, kWorkerTimerMilliseconds, nullptr);
    }
    return TRUE;
}

LRESULT CDownloadDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && LOWORD(wParam) == ID_DOWNLOAD_FINISHED)
    {
        OnDownloadFinished();
        return 0;
    }
    if (message == WM_DOWNLOAD_STATUS)
    {
        OnStatusChanged();
        return 0;
    }
    if (message == WM_TIMER && wParam == kWorkerTimer)
    {
        if (::WaitForSingleObject(m_hThread.get(), 0) == WAIT_OBJECT_0)
            OnDownloadFinished();
        return 0;
    }
    if (message == WM_TIMER && wParam == kAnswerTimer)
    {
        OnAnswerTimer();
        return 0;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

DWORD WINAPI CDownloadDlg::DownloadThreadProc(void* parameter)
{
    static_cast<CDownloadDlg*>(parameter)->DownloadThread();
    return 0;
}

void CDownloadDlg::DownloadThread() noexcept
{
    // The transfer runs on a thread of its own; the wait for it ends no later than a short
    // grace after a stop was asked, so a cancel is never held longer.
    const HRESULT hr = m_transfer.Run();
    // A wait may end a little before the tick count has moved on by its time: it is waited
    // again until the tick count says so, unless the dialog is cancelled.
    for (DWORD elapsed = ::GetTickCount() - m_dwStartTick; elapsed < kMinimumShowMilliseconds;
         elapsed = ::GetTickCount() - m_dwStartTick)
    {
        if (::WaitForSingleObject(m_hCancelEvent.get(), kMinimumShowMilliseconds - elapsed) !=
            WAIT_TIMEOUT)
            break;
    }
    m_hr = hr;
    // After a cancel the dialog ends without handling this, and its window may be gone. A
    // post that fails is made up for by the dialog's timer.
    if (::WaitForSingleObject(m_hCancelEvent.get(), 0) == WAIT_TIMEOUT)
        PostFromWorker(m_hwndNotify, WM_COMMAND, ID_DOWNLOAD_FINISHED, 0);
}

BOOL CDownloadDlg::PostFromWorker(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::PostMessageW(window, message, wParam, lParam);
}

void CDownloadDlg::OnTransferProgress(ULONG statusCode, LPCWSTR statusText, ULONG progress,
                                      ULONG progressMax)
{
    // Called on the transfer's thread only: what it last posted is its own.
    if (auto line = DownloadStatusLine(statusCode, statusText); line && *line != m_strPostedStatus)
    {
        m_strPostedStatus = *line;
        {
            const std::lock_guard lock(m_statusMutex);
            m_strStatus = std::move(*line);
        }
        PostFromWorker(m_hwndNotify, WM_DOWNLOAD_STATUS, 0, 0);
    }
    if (IsDownloadProgressStatus(statusCode))
    {
        // The service reports about every 8 KB; the bar moves about a hundred times.
        const int position = DownloadProgressPosition(progress, progressMax);
        if (position != m_nPostedPosition)
        {
            m_nPostedPosition = position;
            PostFromWorker(m_hwndProgress, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        }
    }
}

void CDownloadDlg::OnStatusChanged()
{
    std::wstring line;
    {
        const std::lock_guard lock(m_statusMutex);
        line = m_strStatus;
    }
    m_wndStatus.SetWindowText(line);
}

void CDownloadDlg::OnDownloadFinished()
{
    // The posted command and the timer may both tell of the end.
    if (m_bEnded || m_bFinishHandled)
        return;
    m_bFinishHandled = true;
    ::KillTimer(m_hWnd, kWorkerTimer);
    // The worker posted its last message just before it ends.
    if (m_hThread)
        ::WaitForSingleObject(m_hThread.get(), INFINITE);
    // A user who went on working elsewhere is shown that the download has ended.
    if (::GetForegroundWindow() != m_hWnd)
        FlashTaskbarButton();
    // A transfer that outlasted its time limit is no failure to report: nobody was there to
    // wait so long, and the dialog closes unanswered.
    if (m_hr == kTransferTimeLimit)
        return End(IDTIMEOUT);
    // From now on the dialog waits for the user, but never longer than the time-out.
    ::SetTimer(m_hWnd, kAnswerTimer, m_dwAnswerTimeout, nullptr);
    if (SUCCEEDED(m_hr))
    {
        ::EnableWindow(m_btnInstall.m_hWnd, TRUE);
        return;
    }
    // A message box cannot time out by itself: the timer, which its message loop still
    // dispatches to this window, closes it.
    m_bReporting = true;
    const int answer = AppMessageBox(m_hWnd, DownloadErrorText(m_hr), MB_OK);
    m_bReporting = false;
    End(answer == IDTIMEOUT ? IDTIMEOUT : IDCANCEL);
}

void CDownloadDlg::OnAnswerTimer()
{
    if (!m_bReporting)
        return End(IDTIMEOUT);
    // The box exists while its loop runs, and only that loop dispatches this timer during
    // the report; should it not be found all the same, the timer comes again.
    if (const HWND box = FindOwnedMessageBox(m_hWnd))
    {
        ::KillTimer(m_hWnd, kAnswerTimer);
        ::EndDialog(box, IDTIMEOUT);
    }
}

void CDownloadDlg::FlashTaskbarButton()
{
    FLASHWINFO flash = {sizeof(flash)};
    flash.hwnd = m_hWnd;
    flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
    ::FlashWindowEx(&flash);
}

void CDownloadDlg::OnOK()
{
    // The command also comes from Enter when no button has the focus, and from other
    // windows: it ends the dialog only once there is something to install.
    if (::IsWindowEnabled(m_btnInstall.m_hWnd))
        End(IDOK);
}

void CDownloadDlg::OnCancel()
{
    // The window goes at once; the transfer ends on its own thread, and DoModal waits for
    // it once no window is left to freeze.
    AskWorkerToStop();
    End(IDCANCEL);
}

void CDownloadDlg::AskWorkerToStop() noexcept
{
    if (!m_hThread || m_bStopAsked)
        return;
    m_bStopAsked = true;
    // The worker first: it may be holding back the end, and an abort meets no binding once
    // the transfer is over.
    ::SetEvent(m_hCancelEvent.get());
    m_transfer.Abort();
}

void CDownloadDlg::StopWorker() noexcept
{
    if (!m_hThread)
        return;
    AskWorkerToStop();
    // At most a short grace after the stop was asked: the transfer gives up then.
    ::WaitForSingleObject(m_hThread.get(), INFINITE);
}

void CDownloadDlg::End(int result)
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    ::KillTimer(m_hWnd, kAnswerTimer);
    EndDialog(result);
}
