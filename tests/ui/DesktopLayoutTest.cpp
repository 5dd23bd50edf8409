#include "ui/DesktopLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

namespace
{
std::tuple<LONG, LONG, LONG, LONG> Corners(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// A primary monitor of 1920 x 1080 with its taskbar at the bottom, a second one of
// 1280 x 1024 to its left with a taskbar of its own at the top, and a third above it.
const MonitorArea kPrimary = {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true};
const MonitorArea kLeft = {{-1280, 0, 0, 1024}, {-1280, 40, 0, 1024}, false};
const MonitorArea kAbove = {{0, -1200, 1600, 0}, {0, -1200, 1540, 0}, false};

struct PlainBoxCase
{
    const char* name;
    std::optional<RECT> taskbar;
    RECT expectedWork;
};

const PlainBoxCase kPlainBoxCases[] = {
    {"taskbar on the primary monitor", RECT{0, 1040, 1920, 1080}, kPrimary.rcWork},
    {"taskbar at the top of the monitor on the left", RECT{-1280, 0, 0, 40}, kLeft.rcWork},
    {"taskbar on the right of the monitor above", RECT{1540, -1200, 1600, 0}, kAbove.rcWork},
    // A bar that reaches across two monitors belongs to the one that holds most of it.
    {"taskbar spanning two monitors", RECT{-300, 1040, 1920, 1080}, kPrimary.rcWork},
    {"taskbar mostly on the left monitor", RECT{-1280, 984, 200, 1024}, kLeft.rcWork},
    // Auto-hidden, the bar lies just off its monitor: the nearest one holds it.
    {"hidden taskbar below the left monitor", RECT{-1280, 1022, 0, 1062}, kLeft.rcWork},
    {"hidden taskbar left of the left monitor", RECT{-1318, 0, -1278, 1024}, kLeft.rcWork},
    {"no taskbar", std::nullopt, kPrimary.rcWork},
};
} // namespace

TEST(DesktopLayout, PlainBoxGoesToTheWorkAreaOfTheTaskbarsMonitor)
{
    for (const PlainBoxCase& c : kPlainBoxCases)
    {
        SCOPED_TRACE(c.name);
        // The monitors' order is the platform's: the primary is not always first.
        const DesktopLayout layout = {{kLeft, kAbove, kPrimary}, c.taskbar};
        EXPECT_EQ(Corners(PlainBoxWorkArea(layout)), Corners(c.expectedWork));
    }
}

TEST(DesktopLayout, WithoutMonitorsThereIsNoWorkArea)
{
    EXPECT_EQ(TaskbarMonitor(DesktopLayout{}), nullptr);
    const RECT work = PlainBoxWorkArea(DesktopLayout{});
    EXPECT_TRUE(::IsRectEmpty(&work));
}

TEST(DesktopLayout, ThePlatformsAnswerHasAPrimaryMonitorWithTheSystemsWorkArea)
{
    const DesktopLayout layout = ReadDesktopLayout();
    RECT work = {};
    ASSERT_TRUE(::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
    const MonitorArea* monitor = TaskbarMonitor(layout);
    ASSERT_NE(monitor, nullptr);
    // The test display has one monitor, which holds the taskbar if there is one.
    EXPECT_TRUE(monitor->bPrimary);
    EXPECT_EQ(Corners(monitor->rcWork), Corners(work));
}
