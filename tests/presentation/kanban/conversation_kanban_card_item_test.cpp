// A board card's colours and name as its C++ item works them out: the same
// colours the theme's script colour functions give, for every priority,
// selection and hover in a light and a dark theme; a card re-bound to
// another task shows that task's looks and name at once, and follows the
// theme.
#include "presentation/kanban/conversation_kanban_card_item.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"

#include <gtest/gtest.h>

#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QSignalSpy>

#include <memory>

using namespace corvane;

namespace {

QString argb(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// The card's colours as its script bindings computed them.
constexpr const char* kScriptLook = R"(
import QtQuick
QtObject {
    property color surface
    property color selection
    property color outline
    property color accent
    property bool dark
    property bool selected
    property bool hovered
    readonly property color face: selected ? (hovered ? Qt.darker(selection, 1.06) : selection)
                                           : Qt.tint(surface, Qt.alpha(accent, hovered ? 0.08 : 0.04))
    readonly property color edge: selected ? (dark ? "#A4ACBA" : "#7C8798")
                                           : Qt.tint(outline, Qt.alpha(accent, hovered ? 0.42 : 0.26))
}
)";

TEST(ConversationKanbanCardItem, ColoursMatchTheScriptColourFunctions)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kScriptLook, QUrl());
    std::unique_ptr<QObject> script(component.create());
    ASSERT_NE(script, nullptr) << qPrintable(component.errorString());
    for (const AppThemeData& theme : {AppTheme::buildVibing(), AppTheme::buildNeon()}) {
        const AppThemeTokens& tokens = appThemeTokens(theme);
        const ConversationKanbanCardItem::ThemeColors colors{theme.colorScheme.surface, tokens.strongSelectionSurface,
                                                             tokens.surfaceCardOutline,
                                                             theme.brightness == Brightness::dark};
        script->setProperty("surface", colors.surface);
        script->setProperty("selection", colors.selectionSurface);
        script->setProperty("outline", colors.cardOutline);
        script->setProperty("dark", colors.dark);
        for (int priority = 1; priority <= 5; ++priority) {
            for (const bool selected : {false, true}) {
                for (const bool hovered : {false, true}) {
                    const auto look = ConversationKanbanCardItem::lookFor(colors, priority, selected, hovered);
                    script->setProperty("accent", look.accent);
                    script->setProperty("selected", selected);
                    script->setProperty("hovered", hovered);
                    SCOPED_TRACE(QStringLiteral("dark %1 priority %2 selected %3 hovered %4")
                                     .arg(colors.dark)
                                     .arg(priority)
                                     .arg(selected)
                                     .arg(hovered)
                                     .toStdString());
                    EXPECT_EQ(argb(look.face), argb(script->property("face").value<QColor>()));
                    EXPECT_EQ(argb(look.edge), argb(script->property("edge").value<QColor>()));
                }
            }
        }
    }
    // Each priority its own stripe.
    QStringList accents;
    for (int priority = 1; priority <= 5; ++priority) {
        accents.append(argb(ConversationKanbanCardItem::lookFor({}, priority, false, false).accent));
    }
    accents.removeDuplicates();
    EXPECT_EQ(accents.size(), 5);
}

TEST(ConversationKanbanCardItem, AReBoundCardShowsItsNewTasksLooksAndNameAtOnce)
{
    AppThemeState theme;
    theme.setTheme(AppTheme::buildVibing());
    ConversationKanbanCardItem card;
    // Made as QML makes it: properties set between these two calls.
    QQmlParserStatus& status = card;
    status.classBegin();
    card.setTheme(&theme);
    card.setConversationId(QStringLiteral("a"));
    card.setPriority(1);
    card.setSelected(true);
    status.componentComplete();
    EXPECT_TRUE(card.animates());
    EXPECT_EQ(card.objectName(), QStringLiteral("conversationKanbanCard-a"));
    const auto colors = [&] {
        const AppThemeTokens& tokens = appThemeTokens(theme.theme());
        return ConversationKanbanCardItem::ThemeColors{theme.surface(), tokens.strongSelectionSurface,
                                                       tokens.surfaceCardOutline, theme.dark()};
    };
    const auto shows = [&](int priority, bool selected, bool hovered) {
        const auto look = ConversationKanbanCardItem::lookFor(colors(), priority, selected, hovered);
        return argb(card.accent()) == argb(look.accent) && argb(card.faceColor()) == argb(look.face)
               && argb(card.edgeColor()) == argb(look.edge);
    };
    EXPECT_TRUE(shows(1, true, false));

    // Another task takes the card: its colours stop animating until the
    // new task's looks are in, and it answers to the new task's name.
    QSignalSpy rebound(&card, &ConversationKanbanCardItem::reboundUnderPointer);
    card.setConversationId(QStringLiteral("b"));
    EXPECT_FALSE(card.animates());
    card.setPriority(5);
    card.setSelected(false);
    EXPECT_TRUE(shows(5, false, false));
    EXPECT_EQ(card.objectName(), QStringLiteral("conversationKanbanCard-b"));
    EXPECT_EQ(rebound.count(), 0) << "no hint was shown or due";
    QCoreApplication::processEvents();
    EXPECT_TRUE(card.animates());

    card.setHovered(true);
    EXPECT_TRUE(shows(5, false, true));
    card.setConversationId(QStringLiteral("c"));
    EXPECT_EQ(rebound.count(), 1) << "the hint under the pointer was the other task's";

    // Parked, it has no name; taken again, the name of the task it shows.
    card.setParked(true);
    EXPECT_EQ(card.objectName(), QString());
    card.setParked(false);
    EXPECT_EQ(card.objectName(), QStringLiteral("conversationKanbanCard-c"));

    // A theme change recolours the card.
    theme.setTheme(AppTheme::buildNeon());
    EXPECT_TRUE(theme.dark());
    EXPECT_TRUE(shows(5, false, true));
}

}  // namespace
