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
// The tail's base is as wide as it is long.
constexpr int kTailBase = kBalloonTailLength;

int ClampTailX(int x, int width)
{
    return std::min(std::max(x, kBalloonBorder), width - kBalloonBorder);
}
} // namespace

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
    const LONG midX = workArea.left + (workArea.right - workArea.left) / 2;
    const LONG midY = workArea.top + (workArea.bottom - workArea.top) / 2;
    if (anchor.y < midY)
        return anchor.x < midX ? AQ_UPPER_LEFT : AQ_UPPER_RIGHT;
    return anchor.x < midX ? AQ_LOWER_LEFT : AQ_LOWER_RIGHT;
}

SIZE BalloonHeaderSize(const BalloonThemeMetrics& metrics, bool bShowCloseButton, SIZE title)
{
    SIZE header = {};
    if (bShowCloseButton)
    {
        header.cx += metrics.sizeCloseIcon.cx;
        header.cy = std::max(header.cy, metrics.sizeCloseIcon.cy);
    }
    if (header.cx > 0)
        header.cx += kCloseGap;
    header.cx += title.cx;
    header.cy =
        std::max(header.cy, title.cy + (metrics.bTitleBar ? kTitleBandPadding : kTitlePadding));
    return header;
}

RECT BalloonContentRect(const BalloonThemeMetrics& metrics, int top, std::optional<SIZE> message)
{
    if (!message)
        return RECT{};
    RECT content = {0, top, message->cx, top + message->cy};
    LONG bottom = content.bottom;
    if (metrics.bHasButtonIcon)
    {
        bottom = content.bottom + metrics.sizeButtonIcon.cy + kButtonGap;
        content.right = std::max(content.right, metrics.sizeButtonIcon.cx);
    }
    content.right += metrics.sizeMsgIcon.cx + kContentSidePadding;
    // With the title band the image sits at the content's top, so the minimum counts
    // from the client's top instead.
    const LONG minimum = metrics.bTitleBar ? metrics.sizeMsgIcon.cy - top + kContentMinPadding
                                           : metrics.sizeMsgIcon.cy + kContentMinPadding;
    const LONG height = std::max(bottom - top, minimum);
    content.bottom = top + height + kContentBottomPadding;
    return content;
}

SIZE BalloonClientSize(SIZE header, SIZE content)
{
    return SIZE{std::max(header.cx, content.cx), header.cy + content.cy + kMeasureExtraHeight};
}

int BalloonTitleLeft(const BalloonThemeMetrics& metrics)
{
    return metrics.bTitleBar ? kTitleBandLeft : metrics.sizeMsgIcon.cx + kMessageLeftPadding;
}

int BalloonMessageLeft(const BalloonThemeMetrics& metrics)
{
    return metrics.sizeMsgIcon.cx + kMessageLeftPadding;
}

RECT BalloonCloseButtonRect(int clientWidth, SIZE closeIcon)
{
    const int left = clientWidth - closeIcon.cx - kCloseButtonInset;
    return RECT{left, kCloseButtonInset, clientWidth - kCloseButtonInset,
                closeIcon.cy + kCloseButtonInset};
}

RECT BalloonActionButtonRect(SIZE client, SIZE buttonIcon)
{
    const LONG right = client.cx - kActionButtonRightInset;
    const LONG bottom = client.cy - kActionButtonBottomInset;
    return RECT{right - buttonIcon.cx, bottom - buttonIcon.cy, right, bottom};
}

int BalloonImageTop(const BalloonThemeMetrics& metrics, int top, const RECT& content)
{
    if (metrics.bTitleBar)
        return top + kImageTopPadding;
    return (content.bottom - metrics.sizeMsgIcon.cy) / 2;
}

BalloonPlacement PlaceBalloon(SIZE client, POINT anchor, const RECT& workArea)
{
    const int w = client.cx + 2 * kBalloonBorder;
    const int h = client.cy + 2 * kBalloonBorder + kBalloonTailLength;

    BalloonPlacement placement;
    placement.quadrant = AnchorQuadrantOf(workArea, anchor);
    const bool upper = IsUpperQuadrant(placement.quadrant);

    // The tail sits in the left or the right quarter; its tip is above or below the
    // base's outer end.
    const int d = (w - kTailBase) / 4;
    const int outer = IsLeftQuadrant(placement.quadrant) ? d : 3 * d + kTailBase;
    const int inner = IsLeftQuadrant(placement.quadrant) ? d + kTailBase : 3 * d;
    const int baseY = upper ? kBalloonTailLength + 1 : h - kBalloonTailLength - 2;
    const int tipY = upper ? 1 : h - 2;
    placement.rcBody =
        upper ? RECT{0, kBalloonTailLength, w, h} : RECT{0, 0, w, h - kBalloonTailLength};
    placement.ptTail[0] = POINT{ClampTailX(inner, w), baseY};
    placement.ptTail[1] = POINT{ClampTailX(outer, w), tipY};
    placement.ptTail[2] = POINT{ClampTailX(outer, w), baseY};

    int left = anchor.x - placement.ptTail[1].x;
    int top = anchor.y - placement.ptTail[1].y;

    int dx = 0;
    if (left < workArea.left)
        dx = workArea.left - left;
    else if (left + w >= workArea.right)
        dx = workArea.right - left - w;
    // Up to a tail's length may stick out above or below before the window moves.
    int dy = 0;
    if (top + kBalloonTailLength < workArea.top)
        dy = workArea.top - (top + kBalloonTailLength);
    else if (top + h - kBalloonTailLength >= workArea.bottom)
        dy = workArea.bottom - (top + h - kBalloonTailLength);

    placement.ptTail[1].x -= dx;
    left += dx;
    top += dy;
    placement.rcWindow = RECT{left, top, left + w, top + h};
    return placement;
}

RECT BalloonClientFromWindow(const RECT& window, AnchorQuadrant quadrant)
{
    RECT client = {window.left + kBalloonBorder, window.top + kBalloonBorder,
                   window.right - kBalloonBorder, window.bottom - kBalloonBorder};
    if (IsUpperQuadrant(quadrant))
        client.top += kBalloonTailLength;
    else
        client.bottom -= kBalloonTailLength;
    client.right = std::max(client.right, client.left);
    client.bottom = std::max(client.bottom, client.top);
    return client;
}
