// Where the workspace's menus sit in the window: pure functions of the
// window (or bounding view) size, the anchor and the card size, so every
// menu shares one geometry and it is tested without a view. All rectangles
// are in window (scene) coordinates, in logical pixels.
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

namespace corvane {

inline constexpr double kMenuRowHeight = 36;
inline constexpr double kMenuWidth = 220;
inline constexpr double kMenuEdgeMargin = 8;
inline constexpr double kMenuAnchorGap = 4;
// Empty space above and below a menu's rows.
inline constexpr double kMenuListInset = 6;
// A submenu overlaps its main menu by this much.
inline constexpr double kSubmenuOverlap = 4;

enum class MenuHorizontalAlignment {
    // The card's left edge at the anchor's left edge (menus at the pointer).
    anchorLeft,
    // The card's right edge at the anchor's right edge (menus under a button).
    anchorRight,
};

struct AnchoredMenuPlacement {
    // The card stays 8 px inside this rectangle's right and bottom edges and
    // 8 px from the window's left and top.
    QRectF limits{};
    QRectF anchor{};
    QSizeF size{};
    MenuHorizontalAlignment alignment = MenuHorizontalAlignment::anchorRight;
};

// Below the anchor when it fits, else above it, else as low as it may go.
QRectF placeAnchoredMenu(const AnchoredMenuPlacement& placement);

// The card's height given the requested one: at most the window height less 16.
double cappedDropdownHeight(double requestedHeight, double windowHeight);

// The anchored dropdown: right-aligned to the anchor, its height capped.
QRectF anchoredDropdownMenuRect(QSizeF window, QRectF anchor, double width, double requestedHeight);

// The expand/collapse menu opened at the pointer: 220 x 84, to its right.
QRectF dateGroupBulkMenuRect(QSizeF bounds, QPointF pointer);

// A prompt's status menu at the pointer: 220 x 192, to the pointer's right,
// kept 8 px inside the right and bottom edges of the view that opened it.
QRectF dialogStatusMenuRect(QRectF bounds, QPointF pointer);
// A prompt's reorder menu under its button: 220 x 84, right edges lined up.
QRectF dialogReorderMenuRect(QSizeF window, QRectF anchor);

// A menu of n rows: 12 px of inset plus 36 px a row.
double menuHeightForRows(int rows, double rowHeight = kMenuRowHeight);

// The task menu: its top-left at the pointer, pushed back inside, never flipped.
QRectF conversationMainMenuRect(QSizeF window, QPointF pointer, int rowCount);
// A submenu beside the main menu, its top at the row that opened it;
// on the left of the main menu when the right side has no room.
QRectF conversationSubmenuRect(QSizeF window, QRectF mainMenu, int anchorRowIndex, int rowCount);

// The status filter menu under its picker: 220 px wide, right edges meeting,
// as tall as its quick choices plus five rows and 12 px (never capped).
double statusFilterMenuHeight(double shortcutSectionHeight);
QRectF statusFilterMenuRect(QSizeF window, QRectF anchor, double shortcutSectionHeight);

}  // namespace corvane
