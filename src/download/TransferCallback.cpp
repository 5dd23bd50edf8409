#include "TransferCallback.h"

#include "DownloadTarget.h"
#include "framework/ErrorHandling.h"

#include <wininet.h>

#include <algorithm>
#include <array>
#include <climits>
#include <new>

namespace
{
// Stops the timer and waits for a look under way before closing it, so that no look
// outlives the transfer.
struct WatchTimerTraits
{
    using pointer = PTP_TIMER;
    static pointer Invalid() noexcept { return nullptr; }
    static void Close(pointer timer) noexcept
    {
        ::SetThreadpoolTimer(timer, nullptr, 0, 0);
        ::WaitForThreadpoolTimerCallbacks(timer, TRUE);
        ::CloseThreadpoolTimer(timer);
    }
};
using unique_watch_timer = UniqueResource<WatchTimerTraits>;

// The size of the file, as far as a ULONG counts; 0 when it cannot be read.
ULONG FileBytes(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return data.nFileSizeHigh != 0 ? ULONG_MAX : data.nFileSizeLow;
}

HRESULT AbortBinding(IBinding* binding)
{
    return binding->Abort();
}

std::atomic<BindingAbortFunction> g_abortBinding{AbortBinding};

// The internet layer's own time-outs, process-wide, as a second guard beside the stall
// rule where the platform honours them: connecting, sending and each wait for data.
void SetInternetTimeOuts(DWORD milliseconds)
{
    for (const DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                               INTERNET_OPTION_RECEIVE_TIMEOUT})
    {
        // The result is not checked: the stall rule holds without them.
        ::InternetSetOptionW(nullptr, option, &milliseconds, sizeof(milliseconds));
    }
}

bool IsBodyStatus(ULONG statusCode)
{
    return statusCode == BINDSTATUS_BEGINDOWNLOADDATA || statusCode == BINDSTATUS_DOWNLOADINGDATA ||
           statusCode == BINDSTATUS_ENDDOWNLOADDATA;
}
} // namespace

void SetBindingAbortFunction(BindingAbortFunction function) noexcept
{
    g_abortBinding.store(function != nullptr ? function : AbortBinding);
}

CTransferCallback::CTransferCallback(const std::wstring& url, const CTransferLimits& limits,
                                     ITransferProgress* progress)
    : m_strURL(CompleteUrlScheme(url)), m_limits(limits),
      m_hrTarget(CreateDownloadFile(url, m_strFile)),
      m_hStopAsked(::CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_pProgress(progress),
      m_rule(limits.m_dwStallMilliseconds, limits.m_ullStallBytes, 0),
      m_bounds(limits.m_ullMaxBytes, limits.m_pVolumeSpace)
{
}

CTransferCallback::~CTransferCallback()
{
    ReleaseBindings();
}

HRESULT CTransferCallback::Run(CTransferStopWindow& stopWindow)
{
    if (m_bRun)
        return m_hr;
    m_bRun = true;
    m_hr = Transfer(stopWindow);
    Finish();
    return m_hr;
}

HRESULT CTransferCallback::Transfer(CTransferStopWindow& stopWindow)
{
    // Without a target file there is nothing to download into: the callers give up.
    if (FAILED(m_hrTarget))
        return m_hrTarget;
    if (const HRESULT reason = m_hrAbort.load(); FAILED(reason))
        return reason;
    if (m_limits.m_bHttpsOnly && !IsHttpsAddress(m_strURL))
        return kTransferNotHttps;
    RETURN_IF_FAILED(m_bounds.OnStart(m_strFile));

    // A transfer that cannot be watched could wait for ever: it is not started. A pool
    // timer costs next to nothing, where a thread of its own would cost each transfer more
    // than a millisecond.
    unique_watch_timer watch;
    const DWORD stallWindow = m_limits.m_dwStallMilliseconds;
    const DWORD timeLimit = m_limits.m_dwTimeLimitMilliseconds;
    m_ullRequestStart.store(::GetTickCount64());
    if (stallWindow != 0 || timeLimit != 0)
    {
        m_rule = CStallRule(stallWindow, m_limits.m_ullStallBytes, m_ullRequestStart.load());
        watch.reset(::CreateThreadpoolTimer(WatchCallback, this, nullptr));
        if (!watch)
            return HResultFromLastError();
        // A look every eighth of the shorter bound, at most every second, sees a stall or
        // the end of the time soon after it comes.
        const DWORD shorter =
            stallWindow == 0 ? timeLimit
                             : (timeLimit == 0 ? stallWindow : std::min(stallWindow, timeLimit));
        const auto period = static_cast<DWORD>(std::clamp<DWORD>(shorter / 8, 10, 1000));
        ULARGE_INTEGER due;
        due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(period) * 10000);
        FILETIME dueTime = {due.LowPart, due.HighPart};
        ::SetThreadpoolTimer(watch.get(), &dueTime, period, 0);
    }

    // Without its stop window the running thread could not be asked to abort the binding:
    // the transfer is not started. A thread whose window could not be made tries again at
    // its next transfer.
    if (stopWindow.m_hWnd == nullptr && !stopWindow.Create())
        return HResultFromLastError();
    {
        const std::lock_guard lock(m_mutex);
        m_hwndStop = stopWindow.m_hWnd;
        m_stopSerial = stopWindow.Begin(AbortBinding, this);
    }
    // A stop asked before the window was there is answered at the binding's start.

    if (stallWindow != 0)
        SetInternetTimeOuts(stallWindow);
    // The result is ignored: a URL that was never cached has no entry to remove.
    ::DeleteUrlCacheEntryW(m_strURL.c_str());
    // The call returns once the transfer has ended; the stop notification has come on this
    // thread by then or never comes, so there is nothing to wait for afterwards. Its own
    // result is not the outcome: m_hr is.
    ::URLDownloadToFileW(nullptr, m_strURL.c_str(), m_strFile.c_str(), 0, this);
    watch.reset();
    {
        const std::lock_guard lock(m_mutex);
        m_hwndStop = nullptr;
        stopWindow.End();
    }
    ReleaseBindings();
    // What arrived is judged by the file it went into, once the service has let go of it:
    // the count the service reports with the end of the data can lag behind the bytes it
    // has already written.
    if (SUCCEEDED(m_hr))
        m_hr = CheckTransferResult(m_hr, m_dwHttpStatus, FileBytes(m_strFile), m_ulExpected);
    // Some download services keep a cached copy despite being told not to, under the
    // address asked for and under the one a redirect ended at; installers would pile up in
    // the user's cache.
    ::DeleteUrlCacheEntryW(m_strURL.c_str());
    if (!m_strFinalURL.empty() && m_strFinalURL != m_strURL)
        ::DeleteUrlCacheEntryW(m_strFinalURL.c_str());
    return m_hr;
}

void CTransferCallback::Finish() noexcept
{
    int running = kRunning;
    const bool givenUp = !m_nState.compare_exchange_strong(running, kEnded);
    // Nobody uses the file of a failed transfer, nor that of one its owner gave up on.
    if (FAILED(m_hr) || givenUp)
        ::DeleteFileW(m_strFile.c_str());
}

bool CTransferCallback::GiveUp() noexcept
{
    int running = kRunning;
    if (!m_nState.compare_exchange_strong(running, kGivenUp))
        return false;
    DetachProgress();
    return true;
}

void CTransferCallback::DetachProgress() noexcept
{
    const std::lock_guard lock(m_progressMutex);
    m_pProgress = nullptr;
}

void CTransferCallback::AskToStop(HRESULT reason) noexcept
{
    if (SUCCEEDED(reason))
        reason = E_ABORT;
    HRESULT none = S_OK;
    if (m_hrAbort.compare_exchange_strong(none, reason))
    {
        m_ullStopAsked.store(::GetTickCount64());
        ::SetEvent(m_hStopAsked.get());
    }
}

void CTransferCallback::Abort(HRESULT reason) noexcept
{
    AskToStop(reason);
    // Posted, never called from here: the binding is the running thread's, and a caller
    // (the dialog's thread, the watch) must not wait for that thread.
    const std::lock_guard lock(m_mutex);
    if (m_hwndStop != nullptr)
        CTransferStopWindow::Request(m_hwndStop, m_stopSerial);
}

void CTransferCallback::AbortBinding(void* context)
{
    auto* transfer = static_cast<CTransferCallback*>(context);
    // A binding that has just stopped answers with an error, which changes nothing; one
    // that has not started yet is stopped by OnStartBinding.
    if (transfer->m_pBinding != nullptr)
        g_abortBinding.load()(transfer->m_pBinding);
}

void CTransferCallback::ReleaseBindings() noexcept
{
    m_pBinding = nullptr;
    m_bindings.clear();
}

void CALLBACK CTransferCallback::WatchCallback(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER)
{
    static_cast<CTransferCallback*>(context)->Watch();
}

void CTransferCallback::Watch() noexcept
{
    // A look that comes while the one before is still under way has nothing to add.
    if (m_bLooking.exchange(true))
        return;
    const ULONGLONG now = ::GetTickCount64();
    if (const ULONG seen = m_nReports.load(); seen != m_nSeenReports)
    {
        m_nSeenReports = seen;
        m_rule.OnActivity(now);
    }
    if (const ULONGLONG body = m_ullBodyBytes.load(); body != kNoBody)
        m_rule.OnBody(body, now);
    const DWORD timeLimit = m_limits.m_dwTimeLimitMilliseconds;
    const HRESULT reason = timeLimit != 0 && now - m_ullRequestStart.load() >= timeLimit
                               ? kTransferTimeLimit
                           : m_rule.IsStalled(now) ? INET_E_CONNECTION_TIMEOUT
                                                   : S_OK;
    if (!m_bStopped && FAILED(reason))
    {
        m_bStopped = true;
        Abort(reason);
    }
    m_bLooking.store(false);
}

bool CTransferCallback::NoteFinalUrl() noexcept
{
    // Not every download service reports the redirects it follows (Wine's follows them
    // inside its internet layer without a word): the binding names the address the data
    // comes from.
    Microsoft::WRL::ComPtr<IWinInetInfo> info;
    if (m_pBinding == nullptr || FAILED(m_pBinding->QueryInterface(IID_PPV_ARGS(&info))))
        return true;
    std::array<char, 4096> buffer = {};
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (FAILED(info->QueryOption(INTERNET_OPTION_URL, buffer.data(), &size)) || buffer[0] == 0)
        return true;
    try
    {
        // The documentation names no character type for the answer: Wine's is UTF-16, the
        // internet layer's own option is ANSI. A URL's first character is never a zero
        // byte, so a zero second byte tells UTF-16.
        if (buffer[1] == 0)
        {
            m_strFinalURL = reinterpret_cast<const wchar_t*>(buffer.data());
        }
        else
        {
            wchar_t wide[4096];
            const int units = ::MultiByteToWideChar(CP_ACP, 0, buffer.data(), -1, wide, 4096);
            if (units > 0)
                m_strFinalURL = wide;
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}

HRESULT CTransferCallback::EndFromCallback(HRESULT reason) noexcept
{
    if (SUCCEEDED(m_hrFault))
        m_hrFault = reason;
    AskToStop(reason);
    // The service calls back on the transfer's own thread, the binding's, so the binding is
    // aborted here and now. The E_ABORT answer alone should do on Windows; Wine ignores it
    // from OnResponse, and from OnProgress while data keeps coming.
    if (m_pBinding != nullptr)
        g_abortBinding.load()(m_pBinding);
    return E_ABORT;
}

HRESULT CTransferCallback::ReportProgress(ULONG statusCode, LPCWSTR statusText, ULONG progress,
                                          ULONG progressMax) noexcept
{
    // Held while the observer is told, so that an owner letting go of it waits for the
    // report under way.
    const std::lock_guard lock(m_progressMutex);
    if (m_pProgress == nullptr)
        return S_OK;
    // Nothing may cross the download service's frames; an observer that fails ends the
    // transfer instead.
    try
    {
        m_pProgress->OnTransferProgress(statusCode, statusText != nullptr ? statusText : L"",
                                        progress, progressMax);
    }
    catch (const std::bad_alloc&)
    {
        return EndFromCallback(E_OUTOFMEMORY);
    }
    catch (...)
    {
        return EndFromCallback(E_UNEXPECTED);
    }
    return S_OK;
}

STDMETHODIMP CTransferCallback::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IBindStatusCallback)
        *ppv = static_cast<IBindStatusCallback*>(this);
    else if (riid == IID_IHttpNegotiate)
        *ppv = static_cast<IHttpNegotiate*>(this);
    else
        *ppv = nullptr;
    if (*ppv == nullptr)
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CTransferCallback::AddRef()
{
    const std::lock_guard lock(m_refMutex);
    // While the service holds a reference, the object holds a share of itself. Made by
    // CTransfer, the object is always owned by a shared pointer.
    if (m_nRefs == 0)
        m_pSelf = weak_from_this().lock();
    return ++m_nRefs;
}

STDMETHODIMP_(ULONG) CTransferCallback::Release()
{
    std::shared_ptr<CTransferCallback> last;
    ULONG left = 0;
    {
        const std::lock_guard lock(m_refMutex);
        if (m_nRefs == 0)
            return 0;
        left = --m_nRefs;
        if (left == 0)
            last = std::move(m_pSelf);
    }
    // `last` may end the object here, once nothing of it is touched any more.
    return left;
}

STDMETHODIMP CTransferCallback::OnStartBinding(DWORD, IBinding* binding)
{
    if (binding == nullptr)
        return E_POINTER;
    m_nReports.fetch_add(1);
    if (m_pBinding != binding)
    {
        try
        {
            m_bindings.emplace_back(binding);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        m_pBinding = binding;
    }
    // An Abort that came before the binding existed could not reach it: it ends it now.
    return FAILED(m_hrAbort.load()) ? E_ABORT : S_OK;
}

STDMETHODIMP CTransferCallback::GetPriority(LONG* priority)
{
    if (priority != nullptr)
        *priority = THREAD_PRIORITY_NORMAL;
    return S_OK;
}

STDMETHODIMP CTransferCallback::OnLowResource(DWORD)
{
    return S_OK;
}

STDMETHODIMP CTransferCallback::OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode,
                                           LPCWSTR statusText)
{
    m_nReports.fetch_add(1);
    // Every redirect the service follows sends a request of its own, and it follows a
    // server that redirects in a circle without end; more than a browser would follow
    // ends the transfer.
    if (statusCode == BINDSTATUS_SENDINGREQUEST && ++m_nRequests > kMaxRequests)
        return EndFromCallback(INET_E_REDIRECT_FAILED);
    // The body that counts against the bounds is the one a redirect leads to.
    if (statusCode == BINDSTATUS_REDIRECTING)
        m_bounds.OnRedirect();
    // A redirect names the address the data will come from, whose cache entry goes too.
    if (statusCode == BINDSTATUS_REDIRECTING && statusText != nullptr)
    {
        try
        {
            m_strFinalURL = statusText;
        }
        catch (const std::bad_alloc&)
        {
            return EndFromCallback(E_OUTOFMEMORY);
        }
    }
    if (statusCode == BINDSTATUS_BEGINDOWNLOADDATA && !NoteFinalUrl())
        return EndFromCallback(E_OUTOFMEMORY);
    // Where the platform names the address the data comes from, an https-only transfer ends
    // as soon as that is not https; where it names none, the address requested stands.
    if (m_limits.m_bHttpsOnly && !m_strFinalURL.empty() && !IsHttpsAddress(m_strFinalURL))
        return EndFromCallback(kTransferNotHttps);
    if (IsBodyStatus(statusCode))
    {
        if (const HRESULT bound = m_bounds.OnBody(progress, progressMax); FAILED(bound))
            return EndFromCallback(bound);
        m_ullBodyBytes.store(m_bounds.Received());
        // The size the server announced tells a cut-off transfer from a whole one.
        if (statusCode == BINDSTATUS_ENDDOWNLOADDATA)
        {
            m_bDataEnded = true;
            m_ulExpected = progressMax;
        }
    }
    RETURN_IF_FAILED(ReportProgress(statusCode, statusText, progress, progressMax));
    // An end asked for from elsewhere that has not taken effect yet takes effect here.
    return FAILED(m_hrAbort.load()) ? E_ABORT : S_OK;
}

STDMETHODIMP CTransferCallback::OnStopBinding(HRESULT status, LPCWSTR)
{
    m_pBinding = nullptr;
    // A fault of what arrived is the outcome whatever the service reports. An end asked
    // for from elsewhere gives its reason; only a transfer whose data had ended before the
    // request took effect keeps its success (the service can report success for a binding
    // it stopped before any data).
    const HRESULT reason = m_hrAbort.load();
    if (FAILED(m_hrFault))
        m_hr = m_hrFault;
    else if (FAILED(reason) && (FAILED(status) || !m_bDataEnded))
        m_hr = reason;
    else
        m_hr = status;
    return S_OK;
}

STDMETHODIMP CTransferCallback::GetBindInfo(DWORD* flags, BINDINFO* bindInfo)
{
    if (bindInfo == nullptr || bindInfo->cbSize == 0 || flags == nullptr)
        return E_INVALIDARG;
    // Always the newest version, never written to the cache.
    *flags = BINDF_ASYNCHRONOUS | BINDF_ASYNCSTORAGE | BINDF_GETNEWESTVERSION | BINDF_NOWRITECACHE;
    const ULONG size = bindInfo->cbSize;
    ::ZeroMemory(bindInfo, size);
    bindInfo->cbSize = size;
    bindInfo->dwBindVerb = BINDVERB_GET;
    return S_OK;
}

STDMETHODIMP CTransferCallback::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*)
{
    return S_OK;
}

STDMETHODIMP CTransferCallback::OnObjectAvailable(REFIID, IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CTransferCallback::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD,
                                                     LPWSTR* additionalHeaders)
{
    if (additionalHeaders != nullptr)
        *additionalHeaders = nullptr;
    return S_OK;
}

STDMETHODIMP CTransferCallback::OnResponse(DWORD responseCode, LPCWSTR responseHeaders, LPCWSTR,
                                           LPWSTR* additionalRequestHeaders)
{
    if (additionalRequestHeaders != nullptr)
        *additionalRequestHeaders = nullptr;
    // The headers have arrived: the server is there.
    m_nReports.fetch_add(1);
    m_dwHttpStatus = responseCode;
    // The headers tell the length in full, where the service's count stops at 32 bits.
    if (responseHeaders != nullptr)
    {
        if (const std::optional<ULONGLONG> length = AnnouncedLength(responseHeaders);
            length && FAILED(m_bounds.OnAnnounced(*length)))
            return EndFromCallback(kTransferTooLarge);
    }
    return S_OK;
}
