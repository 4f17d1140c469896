// The drawer's "Sync now" pressed with a real click in the workspace shown
// offscreen, over a real storage scope signed in to the test peer: the
// sidebar's sync button spins while the run is under way (its push held
// back by the peer), and the outcome's toast says what reached the cloud.
#include "application/sync_orchestration/sync_activity_controller.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "application/services/conversation_editor_service.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "presentation/screens/sidebar/sync_now_button_state.h"
#include "support/screenshots.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtTest/QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

class SyncNowDrawerView : public CloudWorkspaceScreenTest {
protected:
    void TearDown() override
    {
        view.reset();
        CloudWorkspaceScreenTest::TearDown();
    }
    void show()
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
    // Signed in, the account's empty cloud adopted (as the account page's
    // run after a sign-in does), the workspace shown and its start-up sync over,
    // so that sync cannot take the rows a test makes.
    void signInAndShow()
    {
        signIn(QStringLiteral("ada@example.com"));
        ASSERT_EQ(await(storage->syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::postAuth})).disposition,
                  SyncOrchestratorResultDisposition::noOp);
        show();
        timers.advance(0);
        ASSERT_TRUE(processEventsUntil([&] { return !storage->syncActivityController().isSyncing(); }));
    }
    bool shows(const QString& name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QQuickItem* item = view->find(name);
        return item && item->isVisible() && item->width() > 0;
    }
    std::unique_ptr<LoadedView> view;
};

TEST_F(SyncNowDrawerView, AClickSyncsTheLocalChangesAndTheToastCountsThem)
{
    ASSERT_NO_FATAL_FAILURE(signInAndShow());
    ConversationEditorService& editor = workspace->conversationEditorService();
    await(editor.createConversation(3));
    await(editor.createConversation(1));
    await(editor.flushPendingWork());
    const qint64 waiting =
        await(storage->database().execute(&PendingMutationRepository::countPendingOutboxMutations));
    ASSERT_GT(waiting, 1);

    const QString pushPath = configuredSyncPushUri(peer.endpointSettings())->path();
    peer.scriptFault("POST", pushPath, {.lateMs = 2'000, .realAnswer = true});
    QTest::keyClick(&view->window(), Qt::Key_U, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return state->drawer()->isOpen() && shows(QStringLiteral("drawerSyncNowTile")); }));
    view->grab();
    view->click(view->require(QStringLiteral("drawerSyncNowTile")));

    // Under way: the sidebar's button turns until the held push is answered.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(pushPath) == 1; }));
    EXPECT_TRUE(state->syncNowButton()->syncing());
    EXPECT_EQ(state->syncNowButton()->tooltip(), QStringLiteral("Sync in progress"));
    keepScreenshot(view->grab(), QStringLiteral("sync-now-under-way.png"));
    timers.advance(2'000);
    const QString expected = QStringLiteral("Synced %1 local changes.").arg(waiting);  // more than one row
    ASSERT_TRUE(processEventsUntil([&] { return toastText() == expected; })) << qPrintable(toastText());
    EXPECT_EQ(toastTone(), int(AppToastTone::Success));
    EXPECT_TRUE(processEventsUntil([&] { return !state->syncNowButton()->syncing(); }));
    EXPECT_EQ(await(storage->database().execute(&PendingMutationRepository::countPendingOutboxMutations)), 0);
    // What a person reads on screen.
    EXPECT_TRUE(processEventsUntil([&] {
        view->grab();
        QQuickItem* layer = view->find(QStringLiteral("appToastLayer"));
        return layer && visibleTextsIn(layer).contains(expected);
    }));
    keepScreenshot(view->grab(), QStringLiteral("sync-now-synced.png"));
}

TEST_F(SyncNowDrawerView, WithTheCloudUnreachableTheToastSaysSoAndTheChangesWait)
{
    ASSERT_NO_FATAL_FAILURE(signInAndShow());
    ConversationEditorService& editor = workspace->conversationEditorService();
    await(editor.createConversation(3));
    await(editor.flushPendingWork());
    const qint64 waiting =
        await(storage->database().execute(&PendingMutationRepository::countPendingOutboxMutations));
    ASSERT_GT(waiting, 0);

    peer.stopListening();
    QTest::keyClick(&view->window(), Qt::Key_U, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return state->drawer()->isOpen() && shows(QStringLiteral("drawerSyncNowTile")); }));
    view->click(view->require(QStringLiteral("drawerSyncNowTile")));
    ASSERT_TRUE(processEventsUntil([&] {
        timers.advance(1'000);
        return !toastText().isEmpty();
    }, 30'000));
    // The cloud's terms are checked before anything is sent; that check is what meets the silence.
    const QString expected = QStringLiteral("Account actions are unavailable right now. Check your connection and try again.");
    EXPECT_EQ(toastText(), expected);
    EXPECT_EQ(toastTone(), int(AppToastTone::Error));
    EXPECT_TRUE(processEventsUntil([&] {
        view->grab();
        QQuickItem* layer = view->find(QStringLiteral("appToastLayer"));
        return layer && visibleTextsIn(layer).contains(expected);
    }));
    keepScreenshot(view->grab(), QStringLiteral("sync-now-unreachable.png"));
    // The button stops once the run has handed its outcome on.
    EXPECT_TRUE(processEventsUntil([&] { return !state->syncNowButton()->syncing(); }));
    // Nothing was lost: the rows still wait for the next run.
    EXPECT_EQ(await(storage->database().execute(&PendingMutationRepository::countPendingOutboxMutations)), waiting);
}

}  // namespace
