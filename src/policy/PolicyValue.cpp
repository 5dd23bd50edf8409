/*
 * Turns the raw bytes of one registry value into a CPolicyValue and words the outcome for the log.
 * ParsePolicyValue picks the reading by the policy's kind: a string-list policy takes only REG_SZ
 * text through ReadString, and every other kind goes through ReadNumber and then the policy's
 * range. The damage code it leaves is what PolicyDamageText words, while PolicyValueText shows a
 * value that parsed as valid.
 */
#include "PolicyValue.h"

#include "framework/RegistryText.h"
#include "framework/RegistryTypeName.h"

#include <cstring>
#include <string_view>

namespace
{
// The text of string data, by the rule every text of the registry store is read by.
PolicyDamage ReadString(std::span<const uint8_t> bytes, size_t maxChars, std::wstring& text)
{
    // Maps each outcome of the shared registry-text reader onto its own policy damage, so a policy
    // string is damaged exactly where any other registry text would be.
    switch (ReadRegistryText(bytes, maxChars, text))
    {
    case REGISTRY_TEXT_VALID:
        break;
    case REGISTRY_TEXT_ODD_SIZE:
        return POLICY_DAMAGE_SIZE;
    case REGISTRY_TEXT_EMPTY:
        return POLICY_DAMAGE_EMPTY;
    case REGISTRY_TEXT_INNER_NUL:
        return POLICY_DAMAGE_INNER_NUL;
    case REGISTRY_TEXT_TOO_LONG:
        return POLICY_DAMAGE_TOO_LONG;
    }
    return POLICY_VALUE_VALID;
}

PolicyDamage ReadNumber(DWORD type, std::span<const uint8_t> bytes, uint64_t& number)
{
    if (type == REG_DWORD)
    {
        // A REG_DWORD must be exactly four bytes: a 3- or 8-byte one is POLICY_DAMAGE_SIZE rather
        // than being cut or padded.
        if (bytes.size() != sizeof(DWORD))
            return POLICY_DAMAGE_SIZE;
        DWORD value = 0;
        // Copied with memcpy because the span's data need not be aligned for a DWORD.
        std::memcpy(&value, bytes.data(), sizeof(value));
        number = value;
        return POLICY_VALUE_VALID;
    }
    // Any other type, such as REG_QWORD or REG_BINARY, is refused outright as the wrong type.
    if (type != REG_SZ)
        return POLICY_DAMAGE_TYPE;
    // The text's own length limit is the digits' one: a longer text is no number either.
    std::wstring text;
    const PolicyDamage damage = ReadString(bytes, kPolicyStringMaxChars, text);
    if (damage == POLICY_DAMAGE_TOO_LONG)
        return POLICY_DAMAGE_NOT_DIGITS;
    // An empty text stops here as POLICY_DAMAGE_EMPTY; without this the digit loop below would
    // turn it into 0.
    if (damage != POLICY_VALUE_VALID)
        return damage;
    if (text.size() > kPolicyNumberMaxDigits)
        return POLICY_DAMAGE_NOT_DIGITS;
    // Plain decimal with no sign, space or hex prefix: "0042" gives 42, while "-1" or "0x10" fail
    // at their first non-digit. With the ten digits the damage text allows, the largest result is
    // 9999999999, above 32 bits but far inside 64.
    number = 0;
    for (const wchar_t c : text)
    {
        if (c < L'0' || c > L'9')
            return POLICY_DAMAGE_NOT_DIGITS;
        number = number * 10 + static_cast<uint64_t>(c - L'0');
    }
    return POLICY_VALUE_VALID;
}
} // namespace

CPolicyValue ParsePolicyValue(const CPolicyDefinition& policy, DWORD type,
                              std::span<const uint8_t> bytes)
{
    CPolicyValue value;
    value.m_dwType = type;
    // A string-list policy reads text; every other kind is read as a number.
    if (policy.m_nKind == POLICY_STRING_LIST)
    {
        value.m_nDamage = type == REG_SZ ? ReadString(bytes, kPolicyStringMaxChars, value.m_strText)
                                         : POLICY_DAMAGE_TYPE;
        return value;
    }
    value.m_nDamage = ReadNumber(type, bytes, value.m_nNumber);
    // The range is tested only on a number that parsed, and an out-of-range one keeps its number
    // for the log: "45" against 1 to 30 gives POLICY_DAMAGE_RANGE with m_nNumber 45.
    if (value.IsValid() &&
        (value.m_nNumber < policy.m_dwMinimum || value.m_nNumber > policy.m_dwMaximum))
        value.m_nDamage = POLICY_DAMAGE_RANGE;
    return value;
}

std::wstring PolicyDamageText(const CPolicyDefinition& policy, const CPolicyValue& value)
{
    const bool isNumber = policy.m_nKind != POLICY_STRING_LIST;
    // The type's name is worked out once and shared by most of the cases below.
    const std::wstring type = RegistryTypeName(value.m_dwType);
    switch (value.m_nDamage)
    {
    case POLICY_VALUE_VALID:
        break;
    case POLICY_DAMAGE_TYPE:
        return type + (isNumber ? L", not a REG_DWORD or REG_SZ number" : L", not a REG_SZ");
    case POLICY_DAMAGE_SIZE:
        // For a REG_DWORD, size damage means not four bytes; for a string type it means an odd
        // byte count, as each UTF-16 character takes two.
        return value.m_dwType == REG_DWORD ? L"a REG_DWORD not of 4 bytes"
                                           : type + L" of an odd number of bytes";
    case POLICY_DAMAGE_EMPTY:
        return L"an empty " + type;
    case POLICY_DAMAGE_INNER_NUL:
        return type + L" with a NUL inside";
    case POLICY_DAMAGE_NOT_DIGITS:
        return type + L" that is not 1 to 10 ASCII digits";
    case POLICY_DAMAGE_RANGE:
        return std::to_wstring(value.m_nNumber) + L" is outside " +
               std::to_wstring(policy.m_dwMinimum) + L" to " + std::to_wstring(policy.m_dwMaximum);
    // For a number, ReadNumber already turns a too-long text into POLICY_DAMAGE_NOT_DIGITS, so
    // this wording covers only a TOO_LONG set elsewhere.
    case POLICY_DAMAGE_TOO_LONG:
        return isNumber ? type + L" too long to be a number"
                        : type + L" longer than " + std::to_wstring(kPolicyStringMaxChars) +
                              L" characters";
    case POLICY_DAMAGE_UNREADABLE:
        return L"the registry refused to read it";
    }
    // A valid value has no damage to describe and gives an empty text.
    return std::wstring();
}

std::wstring PolicyValueText(const CPolicyDefinition& policy, const CPolicyValue& value)
{
    // Does not look at m_nDamage; PolicySettingText calls it only for a valid value.
    return policy.m_nKind == POLICY_STRING_LIST ? L"\"" + value.m_strText + L"\""
                                                : std::to_wstring(value.m_nNumber);
}
