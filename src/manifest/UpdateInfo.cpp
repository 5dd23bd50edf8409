#include "UpdateInfo.h"

#include "XmlNode.h"

#include "framework/RegistryText.h"

#include <cwchar>

CUpdateInfo::CUpdateInfo(IXMLDOMNode* app)
{
    ReadApp(app);
}

EntryFault CUpdateInfo::Validate() const
{
    if (m_strAppId.empty())
        return ENTRY_NO_APPID;
    if (m_strVersion.empty())
        return ENTRY_NO_VERSION;
    // Recorded, it would be read back as no version at all, and the same update would
    // install at every check.
    if (m_strVersion.size() > kRegistryTextMaxChars)
        return ENTRY_VERSION_TOO_LONG;
    if (m_nType == UPDATE_UNKNOWN)
        return ENTRY_UNKNOWN_TYPE;
    if (m_nType == UPDATE_LINK && m_strDownloadPage.empty())
        return ENTRY_NO_DOWNLOADPAGE;
    if (m_nType != UPDATE_LINK && m_strDownloadLink.empty())
        return ENTRY_NO_DOWNLOADLINK;
    if (m_nType != UPDATE_SILENT && m_strMessage.empty())
        return ENTRY_NO_MESSAGE;
    return ENTRY_VALID;
}

void CUpdateInfo::ReadApp(IXMLDOMNode* app)
{
    if (!ReadAttribute(app, L"appid", m_strAppId) || !ReadAttribute(app, L"ver", m_strVersion))
        return;
    ForEachChild(app, [this](IXMLDOMNode* child, std::wstring_view name) {
        if (name == L"versioninfo")
            ReadVersionInfo(child);
        else if (name == L"config")
            ReadConfig(child);
        return true;
    });
}

// Every value element sets its member again when it recurs, so the last one in document
// order wins, also across several "versioninfo" elements.
void CUpdateInfo::ReadVersionInfo(IXMLDOMNode* versionInfo)
{
    ForEachValueElement(versionInfo, [this](std::wstring_view name, std::wstring_view text) {
        if (name == L"type")
            m_nType = ParseUpdateType(text);
        else if (name == L"downloadlink")
            m_strDownloadLink = text;
        else if (name == L"parameters")
            m_strParameters = text;
        else if (name == L"downloadpage")
            m_strDownloadPage = text;
        else if (name == L"title")
            m_strTitle = text;
        else if (name == L"message")
            m_strMessage = text;
        else if (name == L"theme")
            m_strTheme = text;
        else if (name == L"exitcode")
        {
            m_bCheckExitCode = true;
            m_dwExitCode = std::wcstoul(std::wstring(text).c_str(), nullptr, 10);
        }
    });
}

void CUpdateInfo::ReadConfig(IXMLDOMNode* config)
{
    ForEachValueElement(config, [this](std::wstring_view name, std::wstring_view text) {
        if (name == L"checkurl")
            m_strCheckURL = text;
    });
}
