/*
 * Turns one manifest "app" element into a CUpdateInfo and decides whether it may be stored. The
 * constructor reads "appid" and "ver", then walks the children and passes "versioninfo" and
 * "config" to readers that set members from each value element's text. A rollout, size or digest
 * value that cannot be parsed leaves a flag set and its value empty, and Validate turns these into
 * the first EntryFault that applies. The size and digest parsers accept only strict forms.
 */
#include "UpdateInfo.h"

#include "decision/RolloutShare.h"
#include "decision/UtcTime.h"
#include "framework/RegistryText.h"
#include "XmlNode.h"

namespace
{
// A whole number of days, digits only, in the rollout's bounds.
std::optional<uint32_t> ParseRolloutDays(std::wstring_view text)
{
    // More digits than any number of days in bounds may have, leading zeros aside.
    constexpr size_t kMaxDigits = 9;
    // Leading zeros are ignored for the length limit, so "0007" passes it. Text of zeros only
    // skips the limit, parses to 0, and the bounds below decide it.
    const size_t first = text.find_first_not_of(L'0');
    if (text.empty() || text.find_first_not_of(L"0123456789") != std::wstring_view::npos ||
        (first != std::wstring_view::npos && text.size() - first > kMaxDigits))
        return std::nullopt;
    uint32_t days = 0;
    // With at most 9 significant digits the value stays below 10^9, so the uint32_t sum cannot
    // overflow. For example, "030" gives 30.
    for (const wchar_t digit : text)
        days = days * 10 + static_cast<uint32_t>(digit - L'0');
    if (days < kMinRolloutDays || days > kMaxRolloutDays)
        return std::nullopt;
    return days;
}
} // namespace

std::optional<ULONGLONG> ParseInstallerSize(std::wstring_view text)
{
    if (text.empty())
        return std::nullopt;
    ULONGLONG size = 0;
    for (const wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        const auto digit = static_cast<ULONGLONG>(c - L'0');
        // Refuses a digit that would carry the value past 64 bits. For example,
        // 1844674407370955161 followed by 5 fits and gives the largest value, while followed by 6
        // it fails, since (2^64-1-6)/10 is 1844674407370955160.
        if (size > (~0ULL - digit) / 10)
            return std::nullopt;
        size = size * 10 + digit;
    }
    return size;
}

std::optional<std::array<BYTE, 32>> ParseInstallerSha256(std::wstring_view text)
{
    const auto nibble = [](wchar_t c) -> int {
        if (c >= L'0' && c <= L'9')
            return c - L'0';
        if (c >= L'a' && c <= L'f')
            return c - L'a' + 10;
        if (c >= L'A' && c <= L'F')
            return c - L'A' + 10;
        return -1;
    };
    std::array<BYTE, 32> digest = {};
    // Exactly 64 characters, with no prefix, spaces or separators.
    if (text.size() != 2 * digest.size())
        return std::nullopt;
    for (size_t i = 0; i < digest.size(); ++i)
    {
        const int high = nibble(text[2 * i]);
        const int low = nibble(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The high nibble comes first, so "a0" gives 0xA0.
        digest[i] = static_cast<BYTE>(high << 4 | low);
    }
    return digest;
}

CUpdateInfo::CUpdateInfo(IXMLDOMNode* app)
{
    ReadApp(app);
}

EntryFault CUpdateInfo::Validate() const
{
    // The order of these checks decides which fault an entry gets. For example, a "link" entry
    // that lacks both "downloadpage" and "message" gets ENTRY_NO_DOWNLOADPAGE.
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
    // A lone rollout element is refused before the form of either value is looked at.
    if (m_bRolloutStartGiven != m_bRolloutDaysGiven)
        return ENTRY_ROLLOUT_INCOMPLETE;
    if (m_bRolloutStartGiven && !m_nRolloutStart)
        return ENTRY_BAD_ROLLOUT_START;
    if (m_bRolloutDaysGiven && !m_nRolloutDays)
        return ENTRY_BAD_ROLLOUT_DAYS;
    if (m_bBadSha256)
        return ENTRY_BAD_SHA256;
    if (m_bBadSize)
        return ENTRY_BAD_SIZE;
    return ENTRY_VALID;
}

void CUpdateInfo::ReadApp(IXMLDOMNode* app)
{
    // When either attribute cannot be read, no child is looked at, so the type stays
    // UPDATE_UNKNOWN. Without "appid", "ver" is not read either.
    if (!ReadAttribute(app, L"appid", m_strAppId) || !ReadAttribute(app, L"ver", m_strVersion))
        return;
    ForEachChild(app, [this](IXMLDOMNode* child, std::wstring_view name) {
        if (name == L"versioninfo")
            ReadVersionInfo(child);
        else if (name == L"config")
            ReadConfig(child);
        // Returning true keeps the walk going, so children with other names are simply passed
        // over.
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
            // A later "exitcode" replaces this list rather than adding to it.
            m_exitCodes = ParseExitCodeList(text);
        }
        else if (name == L"rolloutstart")
        {
            // The flag is set before parsing, so a value that cannot be read leaves the flag set
            // and the value empty, and Validate reports it.
            m_bRolloutStartGiven = true;
            m_nRolloutStart = ParseUtcTime(text);
        }
        else if (name == L"rolloutdays")
        {
            m_bRolloutDaysGiven = true;
            m_nRolloutDays = ParseRolloutDays(text);
        }
        else if (name == L"size")
        {
            m_ullSize = ParseInstallerSize(text);
            // A later well-formed "size" clears the flag that an earlier malformed one set,
            // because the last element wins.
            m_bBadSize = !m_ullSize;
        }
        else if (name == L"sha256")
        {
            m_sha256 = ParseInstallerSha256(text);
            m_bBadSha256 = !m_sha256;
        }
    });
}

void CUpdateInfo::ReadConfig(IXMLDOMNode* config)
{
    ForEachValueElement(config, [this](std::wstring_view name, std::wstring_view text) {
        // Only "checkurl" is taken from "config"; other value elements are ignored.
        if (name == L"checkurl")
            m_strCheckURL = text;
    });
}
