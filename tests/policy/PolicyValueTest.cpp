/*
 * Tests ParsePolicyValue and PolicyDamageText against registry data built by hand. The helpers
 * build a value's raw bytes the way the registry holds them: a wide string's code units with or
 * without a NUL, a DWORD in the machine's byte order, or a string with an odd byte count. Each
 * test walks a table of cases and parses the bytes against one policy definition. It then checks
 * the damage code, the type kept and the number or text taken, and SCOPED_TRACE names the failing
 * case. The last test checks the messages that are built from damaged values.
 */
#include "policy/PolicyValue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Copies the code units as raw bytes and adds no terminator; with the 2-byte wchar_t of Windows,
// L"1" becomes 2 bytes.
std::vector<uint8_t> Bytes(const std::wstring& units)
{
    std::vector<uint8_t> bytes(units.size() * sizeof(wchar_t));
    // An empty vector's data() may be null, and memcpy with a null pointer is undefined even for a
    // size of zero.
    if (!units.empty())
        std::memcpy(bytes.data(), units.data(), bytes.size());
    return bytes;
}

// A string's data as the registry stores it, with its terminating NUL.
std::vector<uint8_t> Sz(const std::wstring& text)
{
    // Sz(L"") holds only the terminator's bytes, which is how the "empty text" case differs from
    // "no bytes".
    return Bytes(text + L'\0');
}

std::vector<uint8_t> Dword(DWORD value)
{
    // Four bytes in the host's order: on x86, Dword(2) is {2, 0, 0, 0}.
    std::vector<uint8_t> bytes(sizeof(value));
    std::memcpy(bytes.data(), &value, sizeof(value));
    return bytes;
}

std::vector<uint8_t> OddBytes()
{
    // Sz(L"1") is 4 bytes. The extra zero makes 5, which no whole number of wchar_t units fills,
    // so the parser must report a size fault rather than drop a NUL.
    std::vector<uint8_t> bytes = Sz(L"1");
    bytes.push_back(0);
    return bytes;
}
} // namespace

// The mode policy places 0 and 2 inside its range and 3 outside it. The minutes policy runs from
// 60 to 43200, as the damage text test also shows.
TEST(PolicyValue, NumbersAreDwordsOrTenDigitsInRange)
{
    const CPolicyDefinition& mode = PolicyDefinition(POLICY_UPDATE_DEFAULT);
    const CPolicyDefinition& minutes = PolicyDefinition(POLICY_MINIMUM_CHECK_INTERVAL);
    const struct
    {
        const char* name;
        const CPolicyDefinition& policy;
        DWORD type;
        std::vector<uint8_t> bytes;
        PolicyDamage damage;
        // Checked only where parsing reached a number; 64 bits wide so that the case past 32 bits
        // can be expressed at all.
        uint64_t number;
    } cases[] = {
        {"dword", mode, REG_DWORD, Dword(2), POLICY_VALUE_VALID, 2},
        {"dword zero", mode, REG_DWORD, Dword(0), POLICY_VALUE_VALID, 0},
        {"dword above the range", mode, REG_DWORD, Dword(3), POLICY_DAMAGE_RANGE, 3},
        {"dword of 2 bytes", mode, REG_DWORD, {1, 0}, POLICY_DAMAGE_SIZE, 0},
        {"dword of 8 bytes", mode, REG_DWORD, {1, 0, 0, 0, 0, 0, 0, 0}, POLICY_DAMAGE_SIZE, 0},
        {"digits", mode, REG_SZ, Sz(L"2"), POLICY_VALUE_VALID, 2},
        {"ten digits", mode, REG_SZ, Sz(L"0000000001"), POLICY_VALUE_VALID, 1},
        {"eleven digits", mode, REG_SZ, Sz(L"00000000001"), POLICY_DAMAGE_NOT_DIGITS, 0},
        {"a sign", mode, REG_SZ, Sz(L"+1"), POLICY_DAMAGE_NOT_DIGITS, 0},
        {"a minus", mode, REG_SZ, Sz(L"-1"), POLICY_DAMAGE_NOT_DIGITS, 0},
        {"a leading space", mode, REG_SZ, Sz(L" 1"), POLICY_DAMAGE_NOT_DIGITS, 0},
        {"a trailing space", mode, REG_SZ, Sz(L"1 "), POLICY_DAMAGE_NOT_DIGITS, 0},
        {"hexadecimal", mode, REG_SZ, Sz(L"0x1"), POLICY_DAMAGE_NOT_DIGITS, 0},
        {"a full-width digit", mode, REG_SZ, Sz(L"\xFF11"), POLICY_DAMAGE_NOT_DIGITS, 0},
        {"an Arabic-Indic digit", mode, REG_SZ, Sz(L"\x0661"), POLICY_DAMAGE_NOT_DIGITS, 0},
        {"empty text", mode, REG_SZ, Sz(L""), POLICY_DAMAGE_EMPTY, 0},
        {"no bytes", mode, REG_SZ, {}, POLICY_DAMAGE_EMPTY, 0},
        // A string's trailing NULs are dropped, however many a writer left.
        {"unterminated", mode, REG_SZ, Bytes(L"1"), POLICY_VALUE_VALID, 1},
        {"padded with NULs", mode, REG_SZ, Bytes(std::wstring(L"0\0\0\0", 4)), POLICY_VALUE_VALID,
         0},
        {"nothing but NULs", mode, REG_SZ, Bytes(std::wstring(L"\0\0", 2)), POLICY_DAMAGE_EMPTY, 0},
        {"a NUL inside", mode, REG_SZ,
         Bytes(std::wstring(L"1\0"
                            L"2\0",
                            4)),
         POLICY_DAMAGE_INNER_NUL, 0},
        {"odd byte count", mode, REG_SZ, OddBytes(), POLICY_DAMAGE_SIZE, 0},
        {"expandable text", mode, REG_EXPAND_SZ, Sz(L"1"), POLICY_DAMAGE_TYPE, 0},
        {"several texts", mode, REG_MULTI_SZ, Bytes(std::wstring(L"1\0\0", 3)), POLICY_DAMAGE_TYPE,
         0},
        {"binary", mode, REG_BINARY, Dword(1), POLICY_DAMAGE_TYPE, 0},
        {"qword", mode, REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, POLICY_DAMAGE_TYPE, 0},
        {"big-endian dword", mode, REG_DWORD_BIG_ENDIAN, Dword(1), POLICY_DAMAGE_TYPE, 0},
        {"below the minimum", minutes, REG_DWORD, Dword(59), POLICY_DAMAGE_RANGE, 59},
        {"the minimum", minutes, REG_DWORD, Dword(60), POLICY_VALUE_VALID, 60},
        {"the maximum", minutes, REG_SZ, Sz(L"43200"), POLICY_VALUE_VALID, 43200},
        {"above the maximum", minutes, REG_SZ, Sz(L"43201"), POLICY_DAMAGE_RANGE, 43201},
        {"the largest dword", minutes, REG_DWORD, Dword(0xFFFFFFFF), POLICY_DAMAGE_RANGE,
         0xFFFFFFFF},
        // Ten digits reach past 32 bits; the number must not wrap into the range.
        {"past 32 bits", minutes, REG_SZ, Sz(L"4294967396"), POLICY_DAMAGE_RANGE, 4294967396},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CPolicyValue value = ParsePolicyValue(c.policy, c.type, c.bytes);
        EXPECT_EQ(value.m_nDamage, c.damage);
        // The type read is kept on every outcome, damaged or not, so that a message can name it.
        EXPECT_EQ(value.m_dwType, c.type);
        // A value damaged by its range still carries its number. For "past 32 bits", 4294967396 is
        // 2^32 + 100: cut to 32 bits it would become 100 and pass as inside 60 to 43200.
        if (c.damage == POLICY_VALUE_VALID || c.damage == POLICY_DAMAGE_RANGE)
        {
            EXPECT_EQ(value.m_nNumber, c.number);
        }
    }
}

// The 259-character limit is counted after trailing NULs are dropped. 259 characters padded with
// 40 NULs is valid, while 260 real characters is too long.
TEST(PolicyValue, TextsAreRegSzOf1To259CharactersBeforeTheirTrailingNuls)
{
    const CPolicyDefinition& publisher = PolicyDefinition(POLICY_PRODUCT_PUBLISHER);
    const std::wstring longest(259, L'x');
    const struct
    {
        const char* name;
        DWORD type;
        std::vector<uint8_t> bytes;
        PolicyDamage damage;
        std::wstring text;
    } cases[] = {
        {"a name", REG_SZ, Sz(L"Example Ltd"), POLICY_VALUE_VALID, L"Example Ltd"},
        {"259 characters", REG_SZ, Sz(longest), POLICY_VALUE_VALID, longest},
        {"260 characters", REG_SZ, Sz(longest + L"x"), POLICY_DAMAGE_TOO_LONG, L""},
        {"empty", REG_SZ, Sz(L""), POLICY_DAMAGE_EMPTY, L""},
        {"unterminated", REG_SZ, Bytes(L"Example Ltd"), POLICY_VALUE_VALID, L"Example Ltd"},
        {"259 characters padded with NULs", REG_SZ, Sz(longest + std::wstring(40, L'\0')),
         POLICY_VALUE_VALID, longest},
        {"cut by a NUL", REG_SZ, Sz(std::wstring(L"Example\0Ltd", 11)), POLICY_DAMAGE_INNER_NUL,
         L""},
        {"expandable", REG_EXPAND_SZ, Sz(L"Example Ltd"), POLICY_DAMAGE_TYPE, L""},
        {"a number", REG_DWORD, Dword(1), POLICY_DAMAGE_TYPE, L""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CPolicyValue value = ParsePolicyValue(publisher, c.type, c.bytes);
        EXPECT_EQ(value.m_nDamage, c.damage);
        // On any damage the text is expected to be empty, never a partial copy.
        EXPECT_EQ(value.m_strText, c.text);
    }
}

TEST(PolicyValue, DamageTextsNameTheTypeAndTheRange)
{
    const CPolicyDefinition& minutes = PolicyDefinition(POLICY_MINIMUM_CHECK_INTERVAL);
    // 30 lies below the minimum of 60, and the message gives both ends of the range.
    EXPECT_EQ(PolicyDamageText(minutes, ParsePolicyValue(minutes, REG_DWORD, Dword(30))),
              L"30 is outside 60 to 43200");
    // The four bytes hold 60, which is inside the range, yet REG_BINARY is refused on its type
    // alone, whatever the contents.
    EXPECT_EQ(PolicyDamageText(minutes, ParsePolicyValue(minutes, REG_BINARY, Dword(60))),
              L"REG_BINARY, not a REG_DWORD or REG_SZ number");
    const CPolicyDefinition& publisher = PolicyDefinition(POLICY_PRODUCT_PUBLISHER);
    // Three units with no terminator: the NUL sits between 'A' and 'B', not at the end, so it is
    // damage rather than a dropped trailing NUL.
    EXPECT_EQ(PolicyDamageText(
                  publisher, ParsePolicyValue(publisher, REG_SZ, Bytes(std::wstring(L"A\0B", 3)))),
              L"REG_SZ with a NUL inside");
}
