#pragma once

#include "UpdateType.h"

#include <windows.h>

#include <msxml2.h>

#include <string>

// Why an entry is passed over, or ENTRY_VALID for one that is stored. An entry lacking
// several things is given the first of them in this order.
enum EntryFault
{
    ENTRY_VALID,
    ENTRY_NO_APPID,         // "appid" missing or empty; without it nothing else is read
    ENTRY_NO_VERSION,       // "ver" missing or empty
    ENTRY_VERSION_TOO_LONG, // "ver" longer than the registry store's "CurrentVersion" holds
    ENTRY_UNKNOWN_TYPE,     // "type" missing or naming no kind
    ENTRY_NO_DOWNLOADLINK,  // a kind that downloads the installer, without "downloadlink"
    ENTRY_NO_DOWNLOADPAGE,  // "link" without "downloadpage"
    ENTRY_NO_MESSAGE,       // a kind that notifies, without "message"
};

// One "app" entry of a manifest: the offered version of one application and how it
// reaches the user. Copies own their own strings.
class CUpdateInfo
{
  public:
    CUpdateInfo() = default;
    // Reads the "app" element.
    explicit CUpdateInfo(IXMLDOMNode* app);

    // Whether the entry names a known kind and carries everything that kind needs.
    bool IsValid() const { return Validate() == ENTRY_VALID; }
    // The same decision, telling what the entry lacks.
    EntryFault Validate() const;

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
    // The "theme" element's text; empty: no theme, the plain notification. The run loads
    // the theme when it shows the offer.
    std::wstring m_strTheme;

  private:
    void ReadApp(IXMLDOMNode* app);
    void ReadVersionInfo(IXMLDOMNode* versionInfo);
    void ReadConfig(IXMLDOMNode* config);
};
