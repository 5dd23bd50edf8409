#include "decision/Version.h"

#include <gtest/gtest.h>

namespace
{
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
