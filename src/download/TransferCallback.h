#pragma once

#include "framework/UniqueResource.h"
#include "StallRule.h"
#include "TransferBounds.h"
#include "TransferStopWindow.h"

#include <urlmon.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The outcome of a transfer that brought, or announced, more bytes than its limit
// (HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE)).
constexpr HRESULT kTransferTooLarge = static_cast<HRESULT>(0x800700DF);
// The outcome of a transfer that may use https only, whose address, or the address a
// redirect led it to, is not https: a failure with the customer bit set, so that it is
// never taken for one of the platform's codes.
constexpr HRESULT kTransferNotHttps = static_cast<HRESULT>(0xA00C0001);
// The outcome of a transfer given up on because it took longer than its time limit, however
// much it was still bringing (customer bit set, as above).
constexpr HRESULT kTransferTimeLimit = static_cast<HRESULT>(0xA00C0002);

// What one transfer may take.
struct CTransferLimits
{
    // Nothing arriving for this long, or fewer than m_ullStallBytes arriving in this long
    // once the body has begun, ends the transfer with INET_E_CONNECTION_TIMEOUT. 0: no
    // such rule.
    DWORD m_dwStallMilliseconds = 60000;
    ULONGLONG m_ullStallBytes = 1024;
    // The transfer ends with kTransferTimeLimit this long after its request started,
    // whatever it still brings (TransferTimeLimits.h). 0: no such limit.
    DWORD m_dwTimeLimitMilliseconds = 0;
    // More bytes than this, arrived or announced, end the transfer with kTransferTooLarge.
    // 0: no limit.
    ULONGLONG m_ullMaxBytes = 0;
    // Where set, the transfer also ends, with kTransferDiskFull, when the free space of the
    // file's volume would fall below what a transfer leaves (TransferBounds.h); it reads
    // the volume's space.
    VolumeSpaceFunction m_pVolumeSpace = nullptr;
    // Only an https address is requested, and the data must come from one: another address
    // is refused before anything is requested, and a redirect elsewhere ends the transfer,
    // both with kTransferNotHttps.
    bool m_bHttpsOnly = false;
};

// Told of every status report of a transfer, on the thread that runs it. The status text
// is never null. An exception thrown here ends the transfer.
class ITransferProgress
{
  public:
    virtual void OnTransferProgress(ULONG statusCode, LPCWSTR statusText, ULONG progress,
                                    ULONG progressMax) = 0;

  protected:
    ~ITransferProgress() = default;
};

// How a transfer asks a binding to abort: the binding's own Abort, unless a test puts in
// one that does nothing, as a platform that ignores the request would.
using BindingAbortFunction = HRESULT (*)(IBinding* binding);
void SetBindingAbortFunction(BindingAbortFunction function) noexcept;

// One download of a URL into a new temporary file through the platform's download
// service: the service's status callback and every check of what the server sent. A
// reported success turns into a failure on an HTTP error status (the body is an error
// page), on a file shorter than the size announced (the connection was cut), on a redirect
// circle, on a stall, on more bytes than the limit, or, for an https-only transfer, on data
// from an address that is not https. A failed transfer deletes its file.
//
// Run does the transfer on the calling thread; Abort may be called from any thread at any
// moment. The service calls back on the running thread only, so the stall rule and the
// time limit are watched by a timer of the process's thread pool. A stop, asked by the
// watch or by the owner, is answered first by the callback itself (E_ABORT at its next
// call, on the running thread), then by the binding's Abort, which the running thread
// makes when it handles the request posted to its stop window (the thread's, kept for
// all its transfers; the request names this transfer): the binding is never
// called from another thread. (Windows' download service serves the thread's messages while
// it waits; Wine's serves only its own window, so there the request is handled by no one,
// and a stop takes effect at the callback's next call or when the owner gives up.)
//
// The object is shared between the thread that runs it and its owner (CTransfer), so that
// either may finish last: an owner that gives up on a transfer which does not end leaves
// the object to the running thread, which then deletes the file when the transfer ends.
// The download service's references count as shares too (AddRef and Release), so that a
// late Release, dispatched after both have let go, still meets the object.
class CTransferCallback final : public IBindStatusCallback,
                                public IHttpNegotiate,
                                public std::enable_shared_from_this<CTransferCallback>
{
  public:
    // Prepares the transfer: completes the URL's scheme and creates the temporary file the
    // URL's suffix names. Nothing is requested yet.
    explicit CTransferCallback(const std::wstring& url, const CTransferLimits& limits = {},
                               ITransferProgress* progress = nullptr);
    ~CTransferCallback();
    CTransferCallback(const CTransferCallback&) = delete;
    CTransferCallback& operator=(const CTransferCallback&) = delete;

    // Runs the transfer on the calling thread, which has joined COM, and returns its
    // outcome once it has ended; it runs once, later calls give the same outcome. Stops
    // asked from other threads reach the running thread through `stopWindow`, the thread's
    // own, which is made here when it is not yet.
    HRESULT Run(CTransferStopWindow& stopWindow);
    // Asks the transfer to end with the failure `reason`, without waiting: the callback
    // answers at its next call, and the running thread aborts the binding; the first
    // reason asked for is the outcome, unless the transfer ended whole before the request
    // took effect. Asked before Run, Run requests nothing.
    void Abort(HRESULT reason = E_ABORT) noexcept;

    // Set once a stop has been asked, by Abort or by the watch; null when it could not be
    // made, and then an owner cannot tell.
    HANDLE StopAskedEvent() const noexcept { return m_hStopAsked.get(); }
    // When the first stop was asked (GetTickCount64), and its reason; S_OK before.
    ULONGLONG StopAskedTick() const noexcept { return m_ullStopAsked.load(); }
    HRESULT StopReason() const noexcept { return m_hrAbort.load(); }
    // The owner stops waiting for a transfer that has not ended: the observer is told
    // nothing more and the running thread deletes the file once the transfer ends. False
    // when the transfer had ended already, and its outcome stands.
    bool GiveUp() noexcept;
    // The observer is told nothing more; returns once no report is under way.
    void DetachProgress() noexcept;
    // The status of the server's last answer, 0 when none came; read once the running
    // thread has ended the transfer.
    DWORD HttpStatus() const noexcept { return m_dwHttpStatus; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IBindStatusCallback
    STDMETHODIMP OnStartBinding(DWORD reserved, IBinding* binding) override;
    STDMETHODIMP GetPriority(LONG* priority) override;
    STDMETHODIMP OnLowResource(DWORD reserved) override;
    STDMETHODIMP OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode,
                            LPCWSTR statusText) override;
    STDMETHODIMP OnStopBinding(HRESULT status, LPCWSTR error) override;
    STDMETHODIMP GetBindInfo(DWORD* flags, BINDINFO* bindInfo) override;
    STDMETHODIMP OnDataAvailable(DWORD flags, DWORD size, FORMATETC* format,
                                 STGMEDIUM* medium) override;
    STDMETHODIMP OnObjectAvailable(REFIID riid, IUnknown* object) override;

    // IHttpNegotiate
    STDMETHODIMP BeginningTransaction(LPCWSTR url, LPCWSTR headers, DWORD reserved,
                                      LPWSTR* additionalHeaders) override;
    STDMETHODIMP OnResponse(DWORD responseCode, LPCWSTR responseHeaders, LPCWSTR requestHeaders,
                            LPWSTR* additionalRequestHeaders) override;

    // The address requested and the file that receives it, set by the constructor.
    std::wstring m_strURL;
    std::wstring m_strFile;
    // The outcome: E_ABORT until the transfer has ended.
    HRESULT m_hr = E_ABORT;

  private:
    // The first request and twenty redirects.
    static constexpr int kMaxRequests = 21;
    static constexpr ULONGLONG kNoBody = ~0ULL;

    static void CALLBACK WatchCallback(PTP_CALLBACK_INSTANCE instance, void* context,
                                       PTP_TIMER timer);
    // One look at what has arrived and how long it took; ends the transfer when it has
    // stalled or its time is up.
    void Watch() noexcept;
    // The first half of Abort: the stop is asked, and the callback answers it at its next
    // call, but the binding is not called.
    void AskToStop(HRESULT reason) noexcept;
    // On the running thread, at a request to its stop window: the binding's Abort.
    static void AbortBinding(void* context);
    // Lets go of the bindings, on the running thread.
    void ReleaseBindings() noexcept;
    // Keeps the address the body comes from, after any redirects; false for lack of memory.
    bool NoteFinalUrl() noexcept;
    // Ends the transfer from inside one of its own callbacks, for a fault of what arrived:
    // the reason is the outcome even when the rest arrives before the end takes effect.
    HRESULT EndFromCallback(HRESULT reason) noexcept;
    // An observer's failure ends the transfer as well.
    HRESULT ReportProgress(ULONG statusCode, LPCWSTR statusText, ULONG progress,
                           ULONG progressMax) noexcept;

    // The running thread has ended the transfer; the owner has given up on it.
    enum : int
    {
        kRunning,
        kEnded,
        kGivenUp
    };

    HRESULT Transfer(CTransferStopWindow& stopWindow);
    // Once the transfer has ended on the running thread: a failed or abandoned file goes.
    void Finish() noexcept;

    const CTransferLimits m_limits;
    HRESULT m_hrTarget;
    bool m_bRun = false;
    std::atomic<int> m_nState{kRunning};
    unique_handle m_hStopAsked;
    std::atomic<ULONGLONG> m_ullStopAsked{0};

    // The observer, until the owner lets go of it.
    std::mutex m_progressMutex;
    ITransferProgress* m_pProgress;

    // The bindings the service started belong to the running thread's apartment: the
    // running thread alone calls them, holds the only references this object takes and
    // lets go of them itself, once the transfer has ended. (The platform's download
    // service counts a binding's release against the thread that releases it; a release
    // elsewhere can leave the running thread's later transfers waiting for ever.)
    std::vector<Microsoft::WRL::ComPtr<IBinding>> m_bindings;
    IBinding* m_pBinding = nullptr;
    std::atomic<HRESULT> m_hrAbort{S_OK};
    // The running thread's stop window and this transfer's serial there while the transfer
    // runs; null before and after. Guarded, so that no request is posted once it has ended.
    std::mutex m_mutex;
    HWND m_hwndStop = nullptr;
    WPARAM m_stopSerial = 0;

    // The service's references, and the share they hold while there are any.
    std::mutex m_refMutex;
    ULONG m_nRefs = 0;
    std::shared_ptr<CTransferCallback> m_pSelf;

    // Written by the running thread, read by the watch.
    std::atomic<ULONG> m_nReports{0};
    std::atomic<ULONGLONG> m_ullBodyBytes{kNoBody};
    // The watch's own, one look at a time.
    std::atomic<bool> m_bLooking{false};
    CStallRule m_rule;
    ULONG m_nSeenReports = 0;
    bool m_bStopped = false;
    // When the request started (GetTickCount64), for the time limit.
    std::atomic<ULONGLONG> m_ullRequestStart{0};

    // Written and read by the running thread only.
    CTransferBounds m_bounds;
    std::wstring m_strFinalURL;
    HRESULT m_hrFault = S_OK;
    DWORD m_dwHttpStatus = 0;
    int m_nRequests = 0;
    ULONG m_ulExpected = 0;
    bool m_bDataEnded = false;
};
