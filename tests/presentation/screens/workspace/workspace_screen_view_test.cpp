// The real workspace, offscreen, over a new library through the real shell:
// a person creates a task, types a prompt with the keyboard, switches to the
// narrow layout and back, and opens the board.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/storage_scope.h"
#include "infrastructure/preferences/preferences_store.h"
#include "app/workspace_scope.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "presentation/kanban/workspace_board_state.h"
#include "presentation/screens/drawer/workspace_drawer_state.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtTest/QTest>

using namespace corvane;
using corvane::testing::LoadedView;
using corvane::testing::processEventsUntil;

namespace {

class WorkspaceView : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString configured = dir.filePath(QStringLiteral("library"));
        const QString support = dir.filePath(QStringLiteral("support"));
        auto started = corvane::testing::startApp(app, configured, support);
        shell = std::move(started.shell);
        view = std::move(started.view);
        ASSERT_TRUE(visible(QStringLiteral("sidebarPlace")));
        state = shell->workspaceScope()->screenState();
        // The start-up restore ends by writing the view; act only after it.
        ASSERT_TRUE(processEventsUntil(
            [&] { return app.preferences().contains(QStringLiteral("workspace.viewState.default")); }));
    }
    void TearDown() override
    {
        view.reset();
        shell.reset();
    }

    // A place that went (the pane's Loader let it go) is deleted first, so
    // only the live one is found.
    bool visible(const QString& name)
    {
        return processEventsUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickItem* item = view->find(name);
            return item && item->isVisible() && item->opacity() > 0.99;
        });
    }
    bool hidden(const QString& name)
    {
        return processEventsUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickItem* item = view->find(name);
            return !item || !item->isVisible();
        });
    }
    std::optional<QString> savedPromptText()
    {
        const QString task = state->navigation()->selectedConversationIdText();
        auto rows = corvane::testing::await(shell->workspaceScope()->storageScope().database().execute(
            [task](SqlConnection& c) { return DialogRepository::listDialogsForConversation(c, task); }));
        return rows.empty() ? std::nullopt : std::optional<QString>(rows.front().draftText);
    }

    QTemporaryDir dir;
    AppScope app{dir.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<CorvaneAppShell> shell;
    std::unique_ptr<LoadedView> view;
    WorkspaceScreenState* state = nullptr;
};

}  // namespace

TEST_F(WorkspaceView, NewTaskTypedWithTheKeyboardIsSavedAndListed)
{
    // Wide: both places side by side, the sidebar at its normal width.
    QQuickItem* sidebar = view->require(QStringLiteral("sidebarPlace"));
    QQuickItem* pane = view->require(QStringLiteral("panePlace"));
    EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(sidebar->width(), 286);
    EXPECT_EQ(pane->width(), 1200 - 20 - 10 - 286);
    EXPECT_TRUE(view->require(QStringLiteral("workspaceNoSelectionState"))->isVisible());
    EXPECT_EQ(corvane::testing::visibleTextsIn(view->require(QStringLiteral("workspaceEmptyStateShortcutHint"))),
              (QStringList{QStringLiteral("Main view shortcuts"), QStringLiteral("Ctrl"), QStringLiteral("Ctrl")}));

    // What the start does not show is not made: no task's view, no layer
    // for menus and dialogs until the first one is asked for.
    EXPECT_EQ(view->find(QStringLiteral("composerInput")), nullptr);
    for (const QString& name : {QStringLiteral("workspaceMenuLayerLoader"), QStringLiteral("workspaceDialogLayerLoader")}) {
        EXPECT_EQ(view->require(name)->property("item").value<QObject*>(), nullptr) << qPrintable(name);
    }

    view->click(view->require(QStringLiteral("sidebarNewTask")));
    ASSERT_TRUE(corvane::testing::confirmNewTaskDialog(*view));
    EXPECT_NE(view->require(QStringLiteral("workspaceDialogLayerLoader"))->property("item").value<QObject*>(), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return state->sidebar()->list()->taskCount() == 1; }));
    // The task's view is made once the task is selected.
    QQuickItem* composer = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        composer = view->find(QStringLiteral("composerInput"));
        return composer != nullptr && composer->hasActiveFocus();
    }));

    for (const char key : std::string("Write tests")) {
        QTest::keyClick(&view->window(), key);
    }
    EXPECT_EQ(state->pane()->composerController()->text(), QStringLiteral("Write tests"));
    ASSERT_TRUE(processEventsUntil([&] { return savedPromptText() == QStringLiteral("Write tests"); }));
    ASSERT_TRUE(visible(QStringLiteral("conversationTile-") + state->navigation()->selectedConversationIdText()));

    // Stepping back from the app writes the view with the selected task at once.
    const QString key = QStringLiteral("workspace.viewState.default");
    EXPECT_FALSE(app.preferences().getString(key).value_or(QString()).contains(state->navigation()->selectedConversationIdText()));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    ASSERT_TRUE(processEventsUntil([&] {
        return app.preferences().getString(key).value_or(QString()).contains(state->navigation()->selectedConversationIdText());
    }));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(WorkspaceView, NarrowLayoutShowsOnePlaceAtATime)
{
    view->click(view->require(QStringLiteral("sidebarNewTask")));
    ASSERT_TRUE(corvane::testing::confirmNewTaskDialog(*view));
    ASSERT_TRUE(processEventsUntil([&] { return state->sidebar()->list()->taskCount() == 1; }));
    const QString task = state->navigation()->selectedConversationIdText();

    view->window().resize(979, 800);
    // Creating the task showed the pane; the sidebar has faded out.
    ASSERT_TRUE(visible(QStringLiteral("panePlace")));
    ASSERT_TRUE(hidden(QStringLiteral("sidebarPlace")));
    // The pane is loaded when it shows: wait for its back button to lay out.
    QQuickItem* back = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        back = view->find(QStringLiteral("workspacePaneBackButton"));
        return back && back->isVisible();
    }));
    ASSERT_NE(back, nullptr);
    // The button's own signal: a synthetic click here was not always delivered
    // right after the resize under a loaded machine.
    QMetaObject::invokeMethod(back, "clicked");
    ASSERT_TRUE(visible(QStringLiteral("sidebarPlace")))
        << "shows pane: " << state->navigation()->mobileShowsWorkspace() << " opacity "
        << view->require(QStringLiteral("sidebarPlace"))->opacity() << " back at "
        << back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).x();
    ASSERT_TRUE(hidden(QStringLiteral("panePlace")));

    // Choosing the task in the list shows the pane again.
    view->click(view->require(QStringLiteral("conversationTile-") + task));
    ASSERT_TRUE(visible(QStringLiteral("panePlace")));

    // Wide again: both, and the pane has no back button.
    view->window().resize(980, 800);
    ASSERT_TRUE(visible(QStringLiteral("sidebarPlace")));
    ASSERT_TRUE(processEventsUntil([&] { return view->require(QStringLiteral("workspaceScreen"))->property("wide").toBool(); }));
    EXPECT_FALSE(view->require(QStringLiteral("workspacePaneBackButton"))->isVisible());
}

TEST_F(WorkspaceView, TheBoardCoversTheWorkspaceAndOpensATask)
{
    QStringList tasks;
    for (const QString& title : {QStringLiteral("Parser"), QStringLiteral("Lexer")}) {
        view->click(view->require(QStringLiteral("sidebarNewTask")));
        ASSERT_TRUE(corvane::testing::confirmNewTaskDialog(*view, title));
        ASSERT_TRUE(processEventsUntil([&] {
            return state->sidebar()->list()->taskCount() == tasks.size() + 1 && state->pane()->displayTitle() == title;
        }));
        tasks.append(state->pane()->conversationId());
    }
    const QString first = tasks.first();
    // The closed board holds no cards (a large library would pay for them at start).
    EXPECT_EQ(view->find(QStringLiteral("conversationKanbanCard-") + first), nullptr);
    // The board itself is made the first time it opens, then kept.
    EXPECT_EQ(view->find(QStringLiteral("kanbanPlace")), nullptr);
    QPointer<QQuickItem> pane = view->require(QStringLiteral("panePlace"));

    view->click(view->require(QStringLiteral("workspaceQuickActionKanban")));
    ASSERT_TRUE(visible(QStringLiteral("kanbanPlace")));
    QQuickItem* board = view->find(QStringLiteral("kanbanPlace"));
    EXPECT_FALSE(view->require(QStringLiteral("workspaceMainShortcutScope"))->isVisible());
    // Covered, not unmade: closing the board must not build the pane again.
    ASSERT_FALSE(pane.isNull());
    EXPECT_FALSE(pane->isVisible());
    QQuickItem* card = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (card = view->find(QStringLiteral("conversationKanbanCard-") + first)) != nullptr; }));
    view->click(card);
    ASSERT_TRUE(hidden(QStringLiteral("kanbanPlace")));
    EXPECT_TRUE(view->require(QStringLiteral("workspaceMainShortcutScope"))->isVisible());
    EXPECT_EQ(state->navigation()->selectedConversationIdText(), first);
    EXPECT_EQ(view->find(QStringLiteral("kanbanPlace")), board);
    // The kept pane shows the task chosen on the board.
    ASSERT_TRUE(visible(QStringLiteral("panePlace")));
    EXPECT_EQ(view->find(QStringLiteral("panePlace")), pane.data());
    QQuickItem* title = view->require(QStringLiteral("workspacePaneTitle"));
    EXPECT_TRUE(processEventsUntil([&] { return title->property("text").toString() == QStringLiteral("Parser"); }))
        << qPrintable(title->property("text").toString()) << " pane on " << (state->pane()->conversationId() == first)
        << " title " << qPrintable(state->pane()->displayTitle());
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(WorkspaceView, TheDrawerIsMadeWhenItFirstOpensAndKeptWithItsEntries)
{
    const auto entry = [&] { return view->find(QStringLiteral("drawerBackupDataTile")); };
    const auto panel = [&] { return view->find(QStringLiteral("navigationDrawerPanel")); };
    EXPECT_EQ(panel(), nullptr);
    EXPECT_EQ(entry(), nullptr);
    WorkspaceDrawerState* drawer = state->drawer();

    // Its chord makes it: it slides in as any opening does and holds the keys.
    QTest::keyClick(&view->window(), Qt::Key_U, Qt::ControlModifier);
    bool seenSliding = false;
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* shown = panel();
        if (shown == nullptr || entry() == nullptr) {
            return false;
        }
        const bool atItsEnd = qFuzzyCompare(shown->x() + shown->width(), view->root()->width());
        seenSliding = seenSliding || !atItsEnd;
        return atItsEnd && entry()->isVisible();
    }));
    EXPECT_TRUE(seenSliding);
    EXPECT_TRUE(panel()->hasActiveFocus());
    QPointer<QQuickItem> made = entry();
    QTest::keyClick(&view->window(), Qt::Key_Escape);
    EXPECT_FALSE(drawer->isOpen());
    ASSERT_TRUE(hidden(QStringLiteral("navigationDrawerPanel")));
    state->navigation()->openNavigationDrawer();
    ASSERT_TRUE(visible(QStringLiteral("navigationDrawerPanel")));
    EXPECT_FALSE(made.isNull());
    EXPECT_EQ(entry(), made.data());
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(WorkspaceView, KeysReachTheWorkspaceWithControlAndMeta)
{
    // New task with either modifier, from the list and then from the new
    // task's composer, right after it took the focus (a late focus request
    // of the composer must not take the dialog's keys).
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::MetaModifier}) {
        const int before = state->sidebar()->list()->taskCount();
        QTest::keyClick(&view->window(), Qt::Key_N, modifier);
        ASSERT_TRUE(corvane::testing::confirmNewTaskDialog(*view)) << int(modifier);
        ASSERT_TRUE(processEventsUntil([&] { return state->sidebar()->list()->taskCount() == before + 1; })) << int(modifier);
    }
    // The board opens with its chord and its own table closes it.
    QTest::keyClick(&view->window(), Qt::Key_5, Qt::ControlModifier);
    ASSERT_TRUE(visible(QStringLiteral("kanbanPlace")));
    QTest::keyClick(&view->window(), Qt::Key_Backspace);
    ASSERT_TRUE(hidden(QStringLiteral("kanbanPlace")));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

