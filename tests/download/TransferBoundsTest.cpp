/*
 * Checks the limits on a transfer: the free space a download must leave on its volume, reading the
 * length a response announces, and CTransferBounds. CTransferBounds totals body bytes past the
 * service's 32-bit counts and ends a transfer over its cap. Given a volume reader, it also ends a
 * transfer that would eat into the kept free space. The reader is passed in as a function, so the
 * fixture swaps in a fake whose answer and read count live in globals it resets before each test.
 */
#include "download/TransferBounds.h"
#include "download/TransferCallback.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr ULONGLONG kGiB = 1ULL << 30;
constexpr ULONGLONG kMiB = 1ULL << 20;

// The volume the fake reading reports, and how often it was read.
CVolumeSpace g_volume;
bool g_bReadable = true;
int g_nReads = 0;

// Counts every call and always fills in the global volume, but reports failure while g_bReadable
// is false.
bool FakeVolumeSpace(const std::wstring&, CVolumeSpace& space)
{
    ++g_nReads;
    space = g_volume;
    return g_bReadable;
}

class TransferBoundsTest : public ::testing::Test
{
  protected:
    TransferBoundsTest()
    {
        // 100 GiB free of 1000 GiB, so the kept space is 1 GiB, far below what is free.
        g_volume = {100 * kGiB, 1000 * kGiB};
        g_bReadable = true;
        g_nReads = 0;
    }
};
} // namespace

TEST(FreeSpaceRule, KeepsTheSmallerOfOneGibibyteAndFivePercent)
{
    // A download of ahead more bytes is allowed when the free space left afterwards is at least
    // the smaller of 1 GiB and 5 % of the total, and equality passes. For example, 576 MiB less 64
    // MiB leaves exactly 512 MiB. With ~0 free, taking all but 1 GiB leaves exactly 1 GiB without
    // overflowing.
    const struct
    {
        const char* name;
        CVolumeSpace space;
        ULONGLONG ahead;
        bool leaves;
    } cases[] = {
        // 5 % of 10 GiB is 512 MiB, below 1 GiB.
        {"small volume, room", {600 * kMiB, 10 * kGiB}, 64 * kMiB, true},
        {"small volume, exactly the rest", {576 * kMiB, 10 * kGiB}, 64 * kMiB, true},
        {"small volume, a byte short", {576 * kMiB - 1, 10 * kGiB}, 64 * kMiB, false},
        // 5 % of 1 TiB is far above 1 GiB: 1 GiB stays.
        {"large volume, room", {kGiB + 64 * kMiB, 1024 * kGiB}, 64 * kMiB, true},
        {"large volume, a byte short", {kGiB + 64 * kMiB - 1, 1024 * kGiB}, 64 * kMiB, false},
        {"below the floor already", {kGiB / 2, 1024 * kGiB}, 0, false},
        {"nothing ahead at the floor", {kGiB, 1024 * kGiB}, 0, true},
        {"full volume", {0, 1024 * kGiB}, 1, false},
        {"a volume of 0 bytes keeps nothing", {0, 0}, 0, true},
        {"the most a volume can hold", {~0ULL, ~0ULL}, ~0ULL - kGiB, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeavesFreeSpace(c.space, c.ahead), c.leaves) << c.name;
    EXPECT_EQ(KeptFreeSpace(10 * kGiB), 512 * kMiB);
    // Five percent is rounded down, so a tiny volume keeps nothing.
    EXPECT_EQ(KeptFreeSpace(19), 0u) << "5 % of 19 bytes is less than one byte";
    EXPECT_EQ(KeptFreeSpace(~0ULL), kGiB);
    EXPECT_EQ(KeptFreeSpaceText(), L"the smaller of 1 GiB and 5 % of its size");
}

TEST(FreeSpaceRule, ReadsTheTemporaryFoldersVolume)
{
    wchar_t folder[MAX_PATH + 1] = {};
    // The temporary folder must lie on a readable volume, and the made-up Q: path is expected not
    // to read.
    ASSERT_NE(::GetTempPathW(MAX_PATH + 1, folder), 0u);
    CVolumeSpace space;
    ASSERT_TRUE(ReadVolumeSpace(folder, space));
    EXPECT_GT(space.m_ullTotal, 0u);
    EXPECT_LE(space.m_ullFree, space.m_ullTotal);
    EXPECT_FALSE(ReadVolumeSpace(L"Q:\\no such volume\\", space));
}

TEST(AnnouncedLength, ReadsTheLargestContentLengthInFull)
{
    const struct
    {
        // The header name matches in any case and accepts a tab after the colon. The largest of
        // repeated lengths wins, and a value too big for 64 bits saturates to the largest one. A
        // missing header, a non-numeric value or a longer header name gives no length.
        std::wstring headers;
        std::optional<ULONGLONG> length;
    } cases[] = {
        {L"HTTP/1.1 200 OK\r\nContent-Length: 1234\r\nConnection: close\r\n\r\n", 1234},
        {L"HTTP/1.1 200 OK\r\ncontent-LENGTH:\t8589934593\r\n", 8589934593ULL},
        {L"HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n", 7},
        {L"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n", ~0ULL},
        {L"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n", std::nullopt},
        {L"HTTP/1.1 200 OK\r\nContent-Length: none\r\n", std::nullopt},
        {L"HTTP/1.1 200 OK\r\nX-Content-Length: 5\r\n", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnnouncedLength(c.headers), c.length)
            << std::string(c.headers.begin(), c.headers.end());
}

TEST_F(TransferBoundsTest, CountsPastFourGibibytesToTheCap)
{
    CTransferBounds bounds(5 * kGiB, nullptr);
    // The service's 32-bit count falls from just under 4 GiB to 0x100, which is read as a wrap and
    // adds 4 GiB.
    EXPECT_EQ(bounds.OnBody(0xFFFFFF00u, 0), S_OK);
    EXPECT_EQ(bounds.OnBody(0x100u, 0), S_OK) << "the 32-bit count wrapped";
    EXPECT_EQ(bounds.Received(), (1ULL << 32) + 0x100);
    // 1 GiB more makes 5 GiB, exactly the cap, which is allowed. One byte over is refused.
    EXPECT_EQ(bounds.OnBody(static_cast<ULONG>(kGiB), 0), S_OK);
    EXPECT_EQ(bounds.Received(), 5 * kGiB);
    EXPECT_EQ(bounds.OnBody(static_cast<ULONG>(kGiB) + 1, 0), kTransferTooLarge);

    // A cap of 0 means no cap, and without a reader no space is looked at.
    CTransferBounds uncapped(0, nullptr);
    EXPECT_EQ(uncapped.OnAnnounced(~0ULL), S_OK);
    EXPECT_EQ(uncapped.OnBody(~0UL, ~0UL), S_OK);
}

TEST_F(TransferBoundsTest, AnAnnouncementAboveTheCapEndsIt)
{
    CTransferBounds bounds(1000, nullptr);
    EXPECT_EQ(bounds.OnAnnounced(1000), S_OK);
    EXPECT_EQ(bounds.OnAnnounced(1001), kTransferTooLarge);
    // A second argument above the cap counts as an announcement too.
    EXPECT_EQ(bounds.OnBody(10, 1001), kTransferTooLarge) << "the service's own count";
}

TEST_F(TransferBoundsTest, LooksAtTheFreeSpaceBeforeAndEverySixtyFourMebibytes)
{
    CTransferBounds bounds(0, FakeVolumeSpace);
    // One look at the volume when the file is started.
    EXPECT_EQ(bounds.OnStart(L"C:\\temp\\FH1.exe"), S_OK);
    EXPECT_EQ(g_nReads, 1);
    EXPECT_EQ(bounds.OnBody(static_cast<ULONG>(64 * kMiB - 1), 0), S_OK);
    EXPECT_EQ(g_nReads, 1);
    // Reaching 64 MiB triggers the next look, and 100 MiB is still within that step.
    EXPECT_EQ(bounds.OnBody(static_cast<ULONG>(64 * kMiB), 0), S_OK);
    EXPECT_EQ(g_nReads, 2);
    EXPECT_EQ(bounds.OnBody(static_cast<ULONG>(100 * kMiB), 0), S_OK);
    EXPECT_EQ(g_nReads, 2) << "the next look is 64 MiB after the last";
    // On 1000 GiB the kept space is 1 GiB, so the next 64 MiB step needs 1 GiB plus 64 MiB free.
    // One byte less ends the transfer.
    g_volume.m_ullFree = kGiB + 64 * kMiB - 1;
    EXPECT_EQ(bounds.OnBody(static_cast<ULONG>(128 * kMiB), 0), kTransferDiskFull);
    EXPECT_EQ(g_nReads, 3);
}

TEST_F(TransferBoundsTest, WeighsOnlyTheAnnouncedRestAndPassesAnUnreadableVolume)
{
    // 1 GiB and 10 MiB free: a step of 64 MiB would not fit, a cap or an announced rest of
    // 10 MiB does.
    g_volume.m_ullFree = kGiB + 10 * kMiB;
    // With a cap of 10 MiB only that much is weighed at the start, and it fits. Without a cap a
    // whole 64 MiB step is weighed, and it does not.
    CTransferBounds capped(10 * kMiB, FakeVolumeSpace);
    EXPECT_EQ(capped.OnStart(L"C:\\temp\\FH1.exe"), S_OK);
    CTransferBounds uncapped(0, FakeVolumeSpace);
    EXPECT_EQ(uncapped.OnStart(L"C:\\temp\\FH2.exe"), kTransferDiskFull);
    g_volume.m_ullFree = 100 * kGiB;
    g_nReads = 0;
    CTransferBounds announced(0, FakeVolumeSpace);
    ASSERT_EQ(announced.OnStart(L"C:\\temp\\FH3.exe"), S_OK);
    g_volume.m_ullFree = kGiB + 20 * kMiB;
    // 74 MiB announced and 64 MiB received leaves a rest of 10 MiB. That fits in the 20 MiB above
    // the floor, though a full step would not.
    EXPECT_EQ(announced.OnBody(static_cast<ULONG>(64 * kMiB), static_cast<ULONG>(74 * kMiB)), S_OK);
    EXPECT_EQ(g_nReads, 2);

    // A volume that cannot be read does not stop a transfer.
    g_bReadable = false;
    CTransferBounds unreadable(0, FakeVolumeSpace);
    EXPECT_EQ(unreadable.OnStart(L"C:\\temp\\FH3.exe"), S_OK);
}

TEST_F(TransferBoundsTest, ARedirectBeginsTheCountAnew)
{
    CTransferBounds bounds(1000, nullptr);
    EXPECT_EQ(bounds.OnBody(900, 900), S_OK);
    // After a redirect, a count of 800 below the earlier 900 is a new body, not a wrap past 4 GiB.
    bounds.OnRedirect();
    EXPECT_EQ(bounds.OnBody(800, 0), S_OK) << "not a wrapped count of 4 GiB and more";
    EXPECT_EQ(bounds.Received(), 800u);
}
