#pragma once

#include "ExitCodeList.h"
#include "UpdateType.h"

#include <windows.h>

#include <msxml2.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
    // A staged rollout that cannot be read: a typo must not release to everyone.
    ENTRY_ROLLOUT_INCOMPLETE, // "rolloutstart" without "rolloutdays", or the other way round
    ENTRY_BAD_ROLLOUT_START,  // "rolloutstart" not a UTC time YYYY-MM-DDThh:mm:ssZ
    ENTRY_BAD_ROLLOUT_DAYS,   // "rolloutdays" not a whole number of days from 1 to 365
    ENTRY_BAD_SHA256,         // "sha256" given, but not 64 hexadecimal digits
    ENTRY_BAD_SIZE,           // "size" given, but not a decimal number of bytes
};

// An installer's size as "size" gives it: decimal digits alone, of a number that fits in
// 64 bits; none for anything else.
std::optional<ULONGLONG> ParseInstallerSize(std::wstring_view text);
// An installer's SHA-256 digest as "sha256" gives it: exactly 64 hexadecimal digits, in
// either letter case; none for anything else.
std::optional<std::array<BYTE, 32>> ParseInstallerSha256(std::wstring_view text);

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
    // The exit codes that count as success, when m_bCheckExitCode is set.
    CExitCodeList m_exitCodes;
    std::wstring m_strDownloadPage;
    std::wstring m_strTitle;
    std::wstring m_strMessage;
    std::wstring m_strCheckURL;
    // The "theme" element's text; empty: no theme, the plain notification. The run loads
    // the theme when it shows the offer.
    std::wstring m_strTheme;
    // The staged rollout, when both "rolloutstart" and "rolloutdays" are given: its start in
    // UTC seconds (decision/UtcTime.h) and its length in days. Each element read but not
    // understood leaves its flag set and its value empty, which makes the entry invalid.
    bool m_bRolloutStartGiven = false;
    std::optional<int64_t> m_nRolloutStart;
    bool m_bRolloutDaysGiven = false;
    std::optional<uint32_t> m_nRolloutDays;

    bool HasRollout() const { return m_nRolloutStart && m_nRolloutDays; }

    // What the installer must be before its signature is looked at: exactly this many bytes,
    // with this SHA-256 digest, each when the entry gives it. A malformed value leaves it
    // unset and the entry invalid.
    std::optional<ULONGLONG> m_ullSize;
    std::optional<std::array<BYTE, 32>> m_sha256;
    bool m_bBadSize = false;
    bool m_bBadSha256 = false;

  private:
    void ReadApp(IXMLDOMNode* app);
    void ReadVersionInfo(IXMLDOMNode* versionInfo);
    void ReadConfig(IXMLDOMNode* config);
};
