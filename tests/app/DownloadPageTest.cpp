/*
 * Checks which addresses IsWebPageAddress treats as web pages.
 */
#include "app/DownloadPage.h"

#include <gtest/gtest.h>

TEST(DownloadPage, OnlyHttpAndHttpsAddressesAreWebPages)
{
    const struct
    {
        const wchar_t* page;
        bool web;
    } cases[] = {
        {L"http://example.com/download", true},
        {L"https://example.com/download", true},
        {L"HTTP://EXAMPLE.COM/", true},
        {L"hTtPs://example.com/", true},
        {L"http://", true},
        {L"https://", true},
        {L"", false},
        {L"http", false},
        {L"http:/example.com/", false},
        {L"https:example.com", false},
        {L" http://example.com/", false},
        {L"httpx://example.com/", false},
        {L"ftp://example.com/setup.exe", false},
        {L"file:///C:/windows/notepad.exe", false},
        {L"C:\\x.exe", false},
        {L"\\\\server\\share\\setup.exe", false},
        {L"javascript:alert(1)", false},
        {L"mailto:support@example.com", false},
        {L"example.com/download", false},
        // Only the ASCII letters fold: a fullwidth "h" is no "h".
        {L"\uFF48ttp://example.com/", false},
    };
    // The case table has no names, so the failing address is printed with the message.
    for (const auto& c : cases)
        EXPECT_EQ(IsWebPageAddress(c.page), c.web) << testing::PrintToString(std::wstring(c.page));
}
