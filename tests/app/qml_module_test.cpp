// The application's QML module: its root view loads by URL, and the C++ types
// and value types that views bind to are readable from QML.
#include "application/services/status_color_settings_controller.h"
#include "core/dialog_status.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/status_color_preferences_store.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

using namespace corvane;
using corvane::testing::LoadedView;

TEST(QmlModule, RootViewLoadsByUrlFromTheModule)
{
    auto view = LoadedView::load(corvane::testing::appViewUrl(QStringLiteral("app/CorvaneApp.qml")));
    ASSERT_NE(view->root(), nullptr);
    EXPECT_EQ(view->root()->objectName(), QStringLiteral("CorvaneApp"));
    QQuickItem* title = view->require(QStringLiteral("appTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Corvane"));
    EXPECT_TRUE(view->warnings().isEmpty()) << view->warnings().join(QLatin1Char('\n')).toStdString();
}

TEST(QmlModule, ViewsReadTheStatusPaletteAsAValueType)
{
    QTemporaryDir dir;
    PreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
    SharedPreferencesStatusColorPreferencesStore store(preferences);
    StatusColorSettingsController controller(store);
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return controller.isRestored(); }));

    auto view = LoadedView::loadInline(R"(
        import QtQuick
        import Corvane.App
        Item {
            required property StatusColorSettingsController controller
            property real doneColor: controller.palette.accentHexOf("DONE")
            property bool allDefault: controller.palette.isDefault
        }
    )",
                                       {{QStringLiteral("controller"), QVariant::fromValue(&controller)}});
    ASSERT_NE(view->root(), nullptr);
    EXPECT_EQ(view->root()->property("doneColor").toDouble(), double(DialogStatus::colorOf(QStringLiteral("DONE"))));
    EXPECT_TRUE(view->root()->property("allDefault").toBool());

    controller.previewStatusColor(QStringLiteral("DONE"), 0xFF123456);
    EXPECT_EQ(view->root()->property("doneColor").toDouble(), double(0xFF123456u));
    EXPECT_FALSE(view->root()->property("allDefault").toBool());
    EXPECT_TRUE(view->warnings().isEmpty()) << view->warnings().join(QLatin1Char('\n')).toStdString();
}
