/*
 * Checks where SignatureAddress puts the signature suffix: .p7s goes at the end of the manifest
 * URL's path, and any query and fragment follow it unchanged.
 */
#include "decision/SignatureAddress.h"

#include <gtest/gtest.h>

// The path ends at the first '?' or, when there is no query, at the '#'. A bare root path gains
// '/.p7s'.
TEST(SignatureAddress, AddsTheSuffixToThePathAndKeepsQueryAndFragment)
{
    const struct
    {
        const wchar_t* manifest;
        const wchar_t* signature;
    } cases[] = {
        {L"https://h/feed/m.xml", L"https://h/feed/m.xml.p7s"},
        {L"https://h/feed/m.xml?c=1", L"https://h/feed/m.xml.p7s?c=1"},
        {L"https://h/feed/m.xml#top", L"https://h/feed/m.xml.p7s#top"},
        {L"https://h/feed/m.xml?c=1#top", L"https://h/feed/m.xml.p7s?c=1#top"},
        // A '#' inside the query belongs to the fragment; the path ends at the '?'.
        {L"http://h/m?a=b#c?d", L"http://h/m.p7s?a=b#c?d"},
        {L"https://h/", L"https://h/.p7s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SignatureAddress(c.manifest), c.signature) << c.manifest;
}
