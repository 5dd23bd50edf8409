#pragma once

#include <windows.h>

#include <optional>

#include "framework/Dpi.h"

// The side on which a balloon opens around its anchor. The upper quadrants put the tail
// on top and the body below the anchor; the left ones put the tail in the left quarter.
enum AnchorQuadrant
{
    AQ_UPPER_RIGHT = 0,
    AQ_UPPER_LEFT = 1,
    AQ_LOWER_RIGHT = 2,
    AQ_LOWER_LEFT = 3,
};

// At 96 DPI, and scaled with the DPI of the balloon's monitor: the tail's length beyond the
// body, the border around the client area, and the width at which the message wraps.
inline constexpr int kBalloonTailLength = 20;
inline constexpr int kBalloonBorder = 2;
inline constexpr int kBalloonWrapWidth = 250;

// The wrap width at a DPI.
int BalloonWrapWidth(UINT dpi);
// The rounding of the body's corners at a DPI.
int BalloonCornerEllipse(UINT dpi);

// What the balloon's measure takes from its theme, and the DPI it lays out for; a missing
// icon measures 0 x 0. Icon sizes are the sizes drawn at that DPI.
struct BalloonThemeMetrics
{
    SIZE sizeMsgIcon = {};
    SIZE sizeCloseIcon = {};
    SIZE sizeButtonIcon = {};
    bool bHasButtonIcon = false;
    bool bTitleBar = false;
    UINT nDpi = DEFAULT_DPI;
};

bool IsUpperQuadrant(AnchorQuadrant quadrant);
bool IsLeftQuadrant(AnchorQuadrant quadrant);

// The quarter of the work area that holds the anchor; a point on a middle line counts
// as lower, or right.
AnchorQuadrant AnchorQuadrantOf(const RECT& workArea, POINT anchor);

// The header's size from the title's single-line text size: the title from where it is
// drawn, cut to the wrap width, then 5 pixels and the close button's room.
SIZE BalloonHeaderSize(const BalloonThemeMetrics& metrics, bool bShowCloseButton, SIZE title);

// Where the title must end, clear of the close button; a longer title ends in an ellipsis.
int BalloonTitleRight(const BalloonThemeMetrics& metrics, bool bShowCloseButton, int clientWidth);

// The tallest message that keeps the window, header and button included, inside a work
// area of that height; a taller one is cut with an ellipsis.
int BalloonMessageMaxHeight(const BalloonThemeMetrics& metrics, int headerHeight,
                            int workAreaHeight);

// The content rectangle that starts at `top`, from the word-wrapped message's text size
// (none for an empty message, which gives an empty rectangle).
RECT BalloonContentRect(const BalloonThemeMetrics& metrics, int top, std::optional<SIZE> message);

// The client size from the measured header and content: the measure adds 2 below, at 96
// DPI and scaled.
SIZE BalloonClientSize(SIZE header, SIZE content, UINT dpi = DEFAULT_DPI);

// Where the parts of the client area are drawn.
int BalloonTitleTop(UINT dpi);
// The content is drawn a gap below the header.
int BalloonContentTop(int headerHeight, UINT dpi);
int BalloonImageLeft(UINT dpi);
int BalloonTitleLeft(const BalloonThemeMetrics& metrics);
int BalloonMessageLeft(const BalloonThemeMetrics& metrics);
RECT BalloonCloseButtonRect(int clientWidth, SIZE closeIcon, UINT dpi = DEFAULT_DPI);
RECT BalloonActionButtonRect(SIZE client, SIZE buttonIcon, UINT dpi = DEFAULT_DPI);
int BalloonImageTop(const BalloonThemeMetrics& metrics, int top, const RECT& content);

// The window's place on the screen and its shape in window coordinates.
struct BalloonPlacement
{
    AnchorQuadrant quadrant = AQ_UPPER_RIGHT;
    RECT rcWindow = {};
    RECT rcBody = {};
    // The tail's base end, its tip, and its other base end.
    POINT ptTail[3] = {};
};

// Sizes the window around the client size, puts the tail's tip on the anchor and keeps
// the window inside the work area; a horizontal correction moves the tip back by as much,
// so that it still touches the anchor.
BalloonPlacement PlaceBalloon(SIZE client, POINT anchor, const RECT& workArea,
                              UINT dpi = DEFAULT_DPI);

// The client rectangle inside a proposed window rectangle: the border all round and the
// tail's strip above (upper quadrants) or below (lower ones).
RECT BalloonClientFromWindow(const RECT& window, AnchorQuadrant quadrant, UINT dpi = DEFAULT_DPI);
