/*
 * Holds the one application object in a static pointer that its constructor sets, and
 * RunApplication gives it the instance handle, calls InitInstance and, only on TRUE, runs the
 * message loop.
 */
#include "WinApp.h"

CWinApp* CWinApp::s_pApp = nullptr;

CWinApp::CWinApp() noexcept
{
    s_pApp = this;
}

CWinApp::~CWinApp()
{
    if (s_pApp == this)
        s_pApp = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    MSG msg = {};
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0)
    {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // After WM_QUIT, wParam carries the code passed to PostQuitMessage, which becomes the
    // process's result.
    return static_cast<int>(msg.wParam);
}

void CWinApp::SetRegistryKey(const wchar_t* company)
{
    m_strRegistryKey = company;
}

int RunApplication(HINSTANCE instance)
{
    CWinApp* app = CWinApp::GetApp();
    if (app == nullptr)
        return -1;
    app->m_hInstance = instance;
    if (!app->InitInstance())
        return 0;
    return app->Run();
}
