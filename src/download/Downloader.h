#pragma once

#include "framework/UniqueResource.h"

#include <urlmon.h>
#include <wrl/client.h>

#include <string>

// Fetches one URL into a new temporary file, blocking the calling thread without a
// window. Construction does the whole transfer; afterwards m_hr tells the outcome
// (negative: failure) and m_strFile names the file, which the caller owns.
//
// The object is the transfer's status callback and lives on the caller's stack, so it
// does not count references. It also answers the HTTP negotiation and watches the end
// of the data, since the download service may report an error page or a connection
// cut short as a success.
class CDownloader : public IBindStatusCallback, public IHttpNegotiate
{
  public:
    explicit CDownloader(const std::wstring& url);
    virtual ~CDownloader();
    CDownloader(const CDownloader&) = delete;
    CDownloader& operator=(const CDownloader&) = delete;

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

    std::wstring m_strURL;
    std::wstring m_strFile;
    HRESULT m_hr = E_ABORT;
    unique_handle m_hEvent;
    Microsoft::WRL::ComPtr<IBinding> m_pBinding;

  private:
    // The first request and twenty redirects.
    static constexpr int kMaxRequests = 21;

    DWORD m_dwHttpStatus = 0;
    int m_nRequests = 0;
    ULONG m_ulReceived = 0;
    ULONG m_ulExpected = 0;
};
