/*
 * Computes window rectangles for popup menus by plain arithmetic, keeping no state between calls.
 * Menus tied to a button or pointer describe their limits, anchor, size and alignment, and
 * placeAnchoredMenu decides between below, above and pinned. The conversation menus clamp for
 * themselves, since they shrink to the window's height and the submenu switches sides. The submenu
 * is derived from the main menu's rectangle, so that one has to be computed first.
 */
#include "presentation/widgets/menu_placement.h"

#include <algorithm>

namespace corvane {

namespace {

// std::clamp is undefined when high is below low, which happens once a menu outgrows its window;
// raising high makes the low edge win.
double clampTo(double value, double low, double high)
{
    return std::clamp(value, low, std::max(low, high));
}

// Never less than one row, however short the window.
double maxMenuHeight(double windowHeight)
{
    return std::max(windowHeight - 2 * kMenuEdgeMargin, kMenuRowHeight);
}

}  // namespace

QRectF placeAnchoredMenu(const AnchoredMenuPlacement& p)
{
    const double w = p.size.width();
    const double h = p.size.height();
    // A menu too large for the limits collapses this range to the margin, so its left and top
    // edges stay put and the excess runs off right and bottom.
    const double maxLeft = std::max(p.limits.right() - w - kMenuEdgeMargin, kMenuEdgeMargin);
    const double maxTop = std::max(p.limits.bottom() - h - kMenuEdgeMargin, kMenuEdgeMargin);
    const double wantedLeft =
        p.alignment == MenuHorizontalAlignment::anchorRight ? p.anchor.right() - w : p.anchor.left();
    const double left = clampTo(wantedLeft, kMenuEdgeMargin, maxLeft);
    double top = p.anchor.bottom() + kMenuAnchorGap;
    // With a gap of 4, maxTop 400, height 200 and an anchor from 480 to 500, below gives 504, so
    // the menu flips to 276. If above doesn't fit either, it is pinned at maxTop and may cover the
    // anchor.
    if (top > maxTop) {
        top = p.anchor.top() - h - kMenuAnchorGap;
        if (top < kMenuEdgeMargin) {
            top = maxTop;
        }
    }
    // Still needed after the flip: an anchor lying outside the limits can leave either candidate
    // out of range.
    top = clampTo(top, kMenuEdgeMargin, maxTop);
    return {left, top, w, h};
}

double cappedDropdownHeight(double requestedHeight, double windowHeight)
{
    return std::min(requestedHeight, std::max(windowHeight - 2 * kMenuEdgeMargin, 0.0));
}

QRectF anchoredDropdownMenuRect(QSizeF window, QRectF anchor, double width, double requestedHeight)
{
    return placeAnchoredMenu({
        .limits = QRectF(QPointF(0, 0), window),
        .anchor = anchor,
        .size = QSizeF(width, cappedDropdownHeight(requestedHeight, window.height())),
        .alignment = MenuHorizontalAlignment::anchorRight,
    });
}

QRectF dateGroupBulkMenuRect(QSizeF bounds, QPointF pointer)
{
    return placeAnchoredMenu({
        .limits = QRectF(QPointF(0, 0), bounds),
        .anchor = QRectF(pointer, QSizeF(0, 0)),
        .size = QSizeF(kMenuWidth, menuHeightForRows(2)),
        .alignment = MenuHorizontalAlignment::anchorLeft,
    });
}

QRectF dialogStatusMenuRect(QRectF bounds, QPointF pointer)
{
    // The pointer is a 1 x 1 anchor: 4 px below it is y + 5.
    return placeAnchoredMenu({
        .limits = bounds,
        .anchor = QRectF(pointer, QSizeF(1, 1)),
        .size = QSizeF(kMenuWidth, menuHeightForRows(5)),
        .alignment = MenuHorizontalAlignment::anchorLeft,
    });
}

QRectF dialogReorderMenuRect(QSizeF window, QRectF anchor)
{
    return placeAnchoredMenu({
        .limits = QRectF(QPointF(0, 0), window),
        .anchor = anchor,
        .size = QSizeF(kMenuWidth, menuHeightForRows(2)),
        .alignment = MenuHorizontalAlignment::anchorRight,
    });
}

double menuHeightForRows(int rows, double rowHeight)
{
    return 2 * kMenuListInset + rowHeight * std::max(rows, 0);
}

QRectF conversationMainMenuRect(QSizeF window, QPointF pointer, int rowCount)
{
    // Capped before top is worked out, because the upper bound for top depends on it.
    const double h = std::min(menuHeightForRows(rowCount), maxMenuHeight(window.height()));
    const double left = clampTo(pointer.x(), kMenuEdgeMargin, window.width() - kMenuWidth - kMenuEdgeMargin);
    const double top = clampTo(pointer.y(), kMenuEdgeMargin, window.height() - h - kMenuEdgeMargin);
    return {left, top, kMenuWidth, h};
}

QRectF conversationSubmenuRect(QSizeF window, QRectF mainMenu, int anchorRowIndex, int rowCount)
{
    const double h = std::min(menuHeightForRows(rowCount), maxMenuHeight(window.height()));
    const double anchorTop = mainMenu.top() + kMenuListInset + kMenuRowHeight * anchorRowIndex;
    const double top = clampTo(anchorTop, kMenuEdgeMargin, window.height() - h - kMenuEdgeMargin);
    // The same step serves both sides, so the overlap matches whichever way the submenu opens.
    const double step = kMenuWidth - kSubmenuOverlap;
    double left = mainMenu.left() + step;
    if (left + kMenuWidth + kMenuEdgeMargin > window.width()) {
        left = clampTo(mainMenu.left() - step, kMenuEdgeMargin, window.width() - kMenuWidth - kMenuEdgeMargin);
    }
    return {left, top, kMenuWidth, h};
}

double statusFilterMenuHeight(double shortcutSectionHeight)
{
    return shortcutSectionHeight + menuHeightForRows(5);
}

QRectF statusFilterMenuRect(QSizeF window, QRectF anchor, double shortcutSectionHeight)
{
    return placeAnchoredMenu({
        .limits = QRectF(QPointF(0, 0), window),
        .anchor = anchor,
        .size = QSizeF(kMenuWidth, statusFilterMenuHeight(shortcutSectionHeight)),
        .alignment = MenuHorizontalAlignment::anchorRight,
    });
}

}  // namespace corvane
