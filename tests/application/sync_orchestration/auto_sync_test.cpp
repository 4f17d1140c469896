// Sync that starts by itself, through a real workspace on the test peer and
// the test's clock: edits leave about 3 s after typing stops (one push per
// pause), a refusing server is retried with a growing back-off instead of
// back to back, a blocked run holds a due retry, nothing runs after the
// workspace goes, and the lifecycle bridge runs once after the first frame
// and at most once a minute on returns to the foreground. Request budgets
// are counted by the peer's meter.
#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/services/app_lifecycle_events.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/foreground_pull_lifecycle_bridge.h"
#include "application/sync_orchestration/legal_cloud_access_controller.h"
#include "application/sync_orchestration/local_foreground_auto_sync_dispatcher.h"
#include "application/sync_orchestration/sync_activity_controller.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/app_logger.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/sync_device.h"
#include "support/test_helpers.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <functional>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

const QString kEmail = QStringLiteral("ada@example.com");
const QString kPassword = QStringLiteral("analytical engine 1843");
const QString kPushPath = QStringLiteral("/api/v1/sync/push");
const QString kStatePath = QStringLiteral("/api/v1/sync/state");
const QString kPullPath = QStringLiteral("/api/v1/sync/pull");

class AutoSync : public ::testing::Test {
protected:
    AutoSync()
        : timers(clock),
          peer(timers, clock),
          logger([] { return nullptr; }, clock, [](const QString&) {}),
          device(dir.filePath(QStringLiteral("laptop")), peer, clock, timers, logger)
    {
        peer.start();
        device.signIn(kEmail, kPassword);
        const SyncOrchestratorRequest request{.trigger = SyncOrchestratorTrigger::postAuth};
        EXPECT_EQ(await(device.storage().syncOrchestrator().run(request)).disposition,
                  SyncOrchestratorResultDisposition::noOp);
        workspace = std::make_unique<WorkspaceScope>(device.storage());
        await(editor().initialize());
        settle();
        peer.clearRequests();
        peer.clearMeter();
    }
    ~AutoSync() override { workspace.reset(); }

    ConversationEditorService& editor() { return workspace->conversationEditorService(); }
    LocalForegroundAutoSyncDispatcher& dispatcher()
    {
        return dynamic_cast<LocalForegroundAutoSyncDispatcher&>(workspace->foregroundAutoSyncDispatcher());
    }
    int requestsTo(const QString& path) const
    {
        int count = 0;
        for (const PeerRequest& request : peer.requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }
    qint64 waitingRows()
    {
        return await(device.storage().database().execute(&PendingMutationRepository::countPendingOutboxMutations));
    }
    // Lets the database, the peer and the dispatcher finish what the last step started.
    void settle()
    {
        // A job queued behind the others returns once they and the results
        // they posted are through; a few rounds cover work that starts more work.
        const auto barrier = [](SqlConnection&) { return 0; };
        for (int round = 0; round < 4; ++round) {
            await(device.storage().database().execute(barrier));
            // A barrier already done when awaited returns without running the
            // event loop, and the watch results posted before it would wait
            // for the next step (on a loaded machine, a step's 100 ms late).
            QCoreApplication::processEvents();
            processEventsUntil(
                [&] { return dispatcher().isIdle() && !device.storage().syncActivityController().isSyncing(); },
                10000);
        }
    }
    // In steps, so that what a timer starts (a save, then its sync record) gets its turn.
    void advance(qint64 ms, qint64 stepMs = 100)
    {
        for (qint64 done = 0; done < ms;) {
            const qint64 step = std::min<qint64>(stepMs, ms - done);
            timers.advance(step);
            settle();
            done += step;
        }
    }
    // For a server that never answers: a run waits on its request until the
    // time-out fires on the fake timers, so each step only gives the event
    // loop a moment instead of waiting for the dispatcher to go idle.
    void advanceThroughHangingRequests(qint64 ms, qint64 stepMs)
    {
        const auto barrier = [](SqlConnection&) { return 0; };
        for (qint64 done = 0; done < ms; done += stepMs) {
            timers.advance(stepMs);
            await(device.storage().database().execute(barrier));
            QCoreApplication::processEvents();
            processEventsUntil(
                [&] { return dispatcher().isIdle() && !device.storage().syncActivityController().isSyncing(); }, 20);
        }
    }
    QString newTask(const QString& title)
    {
        await(editor().createConversation(2));
        const QString id = editor().selectedConversationId().value_or(QString());
        await(editor().renameConversation(id, title));
        await(editor().flushPendingWork());
        settle();
        return id;
    }

    ManualClock clock;
    FakeTimerFactory timers;
    CloudPeer peer;
    QTemporaryDir dir;
    AppLogger logger;
    SyncDevice device;
    std::unique_ptr<WorkspaceScope> workspace;
};

TEST_F(AutoSync, EditsLeaveThreeSecondsAfterTypingStopsWithOnePushPerPause)
{
    newTask(QStringLiteral("Draft"));
    advance(2900);
    EXPECT_EQ(requestsTo(kPushPath), 0) << "the new task waits for its 3 s";
    advance(200);
    EXPECT_EQ(requestsTo(kPushPath), 1);
    EXPECT_EQ(waitingRows(), 0);

    // Ten seconds of steady typing, a keystroke every 200 ms.
    peer.clearRequests();
    QString text;
    for (int i = 0; i < 50; ++i) {
        text += QLatin1Char('a' + i % 26);
        editor().composerController()->setText(text);
        advance(200);
    }
    const int whileTyping = requestsTo(kPushPath);
    EXPECT_LE(whileTyping, 1) << "never a push per keystroke";
    // The pause: the prompt is recorded and leaves in one push.
    advance(10'000);
    EXPECT_EQ(requestsTo(kPushPath), whileTyping + 1);
    EXPECT_EQ(waitingRows(), 0);

    // An idle app with nothing to send sends nothing.
    peer.clearRequests();
    advance(3'600'000, 10'000);
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(AutoSync, ARefusingServerIsRetriedWithAGrowingBackOffAndANewEditSendsAtOnce)
{
    peer.scriptFault("POST", kPushPath, PeerFault{.count = 100000, .status = 503});
    newTask(QStringLiteral("Offline work"));
    advance(3000);
    ASSERT_EQ(requestsTo(kPushPath), 1);
    EXPECT_EQ(dispatcher().backOffMs(), LocalForegroundAutoSyncDispatcher::firstBackOffMs);

    // An hour against a server that keeps refusing: 30 s, 60 s, 120 s ... up to
    // 10 min between attempts, never back to back.
    advance(3'600'000, 1000);
    const int attempts = requestsTo(kPushPath);
    EXPECT_GE(attempts, 6) << "it keeps trying";
    EXPECT_LE(attempts, 12) << "30 s doubling to 10 min allows about ten attempts an hour";
    EXPECT_EQ(dispatcher().backOffMs(), LocalForegroundAutoSyncDispatcher::longestBackOffMs);

    // The server is back and a new edit is made: it leaves after its 3 s, not after the back-off.
    peer.clearFaults();
    newTask(QStringLiteral("Back online"));
    // The outbox's activity reaches the dispatcher through a watched query on
    // the read connection, which settling the write connection does not wait for.
    EXPECT_TRUE(processEventsUntil([&] { return dispatcher().backOffMs() == 0; }, 5000))
        << "the new edit ends the back-off; it is " << dispatcher().backOffMs() << " ms";
    advance(3100);
    EXPECT_EQ(waitingRows(), 0) << "both tasks reached the cloud";
}

TEST_F(AutoSync, ARunBlockedByTheTermsHoldsADueRetryUntilTheOutboxChanges)
{
    peer.withdrawLegalAcceptance(kEmail);
    newTask(QStringLiteral("Needs the terms"));
    advance(3000);
    const int afterFirst = int(peer.requests().size());
    ASSERT_GT(afterFirst, 0);
    // Blocked: a retry that is already due does not start run after run.
    advance(600'000, 1000);
    EXPECT_LE(int(peer.requests().size()) - afterFirst, 10 * 2)
        << "no storm of requests while the terms are not accepted";
    EXPECT_GT(waitingRows(), 0) << "nothing is lost";
}

TEST_F(AutoSync, NothingRunsAfterTheWorkspaceGoes)
{
    newTask(QStringLiteral("Left behind"));
    ASSERT_TRUE(dispatcher().isDebouncing());
    workspace.reset();
    timers.advance(10'000);
    QCoreApplication::processEvents();
    EXPECT_EQ(requestsTo(kPushPath), 0);
    EXPECT_EQ(requestsTo(kStatePath), 0);
}

// Request budgets, counted by the peer's meter through the real workspace.
TEST_F(AutoSync, AServerThatNeverAnswersOrWantsARetryIn50MsGetsOnlyWhatTheBackOffAllows)
{
    struct Case {
        const char* name;
        // Whether a request waits out its time-out: then a step cannot wait
        // for the dispatcher to go idle.
        bool hangs;
        std::function<void()> arm;
    };
    const Case cases[] = {
        // Black-holed: every attempt waits out its time-out.
        {"answers later than the time-out", true,
         [this] { peer.scriptFault("POST", kPushPath, PeerFault{.count = 100000, .status = 200, .lateMs = 3'600'000}); }},
        {"a retry 50 ms ahead for every row", false, [this] {
             peer.sync().scriptPushResults({.retryAfterMs = 50,
                                            .errorCode = QStringLiteral("busy"),
                                            .errorMessage = QStringLiteral("Try again shortly."),
                                            .requests = 100000});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arm();
        newTask(QString::fromLatin1(c.name));
        const qint64 start = clock.nowMs();
        // An answered run settles before the clock moves on, however loaded
        // the machine: otherwise its back-off starts late and the hour holds
        // more attempts than the schedule gives.
        if (c.hangs) {
            advanceThroughHangingRequests(3'600'000, 1000);
        } else {
            advance(3'600'000, 1000);
        }
        // 30 s doubling to 10 min: about ten attempts in the hour, at most
        // three in any minute (the first, its 30 s retry and the 60 s one
        // may share a minute).
        const int attempts = peer.requestCount("POST", kPushPath, start);
        EXPECT_GE(attempts, 6) << "it keeps trying";
        EXPECT_LE(attempts, 12);
        EXPECT_LE(peer.busiestMinute("POST", kPushPath), 3);
        EXPECT_LE(peer.requestCount("GET", kStatePath, start), attempts + 1) << "one run per attempt";
        EXPECT_GT(waitingRows(), 0) << "nothing is lost";

        peer.clearFaults();
        peer.sync().clearPushResultFaults();
        advance(LocalForegroundAutoSyncDispatcher::longestBackOffMs + 60'000, 1000);
        EXPECT_EQ(waitingRows(), 0) << "the waiting work leaves within the back-off once the server is well";
        peer.clearMeter();
    }
}

TEST_F(AutoSync, AHundredReturnsToTheWindowInAMinuteStartOneResumeRun)
{
    ForegroundPullLifecycleBridge* bridge = workspace->foregroundPullLifecycleBridge();
    ASSERT_NE(bridge, nullptr);
    bridge->frames().runPending();
    settle();
    ASSERT_EQ(peer.requestCount("GET", kStatePath), 1) << "the start-up run";

    AppLifecycleEvents& lifecycle = device.storage().appScope().lifecycleEvents();
    peer.clearMeter();
    for (int i = 0; i < 100; ++i) {
        emit lifecycle.stateChanged(AppLifecycleState::inactive);
        emit lifecycle.stateChanged(AppLifecycleState::resumed);
        advance(500);
    }
    EXPECT_LE(peer.requestCount("GET", kStatePath), 1);
    EXPECT_LE(peer.requestCount("POST", kPullPath), 1);
    EXPECT_EQ(peer.requestCount("POST", kPushPath), 0) << "nothing to send";

    // A minute on, the next return brings in what another device wrote.
    advance(60'000, 1000);
    peer.clearMeter();
    emit lifecycle.stateChanged(AppLifecycleState::resumed);
    settle();
    EXPECT_EQ(peer.requestCount("GET", kStatePath), 1);
}

TEST_F(AutoSync, AfterATermsRefusalNothingIsSentUntilAForcedCheck)
{
    peer.withdrawLegalAcceptance(kEmail);
    newTask(QStringLiteral("Needs the terms"));
    advance(3000);
    ASSERT_EQ(peer.requestCount("POST", kPushPath), 1) << "the push met the 428";

    // An hour of editing and waiting: the refusal stands, nothing goes out.
    peer.clearMeter();
    for (int i = 0; i < 6; ++i) {
        newTask(QStringLiteral("More work %1").arg(i));
        advance(600'000, 1000);
    }
    for (const auto& [method, path] : peer.meteredRoutes()) {
        EXPECT_EQ(peer.requestCount(method, path), 0) << method.toStdString() << ' ' << path.toStdString();
    }

    EXPECT_EQ(waitingRows(), 7) << "nothing is lost";

    // Only a forced check asks the server again.
    await(device.storage().legalCloudAccessController().checkCloudAccess(true));
    EXPECT_EQ(peer.requestCount("GET", QStringLiteral("/api/v1/legal/status")), 1);
}

class LifecycleBridge : public ::testing::Test {
protected:
    LifecycleBridge() : timers(clock) {}

    ForegroundPullLifecycleBridge::Collaborators collaborators()
    {
        return {.lifecycle = &lifecycle,
                .clock = &clock,
                .timers = &timers,
                .run = [this](SyncOrchestratorRequest request) -> QCoro::Task<SyncOrchestratorRunResult> {
                    triggers.push_back(request.trigger);
                    co_return SyncOrchestratorRunResult{};
                }};
    }

    ManualClock clock;
    FakeTimerFactory timers;
    AppLifecycleEvents lifecycle;
    std::vector<SyncOrchestratorTrigger> triggers;
};

TEST_F(LifecycleBridge, RunsOnceAfterTheFirstFrameAndAtMostOnceAMinuteOnResume)
{
    ForegroundPullLifecycleBridge bridge(collaborators(), true);
    EXPECT_TRUE(triggers.empty()) << "nothing before the first frame";
    bridge.frames().runPending();
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0], SyncOrchestratorTrigger::startup);

    // A hundred switches back to the window within a minute: one resume run.
    for (int i = 0; i < 100; ++i) {
        clock.advanceMs(500);
        emit lifecycle.stateChanged(AppLifecycleState::inactive);
        emit lifecycle.stateChanged(AppLifecycleState::resumed);
    }
    EXPECT_EQ(std::count(triggers.begin(), triggers.end(), SyncOrchestratorTrigger::resume), 1);
    clock.advanceMs(60'000);
    emit lifecycle.stateChanged(AppLifecycleState::resumed);
    EXPECT_EQ(std::count(triggers.begin(), triggers.end(), SyncOrchestratorTrigger::resume), 2);

    bridge.dispose();
    clock.advanceMs(120'000);
    emit lifecycle.stateChanged(AppLifecycleState::resumed);
    bridge.frames().runPending();
    EXPECT_EQ(triggers.size(), 3u) << "nothing after the bridge is torn down";
}

TEST_F(LifecycleBridge, BuiltDisabledItWaitsAndRunsOnceAfterTheFrameThatFollowsEnabling)
{
    ForegroundPullLifecycleBridge bridge(collaborators(), false);
    bridge.frames().runPending();
    emit lifecycle.stateChanged(AppLifecycleState::resumed);
    EXPECT_TRUE(triggers.empty()) << "held off while disabled";

    bridge.setEnabled(true);
    EXPECT_TRUE(triggers.empty());
    bridge.frames().runPending();
    bridge.frames().runPending();
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0], SyncOrchestratorTrigger::startup);
}

TEST_F(LifecycleBridge, TheApplicationBecomingActiveAgainStartsAResumeRun)
{
    // The lifecycle source that the workspace uses, following the running application.
    AppLifecycleEvents app;
    app.followApplication();
    ForegroundPullLifecycleBridge::Collaborators c = collaborators();
    c.lifecycle = &app;
    ForegroundPullLifecycleBridge bridge(c, true);
    bridge.frames().runPending();
    ASSERT_EQ(triggers.size(), 1u);

    // The offscreen platform cannot leave a window, so the application's own
    // state signal stands for the window system's report.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    clock.advanceMs(61'000);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_EQ(triggers.size(), 2u);
    EXPECT_EQ(triggers[1], SyncOrchestratorTrigger::resume);
}

}  // namespace
