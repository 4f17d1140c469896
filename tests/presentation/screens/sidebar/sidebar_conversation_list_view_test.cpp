// The sidebar's task list in the real workspace, offscreen, driven with the
// mouse: the empty state, collapsing a status group, a reveal placing its
// row at the alignment within half a pixel and its kept tiles re-bound to
// their new rows' titles, a tile's right click, the list's position kept
// across a restart of the workspace, and a conflict copy beside its task,
// labelled with the device it came from.
#include "app/app_scope.h"
#include "app/corvane_app_shell.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/services/sync_conflict_fork_service.h"
#include "core/utils/clock.h"
#include "core/utils/id_generator.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/preferences/preferences_store.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "presentation/widgets/workspace_menu_host.h"
#include "support/screenshots.h"
#include "support/test_helpers.h"
#include "support/view_test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>
#include <QtQuick/QQuickItem>
#include <QtTest/QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Runs the whole app shell against a temporary library and checks the sidebar list through its
// tiles, its models and its state. SetUp boots the shell and its view. Tests then seed tasks
// through the editor service, pump events until the list has caught up, and act through the mouse,
// the list state or the scroll position. The temporary folder and the app scope last for the whole
// test, while shell and view can be torn down and rebuilt over them, which is how a restart is
// played out. State and item pointers taken before such a rebuild must be fetched again after it.
class ConversationListView : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    // The folders are the same on each call, so a second start opens the library that the first
    // one wrote.
    void start()
    {
        auto started = startApp(app, dir.filePath(QStringLiteral("library")), dir.filePath(QStringLiteral("support")));
        shell = std::move(started.shell);
        view = std::move(started.view);
        // The scope and its screen state are tested before the list is asked for records, since
        // the wait polls while they may still be null.
        ASSERT_TRUE(processEventsUntil([&] {
            return shell->workspaceScope() && shell->workspaceScope()->screenState()
                   && shell->workspaceScope()->screenState()->sidebar()->list()->hasRecords();
        }));
        state = shell->workspaceScope()->screenState();
        // Preferences belong to the app scope, which outlives the shell, so after a restart a key
        // stored by the earlier run can satisfy this wait at once.
        ASSERT_TRUE(processEventsUntil(
            [&] { return app.preferences().contains(QStringLiteral("workspace.viewState.default")); }));
    }
    void stop()
    {
        // The view goes before the shell, the same order that the members' declaration gives on
        // destruction. The state pointer is not reset, so nothing may read it until start() has
        // set it again.
        view.reset();
        shell.reset();
    }

    // Looked up on each call, so it follows the state pointer across a restart. A reference kept
    // from before stop() does not.
    SidebarConversationListState& list() { return *state->sidebar()->list(); }

    void groupByStatus()
    {
        state->sidebar()->controller()->quickActions().setCurrentStatusGroupingEnabled(true);
        state->sidebar()->controller()->quickActions().setCurrentPriorityGroupingEnabled(false);
        list().refresh();
    }

    // Returns the ids in creation order. Task i gets activity time 1,000,000 + i and a title with
    // its index, so three OPEN tasks end as "OPEN task 0" to "OPEN task 2" with times 1,000,000 to
    // 1,000,002. The latest activity is listed first, so the last id comes top of its group. Times
    // restart at the same base on each call.
    QStringList makeTasks(int count, const QString& status)
    {
        ConversationEditorService& editor = shell->workspaceScope()->conversationEditorService();
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            ids.append(await(editor.createConversationWithoutSelection(3)));
        }
        AppDatabase& db = shell->workspaceScope()->storageScope().database();
        // One transaction rewrites all the tasks, so the final order does not arrive piecemeal.
        // The ids and status are captured by value, which keeps the closure independent of this
        // frame.
        await(db.transaction([ids, status](SqlConnection& c) {
            for (int i = 0; i < ids.size(); ++i) {
                c.execute(QStringLiteral("UPDATE conversations SET status = ?, last_activity_at = ?, title = ? WHERE id = ?"),
                          {status, qint64(1'000'000 + i), QStringLiteral("%1 task %2").arg(status).arg(i), ids[i]},
                          {QStringLiteral("conversations")});
            }
        }));
        return ids;
    }

    // The list orders the tasks as makeTasks last wrote them. Their creation
    // arrives first, ordered by creation times that may tie, so a place
    // taken from it can move one row when the write arrives.
    bool showsLastWrite(const QStringList& ids)
    {
        const SidebarConversationListModel& model = *list().entries();
        for (int i = 0; i < ids.size(); ++i) {
            const int at = model.indexOfConversation(ids[i]);
            // The index is checked for being negative before it is cast to size_t, and a row may
            // carry no record, so both are ruled out before the time is compared.
            if (at < 0 || !model.rows()[size_t(at)].record
                || model.rows()[size_t(at)].record->lastActivityAt != 1'000'000 + i) {
                return false;
            }
        }
        return true;
    }

    QQuickItem* flick() const { return view->require(QStringLiteral("workspaceSidebarConversationListLazy")); }
    // A row the list let go is deleted first, so only built rows are found.
    QQuickItem* tile(const QString& id) const
    {
        // Any call may destroy items, so a tile pointer from an earlier call is good only while
        // the list still holds that row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return view->find(QStringLiteral("conversationTile-") + id);
    }
    // The item's top in the list's viewport.
    double viewportY(QQuickItem* item) const { return item->mapToItem(flick(), QPointF(0, 0)).y(); }

    // Declared first because the app scope's initializer takes a path from it, and so destroyed
    // last, after everything that uses its files.
    QTemporaryDir dir;
    AppScope app{dir.filePath(QStringLiteral("preferences.json"))};
    std::unique_ptr<CorvaneAppShell> shell;
    std::unique_ptr<LoadedView> view;
    WorkspaceScreenState* state = nullptr;
};

}  // namespace

TEST_F(ConversationListView, EmptyStateThenGroupsThatCollapseUnderTheMouse)
{
    QQuickItem* empty = view->require(QStringLiteral("workspaceSidebarConversationListEmpty"));
    ASSERT_TRUE(processEventsUntil([&] { return empty->isVisible(); }));
    EXPECT_EQ(visibleTextsIn(empty),
              (QStringList{QStringLiteral("No tasks yet"),
                           QStringLiteral("Start a compact workspace and the corvane will keep every draft in SQLite.")}));

    groupByStatus();
    const QStringList open = makeTasks(3, QStringLiteral("OPEN"));
    makeTasks(2, QStringLiteral("DONE"));
    ASSERT_TRUE(processEventsUntil([&] { return tile(open[0]) && tile(open[0])->isVisible(); }));
    EXPECT_FALSE(empty->isVisible());
    // Waited for rather than read at once, since tiles can appear before the status write has
    // reached the list.
    EXPECT_TRUE(processEventsUntil([&] {
        QQuickItem* count = view->find(QStringLiteral("conversation-status-separator-count-OPEN"));
        return count && count->property("text").toString() == QStringLiteral("(3)");
    }));

    view->click(view->require(QStringLiteral("conversation-status-separator-OPEN")));
    // Collapsing removes the tiles instead of hiding them, so the lookup itself has to come back
    // null.
    ASSERT_TRUE(processEventsUntil([&] { return tile(open[0]) == nullptr; }));
    // The count describes the group, not the rows on show, so it stays at 3 while collapsed.
    EXPECT_EQ(view->require(QStringLiteral("conversation-status-separator-count-OPEN"))->property("text").toString(),
              QStringLiteral("(3)"));
    EXPECT_EQ(view->require(QStringLiteral("conversation-status-separator-icon-OPEN"))->rotation(), 0);
    view->click(view->require(QStringLiteral("conversation-status-separator-OPEN")));
    ASSERT_TRUE(processEventsUntil([&] { return tile(open[0]) != nullptr; }));

    // A tap on a tile opens its task.
    view->click(tile(open[1]));
    ASSERT_TRUE(processEventsUntil([&] { return state->navigation()->selectedConversationIdText() == open[1]; }));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));
}

TEST_F(ConversationListView, ARevealPlacesItsRowAtTheAlignment)
{
    groupByStatus();
    const QStringList ids = makeTasks(90, QStringLiteral("OPEN"));
    // The count alone is reached once the tasks are created, before their final order is in place,
    // so the written times are waited for too.
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 90 && showsLastWrite(ids); }));
    // Far down the list, not so far that the end clamps it.
    const QString target = ids[20];
    // The target must not be built yet, otherwise the reveal would not have to bring its row into
    // being.
    ASSERT_EQ(tile(target), nullptr);
    list().revealConversation(target, SidebarConversationListState::RevealKind::Navigation);
    // A tile can exist before it is in its final place, so the pending reveal must have cleared as
    // well.
    ASSERT_TRUE(processEventsUntil([&] { return tile(target) != nullptr && !list().pendingReveal(); }));
    QQuickItem* row = tile(target);
    // The alignment is a share of the free space left by the row, not of the full height. With a
    // viewport of 600 and a row of 50 the row's top belongs at 0.12 * 550 = 66.
    const double expected = 0.12 * (flick()->height() - row->height());
    EXPECT_NEAR(viewportY(row), expected, 0.5);
    EXPECT_GT(flick()->property("contentY").toDouble(), 1000);
    // Only rows near the viewport exist.
    EXPECT_EQ(tile(ids.back()), nullptr);
}

TEST_F(ConversationListView, AFarRevealBuildsTheRowsInViewFirstAndTheBufferAfterItsFrame)
{
    groupByStatus();
    const QStringList ids = makeTasks(120, QStringLiteral("OPEN"));
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 120 && showsLastWrite(ids); }));
    // Starts from a full window, so that a narrowed one seen later is the work of the jump.
    ASSERT_TRUE(processEventsUntil([&] { return !list().window()->isNarrowed(); }));
    const SidebarConversationListWindowModel& window = *list().window();
    const double viewportHeight = flick()->height();
    // The window as the jump leaves it, before any frame.
    bool narrowedAtJump = false;
    size_t shownAtJump = 0;
    size_t heldAtJump = 0;
    QStringList outOfView;
    // A connection without a context object runs its lambda directly inside the emit, which is
    // what catches the window at that instant. The lambda writes to locals of this test, so it is
    // disconnected before they go.
    const QMetaObject::Connection seen = QObject::connect(&list(), &SidebarConversationListState::jumpRequested,
                                                          [&](double contentY) {
        narrowedAtJump = window.isNarrowed();
        shownAtJump = window.shownCount();
        heldAtJump = window.rows().size();
        // Row tops count from the start of the list, while contentY counts from the start of the
        // content. With contentY 5000 and listTop 40, the viewport begins at 4960 in row terms.
        const double top = contentY - list().listTop();
        // Only the first shownCount rows are meant to be seen. The rows after them are held spares
        // and are left out of the check.
        for (size_t i = 0; i < window.shownCount(); ++i) {
            const SidebarConversationListRow& row = window.rows()[i];
            // Rows that merely touch an edge count as in view. For a viewport from 4960 to 5560, a
            // row ending at 4950 is out and one starting at 5560 is in.
            if (row.top + row.extent < top || row.top > top + viewportHeight) outOfView.append(row.key);
        }
    });
    // Tile views let go of while the buffer comes back (a separator without
    // a separator to take its view may go).
    int tilesLetGo = 0;
    // Listens before the removal because the rows' kinds must still be readable. The range
    // includes both first and last.
    const QMetaObject::Connection letGo = QObject::connect(
        list().window(), &QAbstractItemModel::rowsAboutToBeRemoved, [&](const QModelIndex&, int first, int last) {
            for (int i = first; i <= last; ++i) {
                tilesLetGo += window.rows()[size_t(i)].entry.kind == ConversationListEntry::Kind::task ? 1 : 0;
            }
        });
    list().revealConversation(ids[80], SidebarConversationListState::RevealKind::Navigation);
    // A shown count above zero proves that the jump signal was seen, so the values checked below
    // were really recorded.
    ASSERT_TRUE(processEventsUntil([&] { return !list().pendingReveal() && shownAtJump > 0; }));
    QObject::disconnect(seen);
    EXPECT_TRUE(narrowedAtJump);
    EXPECT_TRUE(outOfView.isEmpty()) << qPrintable(outOfView.join(u' '));
    // The views the rows at the top had are kept for the buffer, out of sight.
    EXPECT_GT(heldAtJump, shownAtJump);

    ASSERT_TRUE(processEventsUntil([&] { return !window.isNarrowed(); }));
    EXPECT_GT(window.shownCount(), shownAtJump);
    // Once widened, no spare is left over: each held row is a shown one.
    EXPECT_EQ(window.shownCount(), window.rows().size());
    // The buffer re-bound the kept views rather than letting them go.
    QObject::disconnect(letGo);
    EXPECT_EQ(tilesLetGo, 0);
    QQuickItem* row = tile(ids[80]);
    ASSERT_NE(row, nullptr);
    // The rows added around the target must not have shifted it from where the jump put it.
    EXPECT_NEAR(viewportY(row), 0.12 * (flick()->height() - row->height()), 0.5);
    // A kept view re-bound to another task shows that task's texts.
    int built = 0;
    for (int i = 0; i < ids.size(); ++i) {
        QQuickItem* shown = tile(ids[i]);
        if (!shown) continue;
        ++built;
        QObject* title = shown->findChild<QObject*>(QStringLiteral("conversationTileTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->property("text").toString().toStdString(), QStringLiteral("OPEN task %1").arg(i).toStdString());
    }
    // Guards the loop above against passing because no tile was found at all.
    EXPECT_GT(built, 0);
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(u'\n'));
}

TEST_F(ConversationListView, ARightClickOnATileOpensTheTaskMenuWithoutSelecting)
{
    const QStringList ids = makeTasks(2, QStringLiteral("OPEN"));
    ASSERT_TRUE(processEventsUntil([&] { return tile(ids[0]) != nullptr; }));
    const QString before = state->navigation()->selectedConversationIdText();
    QQuickItem* item = tile(ids[0]);
    // The mouse event takes window coordinates, so the centre is mapped from the tile to the
    // scene.
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseClick(&view->window(), Qt::RightButton, Qt::NoModifier, centre);
    ASSERT_TRUE(processEventsUntil([&] { return state->menus()->current() != nullptr; }));
    // Compared with the selection from before the click, so the test does not depend on whether
    // something was selected at the start.
    EXPECT_EQ(state->navigation()->selectedConversationIdText(), before);
    state->menus()->dismissCurrent();
}

TEST_F(ConversationListView, TheTileUnderARestingPointerIsHoveredAsTheListScrolls)
{
    groupByStatus();
    const QStringList ids = makeTasks(40, QStringLiteral("OPEN"));
    // Task 36 of 40 sits near the top, with only 39, 38 and 37 ahead of it, so it is built without
    // scrolling.
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 40 && showsLastWrite(ids) && tile(ids[36]) != nullptr; }));
    // Collects each hovered tile, so a stale hover left beside the right one makes the comparison
    // fail.
    const auto hovered = [&] {
        QStringList shown;
        for (const QString& id : ids) {
            if (QQuickItem* t = tile(id); t && t->property("hovered").toBool()) shown.append(id);
        }
        return shown;
    };
    // Finds the tile by geometry alone, independent of the hover property it is compared with.
    const auto under = [&](QPoint scene) {
        for (const QString& id : ids) {
            QQuickItem* t = tile(id);
            if (t && t->contains(t->mapFromScene(QPointF(scene)))) return id;
        }
        return QString();
    };
    QQuickItem* first = tile(ids[36]);
    const QPoint pointer = first->mapToScene(QPointF(first->width() / 2, first->height() / 2)).toPoint();
    QTest::mouseMove(&view->window(), pointer);
    // If no tile lay under the pointer, the right side would hold one empty string and the left
    // nothing, so the two could not match by accident.
    ASSERT_TRUE(processEventsUntil([&] { return hovered() == QStringList{under(pointer)}; }))
        << qPrintable(hovered().join(u' '));
    EXPECT_FALSE(under(pointer).isEmpty());

    // The content moves a tile and a half under the pointer, which stays.
    const QString before = under(pointer);
    // No mouse event follows the scroll, so the hover has to move because the content did.
    flick()->setProperty("contentY", flick()->property("contentY").toDouble() + first->height() * 1.5);
    ASSERT_TRUE(processEventsUntil([&] { return under(pointer) != before && hovered() == QStringList{under(pointer)}; }))
        << qPrintable(hovered().join(u' '));

    // Over the gap beside the tiles nothing is hovered.
    QTest::mouseMove(&view->window(), flick()->mapToScene(QPointF(2, pointer.y() - flick()->mapToScene({0, 0}).y())).toPoint());
    EXPECT_TRUE(processEventsUntil([&] { return hovered().isEmpty(); })) << qPrintable(hovered().join(u' '));
}

TEST_F(ConversationListView, TheListKeepsItsPlaceAcrossARestart)
{
    groupByStatus();
    makeTasks(80, QStringLiteral("OPEN"));
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 80; }));
    // Leaves ample content below the offset set next, so the end of the list does not clamp it.
    ASSERT_TRUE(processEventsUntil([&] { return list().contentHeight() > 3000; }));
    // The list scrolled well down (as a drag would leave it).
    QQuickItem* f = flick();
    f->setProperty("contentY", 1234.5);
    // 1234.5 has an exact binary form, so comparing with == is sound here.
    ASSERT_TRUE(processEventsUntil([&] { return list().captureListOffset() == 1234.5; }));
    const double reached = 1234.5;
    // Emitted by hand to play the app going to the background, after which the offset is expected
    // in the stored view state.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // The key has been there since start(), so the wait looks for the offset inside its value.
    ASSERT_TRUE(processEventsUntil([&] {
        return app.preferences().getString(QStringLiteral("workspace.viewState.default")).value_or(QString())
            .contains(QStringLiteral("conversationListOffset"));
    }));
    // The predicate is never true, so this just pumps events until the timeout and lets pending
    // work run before the teardown.
    processEventsUntil([] { return false; }, 200);

    stop();
    start();
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 80; }));
    // Fetches the flickable anew, because the one held in f went with the first view.
    ASSERT_TRUE(processEventsUntil(
        [&] { return std::abs(flick()->property("contentY").toDouble() - reached) <= 0.5; }))
        << flick()->property("contentY").toDouble() << " vs " << reached;
}

TEST_F(ConversationListView, AConflictCopySitsBesideItsTaskLabelledWithItsDevice)
{
    ConversationEditorService& editor = shell->workspaceScope()->conversationEditorService();
    QStringList ids;
    for (const char* title : {"Plan the storage migration", "Tidy the parser's errors", "Write the release notes"}) {
        ids.append(await(editor.createConversationWithoutSelection(3)));
        await(editor.renameConversation(ids.back(), QString::fromUtf8(title)));
    }
    // The middle task has a neighbour on either side in creation order, so a copy placed apart
    // from its task would have others to land between.
    const QString origin = ids[1];
    // The copy sync makes when this device's edit lost to another device's.
    AppDatabase& db = shell->workspaceScope()->storageScope().database();
    IdGenerator ids2;
    // Holds the address of ids2, which must outlive the transaction. Awaiting the result below
    // ensures that.
    const WriteContext writes{&ids2, &Clock::system()};
    const SyncConflictForkRequest request{.accountId = QStringLiteral("acct-1"),
                                          .conflictKind = QStringLiteral("stale_row_version"),
                                          .conflictReason = QStringLiteral("stale_row_version"),
                                          .entityId = origin,
                                          .remoteRowVersion = 2,
                                          .sourceDeviceId = QStringLiteral("device-laptop"),
                                          .sourceDeviceName = QStringLiteral("Ada's laptop")};
    // The fork works within a transaction that its caller has opened, so it is handed to
    // db.transaction rather than called directly.
    auto fork = [writes, request](SqlConnection& c) {
        return SyncConflictForkService::forkConflictedEntityInCurrentTransaction(c, writes, request);
    };
    const std::optional<QString> copy = await(db.transaction(std::move(fork)));
    ASSERT_TRUE(copy);
    // Three tasks plus the copy make four.
    ASSERT_TRUE(processEventsUntil([&] { return list().taskCount() == 4 && tile(*copy) && tile(origin); }));

    // The pack: the copy right under its task, with the device's label.
    EXPECT_GT(viewportY(tile(*copy)), viewportY(tile(origin)));
    for (const QString& other : {ids[0], ids[2]}) {
        const double y = viewportY(tile(other));
        EXPECT_FALSE(y > viewportY(tile(origin)) && y < viewportY(tile(*copy))) << "nothing between a task and its copy";
    }
    // Searched within the copy's own tile, since the task's tile may hold a chip of the same name.
    QQuickItem* chip = findItemByObjectName(tile(*copy), QStringLiteral("conversationConflictCopyChip"));
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isVisible());
    // The exact list also rules out any further text in the chip, such as a symbol typed as a
    // character.
    EXPECT_EQ(visibleTextsIn(chip), QStringList{QStringLiteral("Conflict copy from Ada's laptop")})
        << "the mark is drawn, never a character a font may lack";
    QQuickItem* mark = findItemByObjectName(chip, QStringLiteral("conversationConflictCopyGlyph"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible() && mark->width() > 0);
    // Either no chip or a hidden one will do for the task itself.
    QQuickItem* originChip = findItemByObjectName(tile(origin), QStringLiteral("conversationConflictCopyChip"));
    EXPECT_FALSE(originChip && originChip->isVisible()) << "the task itself is not marked";
    keepScreenshot(view->grab(), QStringLiteral("sidebar-conflict-pack.png"));
}
