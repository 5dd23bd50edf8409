#pragma once

#include "framework/Wnd.h"
#include "ui/NotifyIconShell.h"

#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

// A message-only window of the test's own that records the commands posted to it, as a
// balloon's notify window receives its answer.
class NotifyRecorder : public CWnd
{
  public:
    NotifyRecorder();

    std::vector<WPARAM> m_results;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Stands in for the notification-area service while it lives, as a shell of its own: keeps
// the icons added (adding one twice, or changing or removing one it lacks, fails), records
// every request, on whichever thread it comes, and tells the icons' rectangle it is given.
class NotifyShellRecorder : public CNotifyIconShell::CStandIn
{
  public:
    struct Request
    {
        DWORD dwMessage;
        NOTIFYICONDATAW record;
    };

    bool Notify(DWORD dwMessage, NOTIFYICONDATAW& record) override;
    bool GetIconRect(HWND hwndOwner, UINT nIconId, RECT& out) override;

    std::vector<Request> Requests() const;
    bool HasIcon(HWND hwndOwner, UINT nIconId) const;
    // The shell started again: it knows no icon.
    void Restart();
    // The rectangle told from now on; none: the shell does not tell.
    void SetIconRect(std::optional<RECT> rect);

  private:
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::set<std::pair<HWND, UINT>> m_icons;
    std::optional<RECT> m_rcIcon;
};
