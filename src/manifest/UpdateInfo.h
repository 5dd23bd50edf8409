#pragma once

#include "ui/UpdateTheme.h"
#include "UpdateType.h"

#include <windows.h>

#include <msxml2.h>

#include <string>

// One "app" entry of a manifest: the offered version of one application and how it
// reaches the user. Copies own their own strings and theme icons.
class CUpdateInfo
{
  public:
    CUpdateInfo() = default;
    // Reads the "app" element.
    explicit CUpdateInfo(IXMLDOMNode* app);

    // Whether the entry names a known kind and carries everything that kind needs.
    bool IsValid() const;

    UpdateType m_nType = UPDATE_UNKNOWN;
    std::wstring m_strAppId;
    std::wstring m_strVersion;
    std::wstring m_strDownloadLink;
    std::wstring m_strParameters;
    bool m_bCheckExitCode = false;
    DWORD m_dwExitCode = 0;
    std::wstring m_strDownloadPage;
    std::wstring m_strTitle;
    std::wstring m_strMessage;
    std::wstring m_strCheckURL;
    CUpdateTheme m_theme;

  private:
    void ReadApp(IXMLDOMNode* app);
    void ReadVersionInfo(IXMLDOMNode* versionInfo);
    void ReadConfig(IXMLDOMNode* config);
};
