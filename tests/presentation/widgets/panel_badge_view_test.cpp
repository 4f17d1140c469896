// The shared panel, label badge and status dot, loaded offscreen: the badge
// is built exactly as large as the lists measure it ahead of time.
#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/meta_badge_metrics.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

TEST(PanelAndBadgeView, BadgesAreAsLargeAsMeasuredAndPanelsInsetTheirContent)
{
    AppThemeState theme;
    theme.setTheme(AppThemeCatalog::of(AppThemeId::neon).themeData);
    StatusColorVisuals colors;
    auto view = LoadedView::loadInline(R"(
import QtQuick
import Corvane.App
Item {
    id: root
    width: 600
    height: 300
    required property AppThemeState theme
    required property StatusColorVisuals colors
    Column {
        MetaBadge { objectName: "plain"; theme: root.theme; label: "Inbox" }
        MetaBadge { objectName: "decorated"; theme: root.theme; label: "2 open"; decorated: true }
        MetaBadge { objectName: "long"; theme: root.theme; label: "A much longer project name" }
        ConversationStatusDot { objectName: "dot"; status: "DONE"; statusColors: root.colors }
    }
    Panel {
        objectName: "panel"
        x: 300; width: 200; height: 100
        theme: root.theme
        Item { objectName: "panelChild"; anchors.fill: parent }
    }
}
)",
                                       {{QStringLiteral("theme"), QVariant::fromValue<QObject*>(&theme)},
                                        {QStringLiteral("colors"), QVariant::fromValue<QObject*>(&colors)}});
    ASSERT_TRUE(view);
    struct Case {
        const char* name;
        QString label;
    };
    const Case cases[] = {{"plain", QStringLiteral("Inbox")},
                          {"decorated", QStringLiteral("2 open")},
                          {"long", QStringLiteral("A much longer project name")}};
    for (const Case& c : cases) {
        QQuickItem* badge = view->require(QString::fromLatin1(c.name));
        ASSERT_TRUE(badge);
        const QSizeF expected = metaBadgeSize(c.label, theme.theme());
        EXPECT_DOUBLE_EQ(badge->width(), expected.width()) << c.name;
        EXPECT_DOUBLE_EQ(badge->height(), expected.height()) << c.name;
        EXPECT_GT(expected.width(), 14) << c.name;
        // The label fills the badge less 7 px left and right and 4 px above and below.
        QQuickItem* label = findItemByObjectName(badge, QStringLiteral("metaBadgeLabel"));
        ASSERT_TRUE(label);
        EXPECT_EQ(QRectF(label->x(), label->y(), label->width(), label->height()),
                  QRectF(7, 4, expected.width() - 14, expected.height() - 8))
            << c.name;
        EXPECT_EQ(label->property("lineCount").toInt(), 1) << c.name;
    }
    EXPECT_TRUE(view->require(QStringLiteral("decorated"))->childItems().first()->isVisible());
    EXPECT_FALSE(findItemByObjectName(view->require(QStringLiteral("plain")), QStringLiteral("metaBadgeFill"))->isVisible());

    QQuickItem* dot = view->require(QStringLiteral("dot"));
    EXPECT_EQ(dot->width(), 10);
    EXPECT_EQ(dot->property("color").value<QColor>(), colors.visual(QStringLiteral("DONE")).accent);

    QQuickItem* child = view->require(QStringLiteral("panelChild"));
    EXPECT_EQ(child->mapToItem(view->require(QStringLiteral("panel")), QPointF(0, 0)), QPointF(10, 10));
    EXPECT_EQ(QSizeF(child->width(), child->height()), QSizeF(180, 80));
}
