#pragma once

#include <windows.h>

#include <string>

// A window station of the test's own with one desktop: no user sees or types on it, as
// on the window station of a task run whether the user is logged on or not. Both are
// closed again with the object.
class HiddenDesktop
{
  public:
    explicit HiddenDesktop(const std::wstring& stationName);
    ~HiddenDesktop();
    HiddenDesktop(const HiddenDesktop&) = delete;
    HiddenDesktop& operator=(const HiddenDesktop&) = delete;

    bool IsMade() const { return m_hDesktop != nullptr; }
    // "station\desktop", as a process is started on it.
    const std::wstring& Name() const { return m_strName; }

  private:
    HWINSTA m_hStation = nullptr;
    HDESK m_hDesktop = nullptr;
    std::wstring m_strName;
};
