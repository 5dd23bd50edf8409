#pragma once

#include <windows.h>

#include <string>

// A window bound to one C++ object. Every message of a bound window reaches the object's
// WindowProc, which dispatches what the class handles and passes the rest to Default().
// The object is bound at the first message of its creation (CreateEx) or when an existing
// window is subclassed (a dialog or one of its controls), and unbound after WM_NCDESTROY,
// when PostNcDestroy runs.
class CWnd
{
  public:
    CWnd() noexcept = default;
    // A window still bound is destroyed (one the object created) or given back its own
    // procedure (one it subclassed) without reaching the object any more.
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // className may be MAKEINTATOM(atom) of a class registered with WndProc.
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                  const RECT& rect, HWND owner, UINT_PTR id);
    // Binds an existing window; Default() then calls the procedure it had.
    BOOL SubclassWindow(HWND window);

    HWND GetSafeHwnd() const noexcept { return m_hWnd; }
    BOOL DestroyWindow();
    BOOL ShowWindow(int command) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE) const;
    std::wstring GetWindowText() const;
    void SetWindowText(const std::wstring& text) const;

    // The owner of a window made without an explicit parent. The updater has no main
    // window, so such a window has none.
    static HWND GetSafeOwner() noexcept { return nullptr; }
    // The object bound to a window, or null.
    static CWnd* FromHandlePermanent(HWND window) noexcept;
    // The one window procedure of every class the program registers.
    static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_hWnd = nullptr;

  protected:
    // The class's message map; this base passes every message to Default().
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled.
    LRESULT Default();
    // Runs once the window is gone and the object unbound: nothing may touch the window
    // any more, and an object that owns itself may delete itself here.
    virtual void PostNcDestroy();

  private:
    void Attach(HWND window);
    void Detach();

    // The procedure a subclassed window had; DefWindowProcW for a window of our own class.
    WNDPROC m_pfnSuper = ::DefWindowProcW;
    bool m_bSubclassed = false;
    // The message WindowProc is handling, for Default().
    MSG m_msgCurrent = {};
};
