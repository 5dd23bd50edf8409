#include "Wnd.h"

namespace
{
// The window property that holds the bound object.
constexpr wchar_t kObjectProperty[] = L"Quorvane.CWnd";

// The object whose window CreateEx is creating on this thread: bound at that window's
// first message, before CreateWindowExW returns its handle.
thread_local CWnd* t_pCreating = nullptr;
} // namespace

CWnd::~CWnd()
{
    if (m_hWnd == nullptr)
        return;
    const HWND window = m_hWnd;
    const bool subclassed = m_bSubclassed;
    const WNDPROC super = m_pfnSuper;
    Detach();
    if (subclassed)
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    else
        ::DestroyWindow(window);
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                    const RECT& rect, HWND owner, UINT_PTR id)
{
    t_pCreating = this;
    const HWND window =
        ::CreateWindowExW(exStyle, className, windowName, style, rect.left, rect.top,
                          rect.right - rect.left, rect.bottom - rect.top, owner,
                          reinterpret_cast<HMENU>(id), ::GetModuleHandleW(nullptr), nullptr);
    // Cleared also when the class's procedure is not ours and so never bound the object.
    t_pCreating = nullptr;
    return window != nullptr && m_hWnd == window;
}

BOOL CWnd::SubclassWindow(HWND window)
{
    if (window == nullptr || m_hWnd != nullptr || FromHandlePermanent(window) != nullptr)
        return FALSE;
    Attach(window);
    const auto previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WndProc)));
    if (previous == nullptr)
    {
        Detach();
        return FALSE;
    }
    m_pfnSuper = previous;
    m_bSubclassed = true;
    return TRUE;
}

BOOL CWnd::DestroyWindow()
{
    return m_hWnd != nullptr && ::DestroyWindow(m_hWnd);
}

BOOL CWnd::ShowWindow(int command) const
{
    return ::ShowWindow(m_hWnd, command);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) const
{
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

std::wstring CWnd::GetWindowText() const
{
    std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(m_hWnd)) + 1, L'\0');
    text.resize(
        static_cast<size_t>(::GetWindowTextW(m_hWnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

void CWnd::SetWindowText(const std::wstring& text) const
{
    ::SetWindowTextW(m_hWnd, text.c_str());
}

CWnd* CWnd::FromHandlePermanent(HWND window) noexcept
{
    return window == nullptr ? nullptr : static_cast<CWnd*>(::GetPropW(window, kObjectProperty));
}

LRESULT CALLBACK CWnd::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* object = FromHandlePermanent(window);
    if (object == nullptr && t_pCreating != nullptr)
    {
        object = t_pCreating;
        t_pCreating = nullptr;
        object->Attach(window);
    }
    if (object == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);

    // Handlers may send messages to their own window, so the outer message comes back.
    const MSG outer = object->m_msgCurrent;
    object->m_msgCurrent = MSG{window, message, wParam, lParam};
    const LRESULT result = object->WindowProc(message, wParam, lParam);
    if (message == WM_NCDESTROY)
    {
        object->Detach();
        object->PostNcDestroy();
        return result;
    }
    // A handler may have destroyed the window, and PostNcDestroy may have deleted the
    // object with it: only an object still bound to its window is touched again.
    if (FromHandlePermanent(window) == object)
        object->m_msgCurrent = outer;
    return result;
}

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM)
{
    return Default();
}

LRESULT CWnd::Default()
{
    return ::CallWindowProcW(m_pfnSuper, m_msgCurrent.hwnd, m_msgCurrent.message,
                             m_msgCurrent.wParam, m_msgCurrent.lParam);
}

void CWnd::PostNcDestroy() {}

void CWnd::Attach(HWND window)
{
    m_hWnd = window;
    ::SetPropW(window, kObjectProperty, this);
}

void CWnd::Detach()
{
    ::RemovePropW(m_hWnd, kObjectProperty);
    m_hWnd = nullptr;
    m_pfnSuper = ::DefWindowProcW;
    m_bSubclassed = false;
}
