#pragma once

#include "decision/DesktopPresence.h"
#include "decision/ManifestAcceptance.h"
#include "decision/ReleaseDecision.h"
#include "decision/UpdateMode.h"
#include "decision/UpdateType.h"

#include <windows.h>

#include <cstdint>

// What the next run does about one product, decided from readings alone: the updater acts
// on each stage's answer as it reaches it, and `manifestcheck --explain` puts the same
// stages together for a support desk, so the two cannot disagree.

// The answer as a whole, one word each (ProductDecisionWord).
enum ProductDecision
{
    DECISION_NOT_DUE,
    // The policy keeps the product from its check: mode 0, or a manifest address that is
    // not https under https only. Nothing is requested or written.
    DECISION_NOT_CHECKED,
    // Due, but the explanation was told to make no request.
    DECISION_NOT_FETCHED,
    // The manifest could not be fetched or read: nothing is written, the product stays due.
    DECISION_MANIFEST_FAILED,
    // The manifest's signature, freshness or expiry does not hold.
    DECISION_MANIFEST_REFUSED,
    // The manifest has no entry for the product: nothing is written.
    DECISION_NO_ENTRY,
    // The check is recorded; nothing is offered.
    DECISION_NOT_NEWER,
    // A newer version that a rule keeps back: the check is recorded, nothing is shown.
    DECISION_HELD_BACK,
    // Whether the product is in a staged rollout turns on an installation id not made yet.
    DECISION_ROLLOUT_UNDECIDED,
    // A silent update is downloaded, verified and run now.
    DECISION_INSTALL,
    // An offer is shown now.
    DECISION_OFFER,
    // Nothing is recorded: the product stays due and a later run tries again.
    DECISION_POSTPONED,
};

// The decision's word: "not-due", "not-checked", ..., "postponed".
const wchar_t* ProductDecisionWord(ProductDecision decision);

// What the store and the policy say before anything is requested.
struct CheckReading
{
    FILETIME ftLastUpdate = {};
    // The stored interval and the policy's minimum, in milliseconds (0: none).
    DWORD dwInterval = 0;
    DWORD dwMinimumInterval = 0;
    // The current local time.
    FILETIME ftNow = {};
    // The run falls into the administrator's daily window without checks.
    bool bSuppressed = false;
    UpdateMode nMode = UPDATE_MODE_MANIFEST;
    bool bRequireHttps = false;
    bool bManifestHttps = false;
};

// Whether a product's manifest is requested.
enum CheckVerdict
{
    CHECK_DUE,
    CHECK_NOT_DUE,
    // The daily window without checks: the run checks nothing.
    CHECK_SUPPRESSED,
    // The policy's mode is 0.
    CHECK_OFF,
    // Only https, and the manifest's address is not.
    CHECK_MANIFEST_NOT_HTTPS,
};

// The local time at which the product is due: its last check plus the longer of the stored
// interval and the policy's minimum, wrapping like any 64-bit FILETIME.
FILETIME DueTime(const CheckReading& reading);

// Due first, then the policy (the daily window, the mode, https only): a product that is not
// due is not counted as kept back.
CheckVerdict DecideCheck(const CheckReading& reading);

// Whether the run counts the product among the due ones, and asks it whether the signature of
// its manifest's address is wanted: a manifest the policy refuses for not being https is
// counted, its refusal is told.
bool IsCounted(CheckVerdict verdict);

// Whether the offered version is newer than the installed one. The difference wraps as the
// stored numbers always did: an offered version that reads as negative can still be newer.
bool IsNewerVersion(int64_t installed, int64_t offered);

// What the machine and the policy say about an entry that offers a newer version, read
// just before its update would start.
struct ActionReading
{
    UpdateType nType = UPDATE_UNKNOWN;
    UpdateMode nMode = UPDATE_MODE_MANIFEST;
    bool bRequireHttps = false;
    // A link's download page is an https address.
    bool bPageHttps = false;
    DesktopPresence presence;
    // Why a download nobody asked for is held (DownloadHold flags); read only where
    // IsHoldWeighed says so.
    unsigned nHold = 0;
};

// How an update that offers a newer version goes.
enum ActionVerdict
{
    // No one can see the offer, or a silent update's elevation prompt, now.
    ACTION_POSTPONED,
    // Ask first: a silent update or a predownload is offered, then downloaded.
    ACTION_ASK_FIRST,
    // A silent update whose download is held.
    ACTION_HELD_POSTPONED,
    // A predownload whose download is held: offered first, then downloaded.
    ACTION_HELD_OFFERED,
    // Only https, and the link's page is not: no offer is shown, the check is recorded.
    ACTION_PAGE_NOT_HTTPS,
    // The silent update runs.
    ACTION_INSTALL,
    // The entry's own offer is shown.
    ACTION_OFFER,
};

// The kind whose windows the update shows: asked first, a silent update or a predownload is
// an offer followed by the download dialog, as a downloadlink is.
UpdateType ShownType(const ActionReading& reading);

// Whether the hold on downloads nobody asked for is weighed for this update: a silent update
// or a predownload, not asked first, that someone can see now.
bool IsHoldWeighed(const ActionReading& reading);

// In this order: no one can see it, ask first, the hold, https only for a link's page.
ActionVerdict DecideAction(const ActionReading& reading);

// Everything the explanation of one product is made from.
struct ProductReadings
{
    CheckReading check;
    // The explanation makes no request: a due product is not fetched.
    bool bOffline = false;
    // The product's judgement of the manifest it fetched; left accepted when none was fetched.
    ManifestVerdict nManifest = MANIFEST_ACCEPTED;
    // The manifest was fetched and read; it holds an entry for the product.
    bool bManifestLoaded = false;
    bool bEntry = false;
    int64_t nInstalled = 0;
    int64_t nOffered = 0;
    ReleaseVerdict nRelease = RELEASE_OFFERED;
    ActionReading action;
};

// The stages' answers that the explanation gives, and its word.
struct ProductExplanation
{
    ProductDecision nDecision = DECISION_NOT_DUE;
    CheckVerdict nCheck = CHECK_NOT_DUE;
    // Set when the entry offers a newer version.
    ActionVerdict nAction = ACTION_OFFER;
};

// The stages in the run's order, each the one the run calls.
ProductExplanation ExplainProduct(const ProductReadings& readings);
