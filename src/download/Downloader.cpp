#include "Downloader.h"

#include "DownloadTarget.h"

#include <wininet.h>

CDownloader::CDownloader(const std::wstring& url)
    : m_strURL(CompleteUrlScheme(url)), m_hEvent(::CreateEventW(nullptr, TRUE, TRUE, nullptr))
{
    // Without a target file there is nothing to download into: the callers give up.
    const HRESULT hr = CreateDownloadFileName(url, m_strFile);
    if (FAILED(hr))
    {
        m_hr = hr;
        return;
    }
    ::ResetEvent(m_hEvent.get());
    // The result is ignored: a URL that was never cached has no entry to remove.
    ::DeleteUrlCacheEntryW(m_strURL.c_str());
    if (SUCCEEDED(::URLDownloadToFileW(nullptr, m_strURL.c_str(), m_strFile.c_str(), 0, this)))
        ::WaitForSingleObject(m_hEvent.get(), INFINITE);
    // Some download services keep a cached copy despite being told not to; installers
    // would pile up in the user's cache.
    ::DeleteUrlCacheEntryW(m_strURL.c_str());
}

CDownloader::~CDownloader() = default;

STDMETHODIMP CDownloader::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IUnknown || riid == IID_IBindStatusCallback)
    {
        *ppv = static_cast<IBindStatusCallback*>(this);
        return S_OK;
    }
    if (riid == IID_IHttpNegotiate)
    {
        *ppv = static_cast<IHttpNegotiate*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDownloader::AddRef()
{
    return 1;
}

STDMETHODIMP_(ULONG) CDownloader::Release()
{
    return 1;
}

STDMETHODIMP CDownloader::OnStartBinding(DWORD, IBinding* binding)
{
    if (binding == nullptr)
        return E_POINTER;
    m_pBinding = binding;
    return S_OK;
}

STDMETHODIMP CDownloader::GetPriority(LONG* priority)
{
    if (priority != nullptr)
        *priority = THREAD_PRIORITY_NORMAL;
    return S_OK;
}

STDMETHODIMP CDownloader::OnLowResource(DWORD)
{
    return S_OK;
}

STDMETHODIMP CDownloader::OnProgress(ULONG progress, ULONG progressMax, ULONG statusCode, LPCWSTR)
{
    // Every redirect the service follows sends a request of its own, and it follows a
    // server that redirects in a circle without end; more than a browser would follow
    // ends the transfer.
    if (statusCode == BINDSTATUS_SENDINGREQUEST && ++m_nRequests > kMaxRequests)
    {
        if (m_pBinding)
            m_pBinding->Abort();
        return E_ABORT;
    }
    // Only the end of the data is kept, to tell a cut-off transfer from a whole one.
    if (statusCode == BINDSTATUS_ENDDOWNLOADDATA)
    {
        m_ulReceived = progress;
        m_ulExpected = progressMax;
    }
    return S_OK;
}

STDMETHODIMP CDownloader::OnStopBinding(HRESULT status, LPCWSTR)
{
    m_hr = CheckTransferResult(status, m_dwHttpStatus, m_ulReceived, m_ulExpected);
    m_pBinding.Reset();
    ::SetEvent(m_hEvent.get());
    return S_OK;
}

STDMETHODIMP CDownloader::GetBindInfo(DWORD* flags, BINDINFO* bindInfo)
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

STDMETHODIMP CDownloader::OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*)
{
    return S_OK;
}

STDMETHODIMP CDownloader::OnObjectAvailable(REFIID, IUnknown*)
{
    return S_OK;
}

STDMETHODIMP CDownloader::BeginningTransaction(LPCWSTR, LPCWSTR, DWORD, LPWSTR* additionalHeaders)
{
    if (additionalHeaders != nullptr)
        *additionalHeaders = nullptr;
    return S_OK;
}

STDMETHODIMP CDownloader::OnResponse(DWORD responseCode, LPCWSTR, LPCWSTR,
                                     LPWSTR* additionalRequestHeaders)
{
    if (additionalRequestHeaders != nullptr)
        *additionalRequestHeaders = nullptr;
    m_dwHttpStatus = responseCode;
    return S_OK;
}
