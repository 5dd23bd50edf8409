/*
 * Holds two test doubles. NotifyRecorder is a message-only window that appends the wParam of every
 * WM_COMMAND it receives. NotifyShellRecorder logs every notify-icon request and tracks which
 * owner and id pairs are present, and one mutex guards all of its state.
 */
#include "NotifyRecorder.h"

NotifyRecorder::NotifyRecorder()
{
    // The class is registered once per process, on the first construction; later recorders reuse
    // the atom.
    static const ATOM atom = [] {
        WNDCLASSEXW description = {sizeof(description)};
        description.lpfnWndProc = &CWnd::WndProc;
        description.hInstance = ::GetModuleHandleW(nullptr);
        description.lpszClassName = L"TestNotifyRecorder";
        return ::RegisterClassExW(&description);
    }();
    // With HWND_MESSAGE as parent the window is message-only: it is never shown and gets only
    // messages sent or posted to it.
    CreateEx(0, MAKEINTATOM(atom), L"", 0, RECT{}, HWND_MESSAGE, 0);
}

LRESULT NotifyRecorder::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND)
        m_results.push_back(wParam);
    // Every message, WM_COMMAND included, still goes on to the base handling.
    return CWnd::WindowProc(message, wParam, lParam);
}

bool NotifyShellRecorder::Notify(DWORD dwMessage, NOTIFYICONDATAW& record)
{
    const std::lock_guard lock(m_mutex);
    m_requests.push_back(Request{dwMessage, record});
    const std::pair<HWND, UINT> icon = {record.hWnd, record.uID};
    // An icon is its owner window plus id. NIM_ADD fails on a pair already there and NIM_DELETE on
    // a missing one. Any other request succeeds only for a present pair. The request is logged
    // either way.
    switch (dwMessage)
    {
    case NIM_ADD:
        return m_icons.insert(icon).second;
    case NIM_DELETE:
        return m_icons.erase(icon) != 0;
    default:
        return m_icons.contains(icon);
    }
}

bool NotifyShellRecorder::GetIconRect(HWND, UINT, RECT& out)
{
    const std::lock_guard lock(m_mutex);
    // With no rectangle set, the call fails, as a shell that does not tell would.
    if (!m_rcIcon)
        return false;
    out = *m_rcIcon;
    return true;
}

std::vector<NotifyShellRecorder::Request> NotifyShellRecorder::Requests() const
{
    const std::lock_guard lock(m_mutex);
    // A copy taken under the lock, so the caller can read it while other threads keep notifying.
    return m_requests;
}

void NotifyShellRecorder::SetIconRect(std::optional<RECT> rect)
{
    const std::lock_guard lock(m_mutex);
    m_rcIcon = rect;
}

bool NotifyShellRecorder::HasIcon(HWND hwndOwner, UINT nIconId) const
{
    const std::lock_guard lock(m_mutex);
    return m_icons.contains({hwndOwner, nIconId});
}

void NotifyShellRecorder::Restart()
{
    const std::lock_guard lock(m_mutex);
    // Only the icons are forgotten; the request log stays.
    m_icons.clear();
}
