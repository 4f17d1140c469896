// Where the workspace's menus sit, as tables of windows, anchors and the
// rectangles the placement rules give.
#include "presentation/widgets/menu_placement.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

void expectRect(const QRectF& actual, const QRectF& expected, const char* name)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x()) << name;
    EXPECT_DOUBLE_EQ(actual.y(), expected.y()) << name;
    EXPECT_DOUBLE_EQ(actual.width(), expected.width()) << name;
    EXPECT_DOUBLE_EQ(actual.height(), expected.height()) << name;
}

}  // namespace

TEST(MenuPlacement, AnchoredDropdownBelowAboveOrAsLowAsItMayGo)
{
    struct Case {
        const char* name;
        QSizeF window;
        QRectF anchor;
        double width;
        int entries;
        QRectF expected;
    };
    const Case cases[] = {
        {"room below: right edges line up, 4 px under the anchor", {1200, 800}, {500, 100, 100, 30}, 220, 3,
         {380, 134, 220, 120}},
        {"near the bottom: above the anchor", {1200, 800}, {500, 700, 100, 30}, 220, 3, {380, 576, 220, 120}},
        {"neither below nor above: the maximum top", {1200, 200}, {500, 60, 100, 30}, 220, 4, {380, 36, 220, 156}},
        {"anchor at the left edge: 8 px in", {1200, 800}, {0, 100, 100, 30}, 220, 3, {8, 134, 220, 120}},
        {"window narrower than the menu: left 8", {200, 800}, {100, 100, 100, 30}, 220, 3, {8, 134, 220, 120}},
        {"anchor at the right edge: 8 px from it", {1200, 800}, {1150, 100, 50, 30}, 280, 2, {912, 134, 280, 84}},
        {"taller than the window: capped to H - 16", {1200, 300}, {500, 10, 100, 20}, 220, 20, {380, 8, 220, 284}},
        {"no entries: a 12 px card", {1200, 800}, {500, 100, 100, 30}, 220, 0, {380, 134, 220, 12}},
    };
    for (const Case& c : cases) {
        expectRect(anchoredDropdownMenuRect(c.window, c.anchor, c.width, menuHeightForRows(c.entries)), c.expected,
                   c.name);
    }
}

TEST(MenuPlacement, BulkMenuOpensRightOfAndBelowThePointerInsideTheBounds)
{
    struct Case {
        const char* name;
        QSizeF bounds;
        QPointF pointer;
        QRectF expected;
    };
    const Case cases[] = {
        {"room everywhere", {1200, 800}, {100, 100}, {100, 104, 220, 84}},
        {"bottom-right corner: 8 px in from the right, above the pointer", {1200, 800}, {1195, 795},
         {972, 707, 220, 84}},
        {"no room above either: the maximum top", {1200, 100}, {300, 60}, {300, 8, 220, 84}},
        {"a window smaller than the menu", {200, 60}, {10, 10}, {8, 8, 220, 84}},
    };
    for (const Case& c : cases) {
        expectRect(dateGroupBulkMenuRect(c.bounds, c.pointer), c.expected, c.name);
    }
}

TEST(MenuPlacement, GeneralPlacementServesPointerMenusInsideAViewAndButtonMenus)
{
    struct Case {
        const char* name;
        AnchoredMenuPlacement placement;
        QRectF expected;
    };
    const QRectF card(100, 100, 600, 400);
    const Case cases[] = {
        {"status menu at a pointer: 4 px below the 1 px anchor",
         {card, {300, 200, 1, 1}, {220, 192}, MenuHorizontalAlignment::anchorLeft}, {300, 205, 220, 192}},
        {"status menu near the card's bottom-right: 8 px inside it, above the pointer",
         {card, {650, 450, 1, 1}, {220, 192}, MenuHorizontalAlignment::anchorLeft}, {472, 254, 220, 192}},
        {"reorder menu under its button", {{0, 0, 1200, 800}, {1000, 50, 24, 24}, {220, 84},
                                           MenuHorizontalAlignment::anchorRight}, {804, 78, 220, 84}},
        {"reorder menu at the window's bottom: above the button", {{0, 0, 1200, 800}, {1000, 760, 24, 24}, {220, 84},
                                                                   MenuHorizontalAlignment::anchorRight},
         {804, 672, 220, 84}},
    };
    for (const Case& c : cases) {
        expectRect(placeAnchoredMenu(c.placement), c.expected, c.name);
    }
}

TEST(MenuPlacement, TaskMenuOpensAtThePointerAndItsSubmenusBesideTheirRows)
{
    struct Case {
        const char* name;
        QSizeF window;
        QPointF pointer;
        int mainRows;
        QRectF main;
    };
    const Case mains[] = {
        {"eight rows at the pointer", {1200, 800}, {300, 200}, 8, {300, 200, 220, 300}},
        {"near the bottom: pushed up, never flipped", {1200, 800}, {300, 700}, 8, {300, 492, 220, 300}},
        {"near the right: 8 px from the edge", {1200, 800}, {1150, 200}, 7, {972, 200, 220, 264}},
        {"a window narrower than 236 px: left 8", {230, 800}, {100, 200}, 8, {8, 200, 220, 300}},
        {"a short window: capped to H - 16", {1200, 200}, {300, 100}, 8, {300, 8, 220, 184}},
    };
    for (const Case& c : mains) {
        expectRect(conversationMainMenuRect(c.window, c.pointer, c.mainRows), c.main, c.name);
    }

    struct SubCase {
        const char* name;
        QSizeF window;
        QRectF main;
        int anchorRow;
        int rows;
        QRectF expected;
    };
    const SubCase subs[] = {
        {"project submenu at row 6, overlapping by 4 px", {1200, 800}, {300, 200, 220, 300}, 6, 3,
         {516, 422, 220, 120}},
        {"a task without prompts: the project row is row 5", {1200, 800}, {300, 200, 220, 264}, 5, 3,
         {516, 386, 220, 120}},
        {"no room on the right: on the left of the main menu", {1200, 800}, {972, 200, 220, 300}, 3, 5,
         {756, 314, 220, 192}},
        {"near the bottom: 8 px above it", {1200, 800}, {300, 492, 220, 300}, 3, 5, {516, 600, 220, 192}},
        {"more projects than fit: capped and scrolling", {1200, 300}, {300, 8, 220, 284}, 6, 20,
         {516, 8, 220, 284}},
        {"a window narrower than 236 px: left 8", {230, 800}, {8, 200, 220, 300}, 2, 5, {8, 278, 220, 192}},
    };
    for (const SubCase& c : subs) {
        expectRect(conversationSubmenuRect(c.window, c.main, c.anchorRow, c.rows), c.expected, c.name);
    }
}

TEST(MenuPlacement, PromptStatusMenuStaysInsideTheCardsRightAndBottomEdges)
{
    struct Case {
        const char* name;
        QRectF bounds;
        QPointF pointer;
        QRectF expected;
    };
    const Case cases[] = {
        {"room below and right: 4 px under the 1 px anchor", {100, 200, 600, 300}, {150, 250}, {150, 255, 220, 192}},
        {"near the card's bottom-right corner: above the pointer, 8 px in", {100, 200, 600, 300}, {680, 480},
         {472, 284, 220, 192}},
        {"exactly the last top that fits below", {100, 200, 600, 300}, {150, 295}, {150, 300, 220, 192}},
        {"one pixel lower: above", {100, 200, 600, 300}, {150, 296}, {150, 100, 220, 192}},
        {"a short card near the window top: the window's 8 px", {0, 0, 400, 150}, {50, 40}, {50, 8, 220, 192}},
        {"pointer at the window's left edge", {0, 100, 800, 600}, {3, 150}, {8, 155, 220, 192}},
        {"a narrow card: may reach left of the card, never of the window", {500, 100, 200, 400}, {650, 150},
         {472, 155, 220, 192}},
    };
    for (const Case& c : cases) {
        expectRect(dialogStatusMenuRect(c.bounds, c.pointer), c.expected, c.name);
    }
}

TEST(MenuPlacement, PromptReorderMenuUnderItsButton)
{
    struct Case {
        const char* name;
        QSizeF window;
        QRectF anchor;
        QRectF expected;
    };
    const Case cases[] = {
        {"right edges lined up, 4 px below", {1200, 800}, {600, 100, 30, 30}, {410, 134, 220, 84}},
        {"near the bottom: 4 px above the button", {1200, 800}, {600, 750, 30, 30}, {410, 662, 220, 84}},
        {"neither below nor above: the maximum top", {1200, 120}, {600, 40, 30, 30}, {410, 28, 220, 84}},
        {"button at the left edge: 8 px in", {1200, 800}, {0, 100, 30, 30}, {8, 134, 220, 84}},
        {"window narrower than the menu: left 8", {200, 800}, {150, 100, 30, 30}, {8, 134, 220, 84}},
    };
    for (const Case& c : cases) {
        expectRect(dialogReorderMenuRect(c.window, c.anchor), c.expected, c.name);
    }
}
