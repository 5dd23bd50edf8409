/*
 * Builds the run log's wording for each step of a product's check: policy settings, due times,
 * manifest fetches and verdicts, entry matching, version comparison, download holds, suppression
 * windows, version prefixes and staged rollouts. Each function only formats what it is given and
 * keeps no state. Several reuse PolicySettingText, so a line citing a policy names it the same way
 * each time, and the URLs pass through LoggedUrl before they are written.
 */
#include "report/CheckLogText.h"

#include "decision/SignatureAddress.h"
#include "decision/UtcTime.h"
#include "manifest/UpdateType.h"
#include "policy/DownloadHold.h"
#include "report/RunLogText.h"

#include <cstdio>
#include <iterator>

std::wstring PolicySettingText(const CPolicySetting& setting)
{
    std::wstring text = PolicySettingName(setting);
    // A damaged value shows only the setting's name and source, since it has no value worth
    // printing; any source other than machine policy is labelled user policy.
    if (setting.m_value.IsValid())
        text += L" = " + PolicyValueText(*setting.m_pPolicy, setting.m_value);
    return text +
           (setting.m_nSource == POLICY_FROM_MACHINE ? L" (machine policy)" : L" (user policy)");
}

std::wstring NotDueText(const FILETIME& due)
{
    SYSTEMTIME local = {};
    // The conversion fails for a FILETIME too large for a SYSTEMTIME, which is how a due time
    // beyond any date is told apart; no time-zone conversion happens, so `due` must already be
    // local.
    if (!::FileTimeToSystemTime(&due, &local))
        return L"not due: its next check lies beyond any date";
    // The longest line is 44 characters plus its NUL, well inside 64.
    wchar_t text[64] = {};
    std::swprintf(text, std::size(text), L"not due until %04u-%02u-%02uT%02u:%02u:%02u local time",
                  local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond);
    return text;
}

std::wstring NotCheckedText(const CPolicySetting& modeSetting)
{
    return L"not checked: " + PolicySettingText(modeSetting);
}

std::wstring ManifestNotHttpsText(const std::wstring& url, const CPolicySetting& requireHttps)
{
    return L"manifest " + LoggedUrl(url) + L": not fetched, not https: " +
           PolicySettingText(requireHttps);
}

std::wstring ManifestFetchText(const std::wstring& url, const ManifestFetch& fetch)
{
    std::wstring text = L"manifest " + LoggedUrl(url);
    // A manifest fetched earlier in the run gets no HTTP status here, as that belongs to the
    // earlier fetch's own line.
    if (fetch.bEarlier)
        text += L": fetched earlier in this run";
    else if (FAILED(fetch.hr))
        text += L": fetch failed, " + LoggedResult(fetch.hr);
    else
        text += L": fetched";
    if (!fetch.bEarlier && fetch.dwHttpStatus != 0)
        text += L", HTTP " + std::to_wstring(fetch.dwHttpStatus);
    // Signature and usability are reported only after a fetch that did not fail, and a signature
    // that does not hold is reported in place of unusability.
    if (!FAILED(fetch.hr) && fetch.bUnverified)
        text += L", not read: its signature does not hold";
    else if (!FAILED(fetch.hr) && !fetch.bLoaded)
        text += fetch.strUnusable.empty() ? L", unusable" : L", unusable: " + fetch.strUnusable;
    return text;
}

std::wstring ManifestRefusedText(ManifestVerdict verdict, const CManifestReadings& readings,
                                 const std::wstring& url)
{
    // The signature's own address is preferred when the readings carry one; otherwise it is
    // derived from the manifest URL, and either way LoggedUrl strips it before logging.
    const std::wstring address = readings.m_pSignature != nullptr
                                     ? readings.m_pSignature->m_strAddress
                                     : SignatureAddress(url);
    return L"manifest refused: " + ManifestVerdictText(verdict, readings, LoggedUrl(address));
}

std::wstring EntryMatchText(std::optional<EntryFault> entry)
{
    if (!entry)
        return L"no entry for this product";
    if (*entry == ENTRY_VALID)
        return L"entry found";
    return L"entry dropped: " + std::wstring(EntryFaultText(*entry));
}

std::wstring EntryMissingText(const CUpdateManifest& manifest)
{
    // Seven entries, for example, show the first five ids in quotes followed by " and 2 more".
    constexpr size_t kNamedIds = 5;
    const size_t count = manifest.m_entries.size();
    if (count == 0)
        return L"no entry for this product; the manifest holds no entry";
    std::wstring ids;
    for (size_t index = 0; index < count && index < kNamedIds; ++index)
        ids += (index == 0 ? L"\"" : L", \"") + manifest.m_entries[index].second.m_strAppId + L"\"";
    if (count > kNamedIds)
        ids += L" and " + std::to_wstring(count - kNamedIds) + L" more";
    return L"no entry for this product; the manifest holds " + ids;
}

std::wstring ComparedText(const std::wstring& installed, const CUpdateInfo& update, bool newer)
{
    // UPDATE_UNKNOWN has no keyword of its own, so it is spelled out as "unknown".
    const wchar_t* kind =
        update.m_nType == UPDATE_UNKNOWN ? L"unknown" : UpdateTypeKeyword(update.m_nType);
    // An empty installed version, meaning nothing installed, reads as "(none)".
    return L"installed " + (installed.empty() ? L"(none)" : installed) + L", offered " +
           update.m_strVersion + L" (" + kind + (newer ? L")" : L"): not newer");
}

const wchar_t* PostponedText(bool offer)
{
    return offer ? L"postponed: no one can see an offer now"
                 : L"postponed: its elevation prompt would interrupt the user or go unseen";
}

std::wstring PageNotHttpsText(const std::wstring& page)
{
    return L"offer not shown: download page not https: " + LoggedUrl(page);
}

std::wstring DownloadHeldText(unsigned hold, UpdateType type)
{
    // `hold` is read as flags: exactly HOLD_METERED or exactly HOLD_BATTERY_SAVER names that one
    // reason, and any other value is worded as both.
    const wchar_t* reason = hold == HOLD_METERED ? L"a metered connection"
                            : hold == HOLD_BATTERY_SAVER
                                ? L"battery saver"
                                : L"a metered connection and battery saver";
    // Only a silent update is postponed outright; every other type is offered before its download.
    return std::wstring(L"download held: ") + reason +
           (type == UPDATE_SILENT ? L": postponed" : L": offered before it is downloaded");
}

std::wstring SuppressedText(const CSuppressionWindow& window)
{
    // The end is worked out by WindowEndMinute from the start and duration, so a window from 22:00
    // for 120 minutes ends at 00:00.
    return L"updates suppressed: each day from " + ClockText(window.m_dwStartMinute) + L" for " +
           std::to_wstring(window.m_dwDurationMinutes) + L" min, ending at " +
           ClockText(WindowEndMinute(window)) + L": nothing is checked or written in this run";
}

std::wstring TargetPrefixHeldText(const std::wstring& version, const CPolicySetting& setting,
                                  bool damaged)
{
    // A prefix that cannot be read holds back every version, not just this one.
    if (damaged)
        return L"held back: " + PolicySettingText(setting) +
               L" is no dotted version prefix, so every version is held back";
    return L"held back: " + version + L" is outside " + PolicySettingText(setting);
}

std::wstring RolloutText(const std::wstring& version, const CRolloutShare& share, int64_t end,
                         std::optional<uint64_t> position, bool offered)
{
    std::wstring text = L"staged rollout: " + version;
    // A whole rollout ends the line at once; where this installation stands no longer matters.
    if (share.IsWhole())
        return text + L" reached everyone on " + UtcDateText(end);
    text += L" reaches " + ShareText(share.Fraction()) + L" now, everyone on " + UtcDateText(end);
    if (position)
        text += L"; this installation is at " +
                ShareText(static_cast<double>(*position) / 18446744073709551616.0);
    else if (!share.IsNone())
        text += L"; this installation has no place in it";
    return text + (offered ? L": offered" : L": not yet");
}

std::wstring RolloutIgnoredText(const std::wstring& version, const CPolicySetting& setting)
{
    // Used when the pilot policy makes every staged rollout whole on this machine.
    return L"staged rollout: " + version + L" offered to this machine whole: " +
           PolicySettingText(setting);
}
