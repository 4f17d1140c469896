// The application's QML module: its root view loads by URL, and the C++ types
// and value types that views bind to are readable from QML.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "application/services/status_color_settings_controller.h"
#include "core/dialog_status.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/status_color_preferences_store.h"
#include "infrastructure/storage/storage_errors.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

using namespace corvane;
using corvane::testing::LoadedView;

// The root view loads by URL from the module and shows the page the shell
// asks for: the loading screen, or the error screen with the shell's texts.
TEST(QmlModule, RootViewLoadsByUrlAndShowsTheShellsPage)
{
    // Declared first so that it is destroyed last, after the app scope and the shells that use it.
    QTemporaryDir dir;
    AppScope app(dir.filePath(QStringLiteral("preferences.json")));
    // Not started: the shell is loading.
    CorvaneAppShell loadingShell(app, []() -> QCoro::Task<AppStorageLayout> {
        throw std::runtime_error("never called");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of travelling in the returned task.
        co_return AppStorageLayout(QString());
    });
    auto loading = LoadedView::load(corvane::testing::appViewUrl(QStringLiteral("app/CorvaneApp.qml")),
                                    {{QStringLiteral("shell"), QVariant::fromValue(&loadingShell)}});
    ASSERT_NE(loading->root(), nullptr);
    EXPECT_EQ(loading->root()->objectName(), QStringLiteral("CorvaneApp"));
    // Presence and absence are checked together, so a root view that built both pages at once
    // would fail.
    EXPECT_NE(loading->require(QStringLiteral("appLoadingScreen")), nullptr);
    EXPECT_EQ(loading->find(QStringLiteral("appBootstrapErrorScreen")), nullptr);

    // A library folder that cannot be opened: the error page with the shell's texts.
    CorvaneAppShell failedShell(app, []() -> QCoro::Task<AppStorageLayout> {
        throw AppStorageException(QStringLiteral("file is not a database"));
        co_return AppStorageLayout(QString());
    });
    failedShell.start();
    // The view is loaded only after the shell has reached the error page, so this part covers the
    // page shown at load, not a switch under a view that is already up.
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return failedShell.page() == QStringLiteral("error"); }));
    auto error = LoadedView::load(corvane::testing::appViewUrl(QStringLiteral("app/CorvaneApp.qml")),
                                  {{QStringLiteral("shell"), QVariant::fromValue(&failedShell)}});
    ASSERT_NE(error->root(), nullptr);
    QQuickItem* title = error->require(QStringLiteral("appBootstrapErrorTitle"));
    QQuickItem* detail = error->require(QStringLiteral("appBootstrapErrorDetail"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(title->property("text").toString(), CorvaneAppShell::bootstrapErrorTitle());
    // The exception's own text must arrive unchanged as the detail, while the title is the shell's
    // fixed one.
    EXPECT_EQ(detail->property("text").toString(), QStringLiteral("file is not a database"));
    EXPECT_EQ(error->find(QStringLiteral("appLoadingScreen")), nullptr);
}

// Covers both the first evaluation of the QML bindings and their update when the controller's
// palette changes.
TEST(QmlModule, ViewsReadTheStatusPaletteAsAValueType)
{
    QTemporaryDir dir;
    PreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
    SharedPreferencesStatusColorPreferencesStore store(preferences);
    StatusColorSettingsController controller(store);
    // Restoring needs the event loop to run. Waiting for it here keeps a pending restore from
    // mixing with the palette checks below.
    ASSERT_TRUE(corvane::testing::processEventsUntil([&] { return controller.isRestored(); }));

    // The colour is bound as real because an opaque ARGB value does not fit QML's signed 32-bit
    // int: 0xFF123456 is 4279383126, above 2147483647. A double holds it exactly, so the
    // comparisons below can test for equality.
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
    // The expected value comes from DialogStatus, so changing a default colour does not break the
    // test.
    EXPECT_EQ(view->root()->property("doneColor").toDouble(), double(DialogStatus::colorOf(QStringLiteral("DONE"))));
    EXPECT_TRUE(view->root()->property("allDefault").toBool());

    controller.previewStatusColor(QStringLiteral("DONE"), 0xFF123456);
    // No events are processed since the preview, so the binding must have updated synchronously
    // through the controller's change signal.
    EXPECT_EQ(view->root()->property("doneColor").toDouble(), double(0xFF123456u));
    // One changed status is enough for the palette to stop counting as default.
    EXPECT_FALSE(view->root()->property("allDefault").toBool());
    // Checked last so that it covers warnings from the re-evaluated bindings as well as from
    // loading.
    EXPECT_TRUE(view->warnings().isEmpty()) << view->warnings().join(QLatin1Char('\n')).toStdString();
}
