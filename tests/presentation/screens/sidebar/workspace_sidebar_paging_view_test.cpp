// The real workspace, offscreen, over a library of three pages of tasks: the
// sidebar starts with one page, scrolling to its end loads the rest, a task
// opened far down is revealed once its row arrives, and the keys that step
// through the list keep going past the rows loaded so far.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/preferences/preferences_store.h"
#include "presentation/kanban/workspace_board_state.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/sidebar/workspace_task_list_model.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

using namespace corvane;
using corvane::testing::LoadedView;
using corvane::testing::processEventsUntil;

namespace {

constexpr int kTasks = 300;

// Task i was last active at i + 1: the list runs from the newest, task-299, down.
QString taskAt(int row)
{
    return QStringLiteral("task-%1").arg(kTasks - 1 - row);
}

class SidebarPagingView : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString configured = dir.filePath(QStringLiteral("library"));
        ASSERT_TRUE(QDir().mkpath(configured));
        {
            AppDatabase db(QDir(configured).filePath(QStringLiteral("data.sqlite")));
            corvane::testing::await(db.ready());
            corvane::testing::await(db.transaction([](SqlConnection& c) {
                for (int i = 0; i < kTasks; ++i) {
                    c.execute(QStringLiteral("INSERT INTO conversations (id, project_id, title, created_at, "
                                             "updated_at, last_activity_at) "
                                             "VALUES (?, 'project_no_project', ?, 1, 1, ?)"),
                              {QStringLiteral("task-%1").arg(i), QStringLiteral("Task %1").arg(i), qint64(i + 1)});
                }
            }));
            db.close();
        }
        const QString support = dir.filePath(QStringLiteral("support"));
        auto started = corvane::testing::startApp(app, configured, support);
        shell = std::move(started.shell);
        view = std::move(started.view);
        ASSERT_TRUE(processEventsUntil([&] { return shell->workspaceScope() != nullptr; }));
        state = shell->workspaceScope()->screenState();
        ASSERT_TRUE(processEventsUntil([&] { return state->navigation()->ready() && state->sidebar()->tasks()->loaded(); }));
        ASSERT_TRUE(processEventsUntil(
            [&] { return app.preferences().contains(QStringLiteral("workspace.viewState.default")); }));
        list = view->require(QStringLiteral("sidebarTaskList"));
    }
    void TearDown() override
    {
        // A selection the keys started may still be loading its prompt: let
        // it land while the editor is there.
        if (shell && shell->workspaceScope()) {
            AppDatabase& db = shell->workspaceScope()->storageScope().database();
            for (int i = 0; i < 6; ++i) {
                corvane::testing::await(db.execute([](SqlConnection&) {}));
                QCoreApplication::processEvents();
            }
        }
        view.reset();
        shell.reset();
    }

    int listCount() const { return list->property("count").toInt(); }

    // The row's item is in the list, inside its visible part or a few rows
    // from it: a jump far down lays out on estimated row heights, and the
    // list's own height may still settle. Unrevealed, the row has no item.
    bool rowOnScreen(const QString& id)
    {
        return processEventsUntil([&] {
            // Rows the list let go of wait for deletion; they are not on screen.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QQuickItem* row = view->find(QStringLiteral("taskRow_") + id);
            if (!row || !row->isVisible()) {
                return false;
            }
            const QRectF inList = row->mapRectToItem(list, QRectF(0, 0, row->width(), row->height()));
            const qreal slack = 4 * row->height();
            return inList.top() >= -slack && inList.bottom() <= list->height() + slack;
        });
    }

    QTemporaryDir dir;
    AppScope app{dir.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<CorvaneAppShell> shell;
    std::unique_ptr<LoadedView> view;
    WorkspaceScreenState* state = nullptr;
    QQuickItem* list = nullptr;
};

TEST_F(SidebarPagingView, StartsWithOnePageAndScrollingToTheEndLoadsTheRest)
{
    EXPECT_EQ(state->sidebar()->tasks()->totalCount(), kTasks);
    EXPECT_EQ(listCount(), WorkspaceTaskListModel::kPageSize);
    EXPECT_EQ(state->sidebar()->tasks()->rows().front().id, taskAt(0));
    EXPECT_EQ(state->sidebar()->tasks()->rows().back().id, taskAt(WorkspaceTaskListModel::kPageSize - 1));
    ASSERT_TRUE(rowOnScreen(taskAt(0)));

    // The view asks for more each time its end comes into sight.
    ASSERT_TRUE(processEventsUntil([&] {
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        return listCount() == kTasks;
    })) << listCount();
    EXPECT_TRUE(rowOnScreen(taskAt(kTasks - 1)));
    EXPECT_EQ(state->sidebar()->tasks()->rows().back().id, taskAt(kTasks - 1));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(SidebarPagingView, ATaskOpenedFarDownIsRevealedAndTheKeysStepOnPastTheLoadedRows)
{
    ASSERT_EQ(listCount(), WorkspaceTaskListModel::kPageSize);
    // Opened from the board: its row lies past the first page.
    const int deep = 180;
    state->board()->openConversation(taskAt(deep), true);
    ASSERT_TRUE(processEventsUntil([&] { return state->navigation()->selectedConversationIdText() == taskAt(deep); }));
    ASSERT_TRUE(rowOnScreen(taskAt(deep)));

    // Down, one row at a time, further than the rows loaded around it.
    for (int row = deep + 1; row <= deep + 2 * WorkspaceTaskListModel::kRowsPastKept; ++row) {
        QTest::keyClick(&view->window(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        ASSERT_TRUE(processEventsUntil([&] { return state->navigation()->selectedConversationIdText() == taskAt(row); }))
            << "row " << row << " selected " << qPrintable(state->navigation()->selectedConversationIdText());
    }
    // The rows past the selection come along with it.
    EXPECT_TRUE(processEventsUntil(
        [&] { return state->sidebar()->tasks()->rowCount() >= deep + 3 * WorkspaceTaskListModel::kRowsPastKept + 1; }));
    QTest::keyClick(&view->window(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(processEventsUntil([&] {
        return state->navigation()->selectedConversationIdText() == taskAt(deep + 2 * WorkspaceTaskListModel::kRowsPastKept - 1);
    }));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

}  // namespace
