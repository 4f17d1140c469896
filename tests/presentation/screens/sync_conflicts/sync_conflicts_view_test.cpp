// The "Sync alerts" page in the workspace shown offscreen, over a real
// library with staged conflicts: the drawer offers the row while alerts
// exist, the cards say what each alert concerns, "Acknowledge" and "Open
// affected item" work with real clicks, Escape closes the page and the
// drawer asks again afterwards.
#include "core/utils/detached_task.h"
#include "infrastructure/repositories/sync/conflict_staging_repository.h"
#include "presentation/screens/sync_conflicts/sync_conflict_list_model.h"
#include "presentation/screens/sync_conflicts/sync_conflicts_screen_state.h"
#include "support/screenshots.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Tests stage conflicts through the base fixture's storage, load the workspace over it and then
// find items by object name. Where a test stages first, the screen meets the alerts as leftovers
// of earlier work. Where it stages later, something has to make the drawer ask again.
class SyncAlertsView : public WorkspaceScreenTest {
protected:
    void TearDown() override
    {
        // The QML was given plain pointers to the state, the theme and the toasts, so it has to be
        // gone before the base class tears those down.
        view.reset();
        WorkspaceScreenTest::TearDown();
    }
    // Call this after staging when the alerts should be there from the start. Reading the
    // conflicts is not awaited here, so callers wait for the card or row they need.
    void show()
    {
        startScreen();
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                                 {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                                QSize(1400, 3000));
        // A failed ASSERT in a helper returns from the helper alone; the calling test runs on with
        // the failure recorded.
        ASSERT_TRUE(view);
        ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("sidebarNewTask")); }));
    }
    bool shows(const QString& name)
    {
        // QML removes delegates with a deferred delete. Flushing those first keeps find() from
        // returning a card that has left the list but still waits to be destroyed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem* item = view->find(name);
        // Being in the tree is not enough: isVisible() also turns false when an ancestor is
        // hidden, and the width rules out an item that has no layout yet. Opacity plays no part,
        // so a fully faded item still counts as shown.
        return item && item->isVisible() && item->width() > 0;
    }
    // Writes one conflict as a sync run would leave it. Left-out arguments mean no remote row
    // version and the account "acct-1"; an empty account has to be passed explicitly.
    void stage(const QString& id, SyncEntityType type, const QString& entityId, ConflictKind kind,
               const QString& remote, std::optional<QString> local, std::optional<qint64> remoteRowVersion = {},
               std::optional<QString> account = QStringLiteral("acct-1"))
    {
        const WriteContext writes{&ids, &clock};
        const ConflictStagingRequest request{.entryId = id,
                                             .accountId = std::move(account),
                                             .conflictKind = kind,
                                             .entityType = type,
                                             .entityId = entityId,
                                             .remoteRowVersion = remoteRowVersion,
                                             .remoteSnapshotJson = remote,
                                             .localSnapshotJson = std::move(local)};
        // The job takes its own copies of the request and the write context, but the context still
        // points at this fixture's ids and clock. Awaiting the transaction keeps both in place
        // until it ends, and commits the row before the next step.
        await(storage->database().transaction([writes, request](SqlConnection& c) {
            ConflictStagingRepository::stageConflictInCurrentTransaction(c, writes, request);
        }));
        // Conflicts staged one after another get times a second apart, so "newest first" has a
        // definite order.
        clock.advanceMs(1000);
    }
    // Goes the user's way, by shortcut and click, and needs at least one alert that is listed;
    // without one the tile does not appear and the wait fails.
    void openAlertsFromTheDrawer()
    {
        QTest::keyClick(&view->window(), Qt::Key_U, Qt::ControlModifier);
        // The open drawer and its tile are separate conditions, because the row depends on the
        // answer to a query and not just on the drawer being open.
        ASSERT_TRUE(processEventsUntil([&] { return state->drawer()->isOpen() && shows(QStringLiteral("drawerSyncAlertsTile")); }));
        // Drawing a frame brings the layout up to date, so that the click is aimed at the tile's
        // present position.
        view->grab();
        view->click(view->require(QStringLiteral("drawerSyncAlertsTile")));
        ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("sync-conflicts-screen")); }));
    }
    // Plain and selectable texts shown inside the item.
    QStringList textsOf(const QString& name)
    {
        view->grab();
        QStringList texts;
        // A std::function rather than auto, since the lambda has to call itself by name for the
        // children.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            // A hidden item hides its whole subtree, so the walk stops here and leaves out texts
            // the user could not read.
            if (!item->isVisible()) {
                return;
            }
            // The C++ classes behind Text and TextEdit are not public in Qt, so they are
            // recognised by class name; inherits() also accepts types derived from them.
            if (item->inherits("QQuickText") || item->inherits("QQuickTextEdit")) {
                texts << item->property("text").toString();
            }
            for (QQuickItem* child : item->childItems()) {
                walk(child);
            }
        };
        // A missing item gives an empty list, not a failure. An "is not shown" check on the result
        // therefore needs a positive check on the same list beside it.
        if (QQuickItem* item = view->find(name)) {
            walk(item);
        }
        return texts;
    }
    // Cards carry their conflict's entry id in the object name: "stale-write:snippet:s-1" is
    // looked up as "syncConflictCard-stale-write:snippet:s-1". The buttons follow the same pattern
    // with their own prefixes.
    bool cardShown(const QString& entryId) { return shows(QStringLiteral("syncConflictCard-") + entryId); }

    IdGenerator ids;
    std::unique_ptr<LoadedView> view;
};

TEST_F(SyncAlertsView, TheCardsSayWhatEachAlertIsAndTheirButtonsWork)
{
    // The repair alert below needs a task that really exists, because opening it has to find the
    // task in this library.
    const QString taskId = createSelectedTask();
    await(workspace->conversationEditorService().renameConversation(taskId, QStringLiteral("Kept task")));
    stage(QStringLiteral("pull-uniquenessConflict:project:p-2"), SyncEntityType::project, QStringLiteral("p-2"),
          ConflictKind::uniquenessConflict, QStringLiteral(R"({"name":"Work"})"), QStringLiteral(R"({"entity":null})"), 4);
    // The last argument is an account that is present but empty, which differs from no account at
    // all: the optional holds a value, and the card still has to leave out the line.
    stage(QStringLiteral("stale-write:snippet:s-1"), SyncEntityType::snippet, QStringLiteral("s-1"), ConflictKind::staleWrite,
          QStringLiteral(R"({"unavailable":true,"reason":"stale_row_version_from_push_result"})"),
          QStringLiteral(R"({"clientMutationId":"m-1","operation":"update"})"), 7, QString());
    // The autoForkFallbackRepair mark in the local snapshot is what gets this task conflict
    // listed; the one staged after it lacks the mark and stays out.
    stage(QStringLiteral("stale-write:conversation:") + taskId, SyncEntityType::conversation, taskId,
          ConflictKind::staleWrite, QStringLiteral(R"({"title":"Theirs"})"),
          QStringLiteral(R"({"clientMutationId":"m-2","autoForkFallbackRepair":true})"), 3);
    // A task conflict without the repair mark was copied automatically: not shown.
    stage(QStringLiteral("pull-staleWrite:conversation:x"), SyncEntityType::conversation, QStringLiteral("x"),
          ConflictKind::staleWrite, QStringLiteral("{}"), QStringLiteral(R"({"entity":null})"));
    show();
    // The tile lives in the drawer, which nothing has opened yet, so waiting alerts alone do not
    // bring it on screen.
    EXPECT_FALSE(shows(QStringLiteral("drawerSyncAlertsTile")));
    openAlertsFromTheDrawer();
    // From here on the tester checks the model's signals and indexes at every change, the later
    // removal included. In Warning mode it logs a broken rule and does not fail the test by
    // itself.
    QAbstractItemModelTester tester(state->syncConflicts()->alerts(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_TRUE(processEventsUntil([&] { return cardShown(QStringLiteral("stale-write:snippet:s-1")); }));
    // Four conflicts were staged and three are listed; the unmarked task conflict is the one left
    // out.
    EXPECT_EQ(state->syncConflicts()->alerts()->rowCount(), 3);
    EXPECT_FALSE(cardShown(QStringLiteral("pull-staleWrite:conversation:x")));
    keepScreenshot(view->grab(), QStringLiteral("sync-alerts.png"));

    // Newest first; each card's head, meta lines and snapshots.
    const QStringList repair = textsOf(QStringLiteral("syncConflictCard-stale-write:conversation:") + taskId);
    EXPECT_TRUE(repair.contains(QStringLiteral("Sync repair alert")));
    EXPECT_TRUE(repair.contains(QStringLiteral("Automatic copy needs attention")));
    EXPECT_FALSE(shows(QStringLiteral("acknowledgeSyncConflict-stale-write:conversation:") + taskId))
        << "a repair alert cannot be acknowledged away";
    const QStringList snippet = textsOf(QStringLiteral("syncConflictCard-stale-write:snippet:s-1"));
    // contains() on the list compares whole texts, so the label has to match exactly, not just
    // occur somewhere.
    EXPECT_TRUE(snippet.contains(QStringLiteral("Snippet sync alert")));
    EXPECT_TRUE(snippet.contains(QStringLiteral("Stale change")));
    EXPECT_TRUE(snippet.contains(QStringLiteral("Remote snapshot was not included with this push result.")));
    // Joined, the texts can be searched for a part of a line or across a line break, whether the
    // meta lines are one text or several. The check stops after "Detected: " and leaves the time
    // itself open.
    EXPECT_TRUE(snippet.join('\n').contains(QStringLiteral("Entity: snippet:s-1\nDetected: ")));
    EXPECT_TRUE(snippet.join('\n').contains(QStringLiteral("Remote row version: 7")));
    EXPECT_FALSE(snippet.join('\n').contains(QStringLiteral("Account:"))) << "an empty account is not shown";
    const QStringList project = textsOf(QStringLiteral("syncConflictCard-pull-uniquenessConflict:project:p-2"));
    EXPECT_TRUE(project.contains(QStringLiteral("Project sync alert")));
    EXPECT_TRUE(project.contains(QStringLiteral("Duplicate data alert")));
    EXPECT_TRUE(project.join('\n').contains(QStringLiteral("Account: acct-1")));
    // The snapshot was staged as compact JSON, so the indentation can come from the display side
    // alone.
    EXPECT_TRUE(project.contains(QStringLiteral("{\n  \"name\": \"Work\"\n}"))) << "pretty-printed by two spaces";

    // "Open affected item" on a snippet: the page stays and says why.
    view->click(view->require(QStringLiteral("openSyncConflict-stale-write:snippet:s-1")));
    ASSERT_TRUE(processEventsUntil([&] { return toastText() == QStringLiteral("Open unavailable for this item type yet."); }));
    EXPECT_TRUE(shows(QStringLiteral("sync-conflicts-screen")));

    // "Acknowledge" resolves the alert; the list is read again without it.
    view->click(view->require(QStringLiteral("acknowledgeSyncConflict-pull-uniquenessConflict:project:p-2")));
    // Both conditions are needed: a missing card could also mean that the list is just being read,
    // and a finished list could still be the one from before the click.
    ASSERT_TRUE(processEventsUntil([&] {
        return state->syncConflicts()->listed() && !cardShown(QStringLiteral("pull-uniquenessConflict:project:p-2"));
    }));
    EXPECT_EQ(state->syncConflicts()->alerts()->rowCount(), 2);
    // Reads the row past the screen: acknowledging keeps the conflict in the store and gives it a
    // resolution time, it does not delete it.
    const auto resolved = await(storage->database().execute([](SqlConnection& c) {
        return ConflictStagingRepository::getById(c, QStringLiteral("pull-uniquenessConflict:project:p-2"));
    }));
    EXPECT_TRUE(resolved->resolvedAt.has_value());

    // Opening the repair alert's task selects it and closes the page.
    view->click(view->require(QStringLiteral("openSyncConflict-stale-write:conversation:") + taskId));
    ASSERT_TRUE(processEventsUntil([&] { return !state->syncConflicts()->shown(); }));
    EXPECT_EQ(workspace->conversationEditorService().selectedConversationId(), taskId);
    // Warnings from the QML engine are gathered over the whole test and checked last, so a binding
    // that broke at any step above fails here with its text.
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join('\n'));
}

TEST_F(SyncAlertsView, TheLastAcknowledgedAlertLeavesTheEmptyPageAndTheDrawerRowGoesOnClose)
{
    // No local snapshot this time, and a remote one with real content; the card must still come up
    // and be acknowledgeable.
    stage(QStringLiteral("stale-write:snippet:s-1"), SyncEntityType::snippet, QStringLiteral("s-1"),
          ConflictKind::staleWrite, QStringLiteral(R"({"content":"theirs"})"), std::nullopt, 2);
    show();
    openAlertsFromTheDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return cardShown(QStringLiteral("stale-write:snippet:s-1")); }));
    QQuickItem* acknowledge = view->require(QStringLiteral("acknowledgeSyncConflict-stale-write:snippet:s-1"));
    view->click(acknowledge);
    // The page stays open on its empty state; acknowledging the last alert does not close it.
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("syncConflictsEmptyState")); }));
    EXPECT_TRUE(textsOf(QStringLiteral("syncConflictsEmptyState")).contains(QStringLiteral("No sync alerts")));
    keepScreenshot(view->grab(), QStringLiteral("sync-alerts-empty.png"));

    // Escape from anywhere on the page closes it; the drawer no longer offers the row.
    QTest::keyClick(&view->window(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !state->syncConflicts()->shown(); }));
    // Closing the page makes the drawer ask again, and the answer arrives later, so the flag is
    // waited for before the drawer is opened anew.
    ASSERT_TRUE(processEventsUntil([&] { return !state->drawer()->hasVisibleSyncAlerts(); }));
    // Closed explicitly first, so that the shortcut opens the drawer afresh and the rows looked at
    // belong to the new state.
    state->drawer()->closeDrawer();
    QTest::keyClick(&view->window(), Qt::Key_U, Qt::ControlModifier);
    // "Sync now" serves as proof that the drawer's rows are drawn. Without that wait, the missing
    // alerts tile could just mean that nothing is there yet.
    ASSERT_TRUE(processEventsUntil([&] { return state->drawer()->isOpen() && shows(QStringLiteral("drawerSyncNowTile")); }));
    EXPECT_FALSE(shows(QStringLiteral("drawerSyncAlertsTile")));
}

TEST_F(SyncAlertsView, OpeningATaskThatIsGoneSaysSoAndKeepsThePage)
{
    // No task with the id "gone" exists in this library. The repair mark is still needed, or the
    // conflict would not be listed and there would be nothing to click.
    stage(QStringLiteral("stale-write:conversation:gone"), SyncEntityType::conversation, QStringLiteral("gone"),
          ConflictKind::staleWrite, QStringLiteral("{}"), QStringLiteral(R"({"autoForkFallbackRepair":true})"));
    show();
    openAlertsFromTheDrawer();
    ASSERT_TRUE(processEventsUntil([&] { return cardShown(QStringLiteral("stale-write:conversation:gone")); }));
    view->click(view->require(QStringLiteral("openSyncConflict-stale-write:conversation:gone")));
    // In contrast to a task that exists, a failed opening ends in a toast and leaves the page
    // where it was.
    ASSERT_TRUE(processEventsUntil([&] { return toastText() == QStringLiteral("This task is no longer available locally."); }));
    EXPECT_TRUE(state->syncConflicts()->shown());
    EXPECT_TRUE(shows(QStringLiteral("openSyncConflict-stale-write:conversation:gone"))) << "the card is usable again";
}

TEST_F(SyncAlertsView, TheScreenAsksAtItsStartWhetherAlertsWait)
{
    // Left by an earlier session: the row is there before the drawer ever opens.
    stage(QStringLiteral("stale-write:snippet:s-1"), SyncEntityType::snippet, QStringLiteral("s-1"),
          ConflictKind::staleWrite, QStringLiteral("{}"), std::nullopt);
    // The screen state alone is enough here; no QML is loaded, which shows that the question is
    // asked by the state and not by an item being drawn.
    startScreen();
    ASSERT_FALSE(state->drawer()->isOpen());
    EXPECT_TRUE(processEventsUntil([&] { return state->drawer()->hasVisibleSyncAlerts(); }));
    EXPECT_NE(state->drawer()->rows()->find(QString::fromLatin1(drawer_keys::syncAlerts)), nullptr);
}

TEST_F(SyncAlertsView, SyncNowAsksAgainWhetherAlertsWait)
{
    startScreen();
    // With nothing staged the flag is down, so when it rises below, the conflict staged in between
    // is the reason.
    EXPECT_FALSE(state->drawer()->hasVisibleSyncAlerts());
    // Staged while the drawer is closed, as a sync run would.
    stage(QStringLiteral("stale-write:snippet:s-1"), SyncEntityType::snippet, QStringLiteral("s-1"),
          ConflictKind::staleWrite, QStringLiteral("{}"), std::nullopt);
    await(state->drawer()->syncNowFromUserAction());
    EXPECT_TRUE(processEventsUntil([&] { return state->drawer()->hasVisibleSyncAlerts(); }));
}

TEST_F(SyncAlertsView, AListThatCannotBeReadShowsTheErrorAndRetryReadsAgain)
{
    // A conflict store whose database is gone: every read fails.
    AppDatabase closed(dir.filePath(QStringLiteral("closed.sqlite")));
    // Waiting until the database is ready and closing it afterwards makes the reads fail on a
    // closed store, not on one still being opened.
    await(closed.ready());
    closed.close();
    // Just the conflict store is broken; the conversation service is the workspace's working one.
    SyncConflictService failing(workspace->conversationEditorService(), closed, clock);
    // The order of these locals matters: the page points at the service and the view loaded later
    // at the page. They are destroyed in reverse, so each user goes before what it uses.
    SyncConflictsScreenState page(&failing, &toasts);
    bool done = false;
    // show() finishes when the page is closed, not when the list is loaded, so it has to run
    // detached or the test would stop here. The pointers are parameters rather than captures:
    // parameters live in the coroutine's frame, while captures would die with the temporary lambda
    // at the first suspension.
    runDetached([](SyncConflictsScreenState* p, bool* flag) -> QCoro::Task<> {
        co_await p->show();
        *flag = true;
    }(&page, &done));
    auto loaded = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/sync_conflicts/SyncConflictsScreen.qml")),
                                   {{QStringLiteral("alertsPage"), QVariant::fromValue<QObject*>(&page)},
                                    {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())}},
                                   QSize(900, 700));
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(processEventsUntil([&] { return page.failed(); }));
    QQuickItem* error = loaded->require(QStringLiteral("syncConflictsErrorState"));
    loaded->grab();
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(page.errorText().isEmpty());
    const QStringList texts = visibleTextsIn(error);
    EXPECT_TRUE(texts.contains(QStringLiteral("Unable to load sync alerts")));
    EXPECT_TRUE(texts.contains(page.errorText()));

    int loads = 0;
    // Connected after the first load has failed, so that load is not counted; from here on each
    // phase change into loading adds one.
    QObject::connect(&page, &SyncConflictsScreenState::phaseChanged, [&] { loads += page.loading() ? 1 : 0; });
    loaded->click(loaded->require(QStringLiteral("syncConflictsRetry")));
    // failed() is still true from the first load when the button is clicked. The count is what
    // tells a second failed read from no read at all.
    ASSERT_TRUE(processEventsUntil([&] { return loads == 1 && page.failed(); })) << "Retry reads the list again";

    QTest::keyClick(&loaded->window(), Qt::Key_Escape);
    // Escape ends the coroutine started above, which sets the flag; that also means it no longer
    // uses the page when the locals are destroyed.
    EXPECT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_FALSE(page.shown());
}

}  // namespace
