#pragma once

#include "decision/ReleaseDecision.h"
#include "decision/SuppressionWindow.h"
#include "PolicyTable.h"
#include "PolicyValue.h"
#include "ProductPolicy.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which of the two policy keys a value was read from.
enum PolicySource
{
    POLICY_FROM_MACHINE, // HKEY_LOCAL_MACHINE
    POLICY_FROM_USER,    // HKEY_CURRENT_USER
};

// One value read from a policy key: a policy of one value, one entry of a list policy, or
// (damaged, with an empty entry name) a list policy's key that could not be read.
struct CPolicySetting
{
    const CPolicyDefinition* m_pPolicy = nullptr;
    // A list entry's value name, which names a product as its key under the maker key.
    std::wstring m_strEntry;
    PolicySource m_nSource = POLICY_FROM_MACHINE;
    CPolicyValue m_value;
};

// The setting's name as the log shows it: `RequireHttps`, `ProductUpdate for "ExampleApp"`
// (the log doubles a backslash, so the registry's notation would read badly there).
std::wstring PolicySettingName(const CPolicySetting& setting);

// The publisher a product's installers must be signed by, where the policy names one.
struct CPolicyPublisher
{
    enum State
    {
        PUBLISHER_NONE,    // no policy: the product's own "Publisher" value holds
        PUBLISHER_NAMED,   // m_strName, over the product's own value
        PUBLISHER_DAMAGED, // an entry that cannot be read: no installer may run
    };
    State m_nState = PUBLISHER_NONE;
    std::wstring m_strName;
    // The entry it came from; null for PUBLISHER_NONE.
    const CPolicySetting* m_pSetting = nullptr;
};

// The daily window in which no run checks anything, from its three values: all three valid,
// or none of them set.
struct CPolicySuppression
{
    enum State
    {
        SUPPRESSION_NONE,    // none of the three is set
        SUPPRESSION_SET,     // all three are valid: the window below
        SUPPRESSION_IGNORED, // one or two are set, or one is damaged: no window
    };
    State m_nState = SUPPRESSION_NONE;
    DWORD m_dwStartHour = 0;
    DWORD m_dwStartMinute = 0;
    DWORD m_dwDurationMinutes = 0;
    // The winning settings of "UpdatesSuppressedStartHour", "UpdatesSuppressedStartMin" and
    // "UpdatesSuppressedDurationMin", in this order; null where one is not set.
    const CPolicySetting* m_apSettings[3] = {};

    // The window the three values set (meaningful only when SUPPRESSION_SET).
    CSuppressionWindow Window() const
    {
        return {m_dwStartHour * 60 + m_dwStartMinute, m_dwDurationMinutes};
    }
};

// The window that keeps the run from checking anything when it holds at `local`, the run's
// start; none outside it, and none for a window that is not set or is ignored.
std::optional<CSuppressionWindow> SuppressingWindow(const CPolicySuppression& suppression,
                                                    const SYSTEMTIME& local);

// How the product's "ProductTargetVersionPrefix" entry (`setting`, null when there is none)
// judges the offered `version`.
TargetPrefixReading JudgeTargetPrefix(const CPolicySetting* setting, const std::wstring& version);

// The administrator's policy: the values under SOFTWARE\Policies\Quorvane\Updater of the
// machine and of the user, read once and never written. The machine's value of a name wins
// over the user's, and hides it even when the machine's is damaged. A damaged guard counts
// as on and a damaged publisher admits no installer; any other damaged value is ignored.
// Product names match list entries as the registry matches names.
class CPolicyStore
{
  public:
    // Reads both keys; either may be null, which is no policy there. The keys are not kept.
    CPolicyStore(HKEY machineKey, HKEY userKey);

    // Opens this machine's and user's policy keys and reads them; a missing key is no
    // policy.
    static CPolicyStore Read();

    // The store hands out pointers into itself.
    CPolicyStore(const CPolicyStore&) = delete;
    CPolicyStore& operator=(const CPolicyStore&) = delete;
    CPolicyStore(CPolicyStore&&) = default;
    CPolicyStore& operator=(CPolicyStore&&) = default;

    CProductPolicy GetProductPolicy(std::wstring_view product) const;

    // The setting that gives the product its mode, first valid of: the machine's
    // "ProductUpdate" entry, the machine's "UpdateDefault", the user's entry, the user's
    // "UpdateDefault". Null when none does: the mode is then UPDATE_MODE_MANIFEST.
    const CPolicySetting* GetModeSetting(std::wstring_view product) const;

    CPolicyPublisher GetProductPublisher(std::wstring_view product) const;

    // Whether an on/off policy of one value is on: its winning setting is 1, or is a
    // damaged guard.
    bool IsOn(PolicyId policy) const;

    // Whether `setting`, one of this store's, is a damaged guard that decides: it counts
    // as on.
    bool CountsAsOn(const CPolicySetting& setting) const;

    // "MinimumCheckIntervalMinutes" in milliseconds; 0 when none is in force.
    DWORD GetMinimumCheckInterval() const;

    CPolicySuppression GetSuppression() const;

    // The setting that decides a policy of one value, or a list policy's entry for a
    // product: the machine's when there is one, damaged or not, else the user's; null when
    // neither key has it.
    const CPolicySetting* GetWinningSetting(PolicyId policy, std::wstring_view product = {}) const;

    // The valid settings that decide something, machine's first, each in reading order: a
    // user's value hidden by the machine's of the same name is left out, and so is a
    // user's "ProductUpdate" entry where the machine's "UpdateDefault" decides.
    std::vector<const CPolicySetting*> GetSettingsInForce() const;

    // Every damaged value of both keys, machine's first.
    std::vector<const CPolicySetting*> GetDamagedSettings() const;

  private:
    void ReadKey(HKEY key, PolicySource source);
    void ReadList(HKEY key, const CPolicyDefinition& policy, PolicySource source);
    // The setting of that source, valid or damaged; for a list entry, also the damaged
    // list key of that source that it could not be read from.
    const CPolicySetting* Find(PolicyId policy, std::wstring_view entry, PolicySource source) const;

    std::vector<CPolicySetting> m_settings;
};
