#pragma once

#include "decision/ManifestAcceptance.h"
#include "decision/RolloutShare.h"
#include "decision/SuppressionWindow.h"
#include "manifest/ManifestMap.h"
#include "manifest/UpdateInfo.h"
#include "policy/PolicyStore.h"

#include <cstdint>
#include <optional>
#include <string>

// The lines about a product's check that the run log writes and the explanation of the next
// run gives as its reasons.

// A policy value as the log names it: `RequireHttps = 1 (machine policy)`.
std::wstring PolicySettingText(const CPolicySetting& setting);

// "not due until 2026-12-18T09:30:00 local time", `due` a local time; or, for a due time
// beyond any date, that its next check lies beyond any date.
std::wstring NotDueText(const FILETIME& due);
// "not checked: ProductUpdate for "Alpha" = 0 (machine policy)".
std::wstring NotCheckedText(const CPolicySetting& modeSetting);
// "manifest http://h/a.xml: not fetched, not https: RequireHttps = 1 (machine policy)".
std::wstring ManifestNotHttpsText(const std::wstring& url, const CPolicySetting& requireHttps);
// "manifest http://h/a.xml: fetched, HTTP 200", "...: fetch failed, 800C0005 ..., HTTP 404",
// "...: fetched earlier in this run", with ", unusable" for a manifest that cannot be read.
std::wstring ManifestFetchText(const std::wstring& url, const ManifestFetch& fetch);
// "manifest refused: expired 2026-12-01T00:00:00Z": why the product takes nothing of the
// manifest it fetched from `url` (ManifestVerdictText), the signature's address as the log
// shows an address.
std::wstring ManifestRefusedText(ManifestVerdict verdict, const CManifestReadings& readings,
                                 const std::wstring& url);
// "entry found", "entry dropped: no \"ver\"" or, without an entry of the id, "no entry for
// this product".
std::wstring EntryMatchText(std::optional<EntryFault> entry);
// A manifest without an entry of the product's id, named by the first five ids it holds,
// so that a misspelt id shows beside them: "no entry for this product; the manifest holds
// "Alpha", "Beta" and 3 more".
std::wstring EntryMissingText(const CUpdateManifest& manifest);
// "installed 1.0, offered 2.0 (silent)", with ": not newer" when it is not.
std::wstring ComparedText(const std::wstring& installed, const CUpdateInfo& update, bool newer);
// Why an update is put off: no one can see its offer (`offer`), or its elevation prompt.
const wchar_t* PostponedText(bool offer);
inline constexpr wchar_t kAskFirstText[] = L"ask first: offered before it is downloaded";
std::wstring PageNotHttpsText(const std::wstring& page);
// "download held: battery saver: postponed" for `hold` (DownloadHold flags), a silent update
// postponed, a predownload offered first.
std::wstring DownloadHeldText(unsigned hold, UpdateType type);

// "updates suppressed: each day from 22:00 for 120 min, ending at 00:00: nothing is checked or
// written in this run", a line of the run's own.
std::wstring SuppressedText(const CSuppressionWindow& window);
// "held back: 2.4 is outside ProductTargetVersionPrefix for "Alpha" = "2.3" (machine policy)",
// or, for a prefix that cannot be read (`damaged`), that every version is held back.
std::wstring TargetPrefixHeldText(const std::wstring& version, const CPolicySetting& setting,
                                  bool damaged);
// How far the staged rollout of `version` has come (ending at `end`, UTC seconds), where this
// installation stands in it (`position` of 2^64, when it has a place) and whether it is offered.
std::wstring RolloutText(const std::wstring& version, const CRolloutShare& share, int64_t end,
                         std::optional<uint64_t> position, bool offered);
// The pilot policy `setting` takes the rollout of `version` whole.
std::wstring RolloutIgnoredText(const std::wstring& version, const CPolicySetting& setting);
