/*
 * Turns a product's readings into what the next run does with it. ExplainProduct works as a chain:
 * DecideCheck covers schedule and policy, then come the manifest verdict, entry, version and
 * rollout, and last DecideAction weighs presence, mode and hold. The first step that stops the
 * product sets its decision, and only the last step fills nAction. ProductDecisionWord gives the
 * keyword the text and JSON outputs print.
 */
#include "decision/ProductDecision.h"

#include <algorithm>

namespace
{
// A silent update and a predownload download their installers before anyone is asked.
bool IsUnasked(UpdateType type)
{
    return type == UPDATE_SILENT || type == UPDATE_PREDOWNLOAD;
}

bool IsAskedFirst(const ActionReading& reading)
{
    // A silent update or predownload in the ask-first mode is treated as an offer: ShownType shows
    // it as a download link, and DecideAction returns ACTION_ASK_FIRST.
    return IsUnasked(reading.nType) && reading.nMode == UPDATE_MODE_ASK_FIRST;
}

ProductDecision ActionDecision(ActionVerdict verdict)
{
    switch (verdict)
    {
    case ACTION_POSTPONED:
    case ACTION_HELD_POSTPONED:
        return DECISION_POSTPONED;
    case ACTION_PAGE_NOT_HTTPS:
        return DECISION_HELD_BACK;
    case ACTION_INSTALL:
        return DECISION_INSTALL;
    // Asking first, a held offer and a plain offer all put an offer before the user.
    default:
        return DECISION_OFFER;
    }
}
} // namespace

const wchar_t* ProductDecisionWord(ProductDecision decision)
{
    switch (decision)
    {
    case DECISION_NOT_DUE:
        return L"not-due";
    case DECISION_NOT_CHECKED:
        return L"not-checked";
    case DECISION_NOT_FETCHED:
        return L"not-fetched";
    case DECISION_MANIFEST_FAILED:
        return L"manifest-failed";
    case DECISION_MANIFEST_REFUSED:
        return L"manifest-refused";
    case DECISION_NO_ENTRY:
        return L"no-entry";
    case DECISION_NOT_NEWER:
        return L"not-newer";
    case DECISION_HELD_BACK:
        return L"held-back";
    case DECISION_ROLLOUT_UNDECIDED:
        return L"rollout-undecided";
    case DECISION_INSTALL:
        return L"install";
    case DECISION_OFFER:
        return L"offer";
    case DECISION_POSTPONED:
        return L"postponed";
    }
    return L"";
}

FILETIME DueTime(const CheckReading& reading)
{
    ULARGE_INTEGER due;
    due.LowPart = reading.ftLastUpdate.dwLowDateTime;
    due.HighPart = reading.ftLastUpdate.dwHighDateTime;
    // Milliseconds to 100-nanosecond units. The stored interval stays the manifests'; only
    // the decision takes the longer.
    const DWORD interval = std::max(reading.dwInterval, reading.dwMinimumInterval);
    // One hour, 3,600,000 ms, adds 36,000,000,000 units; with a one-day minimum the day wins and
    // adds 864,000,000,000.
    due.QuadPart += static_cast<ULONGLONG>(interval) * 10000;
    return {due.LowPart, due.HighPart};
}

CheckVerdict DecideCheck(const CheckReading& reading)
{
    const FILETIME due = DueTime(reading);
    // Before the due time nothing else is weighed; a due product is then tested for suppression,
    // the off mode and the HTTPS policy, in that order.
    if (::CompareFileTime(&reading.ftNow, &due) < 0)
        return CHECK_NOT_DUE;
    if (reading.bSuppressed)
        return CHECK_SUPPRESSED;
    if (reading.nMode == UPDATE_MODE_OFF)
        return CHECK_OFF;
    if (reading.bRequireHttps && !reading.bManifestHttps)
        return CHECK_MANIFEST_NOT_HTTPS;
    return CHECK_DUE;
}

bool IsCounted(CheckVerdict verdict)
{
    // A suppressed or switched-off check is not counted.
    return verdict == CHECK_DUE || verdict == CHECK_MANIFEST_NOT_HTTPS;
}

bool IsNewerVersion(int64_t installed, int64_t offered)
{
    // The difference is taken unsigned, which wraps instead of overflowing, then read as signed.
    // Installed 5 and offered 7 give -2, so 7 is newer; equal versions give 0 and are not newer.
    return static_cast<int64_t>(static_cast<uint64_t>(installed) - static_cast<uint64_t>(offered)) <
           0;
}

UpdateType ShownType(const ActionReading& reading)
{
    return IsAskedFirst(reading) ? UPDATE_DOWNLOADLINK : reading.nType;
}

bool IsHoldWeighed(const ActionReading& reading)
{
    // A hold is weighed only for an update that downloads without asking and can go ahead now.
    return IsUnasked(reading.nType) && !IsAskedFirst(reading) &&
           CanUpdateNow(reading.presence, reading.nType);
}

ActionVerdict DecideAction(const ActionReading& reading)
{
    // Decided before anything is downloaded: an offer no one can see now is made again by a
    // later run, and an elevation prompt no one can see is never asked for.
    if (!CanUpdateNow(reading.presence, ShownType(reading)))
        return ACTION_POSTPONED;
    if (IsAskedFirst(reading))
        return ACTION_ASK_FIRST;
    if (IsHoldWeighed(reading) && reading.nHold != 0)
        return reading.nType == UPDATE_SILENT ? ACTION_HELD_POSTPONED : ACTION_HELD_OFFERED;
    // A page the policy forbids is never offered.
    if (reading.nType == UPDATE_LINK && reading.bRequireHttps && !reading.bPageHttps)
        return ACTION_PAGE_NOT_HTTPS;
    return reading.nType == UPDATE_SILENT ? ACTION_INSTALL : ACTION_OFFER;
}

ProductExplanation ExplainProduct(const ProductReadings& readings)
{
    ProductExplanation explanation;
    explanation.nCheck = DecideCheck(readings.check);
    switch (explanation.nCheck)
    {
    case CHECK_NOT_DUE:
        explanation.nDecision = DECISION_NOT_DUE;
        return explanation;
    case CHECK_SUPPRESSED:
    case CHECK_OFF:
    case CHECK_MANIFEST_NOT_HTTPS:
        explanation.nDecision = DECISION_NOT_CHECKED;
        return explanation;
    case CHECK_DUE:
        break;
    }
    // Offline, nothing is fetched, so the manifest readings are not consulted.
    if (readings.bOffline)
        explanation.nDecision = DECISION_NOT_FETCHED;
    // The run judges a manifest it holds before it looks into it, whether it could be read or
    // not.
    else if (readings.nManifest != MANIFEST_ACCEPTED)
        explanation.nDecision = DECISION_MANIFEST_REFUSED;
    else if (!readings.bManifestLoaded)
        explanation.nDecision = DECISION_MANIFEST_FAILED;
    else if (!readings.bEntry)
        explanation.nDecision = DECISION_NO_ENTRY;
    else if (!IsNewerVersion(readings.nInstalled, readings.nOffered))
        explanation.nDecision = DECISION_NOT_NEWER;
    else if (readings.nRelease == RELEASE_HELD_BACK)
        explanation.nDecision = DECISION_HELD_BACK;
    else if (readings.nRelease == RELEASE_UNDECIDED)
        explanation.nDecision = DECISION_ROLLOUT_UNDECIDED;
    else
    {
        explanation.nAction = DecideAction(readings.action);
        explanation.nDecision = ActionDecision(explanation.nAction);
    }
    return explanation;
}
