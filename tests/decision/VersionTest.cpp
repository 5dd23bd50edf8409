/*
 * Pins down two readings of a version text. ParseVersion packs up to four dotted components into
 * 16-bit groups of one int64, the first component highest. It reads leniently: it stops at text it
 * cannot read, drops a fifth component and lets a component above 65535 carry into the group
 * above. CheckVersion instead tells whether the text is a plain version and, if not, which way it
 * departs, with the part that reads as a version when other text trails it.
 */
#include "decision/Version.h"

#include <gtest/gtest.h>

namespace
{
// The packed value of a.b.c.d: a in the top 16 bits, d in the lowest.
int64_t Groups(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    return static_cast<int64_t>((uint64_t{a} << 48) | (uint64_t{b} << 32) | (uint64_t{c} << 16) |
                                d);
}
} // namespace

TEST(ParseVersion, ReadsDottedComponents)
{
    const struct
    {
        const wchar_t* text;
        int64_t value;
    } cases[] = {
        {L"1.2.3.4", Groups(1, 2, 3, 4)},
        {L"1.2", Groups(1, 2, 0, 0)},
        {L"1.2.0.0", Groups(1, 2, 0, 0)},
        {L"2", Groups(2, 0, 0, 0)},
        {L"1.65536", Groups(2, 0, 0, 0)},
        {L"", 0},
        {L"beta", 0},
        {L"1.2beta.3", Groups(1, 2, 0, 0)},
        {L".5", Groups(0, 5, 0, 0)},
        {L"1.2.3.4.5", Groups(1, 2, 3, 4)},
        {L" 1. 2", Groups(1, 2, 0, 0)},
        {L"+3.-1", Groups(3, 0, 0, 0) - (int64_t{1} << 32)},
        {L"99999999999", static_cast<int64_t>(uint64_t{0xFFFFFFFFFFFFFFFF} << 48)},
        {L"32768", static_cast<int64_t>(uint64_t{32768} << 48)},
        {L"0.0.0.1", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseVersion(c.text), c.value) << c.text;
}

// What a maker is told of a version text: a version, or how its reading departs from one.
TEST(CheckVersion, TellsEachWayATextDepartsFromAVersion)
{
    const struct
    {
        const wchar_t* text;
        VersionFault fault;
        const wchar_t* read;
    } cases[] = {
        {L"1", VERSION_PLAIN, L""},
        {L"1.2.3.4", VERSION_PLAIN, L""},
        {L"65535.0.00001.0", VERSION_PLAIN, L""},
        {L"", VERSION_NO_DIGITS, L""},
        {L"v2", VERSION_NO_DIGITS, L""},
        {L"1.2.3-beta", VERSION_TRAILING_TEXT, L"1.2.3"},
        {L"1.2beta.3", VERSION_TRAILING_TEXT, L"1.2"},
        {L"2.0.", VERSION_TRAILING_TEXT, L"2.0"},
        {L"1.2.3.4.5", VERSION_TOO_MANY_COMPONENTS, L""},
        {L"1.65536", VERSION_COMPONENT_TOO_LARGE, L""},
        {L"99999999999", VERSION_COMPONENT_TOO_LARGE, L""},
        {L" 1.2", VERSION_NOT_DECIMAL, L""},
        {L"+1", VERSION_NOT_DECIMAL, L""},
        {L"1..2", VERSION_NOT_DECIMAL, L""},
        {L".5", VERSION_NOT_DECIMAL, L""},
    };
    for (const auto& c : cases)
    {
        const CVersionCheck check = CheckVersion(c.text);
        EXPECT_EQ(check.m_nFault, c.fault) << c.text;
        EXPECT_EQ(check.m_strRead, c.read) << c.text;
    }
    // VersionText prints four components, so a version read from 1.2.3-beta gains a fourth 0, and
    // 1.65536 shows its carry as 2.0.0.0.
    EXPECT_EQ(VersionText(ParseVersion(L"1.2.3-beta")), L"1.2.3.0");
    EXPECT_EQ(VersionText(ParseVersion(L"1.65536")), L"2.0.0.0");
}
