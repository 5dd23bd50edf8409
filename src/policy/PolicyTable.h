#pragma once

#include <windows.h>

#include <span>

// Where the administrator's policy lives, below HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER.
inline constexpr wchar_t kPolicyKeyPath[] = L"SOFTWARE\\Policies\\Quorvane\\Updater";

// What a policy's registry data is.
enum PolicyKind
{
    // One number value of the policy key, REG_DWORD or digits in a REG_SZ.
    POLICY_NUMBER,
    // A subkey of the policy key named as the policy, one number value per product.
    POLICY_NUMBER_LIST,
    // A subkey of the policy key named as the policy, one REG_SZ value per product.
    POLICY_STRING_LIST,
};

// The policies, in the order of the table below.
enum PolicyId
{
    POLICY_UPDATE_DEFAULT,
    POLICY_PRODUCT_UPDATE,
    POLICY_MINIMUM_CHECK_INTERVAL,
    POLICY_REQUIRE_HTTPS,
    POLICY_PRODUCT_PUBLISHER,
    POLICY_ALLOW_METERED_DOWNLOADS,
    // Release control: the versions a product may take, the daily window without checks
    // and the pilot machine that takes every staged rollout whole.
    POLICY_PRODUCT_TARGET_VERSION_PREFIX,
    POLICY_UPDATES_SUPPRESSED_START_HOUR,
    POLICY_UPDATES_SUPPRESSED_START_MIN,
    POLICY_UPDATES_SUPPRESSED_DURATION_MIN,
    POLICY_IGNORE_STAGED_ROLLOUTS,
    POLICY_REQUIRE_SIGNED_MANIFESTS,
};

// One policy: its value's name (a list's subkey name), its kind, for numbers the range it
// must lie in, and whether it guards. A guard is an on/off policy that forbids something
// when on: a damaged one counts as on, so that no damaged value allows more than a valid
// one would. Any other damaged value is ignored.
struct CPolicyDefinition
{
    PolicyId m_nId;
    const wchar_t* m_pszName;
    PolicyKind m_nKind;
    DWORD m_dwMinimum;
    DWORD m_dwMaximum;
    bool m_bGuards = false;
};

// Every policy the updater reads, which the Group Policy templates must offer alike.
std::span<const CPolicyDefinition> PolicyTable();

const CPolicyDefinition& PolicyDefinition(PolicyId id);

// The longest text a string policy holds, as a product's own "Publisher" value.
inline constexpr size_t kPolicyStringMaxChars = 259;
// The most digits a number given as text may have.
inline constexpr size_t kPolicyNumberMaxDigits = 10;
