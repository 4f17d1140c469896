// Sync runs through a real storage scope against the test cloud peer: the
// runs that must stop before touching the cloud, the first run of a library
// (adopt an empty cloud, ask when both hold a library, make a library the
// copy of an empty cloud), a generation the cloud left, the queue, the
// pending decision the runs leave for the person, and terms withdrawn while
// the push is refused with 428.
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/legal_cloud_access_controller.h"
#include "application/sync_orchestration/library_sync_binding_controller.h"
#include "application/sync_orchestration/sync_activity_controller.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "application/sync_orchestration/sync_resolution_state_controller.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/sync/library_sync_binding_repository.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "account_fixture.h"

#include <QtTest/QSignalSpy>

#include <functional>

using namespace corvane;
using namespace corvane::testing;

namespace {

using D = SyncOrchestratorResultDisposition;

// Helpers over the storage scope, peer, clock and timers that come from AccountFixture; the class
// adds no fields of its own, so what the steps of a test share lives in the storage and the peer.
class SyncOrchestratorTest : public AccountFixture {
protected:
    SyncOrchestratorTest() { open(); }

    // The result goes to the resolution controller with the very request that led to it, which is
    // what makes pending() follow these runs. A run started directly on the orchestrator, as the
    // queue test does, skips that hand-over.
    SyncOrchestratorRunResult run(SyncOrchestratorTrigger trigger = SyncOrchestratorTrigger::manualSync)
    {
        const SyncOrchestratorRequest request{.trigger = trigger};
        SyncOrchestratorRunResult result = await(storage->syncOrchestrator().run(request));
        storage->syncResolutionStateController().applyRunResult(request, result);
        return result;
    }
    // Built from the peer's settings, not from those the storage was opened with, so the path
    // stays valid while the storage itself has no address configured.
    QString statePath() const { return configuredSyncStateUri(peer.endpointSettings())->path(); }
    // Counts what the peer has recorded so far, whatever the method. A test that has already
    // synced must take a count beforehand and compare against it.
    int requestsTo(const QString& path) const
    {
        int count = 0;
        for (const PeerRequest& request : peer.requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }
    // The lookup is dereferenced unchecked, so the peer must already know the account.
    QString accountId(const QString& email = QString::fromLatin1(kEmail)) const
    {
        return peer.account(email)->accountId;
    }
    // A project made here, as a person would.
    void makeLocalProject(const QString& name)
    {
        // Awaited inside the function, so the write is done before the workspace scope closes.
        WorkspaceScope workspace(*storage);
        await(workspace.projectRepository().createProject(name));
    }
    // A project another device put in the cloud.
    void makeCloudProject(const QString& account, const QString& id)
    {
        // Goes in at the peer and not through the storage, so the local library learns of it only
        // by syncing.
        peer.sync().applyAsDevice(account, {.deviceId = QStringLiteral("device-elsewhere"),
                                            .entityType = QStringLiteral("project"),
                                            .entityId = id,
                                            .operation = QStringLiteral("create"),
                                            .changedFields = {{"name", "Elsewhere"}, {"createdAt", 1}, {"updatedAt", 2}}});
    }
    // Reads the stored row rather than a run's result; nullopt means this library has kept no
    // state for the account.
    std::optional<SyncState> syncState(const QString& account)
    {
        return await(storage->syncStateRepository().getByAccountId(account));
    }
    const std::optional<SyncResolutionState>& pending() { return storage->syncResolutionStateController().pendingState(); }
};

TEST_F(SyncOrchestratorTest, RunsThatCannotSyncSayWhyBeforeAskingTheCloudForItsState)
{
    // The steps build on each other and must keep their order: only the second signs in, and the
    // last two rely on that session.
    struct Step {
        const char* name;
        std::function<void()> setUp;
        D expected;
    };
    RestoreResetMarker marker;
    marker.clientRestoreId = QStringLiteral("restore-1");
    marker.phase = QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED");
    const Step steps[] = {
        {"nobody signed in", [] {}, D::blockedNotConfigured},
        {"an import's reset waits, and without an address nothing can run it",
         [&] {
             signIn();
             // Written before the scope is reopened, so the run starts with the marker already
             // there. The next step overwrites it with a COMPLETED copy.
             storage->restoreResetMarkerStore().write(marker);
             open(SyncEndpointSettings{});
         },
         D::blockedNotConfigured},
        {"a finished reset's marker is no reason to stop, but no address is configured",
         [&] {
             storage->restoreResetMarkerStore().write(marker.copyWith(QStringLiteral("COMPLETED")));
             open(SyncEndpointSettings{});
         },
         D::blockedNotConfigured},
        {"the terms were withdrawn",
         [&] {
             // Opens the way the constructor does, ending the lack of an address left by the step
             // before; otherwise blockedNotConfigured would hide the answer about the terms.
             open();
             peer.withdrawLegalAcceptance(QString::fromLatin1(kEmail));
         },
         D::blockedLegal},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.setUp();
        const SyncOrchestratorRunResult result = run();
        EXPECT_EQ(result.disposition, step.expected);
        EXPECT_FALSE(result.syncState.has_value());
        EXPECT_FALSE(result.normalSync.has_value());
        // The count covers the whole test, so zero at the last step also speaks for those before
        // it. Only the state path is counted; other requests to the peer do not matter here.
        EXPECT_EQ(requestsTo(statePath()), 0);
        // An early stop must also leave the activity count, or the app would show a sync that
        // never ends.
        EXPECT_EQ(storage->syncActivityController().activeRunCount(), 0);
    }
    EXPECT_FALSE(await(storage->librarySyncBindingRepository().readBinding()).has_value())
        << "a run that stopped early binds nothing";
}

TEST_F(SyncOrchestratorTest, AFreshLibraryAdoptsTheEmptyCloudThenSyncsNothing)
{
    signIn();
    const SyncOrchestratorRunResult first = run(SyncOrchestratorTrigger::postAuth);
    // Adopting reports noOp just like the idle run further down. What tells them apart is
    // localContent: the unbound library is examined for content, the bound one is not.
    EXPECT_EQ(first.disposition, D::noOp) << qPrintable(first.errorMessage());
    ASSERT_TRUE(first.localContent.has_value());
    EXPECT_FALSE(first.localContent->hasSyncRelevantData()) << "the default project is no content";
    ASSERT_TRUE(first.syncState.has_value());
    EXPECT_TRUE(first.syncState->isPristine);

    const std::optional<SyncState> state = syncState(accountId());
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->bootstrapState, SyncBootstrapState::ready);
    // The stored generation has to equal the peer's, since a later run compares the two to decide
    // between a normal sync and recovery.
    EXPECT_EQ(state->syncGenerationId, peer.sync().generationId(accountId()));
    EXPECT_EQ(storage->librarySyncBindingController().compatibilityForCurrentSession(),
              LibrarySyncCompatibility::matching);

    // Bound and on the cloud's generation: the next run is a normal sync with nothing to do.
    const SyncOrchestratorRunResult second = run();
    EXPECT_EQ(second.disposition, D::noOp) << qPrintable(second.errorMessage());
    ASSERT_TRUE(second.normalSync.has_value());
    EXPECT_EQ(second.normalSync->pushSummary, SyncOrchestratorPushSummary{});
    // With nothing to push no push disposition is set at all, yet the pull still runs to its end.
    EXPECT_FALSE(second.normalSync->pushDisposition.has_value());
    EXPECT_EQ(second.normalSync->pullPhase, SyncOrchestratorPullPhase::completed);
    EXPECT_FALSE(second.localContent.has_value());
}

TEST_F(SyncOrchestratorTest, LocalContentMeetingACloudLibraryAsksAndAnEmptyCloudCannotTakeItYet)
{
    // Made before anyone signs in, so the library holds content that is bound to no account when
    // the first run meets the cloud's project.
    makeLocalProject(QStringLiteral("Garden"));
    signIn();
    makeCloudProject(accountId(), QStringLiteral("p-cloud"));

    const SyncOrchestratorRunResult choice = run(SyncOrchestratorTrigger::postAuth);
    EXPECT_EQ(choice.disposition, D::needsSourceChoice);
    ASSERT_TRUE(choice.localContent.has_value());
    // One means Garden alone: the default project does not count as content.
    EXPECT_EQ(choice.localContent->activeProjects, 1);
    ASSERT_TRUE(choice.syncState.has_value());
    EXPECT_EQ(choice.syncState->visibleCounts.projects, 1);
    EXPECT_FALSE(storage->librarySyncBindingController().binding().has_value()) << "nothing is bound or written";
    EXPECT_FALSE(syncState(accountId()).has_value());
    ASSERT_TRUE(pending().has_value());
    EXPECT_EQ(pending()->reason, SyncResolutionStateReason::sourceChoice);
    EXPECT_EQ(pending()->userEmail, QString::fromLatin1(kEmail));
    // Copied by value because pending() returns a reference to the controller's live state, which
    // the next run updates.
    const QDateTime firstSeen = pending()->firstDetectedAt;

    // Asked again later: the decision is the same one, first seen when it was first seen.
    clock.advanceMs(60'000);
    run();
    ASSERT_TRUE(pending().has_value());
    EXPECT_EQ(pending()->firstDetectedAt, firstSeen);
    EXPECT_EQ(pending()->updatedAt, firstSeen.addSecs(60));

    // Another account with an empty cloud: the local library becomes its copy.
    await(session().logout());
    EXPECT_FALSE(pending().has_value()) << "signing out drops a decision made for the account";
    signIn(QStringLiteral("grace@example.com"));
    const SyncOrchestratorRunResult promotion = run(SyncOrchestratorTrigger::postAuth);
    EXPECT_EQ(promotion.disposition, D::promotedLocalLibrary) << promotion.errorMessage().toStdString();
    EXPECT_EQ(storage->librarySyncBindingController().compatibilityForCurrentSession(),
              LibrarySyncCompatibility::matching)
        << "the library is bound before the promotion";
    // One entity matches the one project made locally; p-cloud sits in the first account and must
    // not turn up here.
    EXPECT_EQ(peer.sync().account(accountId(QStringLiteral("grace@example.com"))).entities.size(), 1u);
}

TEST_F(SyncOrchestratorTest, AGenerationTheCloudLeftNeedsRecoveryAndAnotherAccountIsRefused)
{
    signIn();
    ASSERT_EQ(run(SyncOrchestratorTrigger::postAuth).disposition, D::noOp);
    // Changed only at the peer and only after the first run, so the library is bound and holds a
    // stored generation that no longer matches.
    peer.sync().setGenerationId(accountId(), QStringLiteral("generation-after-restore"));

    // Automatic triggers change nothing; a person's "Sync now" reloads the
    // cloud's generation in place of this library.
    const SyncOrchestratorRunResult automatic = run(SyncOrchestratorTrigger::startup);
    EXPECT_EQ(automatic.disposition, D::needsSyncRecovery);
    // Needing recovery is a state to be resolved, not an error, so the flag stays false.
    EXPECT_FALSE(automatic.error);
    EXPECT_EQ(automatic.syncState->activeGenerationId, QStringLiteral("generation-after-restore"));
    // The run reports the new generation but must not store it: storing it would make the next run
    // look like a normal sync and skip the reload.
    EXPECT_NE(syncState(accountId())->syncGenerationId, QStringLiteral("generation-after-restore"));
    ASSERT_TRUE(pending().has_value());
    EXPECT_EQ(pending()->reason, SyncResolutionStateReason::syncRecovery);
    EXPECT_EQ(pending()->boundAccountId, accountId());
    const SyncOrchestratorRunResult manual = run(SyncOrchestratorTrigger::manualSync);
    EXPECT_EQ(manual.disposition, D::pulledCloudLibrary) << manual.errorMessage().toStdString();
    EXPECT_EQ(syncState(accountId())->syncGenerationId, QStringLiteral("generation-after-restore"));
    EXPECT_FALSE(pending().has_value());

    // Signed in as someone else, the library still belongs to the first account.
    await(session().logout());
    signIn(QStringLiteral("grace@example.com"));
    const SyncOrchestratorRunResult other = run();
    EXPECT_EQ(other.disposition, D::blockedAccountMismatch);
    // Unlike the stops for missing address or terms, this refusal comes with the cloud's state
    // answer. It leaves no pending decision.
    EXPECT_TRUE(other.syncState.has_value());
    EXPECT_FALSE(pending().has_value());
}

TEST_F(SyncOrchestratorTest, RunsWaitForEachOtherInOrderAndAFailureHoldsNothingUp)
{
    signIn();
    ASSERT_EQ(run(SyncOrchestratorTrigger::postAuth).disposition, D::noOp);
    SyncActivityController& activity = storage->syncActivityController();
    // Attached after the binding run, so the spy sees only the signals of the two queued runs.
    QSignalSpy syncing(&activity, &SyncActivityController::syncingChanged);
    const int before = requestsTo(statePath());

    // The first run's state answer is held back, and the second run's fails.
    peer.scriptFault("GET", statePath(), {.lateMs = 1'000, .realAnswer = true});
    std::optional<SyncOrchestratorRunResult> first;
    std::optional<SyncOrchestratorRunResult> second;
    // Called directly, since run() of the fixture would await the first result and the second run
    // could never queue behind it.
    storage->syncOrchestrator().run({}).then([&](SyncOrchestratorRunResult r) { first = r; });
    storage->syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::foregroundAuto}).then(
        [&](SyncOrchestratorRunResult r) { second = r; });
    EXPECT_EQ(activity.activeRunCount(), 2) << "counted from the call, the wait included";
    EXPECT_EQ(syncing.count(), 1);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(statePath()) == before + 1; }));
    // That a request is not sent cannot be waited for, so twenty turns of the event loop give the
    // second run its chance to send one too early.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(requestsTo(statePath()), before + 1) << "the second run waits for the first";
    EXPECT_FALSE(first.has_value());

    // Scripted only once the first run's request has arrived, so the 503 meets the second run's.
    // Advancing by the full 1000 ms then releases the first answer, and with it the queue.
    peer.scriptFault("GET", statePath(), {.status = 503, .body = R"({"error":"backend_unavailable"})"});
    timers.advance(1'000);
    ASSERT_TRUE(processEventsUntil([&] { return first && second; }));
    EXPECT_EQ(first->disposition, D::noOp) << qPrintable(first->errorMessage());
    EXPECT_EQ(second->disposition, D::failed);
    EXPECT_FALSE(second->errorMessage().isEmpty());
    EXPECT_EQ(activity.activeRunCount(), 0);
    EXPECT_EQ(syncing.count(), 2) << "one start and one end";

    // The failed run left the queue free.
    EXPECT_EQ(run().disposition, D::noOp);
}

TEST_F(SyncOrchestratorTest, TermsWithdrawnDuringARunBlockPushAndPullAndTheNextRunAsksNobody)
{
    signIn();
    ASSERT_EQ(run(SyncOrchestratorTrigger::postAuth).disposition, D::noOp);
    {
        // The push needs something to send, as an empty one would never meet the refusal. Flushing
        // finishes the editor's pending work before the scope closes.
        WorkspaceScope workspace(*storage);
        await(workspace.conversationEditorService().initialize());
        await(workspace.conversationEditorService().createConversation(3));
        await(workspace.conversationEditorService().flushPendingWork());
    }
    // The day-long allowed answer still stands; the server now refuses with 428.
    peer.withdrawLegalAcceptance(QString::fromLatin1(kEmail));
    const QString pullPath = configuredSyncPullUri(peer.endpointSettings())->path();
    const int pulls = requestsTo(pullPath);

    const SyncOrchestratorRunResult refused = run();
    // The overall disposition stays noOp although both halves were blocked; the refusal shows only
    // in the fields of normalSync.
    EXPECT_EQ(refused.disposition, D::noOp);
    ASSERT_TRUE(refused.normalSync.has_value());
    EXPECT_EQ(refused.normalSync->pushDisposition, ForegroundSyncPushDisposition::blockedLegalAcceptanceRequired);
    EXPECT_EQ(refused.normalSync->pullPhase, SyncOrchestratorPullPhase::skipped);
    EXPECT_EQ(refused.normalSync->pullDisposition, ForegroundSyncPullDisposition::blockedLegalAcceptanceRequired);
    EXPECT_EQ(requestsTo(pullPath), pulls) << "the pull knew without asking";
    // The refused push has replaced the earlier allowed answer, which is why the next run stops as
    // blockedLegal without a request for the state.
    EXPECT_EQ(storage->legalCloudAccessController().currentResult().disposition,
              LegalCloudAccessDisposition::acceptanceRequired);

    const int states = requestsTo(statePath());
    EXPECT_EQ(run().disposition, D::blockedLegal);
    EXPECT_EQ(requestsTo(statePath()), states);
}

}  // namespace
