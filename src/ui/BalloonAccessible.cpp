/*
 * Exposes the notification balloon to screen readers as an IAccessible object: the balloon is an
 * alert named by its title and described by its message, with up to two push-button children, the
 * action and, when its rectangle is not empty, close. Child rectangles come from a callback asked
 * afresh on each query, while the standard window proxy made in the constructor supplies parent,
 * focus, the balloon's own location and state bits. Disconnect clears window, callback and proxy
 * so later calls report RPC_E_DISCONNECTED or nothing, and it must run before the window goes.
 * Default actions post IDOK or IDCANCEL as a click would.
 */
#include "ui/BalloonAccessible.h"

#include <utility>

namespace
{
// What a reader says a push button's default action is, as it says it for standard ones.
const wchar_t kPressAction[] = L"Press";
// The close child's name, which has no text of its own in the balloon.
const wchar_t kCloseName[] = L"Close";

// Hands the caller a new BSTR it owns; a failed allocation gives E_OUTOFMEMORY.
HRESULT ReturnText(const std::wstring& text, BSTR* pText)
{
    if (pText == nullptr)
        return E_POINTER;
    *pText = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *pText != nullptr ? S_OK : E_OUTOFMEMORY;
}

// S_FALSE with a null string tells the reader the property is empty rather than failed.
HRESULT ReturnNoText(BSTR* pText)
{
    if (pText == nullptr)
        return E_POINTER;
    *pText = nullptr;
    return S_FALSE;
}

// Also used for roles and states, which travel as VT_I4 like a child id.
void SetChild(VARIANT* pvar, LONG child)
{
    ::VariantInit(pvar);
    pvar->vt = VT_I4;
    pvar->lVal = child;
}
} // namespace

CBalloonAccessible::CBalloonAccessible(HWND hWnd, BalloonAccessibleText text,
                                       std::function<BalloonActionRects()> rects)
    : m_hWnd(hWnd), m_text(std::move(text)), m_rects(std::move(rects))
{
    // Without it the object still names and acts; the window's parent and state are then
    // unknown to the reader.
    ::CreateStdAccessibleObject(hWnd, OBJID_CLIENT, __uuidof(IAccessible),
                                reinterpret_cast<void**>(m_pStandard.GetAddressOf()));
}

// The standard proxy is released by its smart pointer, whether or not Disconnect ran.
CBalloonAccessible::~CBalloonAccessible() = default;

void CBalloonAccessible::Disconnect()
{
    if (m_hWnd == nullptr)
        return;
    // Clearing m_hWnd first makes a second call return at once and makes CheckChild refuse every
    // later query.
    m_hWnd = nullptr;
    // With the callback gone ChildCount gives 0, so no rectangle is asked for again.
    m_rects = nullptr;
    m_pStandard.Reset();
    // Readers in other processes let go of their proxies now; the result is not looked
    // at, an object never handed out has nothing to disconnect.
    ::CoDisconnectObject(static_cast<IAccessible*>(this), 0);
}

STDMETHODIMP CBalloonAccessible::QueryInterface(REFIID riid, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    // IUnknown and IDispatch both get the IAccessible pointer, as IAccessible derives from
    // IDispatch.
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible))
    {
        *ppv = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CBalloonAccessible::AddRef()
{
    return ++m_nRefs;
}

STDMETHODIMP_(ULONG) CBalloonAccessible::Release()
{
    const ULONG refs = --m_nRefs;
    // Disconnect does not delete the object; only the last Release does, so holders must still
    // release their references.
    if (refs == 0)
        delete this;
    return refs;
}

STDMETHODIMP CBalloonAccessible::GetTypeInfoCount(UINT* pctinfo)
{
    // No type information is offered, so readers must call IAccessible directly rather than
    // through IDispatch.
    if (pctinfo == nullptr)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

STDMETHODIMP CBalloonAccessible::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo)
{
    if (ppTInfo != nullptr)
        *ppTInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CBalloonAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBalloonAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                        EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

LONG CBalloonAccessible::ChildCount() const
{
    if (!m_rects)
        return 0;
    const BalloonActionRects rects = m_rects();
    // The action child is counted whenever the callback is set; close counts only when its
    // rectangle is not empty, giving 1 or 2.
    return ::IsRectEmpty(&rects.rcClose) ? 1 : 2;
}

HRESULT CBalloonAccessible::CheckChild(const VARIANT& varChild, LONG& child) const
{
    if (m_hWnd == nullptr)
        return RPC_E_DISCONNECTED;
    // A valid child runs from CHILDID_SELF to ChildCount: with only the action present, child 2 is
    // E_INVALIDARG.
    if (varChild.vt != VT_I4 || varChild.lVal < CHILDID_SELF || varChild.lVal > ChildCount())
        return E_INVALIDARG;
    child = varChild.lVal;
    return S_OK;
}

RECT CBalloonAccessible::ChildScreenRect(LONG child) const
{
    // Expects the callback set, which holds after CheckChild succeeds or when ChildCount is above
    // zero.
    const BalloonActionRects rects = m_rects();
    RECT rect = child == kCloseChild ? rects.rcClose : rects.rcAction;
    // Without an action button the whole body is the action.
    if (child == kActionChild && ::IsRectEmpty(&rect))
        ::GetClientRect(m_hWnd, &rect);
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

STDMETHODIMP CBalloonAccessible::get_accParent(IDispatch** ppdispParent)
{
    if (ppdispParent == nullptr)
        return E_POINTER;
    *ppdispParent = nullptr;
    if (Standard() == nullptr)
        return m_hWnd == nullptr ? RPC_E_DISCONNECTED : S_FALSE;
    return Standard()->get_accParent(ppdispParent);
}

STDMETHODIMP CBalloonAccessible::get_accChildCount(long* pcountChildren)
{
    if (pcountChildren == nullptr)
        return E_POINTER;
    if (m_hWnd == nullptr)
        return RPC_E_DISCONNECTED;
    *pcountChildren = ChildCount();
    return S_OK;
}

STDMETHODIMP CBalloonAccessible::get_accChild(VARIANT varChild, IDispatch** ppdispChild)
{
    if (ppdispChild == nullptr)
        return E_POINTER;
    *ppdispChild = nullptr;
    LONG child = 0;
    if (const HRESULT hr = CheckChild(varChild, child); FAILED(hr))
        return hr;
    // The children are simple elements of this object, not objects of their own.
    return child == CHILDID_SELF ? E_INVALIDARG : S_FALSE;
}

STDMETHODIMP CBalloonAccessible::get_accName(VARIANT varChild, BSTR* pszName)
{
    LONG child = 0;
    if (const HRESULT hr = CheckChild(varChild, child); FAILED(hr))
        return hr;
    switch (child)
    {
    case kActionChild:
        return ReturnText(m_text.strAction, pszName);
    case kCloseChild:
        return ReturnText(kCloseName, pszName);
    default:
        // The balloon itself is named by its title; its message goes out as the description.
        return ReturnText(m_text.strTitle, pszName);
    }
}

STDMETHODIMP CBalloonAccessible::get_accValue(VARIANT, BSTR* pszValue)
{
    if (pszValue != nullptr)
        *pszValue = nullptr;
    // The balloon and its buttons have no value.
    return DISP_E_MEMBERNOTFOUND;
}

STDMETHODIMP CBalloonAccessible::get_accDescription(VARIANT varChild, BSTR* pszDescription)
{
    LONG child = 0;
    if (const HRESULT hr = CheckChild(varChild, child); FAILED(hr))
        return hr;
    return child == CHILDID_SELF ? ReturnText(m_text.strMessage, pszDescription)
                                 : ReturnNoText(pszDescription);
}

STDMETHODIMP CBalloonAccessible::get_accRole(VARIANT varChild, VARIANT* pvarRole)
{
    if (pvarRole == nullptr)
        return E_POINTER;
    LONG child = 0;
    if (const HRESULT hr = CheckChild(varChild, child); FAILED(hr))
        return hr;
    // The balloon is an alert and each child a push button.
    SetChild(pvarRole, child == CHILDID_SELF ? ROLE_SYSTEM_ALERT : ROLE_SYSTEM_PUSHBUTTON);
    return S_OK;
}

STDMETHODIMP CBalloonAccessible::get_accState(VARIANT varChild, VARIANT* pvarState)
{
    if (pvarState == nullptr)
        return E_POINTER;
    LONG child = 0;
    if (const HRESULT hr = CheckChild(varChild, child); FAILED(hr))
        return hr;
    if (child == CHILDID_SELF)
    {
        // The alert the balloon raises when shown, with its weight: an offer that waits
        // for an answer, which matters to the user but is no emergency.
        LONG state = STATE_SYSTEM_ALERT_MEDIUM;
        if (Standard() != nullptr)
        {
            VARIANT standard;
            ::VariantInit(&standard);
            // Proxy state bits such as visible or focused are added to the alert weight, not put
            // in its place.
            if (SUCCEEDED(Standard()->get_accState(varChild, &standard)) && standard.vt == VT_I4)
                state |= standard.lVal;
            ::VariantClear(&standard);
        }
        SetChild(pvarState, state);
        return S_OK;
    }
    SetChild(pvarState,
             STATE_SYSTEM_FOCUSABLE | (child == kActionChild ? STATE_SYSTEM_DEFAULT : 0));
    return S_OK;
}

STDMETHODIMP CBalloonAccessible::get_accHelp(VARIANT, BSTR* pszHelp)
{
    return ReturnNoText(pszHelp);
}

STDMETHODIMP CBalloonAccessible::get_accHelpTopic(BSTR* pszHelpFile, VARIANT, long* pidTopic)
{
    if (pidTopic != nullptr)
        *pidTopic = 0;
    return ReturnNoText(pszHelpFile);
}

STDMETHODIMP CBalloonAccessible::get_accKeyboardShortcut(VARIANT, BSTR* pszKeyboardShortcut)
{
    return ReturnNoText(pszKeyboardShortcut);
}

STDMETHODIMP CBalloonAccessible::get_accFocus(VARIANT* pvarChild)
{
    if (pvarChild == nullptr)
        return E_POINTER;
    ::VariantInit(pvarChild);
    if (Standard() == nullptr)
        return m_hWnd == nullptr ? RPC_E_DISCONNECTED : S_FALSE;
    // Focus is whatever the standard proxy reports for the window.
    return Standard()->get_accFocus(pvarChild);
}

STDMETHODIMP CBalloonAccessible::get_accSelection(VARIANT* pvarChildren)
{
    if (pvarChildren == nullptr)
        return E_POINTER;
    ::VariantInit(pvarChildren);
    // Nothing here can be selected, so the selection is empty.
    return S_FALSE;
}

STDMETHODIMP CBalloonAccessible::get_accDefaultAction(VARIANT varChild, BSTR* pszDefaultAction)
{
    LONG child = 0;
    if (const HRESULT hr = CheckChild(varChild, child); FAILED(hr))
        return hr;
    return child == CHILDID_SELF ? ReturnNoText(pszDefaultAction)
                                 : ReturnText(kPressAction, pszDefaultAction);
}

STDMETHODIMP CBalloonAccessible::accSelect(long, VARIANT)
{
    return DISP_E_MEMBERNOTFOUND;
}

STDMETHODIMP CBalloonAccessible::accLocation(long* pxLeft, long* pyTop, long* pcxWidth,
                                             long* pcyHeight, VARIANT varChild)
{
    if (pxLeft == nullptr || pyTop == nullptr || pcxWidth == nullptr || pcyHeight == nullptr)
        return E_POINTER;
    LONG child = 0;
    if (const HRESULT hr = CheckChild(varChild, child); FAILED(hr))
        return hr;
    if (child == CHILDID_SELF)
    {
        // The balloon's own location needs the proxy; without one it is reported as unknown.
        if (Standard() == nullptr)
            return S_FALSE;
        return Standard()->accLocation(pxLeft, pyTop, pcxWidth, pcyHeight, varChild);
    }
    const RECT rect = ChildScreenRect(child);
    *pxLeft = rect.left;
    *pyTop = rect.top;
    *pcxWidth = rect.right - rect.left;
    *pcyHeight = rect.bottom - rect.top;
    return S_OK;
}

STDMETHODIMP CBalloonAccessible::accNavigate(long navDir, VARIANT varStart, VARIANT* pvarEndUpAt)
{
    if (pvarEndUpAt == nullptr)
        return E_POINTER;
    ::VariantInit(pvarEndUpAt);
    LONG child = 0;
    if (const HRESULT hr = CheckChild(varStart, child); FAILED(hr))
        return hr;
    const LONG count = ChildCount();
    LONG target = CHILDID_SELF;
    // From the balloon, first and last child go to 1 and the count, and every other direction is
    // left to the proxy.
    if (child == CHILDID_SELF)
    {
        if (navDir == NAVDIR_FIRSTCHILD)
            target = 1;
        else if (navDir == NAVDIR_LASTCHILD)
            target = count;
        else
            return Standard() != nullptr ? Standard()->accNavigate(navDir, varStart, pvarEndUpAt)
                                         : S_FALSE;
    }
    else if (navDir == NAVDIR_NEXT || navDir == NAVDIR_RIGHT || navDir == NAVDIR_DOWN)
        target = child + 1;
    else if (navDir == NAVDIR_PREVIOUS || navDir == NAVDIR_LEFT || navDir == NAVDIR_UP)
        target = child - 1;
    // Stepping off either end gives S_FALSE: at child 2 of 2, NAVDIR_NEXT asks for 3 and finds
    // nothing.
    if (target < 1 || target > count)
        return S_FALSE;
    SetChild(pvarEndUpAt, target);
    return S_OK;
}

STDMETHODIMP CBalloonAccessible::accHitTest(long xLeft, long yTop, VARIANT* pvarChild)
{
    if (pvarChild == nullptr)
        return E_POINTER;
    ::VariantInit(pvarChild);
    if (m_hWnd == nullptr)
        return RPC_E_DISCONNECTED;
    const POINT point = {xLeft, yTop};
    for (LONG child = ChildCount(); child >= 1; --child)
    {
        // The close button first: without an action button it lies inside the action.
        const RECT rect = ChildScreenRect(child);
        if (::PtInRect(&rect, point))
        {
            SetChild(pvarChild, child);
            return S_OK;
        }
    }
    RECT window = {};
    ::GetWindowRect(m_hWnd, &window);
    // A point inside the window but on no button is the balloon itself; one outside the window is
    // nothing here.
    if (!::PtInRect(&window, point))
        return S_FALSE;
    SetChild(pvarChild, CHILDID_SELF);
    return S_OK;
}

STDMETHODIMP CBalloonAccessible::accDoDefaultAction(VARIANT varChild)
{
    LONG child = 0;
    if (const HRESULT hr = CheckChild(varChild, child); FAILED(hr))
        return hr;
    if (child == CHILDID_SELF)
        return DISP_E_MEMBERNOTFOUND;
    // Posted, as readers expect the call to return at once; the balloon then closes as a
    // click on that button closes it.
    const WPARAM command = child == kCloseChild ? IDCANCEL : IDOK;
    return ::PostMessageW(m_hWnd, WM_COMMAND, command, 0) ? S_OK
                                                          : HRESULT_FROM_WIN32(::GetLastError());
}

STDMETHODIMP CBalloonAccessible::put_accName(VARIANT, BSTR)
{
    // Names and values are not writable.
    return E_NOTIMPL;
}

STDMETHODIMP CBalloonAccessible::put_accValue(VARIANT, BSTR)
{
    return E_NOTIMPL;
}
