#include "HiddenDesktop.h"

HiddenDesktop::HiddenDesktop(const std::wstring& stationName)
    : m_hStation(::CreateWindowStationW(stationName.c_str(), 0, WINSTA_ALL_ACCESS, nullptr)),
      m_strName(stationName + L"\\Default")
{
    if (m_hStation == nullptr)
        return;
    // A desktop is made in the calling process's window station: the test's own is set
    // back at once.
    const HWINSTA own = ::GetProcessWindowStation();
    if (!::SetProcessWindowStation(m_hStation))
        return;
    m_hDesktop = ::CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    ::SetProcessWindowStation(own);
}

HiddenDesktop::~HiddenDesktop()
{
    if (m_hDesktop != nullptr)
        ::CloseDesktop(m_hDesktop);
    if (m_hStation != nullptr)
        ::CloseWindowStation(m_hStation);
}
