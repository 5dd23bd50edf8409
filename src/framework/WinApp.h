#pragma once

#include <windows.h>

#include <string>

// The application object: the program has exactly one, built as a global before the
// entry point runs. The entry point hands control to InitInstance; a FALSE answer ends
// the process at once, TRUE runs the message loop until WM_QUIT.
class CWinApp
{
  public:
    CWinApp() noexcept;
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance();
    virtual int Run();

    // Names the maker under whose key the framework keeps its own profile settings.
    void SetRegistryKey(const wchar_t* company);
    const std::wstring& GetRegistryKey() const noexcept { return m_strRegistryKey; }

    static CWinApp* GetApp() noexcept { return s_pApp; }

    HINSTANCE m_hInstance = nullptr;

  private:
    std::wstring m_strRegistryKey;
    static CWinApp* s_pApp;
};

// Runs the application object: the body of the program's entry point.
int RunApplication(HINSTANCE instance);
