// The colour page as the workspace shows it: opened through the screen's
// route over the real application, recolouring the workspace while a drag
// runs, closing in the middle of one, and the colours after a restart.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/workspace_scope.h"
#include "application/services/status_color_settings_controller.h"
#include "infrastructure/preferences/preferences_store.h"
#include "presentation/status_colors/status_color_settings_state.h"
#include "presentation/status_colors/status_color_visuals.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

using namespace corvane;
using corvane::testing::LoadedView;
using corvane::testing::processEventsUntil;

namespace {

// The status whose colour is dragged, and the one the page selects on opening.
const QString done = QStringLiteral("DONE");

// Starts the whole application over a temporary library and finds the workspace's screen state in
// it. The view and the shell are handed over by startApp, while the scope they run over stays a
// member here.
class StatusColorPageInWorkspace : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto started = corvane::testing::startApp(app, dir.filePath(QStringLiteral("library")),
                                                  dir.filePath(QStringLiteral("support")));
        shell = std::move(started.shell);
        view = std::move(started.view);
        // The scope and the sidebar arrive through the event loop, and the screen state below can
        // be fetched only once the scope exists.
        ASSERT_TRUE(processEventsUntil([&] { return shell->workspaceScope() && view->find(QStringLiteral("sidebarPlace")); }));
        screen = shell->workspaceScope()->screenState();
        // Waits for the workspace to have saved its first view state, so start-up has got that far
        // before a test begins.
        ASSERT_TRUE(processEventsUntil(
            [&] { return app.preferences().contains(QStringLiteral("workspace.viewState.default")); }));
    }
    // The view goes before the shell, and both while app is still alive.
    void TearDown() override
    {
        view.reset();
        shell.reset();
    }

    // Finds the page, or null once it is gone. Deferred deletions are not carried out by merely
    // processing events outside a running event loop, so they are sent by hand; otherwise a closed
    // page could still be found.
    QQuickItem* page()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view->find(QStringLiteral("status-color-settings-screen"));
    }
    QPoint at(QQuickItem* item, double fx, double fy) const
    {
        return item->mapToScene(QPointF(fx * item->width(), fy * item->height())).toPoint();
    }
    quint32 doneColor() { return app.statusColorSettingsController()->palette().accentHexOf(done); }

    QTemporaryDir dir;
    AppScope app{dir.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<CorvaneAppShell> shell;
    std::unique_ptr<LoadedView> view;
    // Not owned; taken from the workspace scope in SetUp.
    WorkspaceScreenState* screen = nullptr;
};

// A fixture of its own because the test has to close the library and open it again, which the base
// class offers.
class StatusColorRestart : public corvane::testing::WorkspaceScreenTest {};

}  // namespace

// Closing the page ends the drag as a release would: the last previewed colour is kept and stored,
// and the late release changes nothing more.
TEST_F(StatusColorPageInWorkspace, ClosingMidDragKeepsTheLastColourAndRecolouredTheWorkspaceLive)
{
    screen->openStatusColorSettings();
    // Focus is part of the condition because the page is later closed by a key press.
    ASSERT_TRUE(processEventsUntil([&] { return page() && page()->isVisible() && page()->hasActiveFocus(); }));
    // The workspace's own colour object, apart from the page, which shows whether a preview
    // reaches beyond the page.
    auto* workspaceColors = view->require(QStringLiteral("workspaceScreen"))->findChild<StatusColorVisuals*>();
    ASSERT_NE(workspaceColors, nullptr);

    QQuickItem* square = view->require(QStringLiteral("status-color-spectrum"));
    QTest::mousePress(&view->window(), Qt::LeftButton, {}, at(square, 0.3, 0.2));
    QTest::mouseMove(&view->window(), at(square, 0.6, 0.4));
    // Taken while the button is still down, so this is a preview and not a finished choice.
    const quint32 dragged = doneColor();
    ASSERT_NE(dragged, 0xFF167A45u);
    // The workspace's dots and chips follow the drag as it happens.
    EXPECT_EQ(workspaceColors->visual(done).accent, QColor::fromRgba(dragged));

    QTest::keyClick(&view->window(), Qt::Key_Escape);
    // Closing removes the page from the scene rather than hiding it. The pointer to the square is
    // dead from here on, so later mouse points are taken from the root item.
    ASSERT_TRUE(processEventsUntil([&] { return page() == nullptr; }));
    EXPECT_FALSE(screen->statusColorSettings()->shown());
    // The page went with the button still held: what it showed is stored.
    EXPECT_TRUE(processEventsUntil([&] {
        // Colours are stored as decimal numbers inside JSON text, so opaque black would read
        // "DONE":4278190080. While the key is missing, the empty text matches nothing and the wait
        // goes on.
        return app.preferences()
            .getString(QStringLiteral("workspace.statusColors"))
            .value_or(QString())
            .contains(QStringLiteral("\"DONE\":%1").arg(dragged));
    }));
    // The rest of the gesture reaches nothing.
    QTest::mouseMove(&view->window(), at(view->root(), 0.9, 0.9));
    QTest::mouseRelease(&view->window(), Qt::LeftButton, {}, at(view->root(), 0.9, 0.9));
    QCoreApplication::processEvents();
    // A release handled after the close would have picked a colour from the new position.
    EXPECT_EQ(doneColor(), dragged);
    // The workspace has its keys back.
    EXPECT_TRUE(processEventsUntil(
        [&] { return view->require(QStringLiteral("workspaceShortcutScope"))->hasActiveFocus(); }));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

// Drives the state directly, without a mouse: what matters is that the colour comes back after the
// library has been closed and opened.
TEST_F(StatusColorRestart, ACustomColourIsThereAfterARestart)
{
    startScreen();
    state->openStatusColorSettings();
    StatusColorSettingsState* colors = state->statusColorSettings();
    ASSERT_TRUE(colors->shown());
    colors->selectStatus(QStringLiteral("OPEN"));
    // A preview followed by the end of the interaction, the same order as a drag and its release;
    // the second call is what leads to the write.
    colors->previewColor(HsvColor{280, 0.6, 0.7, 1});
    colors->endInteraction();
    settle();
    const quint32 chosen = app->statusColorSettingsController()->palette().accentHexOf(QStringLiteral("OPEN"));
    // The extra parentheses keep the commas of the braces from being read as macro arguments.
    ASSERT_EQ(chosen, (HsvColor{280, 0.6, 0.7, 1}.toArgb()));

    closeLibrary();
    openLibrary();
    startScreen();
    // The palette is read asynchronously after the reopening; before that finishes the defaults
    // could still be in place.
    ASSERT_TRUE(processEventsUntil([&] { return app->statusColorSettingsController()->isRestored(); }));
    EXPECT_EQ(app->statusColorSettingsController()->palette().accentHexOf(QStringLiteral("OPEN")), chosen);
    state->openStatusColorSettings();
    // Fetched again, since the earlier pointer belongs to the screen that was closed.
    colors = state->statusColorSettings();
    // The selection is not kept, unlike the colours: OPEN was chosen last, yet the page starts on
    // DONE.
    EXPECT_EQ(colors->selectedStatus(), done);
    EXPECT_TRUE(colors->hasCustomColors());
    colors->selectStatus(QStringLiteral("OPEN"));
    EXPECT_FALSE(colors->selectedUsesDefault());
    EXPECT_EQ(colors->selectedHexCode(), StatusColorSettingsState::hexCode(chosen));
}
