#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

// Refuses, on the thread that makes it and while it lives, the creation of the windows its
// rule picks, as a desktop out of window-system objects would: the rule is asked about each
// new window, by its class name, before the window gets its first message, and may act on
// a window it lets through. One at a time on a thread: a second one is not set.
class WindowRefusal
{
  public:
    // Whether to refuse the window being made.
    using Rule = std::function<bool(HWND window, const std::wstring& className)>;

    explicit WindowRefusal(Rule refuse) : m_refuse(std::move(refuse))
    {
        if (s_pCurrent != nullptr)
            return;
        m_hHook = ::SetWindowsHookExW(WH_CBT, &Hook, nullptr, ::GetCurrentThreadId());
        if (m_hHook != nullptr)
            s_pCurrent = this;
    }
    ~WindowRefusal()
    {
        if (m_hHook == nullptr)
            return;
        ::UnhookWindowsHookEx(m_hHook);
        s_pCurrent = nullptr;
    }
    WindowRefusal(const WindowRefusal&) = delete;
    WindowRefusal& operator=(const WindowRefusal&) = delete;

    bool IsSet() const { return m_hHook != nullptr; }

  private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_CREATEWND && s_pCurrent != nullptr)
        {
            const auto window = reinterpret_cast<HWND>(wParam);
            wchar_t name[256] = {};
            ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
            if (s_pCurrent->m_refuse(window, name))
                return 1;
        }
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // The hook runs on the thread that set it, which finds its refusal here.
    static inline thread_local WindowRefusal* s_pCurrent = nullptr;
    Rule m_refuse;
    HHOOK m_hHook = nullptr;
};
