/*
 * Turns theme metrics and measured text sizes into the balloon's layout: the header and content
 * sizes, where each part is drawn, and the window's place and tail shape around an anchor. Every
 * length is a 96-DPI constant passed through ScaleForDpi with the balloon's DPI. The header is
 * measured first, because the message's maximum height and the content's top both depend on its
 * height. BalloonClientSize joins header and content, PlaceBalloon wraps that client size in
 * border and tail, and BalloonClientFromWindow strips the same border and tail from a window
 * rectangle, so both must be given the same DPI.
 */
#include "ui/BalloonGeometry.h"

#include <algorithm>

namespace
{
// Room around the parts of the header and the content.
constexpr int kCloseGap = 5;
constexpr int kTitleBandPadding = 12;
constexpr int kTitlePadding = 5;
constexpr int kButtonGap = 5;
constexpr int kContentSidePadding = 37;
constexpr int kContentMinPadding = 10;
constexpr int kContentBottomPadding = 15;
constexpr int kMeasureExtraHeight = 2;
constexpr int kTitleBandLeft = 13;
constexpr int kMessageLeftPadding = 21;
constexpr int kImageTopPadding = 5;
constexpr int kCloseButtonInset = 2;
constexpr int kActionButtonRightInset = 16;
constexpr int kActionButtonBottomInset = 15;
constexpr int kCornerEllipse = 5;
constexpr int kContentGap = 5;
constexpr int kImageLeft = 8;
constexpr int kTitleTop = 5;

// Keeps a tail point at least a border's width inside both sides of the window; when the window is
// narrower than two borders, the right limit wins.
int ClampTailX(int x, int width, int border)
{
    return std::min(std::max(x, border), width - border);
}
} // namespace

int BalloonWrapWidth(UINT dpi)
{
    return ScaleForDpi(kBalloonWrapWidth, dpi);
}

int BalloonCornerEllipse(UINT dpi)
{
    return ScaleForDpi(kCornerEllipse, dpi);
}

bool IsUpperQuadrant(AnchorQuadrant quadrant)
{
    return quadrant == AQ_UPPER_LEFT || quadrant == AQ_UPPER_RIGHT;
}

bool IsLeftQuadrant(AnchorQuadrant quadrant)
{
    return quadrant == AQ_UPPER_LEFT || quadrant == AQ_LOWER_LEFT;
}

AnchorQuadrant AnchorQuadrantOf(const RECT& workArea, POINT anchor)
{
    // The midpoints are offsets from the work area's own origin, so a monitor with negative
    // coordinates is split correctly.
    const LONG midX = workArea.left + (workArea.right - workArea.left) / 2;
    const LONG midY = workArea.top + (workArea.bottom - workArea.top) / 2;
    if (anchor.y < midY)
        return anchor.x < midX ? AQ_UPPER_LEFT : AQ_UPPER_RIGHT;
    return anchor.x < midX ? AQ_LOWER_LEFT : AQ_LOWER_RIGHT;
}

SIZE BalloonHeaderSize(const BalloonThemeMetrics& metrics, bool bShowCloseButton, SIZE title)
{
    const auto scaled = [&](int value) { return ScaleForDpi(value, metrics.nDpi); };
    // The title starts where it is drawn and, cut to the wrap width at most, ends before
    // the close button's room, so that a long title never runs under the close glyph.
    SIZE header = {
        BalloonTitleLeft(metrics) + std::min<LONG>(title.cx, BalloonWrapWidth(metrics.nDpi)), 0};
    // A theme without a close image measures 0 wide, so it adds no room even when the close button
    // is asked for.
    if (bShowCloseButton && metrics.sizeCloseIcon.cx > 0)
    {
        header.cx += scaled(kCloseGap) + metrics.sizeCloseIcon.cx + scaled(kCloseButtonInset);
        header.cy = metrics.sizeCloseIcon.cy;
    }
    // The header is as tall as the close image or the title plus its padding, whichever is more;
    // at 96 DPI that padding is 12 with a title band and 5 without.
    header.cy = std::max(header.cy,
                         title.cy + scaled(metrics.bTitleBar ? kTitleBandPadding : kTitlePadding));
    return header;
}

int BalloonTitleRight(const BalloonThemeMetrics& metrics, bool bShowCloseButton, int clientWidth)
{
    // This follows the same rule as the header's measure: a missing close image leaves the whole
    // width to the title.
    if (!bShowCloseButton || metrics.sizeCloseIcon.cx == 0)
        return clientWidth;
    return BalloonCloseButtonRect(clientWidth, metrics.sizeCloseIcon, metrics.nDpi).left -
           ScaleForDpi(kCloseGap, metrics.nDpi);
}

int BalloonMessageMaxHeight(const BalloonThemeMetrics& metrics, int headerHeight,
                            int workAreaHeight)
{
    const auto scaled = [&](int value) { return ScaleForDpi(value, metrics.nDpi); };
    // At 96 DPI, a 1000-high work area and a 30-high header with no button row give 1000 - 4 - 20
    // - 2 - 30 - 15 = 929.
    int height = workAreaHeight - 2 * scaled(kBalloonBorder) - scaled(kBalloonTailLength) -
                 scaled(kMeasureExtraHeight) - headerHeight - scaled(kContentBottomPadding);
    if (metrics.bHasButtonIcon)
        height -= metrics.sizeButtonIcon.cy + scaled(kButtonGap);
    // A work area too small for the frame and the header gives 0, not a negative limit.
    return std::max(height, 0);
}

RECT BalloonContentRect(const BalloonThemeMetrics& metrics, int top, std::optional<SIZE> message)
{
    if (!message)
        return RECT{};
    const auto scaled = [&](int value) { return ScaleForDpi(value, metrics.nDpi); };
    RECT content = {0, top, message->cx, top + message->cy};
    LONG bottom = content.bottom;
    if (metrics.bHasButtonIcon)
    {
        bottom = content.bottom + metrics.sizeButtonIcon.cy + scaled(kButtonGap);
        // The button row sits under the message, so the content is at least as wide as the button
        // image.
        content.right = std::max(content.right, metrics.sizeButtonIcon.cx);
    }
    // This adds room for the image on the left plus padding: a 200-wide message with a 32-wide
    // image at 96 DPI gives a right edge of 269.
    content.right += metrics.sizeMsgIcon.cx + scaled(kContentSidePadding);
    // With the title band the image sits at the content's top, so the minimum counts
    // from the client's top instead.
    const LONG minimum = metrics.bTitleBar
                             ? metrics.sizeMsgIcon.cy - top + scaled(kContentMinPadding)
                             : metrics.sizeMsgIcon.cy + scaled(kContentMinPadding);
    // The height is the text plus the button row, but never less than the minimum. For example, a
    // 16-high line beside a 32-high image with no title band gives max(16, 42) = 42, and then 57
    // with the bottom padding.
    const LONG height = std::max(bottom - top, minimum);
    content.bottom = top + height + scaled(kContentBottomPadding);
    return content;
}

SIZE BalloonClientSize(SIZE header, SIZE content, UINT dpi)
{
    return SIZE{std::max(header.cx, content.cx),
                header.cy + content.cy + ScaleForDpi(kMeasureExtraHeight, dpi)};
}

int BalloonTitleTop(UINT dpi)
{
    return ScaleForDpi(kTitleTop, dpi);
}

int BalloonContentTop(int headerHeight, UINT dpi)
{
    return headerHeight + ScaleForDpi(kContentGap, dpi);
}

int BalloonImageLeft(UINT dpi)
{
    return ScaleForDpi(kImageLeft, dpi);
}

int BalloonTitleLeft(const BalloonThemeMetrics& metrics)
{
    return metrics.bTitleBar ? ScaleForDpi(kTitleBandLeft, metrics.nDpi)
                             : BalloonMessageLeft(metrics);
}

int BalloonMessageLeft(const BalloonThemeMetrics& metrics)
{
    return metrics.sizeMsgIcon.cx + ScaleForDpi(kMessageLeftPadding, metrics.nDpi);
}

RECT BalloonCloseButtonRect(int clientWidth, SIZE closeIcon, UINT dpi)
{
    const int inset = ScaleForDpi(kCloseButtonInset, dpi);
    const int left = clientWidth - closeIcon.cx - inset;
    // The button is inset by the same amount from the top and the right: a 300-wide client with a
    // 16 x 16 image at 96 DPI gives {282, 2, 298, 18}.
    return RECT{left, inset, clientWidth - inset, closeIcon.cy + inset};
}

RECT BalloonActionButtonRect(SIZE client, SIZE buttonIcon, UINT dpi)
{
    const LONG right = client.cx - ScaleForDpi(kActionButtonRightInset, dpi);
    const LONG bottom = client.cy - ScaleForDpi(kActionButtonBottomInset, dpi);
    // The button is anchored to the bottom-right corner, 16 from the right and 15 from the bottom
    // at 96 DPI.
    return RECT{right - buttonIcon.cx, bottom - buttonIcon.cy, right, bottom};
}

int BalloonImageTop(const BalloonThemeMetrics& metrics, int top, const RECT& content)
{
    if (metrics.bTitleBar)
        return top + ScaleForDpi(kImageTopPadding, metrics.nDpi);
    // Without a title band, the image is centred between the client's top and the content's
    // bottom, not within the content alone.
    return (content.bottom - metrics.sizeMsgIcon.cy) / 2;
}

BalloonPlacement PlaceBalloon(SIZE client, POINT anchor, const RECT& workArea, UINT dpi)
{
    const int tailLength = ScaleForDpi(kBalloonTailLength, dpi);
    const int border = ScaleForDpi(kBalloonBorder, dpi);
    // The tail's base is as wide as it is long.
    const int tailBase = tailLength;
    // For example, a 300 x 100 client at 96 DPI gives w = 304 and h = 124.
    const int w = client.cx + 2 * border;
    const int h = client.cy + 2 * border + tailLength;

    BalloonPlacement placement;
    placement.quadrant = AnchorQuadrantOf(workArea, anchor);
    const bool upper = IsUpperQuadrant(placement.quadrant);

    // The tail sits in the left or the right quarter; its tip is above or below the
    // base's outer end.
    const int d = (w - tailBase) / 4;
    // With w = 304, d is 71: a left tail has its outer end at 71 and its inner end at 91, and a
    // right tail has its inner end at 213 and its outer end at 233.
    const int outer = IsLeftQuadrant(placement.quadrant) ? d : 3 * d + tailBase;
    const int inner = IsLeftQuadrant(placement.quadrant) ? d + tailBase : 3 * d;
    // With an upper tail, the base lies at y 21, one pixel inside the body that starts at 20, and
    // the tip at y 1. With a lower tail, the base lies at h - 22 and the tip at h - 2.
    const int baseY = upper ? tailLength + 1 : h - tailLength - 2;
    const int tipY = upper ? 1 : h - 2;
    placement.rcBody = upper ? RECT{0, tailLength, w, h} : RECT{0, 0, w, h - tailLength};
    placement.ptTail[0] = POINT{ClampTailX(inner, w, border), baseY};
    placement.ptTail[1] = POINT{ClampTailX(outer, w, border), tipY};
    placement.ptTail[2] = POINT{ClampTailX(outer, w, border), baseY};

    // The window's corner is the anchor minus the tip's offset, so before any correction the tip
    // lands exactly on the anchor.
    int left = anchor.x - placement.ptTail[1].x;
    int top = anchor.y - placement.ptTail[1].y;

    int dx = 0;
    if (left < workArea.left)
        dx = workArea.left - left;
    else if (left + w >= workArea.right)
        dx = workArea.right - left - w;
    // Up to a tail's length may stick out above or below before the window moves.
    int dy = 0;
    if (top + tailLength < workArea.top)
        dy = workArea.top - (top + tailLength);
    else if (top + h - tailLength >= workArea.bottom)
        dy = workArea.bottom - (top + h - tailLength);

    // Only the tip is moved back by dx; the base ends keep their place. The vertical shift moves
    // the tip along with the window.
    placement.ptTail[1].x -= dx;
    left += dx;
    top += dy;
    placement.rcWindow = RECT{left, top, left + w, top + h};
    return placement;
}

RECT BalloonClientFromWindow(const RECT& window, AnchorQuadrant quadrant, UINT dpi)
{
    const int border = ScaleForDpi(kBalloonBorder, dpi);
    const int tailLength = ScaleForDpi(kBalloonTailLength, dpi);
    RECT client = {window.left + border, window.top + border, window.right - border,
                   window.bottom - border};
    if (IsUpperQuadrant(quadrant))
        client.top += tailLength;
    else
        client.bottom -= tailLength;
    // A window smaller than its border and tail gives an empty rectangle rather than an inverted
    // one.
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}
