/*
 * Checks the wording of crash log lines, and how dump files are named and chosen for removal.
 */
#include "app/CrashText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// With a module name the line gives module+offset. With an empty name it gives the bare address,
// and a code with no known name is printed without one.
TEST(CrashText, ACrashLineNamesItsCodeAndPlaceWhereItHasThem)
{
    const struct
    {
        std::wstring line;
        const wchar_t* expected;
    } cases[] = {
        {StructuredCrashLine(EXCEPTION_ACCESS_VIOLATION, L"updater.exe", 0x1A2B),
         L"crash: exception C0000005 EXCEPTION_ACCESS_VIOLATION at updater.exe+0x1A2B"},
        // Code run where no module lies: the address itself.
        {StructuredCrashLine(0xE0434352, L"", 0x7FF612345678),
         L"crash: exception E0434352 at address 0x7FF612345678"},
        {UncaughtCrashLine("std::bad_alloc"), L"crash: uncaught C++ exception: std::bad_alloc"},
        {UncaughtCrashLine(nullptr), L"crash: uncaught C++ exception of no standard type"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.line, c.expected);
}

TEST(CrashText, DumpNamesSortAsTheirMomentsAndOnlyTheOldestOfThemGo)
{
    // SYSTEMTIME order is year, month, weekday, day, hour, minute, second, milliseconds. So this
    // is 2026-12-18 09:05:07.003, and the name comes out as 20261218T090507.003Z.
    const SYSTEMTIME earlier = {2026, 12, 5, 18, 9, 5, 7, 3};
    const SYSTEMTIME later = {2026, 12, 5, 18, 10, 0, 0, 0};
    EXPECT_EQ(DumpFileName(earlier), L"updater-20261218T090507.003Z.dmp");
    EXPECT_LT(DumpFileName(earlier), DumpFileName(later));

    const std::vector<std::wstring> names = {
        L"updater-20261218T100000.000Z.dmp", L"notes.txt",
        L"updater-20251218T100000.000Z.dmp", L"updater-.dmp",
        L"updater-20261118T100000.000Z.dmp", L"updater-20261218T090507.003Z.dmp",
        L"other-20001218T100000.000Z.dmp"};
    // Only the four "updater-" names with a full timestamp count as dumps. Keeping 3 removes the
    // oldest, the 2025 one, and keeping 4 removes nothing.
    EXPECT_EQ(DumpsToRemove(names, 3),
              (std::vector<std::wstring>{L"updater-20251218T100000.000Z.dmp"}));
    EXPECT_TRUE(DumpsToRemove(names, 4).empty());
}
