/*
 * Reads the administrator's policy values from the machine and user keys into one flat list of
 * settings, then answers each question by searching that list. The machine key is read first, so
 * every machine setting comes before every user one; within a key the table's order holds. A
 * number policy gives at most one setting. A list policy gives one setting per value, or one
 * damaged setting with an empty entry when its subkey cannot be opened. Find and GetWinningSetting
 * carry the machine-over-user rule that the getters build on. Callers get pointers into
 * m_settings, which is filled only while the store is constructed.
 */
#include "PolicyStore.h"

#include "decision/TargetVersionPrefix.h"
#include "framework/RegistryText.h"
#include "framework/UniqueResource.h"

#include <cstdint>
#include <iterator>

namespace
{
// The registry's longest value name, and its NUL.
constexpr DWORD kMaxValueNameChars = 16384;

// The setting of one value that is there: parsed, or damaged when it cannot be read.
CPolicySetting ReadSetting(HKEY key, const CPolicyDefinition& policy, const wchar_t* valueName,
                           std::wstring entry, PolicySource source, LSTATUS& status)
{
    CPolicySetting setting;
    setting.m_pPolicy = &policy;
    setting.m_strEntry = std::move(entry);
    setting.m_nSource = source;
    DWORD type = REG_NONE;
    std::vector<uint8_t> bytes;
    // The status goes back to the caller, which drops the setting on ERROR_FILE_NOT_FOUND.
    // ERROR_MORE_DATA marks the value too long, and any other failure marks it unreadable.
    status = QueryRegistryBytes(key, valueName, type, bytes);
    if (status == ERROR_SUCCESS)
        setting.m_value = ParsePolicyValue(policy, type, bytes);
    else
    {
        setting.m_value.m_dwType = type;
        setting.m_value.m_nDamage =
            status == ERROR_MORE_DATA ? POLICY_DAMAGE_TOO_LONG : POLICY_DAMAGE_UNREADABLE;
    }
    return setting;
}

// Null counts as not valid, so a Find result can be passed straight in.
bool IsValid(const CPolicySetting* setting)
{
    return setting != nullptr && setting->m_value.IsValid();
}

// Every kind but a single number reads its values from a subkey named after the policy.
bool IsList(const CPolicyDefinition& policy)
{
    return policy.m_nKind != POLICY_NUMBER;
}
} // namespace

std::wstring PolicySettingName(const CPolicySetting& setting)
{
    std::wstring name = setting.m_pPolicy->m_pszName;
    if (!setting.m_strEntry.empty())
        name += L" for \"" + setting.m_strEntry + L"\"";
    return name;
}

// The machine key is read first, which gives GetSettingsInForce and GetDamagedSettings their
// machine-first order.
CPolicyStore::CPolicyStore(HKEY machineKey, HKEY userKey)
{
    if (machineKey != nullptr)
        ReadKey(machineKey, POLICY_FROM_MACHINE);
    if (userKey != nullptr)
        ReadKey(userKey, POLICY_FROM_USER);
}

CPolicyStore CPolicyStore::Read()
{
    // A key that exists but cannot be opened is taken as no policy: policy keys are
    // readable by every user unless an administrator broke them.
    unique_hkey machine;
    ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, 0, KEY_READ, machine.put());
    unique_hkey user;
    ::RegOpenKeyExW(HKEY_CURRENT_USER, kPolicyKeyPath, 0, KEY_READ, user.put());
    // The opened handles are closed when this returns; the store keeps none of them.
    return CPolicyStore(machine.get(), user.get());
}

void CPolicyStore::ReadKey(HKEY key, PolicySource source)
{
    for (const CPolicyDefinition& policy : PolicyTable())
    {
        if (IsList(policy))
        {
            ReadList(key, policy, source);
            continue;
        }
        LSTATUS status = ERROR_SUCCESS;
        CPolicySetting setting =
            ReadSetting(key, policy, policy.m_pszName, std::wstring(), source, status);
        // A missing value is not stored at all, so a null answer from Find means the value is
        // absent.
        if (status != ERROR_FILE_NOT_FOUND)
            m_settings.push_back(std::move(setting));
    }
}

void CPolicyStore::ReadList(HKEY key, const CPolicyDefinition& policy, PolicySource source)
{
    unique_hkey list;
    const LSTATUS opened = ::RegOpenKeyExW(key, policy.m_pszName, 0, KEY_READ, list.put());
    if (opened == ERROR_FILE_NOT_FOUND)
        return;
    if (opened != ERROR_SUCCESS)
    {
        // Every entry of the list is damaged then: a publisher list that cannot be read
        // must not let every signer through.
        CPolicySetting unreadable;
        unreadable.m_pPolicy = &policy;
        unreadable.m_nSource = source;
        unreadable.m_value.m_nDamage = POLICY_DAMAGE_UNREADABLE;
        m_settings.push_back(std::move(unreadable));
        return;
    }
    // One buffer of the longest possible name is reused for every value. On input nameChars gives
    // its size; on output it holds the name's length without the NUL.
    std::wstring name(kMaxValueNameChars, L'\0');
    for (DWORD index = 0;; ++index)
    {
        DWORD nameChars = kMaxValueNameChars;
        // Enumeration ends at the end of the list or at the first error; the entries found
        // so far stand.
        if (::RegEnumValueW(list.get(), index, name.data(), &nameChars, nullptr, nullptr, nullptr,
                            nullptr) != ERROR_SUCCESS)
            break;
        // The key's default value names no product.
        if (nameChars == 0)
            continue;
        // The name is copied out, because the next enumeration overwrites the buffer.
        std::wstring entry(name.data(), nameChars);
        LSTATUS status = ERROR_SUCCESS;
        CPolicySetting setting =
            ReadSetting(list.get(), policy, entry.c_str(), entry, source, status);
        // A value removed since it was enumerated is no longer there.
        if (status != ERROR_FILE_NOT_FOUND)
            m_settings.push_back(std::move(setting));
    }
}

// An exact match returns at once, and an empty-entry setting is kept only as a fallback. For a
// number policy the entry is empty on both sides, so it matches directly. For a list whose subkey
// could not be opened, the damaged setting answers for every product: an unreadable machine
// ProductPublisher key makes any product's publisher PUBLISHER_DAMAGED.
const CPolicySetting* CPolicyStore::Find(PolicyId policy, std::wstring_view entry,
                                         PolicySource source) const
{
    const CPolicySetting* unreadableList = nullptr;
    for (const CPolicySetting& setting : m_settings)
    {
        if (setting.m_pPolicy->m_nId != policy || setting.m_nSource != source)
            continue;
        if (EqualsAsRegistryName(setting.m_strEntry, entry))
            return &setting;
        if (setting.m_strEntry.empty())
            unreadableList = &setting;
    }
    return unreadableList;
}

const CPolicySetting* CPolicyStore::GetWinningSetting(PolicyId policy,
                                                      std::wstring_view product) const
{
    // A machine setting wins even when it is damaged, so the user's value of the same name is
    // never consulted.
    const CPolicySetting* machine = Find(policy, product, POLICY_FROM_MACHINE);
    return machine != nullptr ? machine : Find(policy, product, POLICY_FROM_USER);
}

CProductPolicy CPolicyStore::GetProductPolicy(std::wstring_view product) const
{
    CProductPolicy policy;
    // GetModeSetting returns only valid settings, whose numbers lie in the table's range of 0 to
    // 2.
    if (const CPolicySetting* mode = GetModeSetting(product))
        policy.m_nMode = static_cast<UpdateMode>(mode->m_value.m_nNumber);
    // The on/off policies are single values, the same for every product.
    policy.m_bRequireHttps = IsOn(POLICY_REQUIRE_HTTPS);
    policy.m_bAllowMeteredDownloads = IsOn(POLICY_ALLOW_METERED_DOWNLOADS);
    policy.m_bIgnoreStagedRollouts = IsOn(POLICY_IGNORE_STAGED_ROLLOUTS);
    policy.m_bRequireSignedManifests = IsOn(POLICY_REQUIRE_SIGNED_MANIFESTS);
    return policy;
}

bool CPolicyStore::IsOn(PolicyId policy) const
{
    const CPolicySetting* setting = GetWinningSetting(policy);
    if (setting == nullptr)
        return false;
    // A damaged guard counts as on: a damaged RequireHttps requires HTTPS, while a damaged
    // AllowMeteredDownloads, which is no guard, gives false.
    if (!setting->m_value.IsValid())
        return setting->m_pPolicy->m_bGuards;
    return setting->m_value.m_nNumber == 1;
}

bool CPolicyStore::CountsAsOn(const CPolicySetting& setting) const
{
    // A damaged guard that a machine setting hides decides nothing, so only the winner counts.
    return !setting.m_value.IsValid() && setting.m_pPolicy->m_bGuards &&
           GetWinningSetting(setting.m_pPolicy->m_nId, setting.m_strEntry) == &setting;
}

const CPolicySetting* CPolicyStore::GetModeSetting(std::wstring_view product) const
{
    const CPolicySetting* machineEntry = Find(POLICY_PRODUCT_UPDATE, product, POLICY_FROM_MACHINE);
    const CPolicySetting* machineDefault = Find(POLICY_UPDATE_DEFAULT, L"", POLICY_FROM_MACHINE);
    // A machine value, damaged or not, hides the user's of the same name.
    const CPolicySetting* userEntry =
        machineEntry != nullptr ? nullptr : Find(POLICY_PRODUCT_UPDATE, product, POLICY_FROM_USER);
    const CPolicySetting* userDefault =
        machineDefault != nullptr ? nullptr : Find(POLICY_UPDATE_DEFAULT, L"", POLICY_FROM_USER);
    // The order of this list is the precedence, and damaged settings are skipped.
    for (const CPolicySetting* setting : {machineEntry, machineDefault, userEntry, userDefault})
        if (IsValid(setting))
            return setting;
    return nullptr;
}

CPolicyPublisher CPolicyStore::GetProductPublisher(std::wstring_view product) const
{
    CPolicyPublisher publisher;
    publisher.m_pSetting = GetWinningSetting(POLICY_PRODUCT_PUBLISHER, product);
    if (publisher.m_pSetting == nullptr)
        return publisher;
    if (!publisher.m_pSetting->m_value.IsValid())
    {
        publisher.m_nState = CPolicyPublisher::PUBLISHER_DAMAGED;
        return publisher;
    }
    publisher.m_nState = CPolicyPublisher::PUBLISHER_NAMED;
    publisher.m_strName = publisher.m_pSetting->m_value.m_strText;
    return publisher;
}

CPolicySuppression CPolicyStore::GetSuppression() const
{
    CPolicySuppression suppression;
    // The ids, the value pointers and m_apSettings share one order.
    const PolicyId ids[] = {POLICY_UPDATES_SUPPRESSED_START_HOUR,
                            POLICY_UPDATES_SUPPRESSED_START_MIN,
                            POLICY_UPDATES_SUPPRESSED_DURATION_MIN};
    DWORD* values[] = {&suppression.m_dwStartHour, &suppression.m_dwStartMinute,
                       &suppression.m_dwDurationMinutes};
    size_t set = 0;
    size_t valid = 0;
    for (size_t index = 0; index < std::size(ids); ++index)
    {
        const CPolicySetting* setting = GetWinningSetting(ids[index]);
        suppression.m_apSettings[index] = setting;
        // A damaged setting counts as set but not valid. Example: a valid hour of 22 and minute of
        // 0 with no duration gives set 2 and valid 2, so the window is SUPPRESSION_IGNORED.
        set += setting != nullptr ? 1 : 0;
        if (!IsValid(setting))
            continue;
        ++valid;
        // Each lies in its range, the longest 960.
        *values[index] = static_cast<DWORD>(setting->m_value.m_nNumber);
    }
    suppression.m_nState = set == 0                  ? CPolicySuppression::SUPPRESSION_NONE
                           : valid == std::size(ids) ? CPolicySuppression::SUPPRESSION_SET
                                                     : CPolicySuppression::SUPPRESSION_IGNORED;
    return suppression;
}

DWORD CPolicyStore::GetMinimumCheckInterval() const
{
    // Example: 60 minutes gives 3,600,000 milliseconds.
    const CPolicySetting* minimum = GetWinningSetting(POLICY_MINIMUM_CHECK_INTERVAL);
    // At most 43,200 minutes: the milliseconds fit in 32 bits.
    return IsValid(minimum) ? static_cast<DWORD>(minimum->m_value.m_nNumber * 60000) : 0;
}

std::vector<const CPolicySetting*> CPolicyStore::GetSettingsInForce() const
{
    std::vector<const CPolicySetting*> inForce;
    for (const CPolicySetting& setting : m_settings)
    {
        if (!setting.m_value.IsValid())
            continue;
        const PolicyId id = setting.m_pPolicy->m_nId;
        // A user setting is left out when the machine has the same name, valid or damaged,
        // including a machine list key that could not be read. A user ProductUpdate entry is also
        // left out when a valid machine UpdateDefault decides the mode, matching GetModeSetting.
        if (setting.m_nSource == POLICY_FROM_USER &&
            (Find(id, setting.m_strEntry, POLICY_FROM_MACHINE) != nullptr ||
             (id == POLICY_PRODUCT_UPDATE &&
              IsValid(Find(POLICY_UPDATE_DEFAULT, L"", POLICY_FROM_MACHINE)))))
            continue;
        inForce.push_back(&setting);
    }
    return inForce;
}

std::vector<const CPolicySetting*> CPolicyStore::GetDamagedSettings() const
{
    // The settings keep their reading order, machine first.
    std::vector<const CPolicySetting*> damaged;
    for (const CPolicySetting& setting : m_settings)
        if (!setting.m_value.IsValid())
            damaged.push_back(&setting);
    return damaged;
}

std::optional<CSuppressionWindow> SuppressingWindow(const CPolicySuppression& suppression,
                                                    const SYSTEMTIME& local)
{
    // Only a window with all three values valid can suppress.
    if (suppression.m_nState != CPolicySuppression::SUPPRESSION_SET)
        return std::nullopt;
    const CSuppressionWindow window = suppression.Window();
    // The time is taken in seconds since local midnight: 22:30:15 gives 79200 + 1800 + 15 = 81015.
    // A window that does not hold at that second suppresses nothing.
    if (!SecondsLeftInWindow(window, local.wHour * 3600u + local.wMinute * 60u + local.wSecond))
        return std::nullopt;
    return window;
}

TargetPrefixReading JudgeTargetPrefix(const CPolicySetting* setting, const std::wstring& version)
{
    if (setting == nullptr)
        return TARGET_PREFIX_NONE;
    // A damaged value and a text that does not parse as a prefix both give TARGET_PREFIX_DAMAGED.
    const std::optional<CTargetVersionPrefix> prefix =
        setting->m_value.IsValid() ? ParseTargetVersionPrefix(setting->m_value.m_strText)
                                   : std::nullopt;
    if (!prefix)
        return TARGET_PREFIX_DAMAGED;
    return TakesVersion(*prefix, version) ? TARGET_PREFIX_TAKES : TARGET_PREFIX_REFUSES;
}
