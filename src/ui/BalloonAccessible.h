#pragma once

#include <windows.h>

#include <oleacc.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <string>

// What a screen reader is told about a balloon: its title, its message and the caption of
// its action ("Open", "Download", "Install").
struct BalloonAccessibleText
{
    std::wstring strTitle;
    std::wstring strMessage;
    std::wstring strAction;
};

// Where the balloon's actions are now, in its client coordinates. An empty action
// rectangle means the whole body accepts; an empty close rectangle means there is no close
// button.
struct BalloonActionRects
{
    RECT rcAction = {};
    RECT rcClose = {};
};

// The balloon's client area as a screen reader sees it: an alert of medium weight (the
// alert state matches the event the balloon raises) named by the title and described by
// the message, with one push button per action, each of which does what a click on it does
// (the action accepts, the close button declines).
//
// A default action is posted to the window as the command a click would give (IDOK or
// IDCANCEL), so that the caller returns before the balloon closes.
class CBalloonAccessible final : public IAccessible
{
  public:
    static constexpr LONG kActionChild = 1;
    static constexpr LONG kCloseChild = 2;

    // Starts with one reference, which the caller owns. `rects` is asked whenever a
    // child's place is needed, since the layout may change.
    CBalloonAccessible(HWND hWnd, BalloonAccessibleText text,
                       std::function<BalloonActionRects()> rects);
    CBalloonAccessible(const CBalloonAccessible&) = delete;
    CBalloonAccessible& operator=(const CBalloonAccessible&) = delete;

    // The window is going: every later call answers that the object is disconnected, and
    // readers in other processes let go of it.
    void Disconnect();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IDispatch: readers use the interface's methods, never its dispatch table.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                               DISPID* rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                        DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                        UINT* puArgErr) override;

    // IAccessible
    STDMETHODIMP get_accParent(IDispatch** ppdispParent) override;
    STDMETHODIMP get_accChildCount(long* pcountChildren) override;
    STDMETHODIMP get_accChild(VARIANT varChild, IDispatch** ppdispChild) override;
    STDMETHODIMP get_accName(VARIANT varChild, BSTR* pszName) override;
    STDMETHODIMP get_accValue(VARIANT varChild, BSTR* pszValue) override;
    STDMETHODIMP get_accDescription(VARIANT varChild, BSTR* pszDescription) override;
    STDMETHODIMP get_accRole(VARIANT varChild, VARIANT* pvarRole) override;
    STDMETHODIMP get_accState(VARIANT varChild, VARIANT* pvarState) override;
    STDMETHODIMP get_accHelp(VARIANT varChild, BSTR* pszHelp) override;
    STDMETHODIMP get_accHelpTopic(BSTR* pszHelpFile, VARIANT varChild, long* pidTopic) override;
    STDMETHODIMP get_accKeyboardShortcut(VARIANT varChild, BSTR* pszKeyboardShortcut) override;
    STDMETHODIMP get_accFocus(VARIANT* pvarChild) override;
    STDMETHODIMP get_accSelection(VARIANT* pvarChildren) override;
    STDMETHODIMP get_accDefaultAction(VARIANT varChild, BSTR* pszDefaultAction) override;
    STDMETHODIMP accSelect(long flagsSelect, VARIANT varChild) override;
    STDMETHODIMP accLocation(long* pxLeft, long* pyTop, long* pcxWidth, long* pcyHeight,
                             VARIANT varChild) override;
    STDMETHODIMP accNavigate(long navDir, VARIANT varStart, VARIANT* pvarEndUpAt) override;
    STDMETHODIMP accHitTest(long xLeft, long yTop, VARIANT* pvarChild) override;
    STDMETHODIMP accDoDefaultAction(VARIANT varChild) override;
    STDMETHODIMP put_accName(VARIANT varChild, BSTR szName) override;
    STDMETHODIMP put_accValue(VARIANT varChild, BSTR szValue) override;

  private:
    ~CBalloonAccessible();

    // The children there are now: the action, and the close button when there is one.
    LONG ChildCount() const;
    // S_OK for the object itself or one of its children, E_INVALIDARG otherwise.
    HRESULT CheckChild(const VARIANT& varChild, LONG& child) const;
    // The child's rectangle in screen coordinates.
    RECT ChildScreenRect(LONG child) const;
    // The window's own accessible object, which answers for the window as a whole (its
    // parent, place, state and siblings); null once disconnected.
    IAccessible* Standard() const { return m_pStandard.Get(); }

    std::atomic<ULONG> m_nRefs = 1;
    HWND m_hWnd;
    BalloonAccessibleText m_text;
    std::function<BalloonActionRects()> m_rects;
    Microsoft::WRL::ComPtr<IAccessible> m_pStandard;
};
