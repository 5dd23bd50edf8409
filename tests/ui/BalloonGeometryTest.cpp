/*
 * Checks the balloon's geometry as plain arithmetic: which quadrant of the work area an anchor
 * falls in, where the window, body and tail go, how the client area, header, content and parts are
 * laid out, and how each length scales with the DPI. The functions take sizes and metrics filled
 * in by hand, so no window or theme is needed. The expected values are worked from the 96 DPI
 * lengths, such as a 20-pixel tail, a 2-pixel border and a 250-pixel wrap width, which the DPI
 * table lists. R, S and P turn Win32 structures into tuples and pairs that EXPECT_EQ can compare
 * and print.
 */
#include "ui/BalloonGeometry.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <tuple>

namespace
{
using Rect = std::tuple<LONG, LONG, LONG, LONG>;
using Size = std::pair<LONG, LONG>;
using Point = std::pair<LONG, LONG>;

Rect R(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

Size S(SIZE size)
{
    return {size.cx, size.cy};
}

Point P(POINT point)
{
    return {point.x, point.y};
}

// A work area at the origin whose middle is (500, 400).
constexpr RECT kScreen = {0, 0, 1000, 800};

// An anchor and the quadrant it must fall in.
struct QuadrantCase
{
    RECT workArea;
    POINT anchor;
    AnchorQuadrant expected;
};

// The expected placement: the window in screen coordinates, and the body and the tail points
// relative to the window's top left corner.
struct PlacementCase
{
    const char* name;
    SIZE client;
    POINT anchor;
    RECT workArea;
    AnchorQuadrant quadrant;
    Rect window;
    Rect body;
    // The base point away from the tip, the tip, then the base point level with the tip, in that
    // order.
    std::array<Point, 3> tail;
};
} // namespace

TEST(BalloonGeometry, QuadrantCountsMiddleLinesAsLowerAndRight)
{
    // The middle is (500, 400). A point on it counts as right and lower, and one pixel less counts
    // as left and upper. The odd area is 1001 wide and 801 high, so its middle is (600, 450).
    const QuadrantCase cases[] = {
        {kScreen, {200, 100}, AQ_UPPER_LEFT},
        {kScreen, {700, 100}, AQ_UPPER_RIGHT},
        {kScreen, {200, 600}, AQ_LOWER_LEFT},
        {kScreen, {700, 600}, AQ_LOWER_RIGHT},
        {kScreen, {500, 400}, AQ_LOWER_RIGHT},
        {kScreen, {499, 399}, AQ_UPPER_LEFT},
        {kScreen, {500, 399}, AQ_UPPER_RIGHT},
        {kScreen, {499, 400}, AQ_LOWER_LEFT},
        // The middle of an odd-sized work area away from the origin rounds down.
        {{100, 50, 1101, 851}, {600, 449}, AQ_UPPER_RIGHT},
        {{100, 50, 1101, 851}, {599, 450}, AQ_LOWER_LEFT},
        // A work area on a monitor left of the primary one.
        {{-1000, 0, 0, 800}, {-501, 399}, AQ_UPPER_LEFT},
        {{-1000, 0, 0, 800}, {-500, 400}, AQ_LOWER_RIGHT},
    };
    for (const QuadrantCase& c : cases)
        EXPECT_EQ(AnchorQuadrantOf(c.workArea, c.anchor), c.expected)
            << "anchor " << c.anchor.x << "," << c.anchor.y;
}

// Upper left worked: the window starts d = 20 left of the anchor, at 200 - 20 = 180, and one pixel
// above it, so the tip (20, 1) lands on (200, 100). On the right the tip sits at w - d = 80, so
// the left is 700 - 80 = 620. Below the anchor the window ends two pixels under it, at 602. An
// anchor at 5 would start the window at -15, so the window moves 15 right and the tip moves to x =
// 5. An anchor at 990 overflows by 10, giving a window at 900 and the tip at 90.
TEST(BalloonGeometry, PlacementPutsTheTipOnTheAnchorAndKeepsTheWindowInTheWorkArea)
{
    // A client of 96 x 56 makes a window of 100 x 80 whose tail quarter d is 20.
    const PlacementCase cases[] = {
        {"upper left",
         {96, 56},
         {200, 100},
         kScreen,
         AQ_UPPER_LEFT,
         {180, 99, 280, 179},
         {0, 20, 100, 80},
         {{{40, 21}, {20, 1}, {20, 21}}}},
        {"upper right",
         {96, 56},
         {700, 100},
         kScreen,
         AQ_UPPER_RIGHT,
         {620, 99, 720, 179},
         {0, 20, 100, 80},
         {{{60, 21}, {80, 1}, {80, 21}}}},
        {"lower left",
         {96, 56},
         {200, 600},
         kScreen,
         AQ_LOWER_LEFT,
         {180, 522, 280, 602},
         {0, 0, 100, 60},
         {{{40, 58}, {20, 78}, {20, 58}}}},
        {"lower right",
         {96, 56},
         {700, 600},
         kScreen,
         AQ_LOWER_RIGHT,
         {620, 522, 720, 602},
         {0, 0, 100, 60},
         {{{60, 58}, {80, 78}, {80, 58}}}},
        // w = 14: d = -1 (truncated toward zero), so every x is clamped into [2, 12].
        {"narrow upper left",
         {10, 56},
         {200, 100},
         kScreen,
         AQ_UPPER_LEFT,
         {198, 99, 212, 179},
         {0, 20, 14, 80},
         {{{12, 21}, {2, 1}, {2, 21}}}},
        {"narrow upper right",
         {10, 56},
         {700, 100},
         kScreen,
         AQ_UPPER_RIGHT,
         {688, 99, 702, 179},
         {0, 20, 14, 80},
         {{{2, 21}, {12, 1}, {12, 21}}}},
        // w = 24: d = 1, the tip is raised to 2.
        {"below 28 lower left",
         {20, 56},
         {200, 600},
         kScreen,
         AQ_LOWER_LEFT,
         {198, 522, 222, 602},
         {0, 0, 24, 60},
         {{{21, 58}, {2, 78}, {2, 58}}}},
        // Moved right by the overlap; the tip moves left by as much onto the anchor.
        {"left edge",
         {96, 56},
         {5, 100},
         kScreen,
         AQ_UPPER_LEFT,
         {0, 99, 100, 179},
         {0, 20, 100, 80},
         {{{40, 21}, {5, 1}, {20, 21}}}},
        {"right edge",
         {96, 56},
         {990, 100},
         kScreen,
         AQ_UPPER_RIGHT,
         {900, 99, 1000, 179},
         {0, 20, 100, 80},
         {{{60, 21}, {90, 1}, {80, 21}}}},
        {"right edge reached exactly",
         {96, 56},
         {980, 100},
         kScreen,
         AQ_UPPER_RIGHT,
         {900, 99, 1000, 179},
         {0, 20, 100, 80},
         {{{60, 21}, {80, 1}, {80, 21}}}},
        // Vertically only the window moves, and only once more than a tail's length
        // sticks out.
        {"top edge",
         {96, 56},
         {200, 70},
         {0, 100, 1000, 900},
         AQ_UPPER_LEFT,
         {180, 80, 280, 160},
         {0, 20, 100, 80},
         {{{40, 21}, {20, 1}, {20, 21}}}},
        {"top within tolerance",
         {96, 56},
         {200, 81},
         {0, 100, 1000, 900},
         AQ_UPPER_LEFT,
         {180, 80, 280, 160},
         {0, 20, 100, 80},
         {{{40, 21}, {20, 1}, {20, 21}}}},
        {"bottom edge",
         {96, 56},
         {700, 830},
         kScreen,
         AQ_LOWER_RIGHT,
         {620, 740, 720, 820},
         {0, 0, 100, 60},
         {{{60, 58}, {80, 78}, {80, 58}}}},
        {"bottom within tolerance",
         {96, 56},
         {700, 817},
         kScreen,
         AQ_LOWER_RIGHT,
         {620, 739, 720, 819},
         {0, 0, 100, 60},
         {{{60, 58}, {80, 78}, {80, 58}}}},
        {"tall upper reaching the bottom",
         {96, 500},
         {200, 390},
         kScreen,
         AQ_UPPER_LEFT,
         {180, 296, 280, 820},
         {0, 20, 100, 524},
         {{{40, 21}, {20, 1}, {20, 21}}}},
        {"tall lower reaching the top",
         {96, 500},
         {200, 410},
         kScreen,
         AQ_LOWER_LEFT,
         {180, -20, 280, 504},
         {0, 0, 100, 504},
         {{{40, 502}, {20, 522}, {20, 502}}}},
    };
    for (const PlacementCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Vertically a tail's length, 20, may stick out. The top may reach 80 in a work area
        // starting at 100, and the bottom may reach 820 on an 800 screen. Anchor 830 would end the
        // window at 832, so it moves up to 820. A 524-high window is pulled back the same way from
        // either side: to the bottom 820 (top 296), or to the top -20 (bottom 504).
        const BalloonPlacement placement = PlaceBalloon(c.client, c.anchor, c.workArea);
        EXPECT_EQ(placement.quadrant, c.quadrant);
        EXPECT_EQ(R(placement.rcWindow), c.window);
        EXPECT_EQ(R(placement.rcBody), c.body);
        for (size_t i = 0; i < c.tail.size(); ++i)
            EXPECT_EQ(P(placement.ptTail[i]), c.tail[i]) << "tail point " << i;
    }
}

// In the upper quadrants the client is 2 in from each side and 20 + 2 below the top, so it starts
// at 222. The lower quadrants keep the tail strip at the bottom, so the client ends at 280 - 2 -
// 20 = 258. In the 3 x 10 window the right edge, 3 - 2 = 1, falls left of 2, and the bottom (8 or
// -12) falls above the top, so each is raised to its opposite edge.
TEST(BalloonGeometry, ClientAreaLeavesTheBorderAndTheTailStripOutside)
{
    const struct
    {
        RECT window;
        AnchorQuadrant quadrant;
        Rect client;
    } cases[] = {
        {{100, 200, 300, 280}, AQ_UPPER_LEFT, {102, 222, 298, 278}},
        {{100, 200, 300, 280}, AQ_UPPER_RIGHT, {102, 222, 298, 278}},
        {{100, 200, 300, 280}, AQ_LOWER_LEFT, {102, 202, 298, 258}},
        {{100, 200, 300, 280}, AQ_LOWER_RIGHT, {102, 202, 298, 258}},
        // Too small for border and tail: the client collapses instead of turning over.
        {{0, 0, 3, 10}, AQ_UPPER_RIGHT, {2, 22, 2, 22}},
        {{0, 0, 3, 10}, AQ_LOWER_RIGHT, {2, 2, 2, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R(BalloonClientFromWindow(c.window, c.quadrant)), c.client)
            << "quadrant " << c.quadrant;
}

TEST(BalloonGeometry, HeaderKeepsTheTitleClearOfTheCloseButton)
{
    // The title starts 21 pixels in (13 in a title band) and the close button takes 5 + its
    // width + 2 after it.
    const struct
    {
        const char* name;
        SIZE title;
        SIZE closeIcon;
        bool bTitleBar;
        bool bShowCloseButton;
        Size header;
        int titleRight;
    } cases[] = {
        {"close button and title", {100, 13}, {16, 14}, false, true, {144, 18}, 121},
        {"title band is title + 12 high", {100, 13}, {16, 14}, true, true, {136, 25}, 113},
        {"a taller close button wins", {100, 13}, {16, 30}, true, true, {136, 30}, 113},
        {"no close button option", {100, 13}, {16, 30}, false, false, {121, 18}, 121},
        {"theme without close icon", {100, 13}, {0, 0}, false, true, {121, 18}, 121},
        {"a long title is cut to the wrap width", {400, 13}, {16, 14}, false, true, {294, 18}, 271},
    };
    for (const auto& c : cases)
    {
        BalloonThemeMetrics metrics;
        metrics.sizeCloseIcon = c.closeIcon;
        metrics.bTitleBar = c.bTitleBar;
        // First case: 21 + 100 + 5 + 16 + 2 = 144 wide and 13 + 5 = 18 high. The title ends at the
        // close button's left, 144 - 2 - 16 = 126, less the gap 5, which is 121. In a title band
        // the title starts at 13, giving 136, and the height is the larger of 13 + 12 = 25 and the
        // icon's 14 or 30. Without a close button or icon the gap and inset drop out, which leaves
        // 121. A 400 title counts as the 250 wrap width, giving 294.
        const SIZE header = BalloonHeaderSize(metrics, c.bShowCloseButton, c.title);
        EXPECT_EQ(S(header), c.header) << c.name;
        // The right edge is derived from the header width just computed, so the title stays clear
        // of the button whatever the header width became.
        EXPECT_EQ(BalloonTitleRight(metrics, c.bShowCloseButton, header.cx), c.titleRight)
            << c.name << ": the title ends clear of the close button";
    }
}

TEST(BalloonGeometry, ContentWrapsBesideTheImageAndAboveTheButton)
{
    const struct
    {
        const char* name;
        bool bHasButton;
        bool bTitleBar;
        int top;
        std::optional<SIZE> message;
        Rect content;
    } cases[] = {
        {"text and button", true, false, 0, SIZE{200, 39}, {0, 0, 269, 83}},
        {"text only, image height minimum", false, false, 0, SIZE{200, 39}, {0, 0, 269, 57}},
        {"button wider than the text", true, false, 0, SIZE{50, 13}, {0, 0, 149, 57}},
        {"a word wider than the wrap width", false, false, 0, SIZE{300, 13}, {0, 0, 369, 57}},
        {"title band minimum counts from the top",
         false,
         true,
         30,
         SIZE{200, 13},
         {0, 30, 269, 58}},
        {"title band, text taller than the minimum",
         false,
         true,
         10,
         SIZE{200, 39},
         {0, 10, 269, 64}},
        {"empty message", true, true, 30, std::nullopt, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        BalloonThemeMetrics metrics;
        metrics.sizeMsgIcon = {32, 32};
        metrics.sizeButtonIcon = {80, 24};
        metrics.bHasButtonIcon = c.bHasButton;
        metrics.bTitleBar = c.bTitleBar;
        // The width is text + 32 image + 37, so 269. With a button the bottom is 39 + 24 + 5 + 15
        // = 83. Without one it is at least 32 + 10 + 15 = 57 from the client's top, so a title
        // band's 30 + 13 + 15 = 58 wins. A button wider than the text sets the width, 80 + 69 =
        // 149, and a 300-wide word is kept, 369. An empty message gives an empty rectangle
        // whatever the top.
        EXPECT_EQ(R(BalloonContentRect(metrics, c.top, c.message)), c.content) << c.name;
    }
}

TEST(BalloonGeometry, ClientSizeAndPartPositions)
{
    // The width is the wider of header and content, and the height is 18 + 83 + 2 = 103. With no
    // message it is 18 + 0 + 2 = 20.
    EXPECT_EQ(S(BalloonClientSize({121, 18}, {269, 83})), Size(269, 103));
    EXPECT_EQ(S(BalloonClientSize({300, 18}, {0, 0})), Size(300, 20)) << "empty message";

    // The button sits 2 in from the right and top of a 200-wide client: it runs from 198 - 16 =
    // 182 to 198 across and from 2 to 14 + 2 down.
    EXPECT_EQ(R(BalloonCloseButtonRect(200, {16, 14})), Rect(182, 2, 198, 16));
    // The action button ends 16 from the right and 15 from the bottom: 269 - 16 = 253 and 103 - 15
    // = 88.
    EXPECT_EQ(R(BalloonActionButtonRect({269, 103}, {80, 24})), Rect(173, 64, 253, 88));

    BalloonThemeMetrics metrics;
    metrics.sizeMsgIcon = {32, 32};
    // Both the title and the message start at the 32-pixel image plus 21.
    EXPECT_EQ(BalloonTitleLeft(metrics), 53);
    EXPECT_EQ(BalloonMessageLeft(metrics), 53);
    // The results match the 32-pixel image centred on the content's 0 to 83, (83 - 32) / 2 = 25,
    // and on empty content, (0 - 32) / 2 = -16.
    EXPECT_EQ(BalloonImageTop(metrics, 23, {0, 0, 269, 83}), 25);
    EXPECT_EQ(BalloonImageTop(metrics, 23, RECT{}), -16) << "empty message";
    metrics.bTitleBar = true;
    // In a title band the title moves to 13, but the message keeps its 53.
    EXPECT_EQ(BalloonTitleLeft(metrics), 13);
    EXPECT_EQ(BalloonMessageLeft(metrics), 53);
    // With a band the image sits 5 below the given top, at 35.
    EXPECT_EQ(BalloonImageTop(metrics, 30, {0, 30, 269, 58}), 35);
}

// Every length the balloon draws scales with the DPI of its monitor, one column each; the
// icon sizes come in already scaled, and the text sizes from fonts made for the DPI.
TEST(BalloonGeometry, EveryLengthScalesWithTheDpi)
{
    // Each row gives, for one DPI, the length of each named part; the 96 row holds the base
    // values. At 120 each length is 1.25 times its base, so 2 becomes 2.5, kept as 3, and 250
    // becomes 312.5, kept as 313. At 144 a 5 becomes 7.5, kept as 8.
    const struct
    {
        UINT dpi;
        int tail;
        int border;
        int wrap;
        int corner;
        int closeInset;
        int closeGap;
        int titleTop;
        int titlePadding;
        int titleBandPadding;
        int titleBandLeft;
        int messageMargin;
        int contentGap;
        int contentSide;
        int contentMin;
        int contentBottom;
        int buttonGap;
        int imageLeft;
        int imageTop;
        int actionRight;
        int actionBottom;
        int measureExtra;
    } cases[] = {
        // Halves round away from zero, as MulDiv does.
        {96, 20, 2, 250, 5, 2, 5, 5, 5, 12, 13, 21, 5, 37, 10, 15, 5, 8, 5, 16, 15, 2},
        {120, 25, 3, 313, 6, 3, 6, 6, 6, 15, 16, 26, 6, 46, 13, 19, 6, 10, 6, 20, 19, 3},
        {144, 30, 3, 375, 8, 3, 8, 8, 8, 18, 20, 32, 8, 56, 15, 23, 8, 12, 8, 24, 23, 3},
        {192, 40, 4, 500, 10, 4, 10, 10, 10, 24, 26, 42, 10, 74, 20, 30, 10, 16, 10, 32, 30, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dpi);
        // The icon sizes are scaled here, since the functions expect them already scaled.
        const auto scaled = [&](int value) { return ScaleForDpi(value, c.dpi); };
        BalloonThemeMetrics metrics;
        metrics.nDpi = c.dpi;
        metrics.sizeMsgIcon = {scaled(32), scaled(32)};
        metrics.sizeCloseIcon = {scaled(16), scaled(16)};
        metrics.sizeButtonIcon = {scaled(80), scaled(24)};
        metrics.bHasButtonIcon = true;
        const SIZE icon = metrics.sizeMsgIcon;
        const SIZE button = metrics.sizeButtonIcon;
        EXPECT_EQ(BalloonWrapWidth(c.dpi), c.wrap);
        EXPECT_EQ(BalloonCornerEllipse(c.dpi), c.corner);

        // The window around the client: border, tail and the tail's base.
        const SIZE client = {300, 120};
        // The anchor x = 500 falls in the right half, so the tail's base runs from the tip minus
        // the tail to the tip. That makes ptTail[2].x - ptTail[0].x positive.
        const BalloonPlacement placement = PlaceBalloon(client, {500, 100}, kScreen, c.dpi);
        EXPECT_EQ(placement.rcWindow.right - placement.rcWindow.left, 300 + 2 * c.border);
        // A border on both sides plus the tail strip: at 96 that is 120 + 4 + 20 = 144.
        EXPECT_EQ(placement.rcWindow.bottom - placement.rcWindow.top, 120 + 2 * c.border + c.tail);
        EXPECT_EQ(P(placement.ptTail[1]),
                  P({500 - placement.rcWindow.left, 100 - placement.rcWindow.top}))
            << "the tip stays on the anchor";
        EXPECT_EQ(placement.ptTail[2].x - placement.ptTail[0].x, c.tail) << "the tail's base";
        const RECT inner = BalloonClientFromWindow(placement.rcWindow, placement.quadrant, c.dpi);
        // Converting back must give exactly the client size asked for, at every DPI.
        EXPECT_EQ(S({inner.right - inner.left, inner.bottom - inner.top}), S(client));

        // The header: title, close button and title band.
        const RECT close = BalloonCloseButtonRect(300, metrics.sizeCloseIcon, c.dpi);
        EXPECT_EQ(R(close), R({300 - c.closeInset - metrics.sizeCloseIcon.cx, c.closeInset,
                               300 - c.closeInset, metrics.sizeCloseIcon.cy + c.closeInset}));
        EXPECT_EQ(BalloonTitleRight(metrics, true, 300), close.left - c.closeGap);
        // At 96 this is 32 + 21 + 100 + 5 + 16 + 2 = 176.
        EXPECT_EQ(BalloonHeaderSize(metrics, true, {100, 13}).cx,
                  icon.cx + c.messageMargin + 100 + c.closeGap + metrics.sizeCloseIcon.cx +
                      c.closeInset);
        EXPECT_EQ(BalloonTitleTop(c.dpi), c.titleTop);
        EXPECT_EQ(BalloonHeaderSize(metrics, false, {100, 13}).cy, 13 + c.titlePadding);
        EXPECT_EQ(BalloonMessageLeft(metrics), icon.cx + c.messageMargin);
        EXPECT_EQ(BalloonTitleLeft(metrics), icon.cx + c.messageMargin);
        EXPECT_EQ(BalloonImageLeft(c.dpi), c.imageLeft);
        BalloonThemeMetrics band = metrics;
        band.bTitleBar = true;
        EXPECT_EQ(BalloonHeaderSize(band, false, {100, 13}).cy, 13 + c.titleBandPadding);
        EXPECT_EQ(BalloonTitleLeft(band), c.titleBandLeft);
        EXPECT_EQ(BalloonImageTop(band, 30, RECT{}), 30 + c.imageTop);

        // The content: the message beside the image, above the action button.
        EXPECT_EQ(BalloonContentTop(40, c.dpi), 40 + c.contentGap);
        EXPECT_EQ(R(BalloonContentRect(metrics, 0, SIZE{200, 100})),
                  R({0, 0, 200 + icon.cx + c.contentSide,
                     100 + button.cy + c.buttonGap + c.contentBottom}));
        BalloonThemeMetrics noButton = metrics;
        noButton.bHasButtonIcon = false;
        EXPECT_EQ(BalloonContentRect(noButton, 0, SIZE{200, 10}).bottom,
                  icon.cy + c.contentMin + c.contentBottom)
            << "a short message is as tall as the image";
        noButton.bTitleBar = true;
        EXPECT_EQ(BalloonContentRect(noButton, 30, SIZE{200, 10}).bottom,
                  icon.cy + c.contentMin + c.contentBottom)
            << "with a title band the image's height counts from the client's top";
        // At 96 this is 1000 - 4 - 20 - 2 - 40 - 15 - 24 - 5 = 890.
        EXPECT_EQ(BalloonMessageMaxHeight(metrics, 40, 1000),
                  1000 - 2 * c.border - c.tail - c.measureExtra - 40 - c.contentBottom - button.cy -
                      c.buttonGap);
        EXPECT_EQ(R(BalloonActionButtonRect({300, 200}, button, c.dpi)),
                  R({300 - c.actionRight - button.cx, 200 - c.actionBottom - button.cy,
                     300 - c.actionRight, 200 - c.actionBottom}));
        // The client height adds the header, the content and the measuring extra: 20 + 120 + 2 =
        // 142 at 96.
        EXPECT_EQ(S(BalloonClientSize({100, 20}, {300, 120}, c.dpi)),
                  S({300, 140 + c.measureExtra}));
    }
}

TEST(BalloonGeometry, TheTallestMessageKeepsTheWindowInTheWorkArea)
{
    BalloonThemeMetrics metrics;
    metrics.sizeMsgIcon = {32, 32};
    metrics.sizeButtonIcon = {80, 24};
    // The metrics are shared across iterations, and each iteration sets both fields it varies.
    for (const bool button : {false, true})
    {
        for (const UINT dpi : {96u, 144u})
        {
            SCOPED_TRACE(::testing::Message() << "button " << button << ", dpi " << dpi);
            metrics.bHasButtonIcon = button;
            metrics.nDpi = dpi;
            // Worked at 96 with a button: 700 - 4 - 20 - 2 - 18 - 15 - 24 - 5 = 612. The content
            // is 612 + 24 + 5 + 15 = 656, the client 18 + 656 + 2 = 676, and the window 676 + 4 +
            // 20 = 700.
            const int message = BalloonMessageMaxHeight(metrics, 18, 700);
            const RECT content = BalloonContentRect(metrics, 0, SIZE{250, message});
            const SIZE client = BalloonClientSize({150, 18}, {content.right, content.bottom}, dpi);
            // The anchor (500, 790) is in the lower right quadrant, and only the window's height
            // is compared.
            const BalloonPlacement placement = PlaceBalloon(client, {500, 790}, kScreen, dpi);
            EXPECT_EQ(placement.rcWindow.bottom - placement.rcWindow.top, 700);
        }
    }
}
