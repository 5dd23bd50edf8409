// What a maker writes to control a release: the staged rollout's two elements and the list
// of exit codes that count as success.
#include "manifest/ExitCodeList.h"
#include "manifest/UpdateManifest.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace
{
// The one entry of a manifest whose silent app holds `extra` in its "versioninfo", or the
// fault it was dropped for.
struct ReadEntry
{
    // Set when the manifest kept the entry.
    std::optional<CUpdateInfo> entry;
    // The reason the entry was dropped. It stays ENTRY_VALID when the entry was kept, and also
    // when nothing was recorded.
    EntryFault fault = ENTRY_VALID;
};

// Writes the manifest to a temporary file, loads it, and deletes the file before looking at the
// result.
ReadEntry ReadSilentEntry(const std::string& extra)
{
    const std::wstring path = WriteTemporaryFile(
        "<update interval=\"1\"><app appid=\"A\" ver=\"2.0\"><versioninfo><type>silent</type>"
        "<downloadlink>http://h/s.exe</downloadlink>" +
        extra + "</versioninfo></app></update>");
    CUpdateManifest manifest;
    manifest.Load(path);
    ::DeleteFileW(path.c_str());
    ReadEntry read;
    // A kept entry takes precedence; the dropped list is consulted only when no entry survived.
    if (!manifest.m_entries.empty())
        read.entry = manifest.m_entries[0].second;
    else if (!manifest.m_dropped.empty())
        read.fault = manifest.m_dropped[0].second;
    return read;
}
} // namespace

// A rollout is kept only with both a start and a day count, in either order. The start must be a
// real calendar time ending in Z, and the count plain digits from 1 to 365. Any other form drops
// the entry with the matching fault, as the cases show. For example, 366, a sign, a suffix, or
// 4294967306 (beyond 32 bits) each give ENTRY_BAD_ROLLOUT_DAYS.
TEST(StagedRolloutEntry, KeepsAWholeRolloutAndDropsEveryOtherForm)
{
    const struct
    {
        const char* name;
        std::string xml;
        EntryFault fault;
    } cases[] = {
        {"no rollout", "", ENTRY_VALID},
        {"both", "<rolloutstart>2027-01-01T00:00:00Z</rolloutstart><rolloutdays>10</rolloutdays>",
         ENTRY_VALID},
        {"one day", "<rolloutstart>2027-01-01T00:00:00Z</rolloutstart><rolloutdays>1</rolloutdays>",
         ENTRY_VALID},
        {"a year",
         "<rolloutdays>365</rolloutdays><rolloutstart>2027-01-01T00:00:00Z</rolloutstart>",
         ENTRY_VALID},
        {"start only", "<rolloutstart>2027-01-01T00:00:00Z</rolloutstart>",
         ENTRY_ROLLOUT_INCOMPLETE},
        {"days only", "<rolloutdays>10</rolloutdays>", ENTRY_ROLLOUT_INCOMPLETE},
        {"local time",
         "<rolloutstart>2027-01-01T00:00:00</rolloutstart><rolloutdays>10</rolloutdays>",
         ENTRY_BAD_ROLLOUT_START},
        {"no such day",
         "<rolloutstart>2027-02-30T00:00:00Z</rolloutstart><rolloutdays>10</rolloutdays>",
         ENTRY_BAD_ROLLOUT_START},
        {"empty start", "<rolloutstart/><rolloutdays>10</rolloutdays>", ENTRY_BAD_ROLLOUT_START},
        {"no days", "<rolloutstart>2027-01-01T00:00:00Z</rolloutstart><rolloutdays>0</rolloutdays>",
         ENTRY_BAD_ROLLOUT_DAYS},
        {"too many days",
         "<rolloutstart>2027-01-01T00:00:00Z</rolloutstart><rolloutdays>366</rolloutdays>",
         ENTRY_BAD_ROLLOUT_DAYS},
        {"days in words",
         "<rolloutstart>2027-01-01T00:00:00Z</rolloutstart><rolloutdays>ten</rolloutdays>",
         ENTRY_BAD_ROLLOUT_DAYS},
        {"signed days",
         "<rolloutstart>2027-01-01T00:00:00Z</rolloutstart><rolloutdays>+10</rolloutdays>",
         ENTRY_BAD_ROLLOUT_DAYS},
        {"days and more",
         "<rolloutstart>2027-01-01T00:00:00Z</rolloutstart><rolloutdays>10d</rolloutdays>",
         ENTRY_BAD_ROLLOUT_DAYS},
        {"huge days",
         "<rolloutstart>2027-01-01T00:00:00Z</rolloutstart>"
         "<rolloutdays>4294967306</rolloutdays>",
         ENTRY_BAD_ROLLOUT_DAYS},
        // The last element of a name wins, as for every value element.
        {"a bad start replaced",
         "<rolloutstart>soon</rolloutstart><rolloutstart>2027-01-01T00:00:00Z</rolloutstart>"
         "<rolloutdays>10</rolloutdays>",
         ENTRY_VALID},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ReadEntry read = ReadSilentEntry(c.xml);
        EXPECT_EQ(read.fault, c.fault);
        // A fault and a kept entry exclude each other.
        EXPECT_EQ(read.entry.has_value(), c.fault == ENTRY_VALID);
    }
    const ReadEntry both = ReadSilentEntry(
        "<rolloutstart>2027-01-10T06:00:00Z</rolloutstart><rolloutdays>007</rolloutdays>");
    ASSERT_TRUE(both.entry);
    EXPECT_TRUE(both.entry->HasRollout());
    // 9 * 86400 + 6 * 3600 is 799200 seconds, the nine days and six hours from midnight on the
    // first day of the month to 06:00 on the tenth.
    EXPECT_EQ(both.entry->m_nRolloutStart, 1798761600 + 9 * 86400 + 6 * 3600);
    EXPECT_EQ(both.entry->m_nRolloutDays, 7u);
}

// Items are split at commas and trimmed, and empty items are skipped. When no item remains, the
// whole text is read as one code. Each item is read as wcstoul reads one: -1 wraps to 4294967295,
// 12abc stops at 12, and 0 3010 stops at 0. An item without digits gives 0. Items without digits,
// and values above 4294967295 (which clamp to it), are also listed as odd text.
TEST(ExitCodeList, ReadsEachItemAsOneCodeWasRead)
{
    const struct
    {
        const wchar_t* text;
        std::vector<DWORD> codes;
        std::vector<std::wstring> odd;
    } cases[] = {
        {L"0", {0}, {}},
        {L"3010", {3010}, {}},
        {L"0,3010,1641", {0, 3010, 1641}, {}},
        {L" 0 , 3010 ,\t1641 ", {0, 3010, 1641}, {}},
        {L"0,,3010,", {0, 3010}, {}},
        {L",", {0}, {L","}},
        {L"", {0}, {L""}},
        // One code reads exactly as before: wcstoul's sign, its stop at a non-digit.
        {L"zero", {0}, {L"zero"}},
        {L"-1", {4294967295}, {}},
        {L"12abc", {12}, {}},
        {L"4294967295", {4294967295}, {}},
        {L"4294967296", {4294967295}, {L"4294967296"}},
        {L"0, zero, 99999999999", {0, 0, 4294967295}, {L"zero", L"99999999999"}},
        {L"0 3010", {0}, {}},
    };
    for (const auto& c : cases)
    {
        const CExitCodeList list = ParseExitCodeList(c.text);
        EXPECT_EQ(list.m_aCodes, c.codes) << c.text;
        EXPECT_EQ(list.m_aOddItems, c.odd) << c.text;
    }
    // ExitCodeListText joins the codes with a comma and a space.
    EXPECT_EQ(ExitCodeListText(ParseExitCodeList(L"0,3010")), L"0, 3010");
    EXPECT_TRUE(ParseExitCodeList(L"0,3010").Contains(3010));
    EXPECT_FALSE(ParseExitCodeList(L"0,3010").Contains(1641));
}
