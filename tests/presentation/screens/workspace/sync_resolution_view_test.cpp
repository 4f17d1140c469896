// The paused-sync banner, the library resolution dialog and the progress
// overlay in the real workspace screen, offscreen, against the test peer:
// a source choice shows both libraries' counts and "Keep working offline"
// leaves the banner; "Use this device as cloud" and, after another device
// reset the cloud, "Replace this device from cloud" repair it with clicks,
// the progress overlay holding the window while the peer is slow to answer.
#include "application/sync_orchestration/sync_orchestrator.h"
#include "application/sync_orchestration/sync_resolution_state_controller.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/database/app_database.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "support/screenshots.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtCore/QDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace corvane;
using namespace corvane::testing;

namespace {

const QString kAda = QStringLiteral("ada@example.com");

// A test first signs in and runs a sync that ends in a pending decision, then loads the screen, so
// the banner comes from state that was already there. Clicks drive the repair from that point, and
// the peer's delays or a blocked database keep an operation unfinished long enough to look at it.
class SyncResolutionView : public CloudWorkspaceScreenTest {
protected:
    void TearDown() override
    {
        // The QML points at the state, the theme and the toasts, so the view is destroyed before
        // the base class takes them down.
        view.reset();
        CloudWorkspaceScreenTest::TearDown();
    }
    bool shows(const QString& name)
    {
        // Dialogs and banners that QML has dropped wait for a deferred delete; without the flush,
        // find() could still return one that is already gone for the user.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem* item = view->find(name);
        return item && item->isVisible() && item->width() > 0;
    }
    QString text(const QString& name) { return view->require(name)->property("text").toString(); }
    // The opacity the item is drawn with, its ancestors' included.
    static qreal shownOpacity(const QQuickItem* item)
    {
        qreal opacity = 1;
        for (; item; item = item->parentItem()) {
            opacity *= item->opacity();
        }
        return opacity;
    }
    // Call it once the wanted sync state is reached. The wait for the sidebar shows that the
    // workspace itself is up; banners and dialogs are waited for by the tests.
    void load()
    {
        startScreen();
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                                 {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                                QSize(1200, 800));
        ASSERT_TRUE(view);
        ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("sidebarNewTask")); }));
    }
    // Runs one sync to its end without any screen and hands back how it ended, so a test can
    // assert its starting point before loading the view.
    SyncOrchestratorResultDisposition runAndApply(SyncOrchestratorTrigger trigger)
    {
        return await(storage->syncRunner()({.trigger = trigger})).disposition;
    }
    // Use it after signIn(kAda): the peer's account pointer is read without a null check.
    QString accountId() const { return peer.account(kAda)->accountId; }
    // While the peer holds its answer, the overlay covers the window with the
    // operation's text and a turning spinner, and a click on the sidebar's
    // "New task" does nothing; what it shows is kept as `shot`.
    void expectOverlayHoldsTheWindow(const QString& message, const QString& shot)
    {
        // The overlay is created when an operation needs it, so it has to be waited for before
        // require() may ask for it.
        ASSERT_TRUE(processEventsUntil([&] { return view->find(QStringLiteral("backupProgressOverlay")) != nullptr; }));
        QQuickItem* overlay = view->require(QStringLiteral("backupProgressOverlay"));
        // It fades in; the position checks and the click below are meant for the finished overlay,
        // not for one halfway.
        ASSERT_TRUE(processEventsUntil([&] { return overlay->opacity() == 1.0; }));
        EXPECT_EQ(text(QStringLiteral("dataOperationMessage")), message);
        EXPECT_TRUE(view->require(QStringLiteral("backupProgressSpinner"))->property("running").toBool());
        // At the top centre, 10 points down, in the place of the banner's
        // card, which has faded out beneath it.
        QQuickItem* card = view->require(QStringLiteral("backupProgressCard"));
        EXPECT_EQ(card->mapToScene({0, 0}).y(), 10);
        // Half a pixel is allowed for rounding: a card 301 wide in a window of 1200 would start at
        // 449.5, and placed at 450 its middle is at 600.5 instead of 600.
        EXPECT_NEAR(card->mapToScene({card->width() / 2, 0}).x(), view->window().width() / 2.0, 0.5);
        EXPECT_EQ(view->require(QStringLiteral("backupProgressSpinner"))->width(), 18);
        // A paused sync brings the banner; the backup and import test runs without one, so its
        // absence is accepted. The fade is measured with the ancestors, wherever in the tree it is
        // applied.
        if (QQuickItem* banner = view->find(QStringLiteral("syncPausedResolutionBanner"))) {
            EXPECT_TRUE(processEventsUntil([&] { return shownOpacity(banner) == 0.0; }));
        }
        // "New task" on the sidebar would open its dialog at once.
        view->click(view->require(QStringLiteral("sidebarNewTask")));
        // A click that does nothing can be seen only by waiting: events are processed for a
        // limited time, and a dialog turning up within it is the failure.
        EXPECT_FALSE(processEventsUntil([&] { return state->dialogs()->current() != nullptr; }, 300))
            << "the click reached the sidebar under the overlay";
        keepScreenshot(view->grab(), shot);
    }
    // This query goes through the database's worker. Do not call it while a DatabaseHold is
    // active: the await would wait for a release that the same test has yet to give.
    qint64 countTasks()
    {
        return await(storage->database().execute([](SqlConnection& c) {
            return c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM conversations"))->integer(QStringLiteral("n"));
        }));
    }
    // Keeps the database's worker busy until release() (or the end of the
    // test), so a data operation waits with its overlay up.
    struct DatabaseHold {
        explicit DatabaseHold(AppDatabase& db)
            : job(db.execute([released = released](SqlConnection&) {
                  // The flag is atomic because the test sets it on its own thread while this loop
                  // reads it on the worker.
                  while (!released->load()) {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  }
              }))
        {
        }
        // An ASSERT that leaves the test early still lets the worker go this way; otherwise
        // whatever waits for the database afterwards would hang.
        ~DatabaseHold() { release(); }
        void release() { released->store(true); }
        // Shared with the job, which may outlive a test that stops early.
        std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
        QCoro::Task<> job;
    };
    std::optional<SyncResolutionState> pending() { return storage->syncResolutionStateController().pendingState(); }

    std::unique_ptr<LoadedView> view;
};

TEST_F(SyncResolutionView, ASourceChoiceShowsBothLibrariesAndUsingThisDeviceMakesItTheCloudCopy)
{
    // One project here and one in the cloud, before the two have ever synced: with data on both
    // sides neither copy can simply win, which is what leads to the source choice.
    await(workspace->projectRepository().createProject(QStringLiteral("Local garden")));
    signIn(kAda);
    peer.sync().applyAsDevice(accountId(), {.deviceId = QStringLiteral("device-elsewhere"),
                                            .entityType = QStringLiteral("project"),
                                            .entityId = QStringLiteral("p-cloud"),
                                            .operation = QStringLiteral("create"),
                                            .changedFields = {{"name", "Cloud garden"}, {"createdAt", 1}, {"updatedAt", 2}}});
    // The sync runs before the screen exists, so the banner below has to come from the stored
    // state and not from an event seen live.
    ASSERT_EQ(runAndApply(SyncOrchestratorTrigger::postAuth), SyncOrchestratorResultDisposition::needsSourceChoice);
    load();

    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("syncPausedResolutionBanner")); }));
    keepScreenshot(view->grab(), QStringLiteral("banner-sync-paused.png"));
    EXPECT_FALSE(shows(QStringLiteral("accountHistorySyncBanner")));
    EXPECT_EQ(text(QStringLiteral("syncPausedResolveButton")), QStringLiteral("Resolve sync"));
    EXPECT_EQ(text(QStringLiteral("syncBannerText")), QStringLiteral("Sync is paused: choose a sync source."));
    {
        // Sized to what it holds, at the top centre.
        QQuickItem* card = view->require(QStringLiteral("syncPausedResolutionBanner"));
        QQuickItem* button = view->require(QStringLiteral("syncPausedResolveButton"));
        EXPECT_EQ(card->mapToScene({card->width() / 2, 0}), QPointF(view->window().width() / 2.0, 10));
        // The card can be up to 680 wide; this short text must not stretch it that far.
        EXPECT_LT(card->width(), 680);
        // Compares right edges in scene coordinates, so a card sized too small for its button
        // would be noticed.
        EXPECT_GE(card->mapToScene({card->width(), 0}).x(), button->mapToScene({button->width(), 0}).x());
    }
    view->click(view->require(QStringLiteral("syncPausedResolveButton")));
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("syncRepairUseLocalAsCloudButton")); }));
    EXPECT_EQ(text(QStringLiteral("workspaceDialogTitle")), QStringLiteral("Sync needs your choice"));
    settle();
    keepScreenshot(view->grab(), QStringLiteral("dialog-source-choice.png"));
    const QStringList lines{text(QStringLiteral("syncRepairContextLine0")), text(QStringLiteral("syncRepairContextLine1")),
                            text(QStringLiteral("syncRepairContextLine2")), text(QStringLiteral("syncRepairContextLine3"))};
    // The counts follow from the setup: one project created locally, one applied by the other
    // device. That single change is also why the latest commit is 1.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Account: ada@example.com"),
                                  QStringLiteral("Local library: 1 project, 0 conversations, 0 dialogs, 0 snippets."),
                                  QStringLiteral("Cloud library: 1 project, 0 conversations, 0 dialogs, 0 snippets."),
                                  QStringLiteral("Cloud history: established, latest commit 1.")}));
    for (const char* key : {"syncRepairReplaceFromCloudButton", "syncRepairCreateBackupButton",
                            "syncRepairKeepWorkingOfflineButton"}) {
        EXPECT_TRUE(shows(QString::fromLatin1(key))) << key;
    }

    // Offline for now: the dialog closes, the banner stays and still offers it.
    view->click(view->require(QStringLiteral("syncRepairKeepWorkingOfflineButton")));
    ASSERT_TRUE(processEventsUntil([&] { return !shows(QStringLiteral("syncRepairDialog")); }));
    EXPECT_EQ(toasts.message(), QStringLiteral("Sync is paused. Use Sync Now when you are ready to resolve it."));
    // Postponing settles nothing: the decision is still pending, so the banner has to stay as the
    // way back into the dialog.
    EXPECT_TRUE(shows(QStringLiteral("syncPausedResolutionBanner")));

    view->click(view->require(QStringLiteral("syncPausedResolveButton")));
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("syncRepairUseLocalAsCloudButton")); }));
    // The cloud takes its time over the baseline: the overlay holds the window until it answers.
    peer.scriptFault("POST", QStringLiteral("*/baseline"), {.lateMs = 5000, .realAnswer = true});
    view->click(view->require(QStringLiteral("syncRepairUseLocalAsCloudButton")));
    ASSERT_TRUE(processEventsUntil([&] { return state->drawer()->dataOperationMessage() == QStringLiteral("Repairing sync..."); }));
    // The message appears before the request is sent. Waiting until the peer has the request makes
    // sure that the delay being looked at, and ended by advance(5000) below, is the scripted one.
    ASSERT_TRUE(processEventsUntil([&] {
        return std::any_of(peer.requests().begin(), peer.requests().end(),
                           [](const PeerRequest& r) { return r.path.endsWith(QStringLiteral("/baseline")); });
    }));
    expectOverlayHoldsTheWindow(QStringLiteral("Repairing sync..."), QStringLiteral("overlay-repairing-sync.png"));
    advance(5000);
    ASSERT_TRUE(processEventsUntil(
        [&] { return toasts.message() == QStringLiteral("Cloud data was replaced with this local library."); }));
    EXPECT_TRUE(state->drawer()->dataOperationMessage().isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return !shows(QStringLiteral("syncPausedResolutionBanner")); }));
    // Asks the peer itself: the other device's project must be gone from the cloud, which the
    // toast alone would not prove.
    EXPECT_FALSE(peer.sync().entity(accountId(), QStringLiteral("project"), QStringLiteral("p-cloud")))
        << "the cloud holds this device's library now";
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

TEST_F(SyncResolutionView, AfterAnotherDeviceResetTheCloudThisDeviceIsReplacedFromItWithASafetyBackupFirst)
{
    signIn(kAda);
    // A first sync with both sides empty succeeds and ties this library to the account. The reset
    // below then breaks an existing history, which calls for recovery and not for a source choice.
    ASSERT_EQ(runAndApply(SyncOrchestratorTrigger::postAuth), SyncOrchestratorResultDisposition::noOp);
    // Created after the sync and not sent by another run, so this project is local data at stake
    // when the library is replaced.
    await(workspace->projectRepository().createProject(QStringLiteral("Only here")));
    peer.sync().applyAsDevice(accountId(), {.deviceId = QStringLiteral("device-elsewhere"),
                                            .entityType = QStringLiteral("project"),
                                            .entityId = QStringLiteral("p-cloud"),
                                            .operation = QStringLiteral("create"),
                                            .changedFields = {{"name", "From the other device"}, {"createdAt", 1}, {"updatedAt", 2}}});
    // The reset comes after the other device's project was added, and the project is still in the
    // cloud afterwards: it is what this device downloads at the end.
    peer.sync().resetAsAnotherDevice(accountId(), QStringLiteral("device-elsewhere"));
    ASSERT_EQ(runAndApply(SyncOrchestratorTrigger::startup), SyncOrchestratorResultDisposition::needsSyncRecovery);
    load();

    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("syncPausedResolutionBanner")); }));
    EXPECT_EQ(text(QStringLiteral("syncBannerText")), QStringLiteral("Sync is paused: recovery needed."));
    keepScreenshot(view->grab(), QStringLiteral("banner-sync-recovery.png"));
    view->click(view->require(QStringLiteral("syncPausedResolveButton")));
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("syncRepairReplaceFromCloudButton")); }));
    EXPECT_EQ(text(QStringLiteral("workspaceDialogTitle")), QStringLiteral("Sync needs recovery"));
    settle();
    keepScreenshot(view->grab(), QStringLiteral("dialog-recovery.png"));
    // The pull's first page comes late: the overlay holds the window from the safety backup to the end.
    peer.scriptFault("POST", QStringLiteral("/api/v1/sync/pull"), {.lateMs = 5000, .realAnswer = true});
    view->click(view->require(QStringLiteral("syncRepairReplaceFromCloudButton")));
    ASSERT_TRUE(processEventsUntil(
        [&] { return state->drawer()->dataOperationMessage() == QStringLiteral("Downloading cloud library..."); }));
    // The operation's text can be up before the pull has reached the peer, so the request is
    // waited for as well; after that the late answer is what keeps the overlay there.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("/api/v1/sync/pull")) > 0; }));
    expectOverlayHoldsTheWindow(QStringLiteral("Downloading cloud library..."),
                                QStringLiteral("overlay-downloading-cloud-library.png"));
    advance(5000);
    ASSERT_TRUE(processEventsUntil([&] { return toasts.message() == QStringLiteral("Replaced this library from cloud."); }));
    // The library was replaced under an open screen, which has to be reloaded, and once is enough.
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(state->drawer()->dataOperationMessage().isEmpty());
    const QDir backups(QDir(storage->layout().appRootPath()).filePath(QString::fromLatin1(AppDataSafetyBackupService::kFolderName)));
    EXPECT_EQ(backups.entryList(QDir::Files).size(), 1) << "a copy of what was here is kept";
    const auto projects = await(workspace->projectRepository().listProjects());
    // The toast reports success; the project from the other device shows that the cloud's data has
    // really arrived in the local database.
    EXPECT_TRUE(std::any_of(projects.begin(), projects.end(), [](const auto& p) { return p.id == QStringLiteral("p-cloud"); }));
    // With the repair done no decision may be left, or the banner would come back.
    EXPECT_FALSE(pending().has_value());
}

TEST_F(SyncResolutionView, ABackupAndAnImportHoldTheWindowUnderTheOverlayAndGiveItBackWhenDone)
{
    load();
    const QString backups = dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(backups));
    // The answer is given in place of a folder dialog, which nobody could answer offscreen. The
    // lambda holds its own copy of the path.
    AppStorageManager::setDefaultFolderChooser(
        [backups](QString, std::optional<QString>) { return answerPath(backups); });
    // Made by the first operation, not at start.
    EXPECT_EQ(view->find(QStringLiteral("backupProgressOverlay")), nullptr);
    // Counted before the worker is held, and compared after the overlay is gone to see whether a
    // new task was made.
    const qint64 tasks = countTasks();

    // The hold must be in place before the backup starts, or the backup might finish before its
    // overlay could be looked at.
    auto hold = std::make_unique<DatabaseHold>(storage->database());
    // The task is kept and awaited after the release; awaiting it here would wait for a worker
    // that stays blocked until later in this test.
    auto backup = state->drawer()->backupDataFromDrawer();
    expectOverlayHoldsTheWindow(QStringLiteral("Creating backup..."), QStringLiteral("overlay-creating-backup.png"));
    // Both pointers are used again after the operation: the overlay is hidden when it is done, not
    // destroyed, and the import shows the same one.
    QQuickItem* overlay = view->require(QStringLiteral("backupProgressOverlay"));
    QQuickItem* spinner = view->require(QStringLiteral("backupProgressSpinner"));
    hold->release();
    await(std::move(backup));
    // Cleared, the overlay fades away, stops its spinner and lets clicks through again.
    ASSERT_TRUE(processEventsUntil([&] { return !overlay->isVisible(); }));
    EXPECT_FALSE(spinner->property("running").toBool());
    // The same click that did nothing under the overlay now opens the dialog, and confirming it
    // adds exactly one task: the count goes from `tasks` to `tasks + 1`.
    view->click(view->require(QStringLiteral("sidebarNewTask")));
    ASSERT_TRUE(confirmNewTaskDialog(*view));
    ASSERT_TRUE(processEventsUntil([&] { return countTasks() == tasks + 1; }));

    const QStringList archives = QDir(backups).entryList({QStringLiteral("*.zip")});
    // Exactly one archive proves that the backup wrote its file, and the import below needs that
    // file as its input.
    ASSERT_EQ(archives.size(), 1);
    const QString archive = QDir(backups).filePath(archives.first());
    AppDataBackupService::setDefaultFileChooser(
        [archive](FileTypeGroup, std::optional<QString>, QString) { return answerPath(archive); });
    auto import = state->drawer()->importBackupFromDrawer();
    // The import asks before it touches anything. Unlike the backup, it gets its hold once this
    // dialog is up, so the steps leading there are not blocked.
    ASSERT_TRUE(processEventsUntil([&] {
        const WorkspaceDialogRequest* shown = state->dialogs()->current();
        return shown && shown->dialogKey() == QStringLiteral("importBackupDialog");
    }));
    // The new hold is built before the old one is destroyed. That works because the first was
    // released long before, so its job no longer occupies the worker.
    hold = std::make_unique<DatabaseHold>(storage->database());
    // This button confirms the import, as the "Importing data..." message that follows shows. Its
    // work then waits behind the hold.
    state->dialogs()->current()->pressButton(1);
    ASSERT_TRUE(processEventsUntil([&] { return state->drawer()->dataOperationMessage() == QStringLiteral("Importing data..."); }));
    expectOverlayHoldsTheWindow(QStringLiteral("Importing data..."), QStringLiteral("overlay-importing-data.png"));
    hold->release();
    await(std::move(import));
    // One reload for both operations together: the backup just reads the library, the import
    // replaces what the screen shows.
    EXPECT_EQ(reloads, 1);
    ASSERT_TRUE(processEventsUntil([&] { return !overlay->isVisible(); }));
    EXPECT_TRUE(view->warnings().isEmpty()) << qPrintable(view->warnings().join(QLatin1Char('\n')));
}

}  // namespace
