#pragma once

#include "PolicyTable.h"

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

// Why a policy value is not used.
enum PolicyDamage
{
    POLICY_VALUE_VALID,
    POLICY_DAMAGE_TYPE,       // a registry type the policy does not take
    POLICY_DAMAGE_SIZE,       // a REG_DWORD not of 4 bytes, a string of an odd byte count
    POLICY_DAMAGE_EMPTY,      // a string of nothing but NULs, or no data
    POLICY_DAMAGE_INNER_NUL,  // a string with a NUL before its trailing ones
    POLICY_DAMAGE_NOT_DIGITS, // a number's text that is not 1 to 10 ASCII digits
    POLICY_DAMAGE_RANGE,      // a number outside the policy's range
    POLICY_DAMAGE_TOO_LONG,   // a string of more than 259 characters, or data too large
    POLICY_DAMAGE_UNREADABLE, // the registry refused to give the value or key
};

// One policy value as read: a number or a text, or why it is damaged.
struct CPolicyValue
{
    PolicyDamage m_nDamage = POLICY_VALUE_VALID;
    // The registry type the value had.
    DWORD m_dwType = REG_NONE;
    // A number policy's number; for POLICY_DAMAGE_RANGE the number out of range, which
    // ten digits can make larger than 32 bits.
    uint64_t m_nNumber = 0;
    // A string policy's text.
    std::wstring m_strText;

    bool IsValid() const { return m_nDamage == POLICY_VALUE_VALID; }
};

// Reads the data of one value of `policy` (of a list policy: one entry): a number as a
// 4-byte REG_DWORD or as a REG_SZ of 1 to 10 ASCII digits, in the policy's range;
// a text as a REG_SZ of 1 to 259 characters. A string's trailing NULs are dropped; a NUL
// before them damages it. The bytes are the data as stored.
CPolicyValue ParsePolicyValue(const CPolicyDefinition& policy, DWORD type,
                              std::span<const uint8_t> bytes);

// Why a damaged value is not used, for a log line ("a REG_BINARY, not a number").
std::wstring PolicyDamageText(const CPolicyDefinition& policy, const CPolicyValue& value);

// A valid value as the log shows it: the number, or the text in quotes.
std::wstring PolicyValueText(const CPolicyDefinition& policy, const CPolicyValue& value);
