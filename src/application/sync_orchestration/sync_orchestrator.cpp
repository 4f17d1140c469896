/*
 * Takes one sync request through a fixed chain of checks and ends it in a disposition: session,
 * legal access, unfinished restore reset, cloud state, then library binding. The rest is decided
 * by comparing the generation stored locally for the account with the cloud's active one: equal
 * leads to push and pull, different to recovery, none to a decision between the two copies. run()
 * queues the runs through tail_ and turns an exception from the chain into a failed result.
 * Helpers check ensureAlive after waits, because the collaborators are raw pointers that go with
 * the storage scope.
 */
#include "application/sync_orchestration/sync_orchestrator.h"

#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/legal_cloud_access_controller.h"
#include "application/sync_orchestration/library_sync_binding_controller.h"
#include "application/sync_orchestration/sync_activity_controller.h"
#include "core/utils/app_logger.h"
#include "core/utils/cancellation.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/network/auth_api_client.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"

#include <QtCore/QPromise>
#include <qcoro/qcorofuture.h>

#include <memory>
#include <stdexcept>

namespace corvane {

namespace {

using Disposition = SyncOrchestratorResultDisposition;

// Text made of blanks counts as absent: "  " gives none and " g1 " gives "g1". Local generations
// are kept in this trimmed form, which is why the cloud's id is trimmed wherever the two are
// compared.
std::optional<QString> normalized(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

SyncOrchestratorRunResult only(Disposition disposition)
{
    return SyncOrchestratorRunResult{.disposition = disposition};
}

SyncOrchestratorRunResult failedWith(std::exception_ptr error)
{
    return SyncOrchestratorRunResult{.disposition = Disposition::failed, .error = std::move(error)};
}

// One run's view of the collaborators; `alive` turns false when the
// orchestrator (and with it the storage scope) goes while the run waits.
struct RunContext {
    SyncOrchestratorCollaborators c;
    LifetimeToken alive;
    SyncOrchestratorRequest request;
};

// Belongs right after a co_await and before the next use of a collaborator, since the objects
// behind run.c may have gone during the wait. The exception unwinds the helpers and ends in the
// failed result that run() builds.
void ensureAlive(const RunContext& run)
{
    if (!run.alive) {
        throw OperationCancelledError();
    }
}

bool cloudHoldsLibrary(const SyncStateBootstrapResponse& state)
{
    return !state.isPristine || state.hasCloudHistory;
}

// Runs ahead of a restore reset, a resolution repair or the first adoption of a cloud generation.
// Callers keep it outside their try blocks, so a failed binding skips their own error mapping and
// reaches run() as an exception. The context is a copy in the coroutine frame and stays valid
// across both waits.
QCoro::Task<> ensureBoundToCurrentSession(RunContext run)
{
    co_await run.c.binding->ensureBoundToCurrentSessionIfNeeded();
    ensureAlive(run);
    co_await run.c.binding->recheck();
    ensureAlive(run);
}

QCoro::Task<SyncOrchestratorRunResult> promoteLocalLibrary(RunContext run)
{
    try {
        const SyncRepairActionResult done = co_await run.c.repair->useLocalLibraryAsCloud();
        co_return SyncOrchestratorRunResult{.disposition = Disposition::promotedLocalLibrary,
                                            .restoreReset = done.restoreReset};
    } catch (const OperationCancelledError&) {
        throw;
    } catch (...) {
        co_return failedWith(std::current_exception());
    }
}

// None: no unfinished reset, the run goes on.
QCoro::Task<std::optional<SyncOrchestratorRunResult>> runActiveRestoreResetIfNeeded(RunContext run)
{
    const std::optional<RestoreResetMarker> marker = run.c.marker ? run.c.marker->read() : std::nullopt;
    if (!marker || !marker->isActive()) {
        // A run cut off between writing the finished marker and deleting it
        // leaves that file behind; the reset itself is done.
        if (marker && marker->phase == QStringLiteral("COMPLETED")) {
            try {
                run.c.marker->clear();
            } catch (const std::exception& error) {
                AppLogger::instance().warning(QStringLiteral("could not remove a finished restore-reset marker"),
                                              QStringLiteral("sync"), {}, AppLogValue::fromException(error));
            }
        }
        co_return std::nullopt;
    }
    // An active marker without the service ends the run, so nothing is pushed or pulled while the
    // reset is unfinished.
    if (!run.c.restoreReset) {
        co_return only(Disposition::blockedNotConfigured);
    }
    co_await ensureBoundToCurrentSession(run);
    try {
        const std::optional<SyncPushContext> context = co_await run.c.context->getCurrentContext();
        ensureAlive(run);
        if (!context || context->accountId.trimmed().isEmpty() || context->deviceId.trimmed().isEmpty()) {
            co_return only(Disposition::blockedNotConfigured);
        }
        // The caller gets a value in either case, so the run ends with the reset: didRun true
        // reports promotedLocalLibrary, false reports noOp, and push and pull are left to a later
        // run.
        const RestoreResetRunResult reset = co_await run.c.restoreReset->runIfNeeded(*context);
        co_return SyncOrchestratorRunResult{
            .disposition = reset.didRun ? Disposition::promotedLocalLibrary : Disposition::noOp,
            .restoreReset = reset};
    } catch (const OperationCancelledError&) {
        throw;
    } catch (const SyncRestoreInProgressException&) {
        co_return only(Disposition::blockedRestoreInProgress);
    } catch (...) {
        co_return failedWith(std::current_exception());
    }
}

SyncOrchestratorRunResult rejectedAction(SyncOrchestratorResolutionAction action,
                                         const SyncStateBootstrapResponse& state,
                                         std::optional<LocalLibrarySyncContentSummary> content = std::nullopt)
{
    const QString message = QStringLiteral("Resolution action ") + resolutionActionName(action)
                            + QStringLiteral(" is not valid for the current sync state.");
    return SyncOrchestratorRunResult{.disposition = Disposition::failed,
                                     .localContent = content,
                                     .syncState = state,
                                     .error = std::make_exception_ptr(std::logic_error(message.toStdString()))};
}

// Checks the chosen action against the state just fetched, since the choice may rest on an older
// one. localGeneration is dereferenced under boundWithGeneration, so a caller may pass true there
// only when the value is present.
QCoro::Task<SyncOrchestratorRunResult> runResolutionAction(RunContext run, SyncOrchestratorResolutionAction action,
                                                           SyncStateBootstrapResponse state, bool boundWithGeneration,
                                                           std::optional<QString> localGeneration)
{
    using Action = SyncOrchestratorResolutionAction;
    // Neither choice changes data here, so the run stops before the binding, the content summary
    // and the repairs.
    if (action == Action::exportBackup || action == Action::keepWorkingOffline) {
        co_return only(Disposition::noOp);
    }
    if (action == Action::replaceLocalFromCloud) {
        // With a bound generation the cloud must differ from it: "g1" against "g2" is allowed,
        // "g2" against "g2" is rejected. Without one, the cloud must hold a library, or the local
        // one would be replaced by nothing.
        const bool allowed = boundWithGeneration ? *localGeneration != state.activeGenerationId.trimmed()
                                                 : cloudHoldsLibrary(state);
        if (!allowed) {
            co_return rejectedAction(action, state);
        }
        co_await ensureBoundToCurrentSession(run);
        try {
            co_await run.c.repair->replaceLocalLibraryFromCloud();
            co_return SyncOrchestratorRunResult{.disposition = Disposition::pulledCloudLibrary, .syncState = state};
        } catch (const OperationCancelledError&) {
            throw;
        } catch (...) {
            co_return SyncOrchestratorRunResult{
                .disposition = Disposition::failed, .syncState = state, .error = std::current_exception()};
        }
    }
    const LocalLibrarySyncContentSummary content = co_await run.c.content->summarize();
    ensureAlive(run);
    // A recovery binds the library with a generation the cloud left: making
    // this library the cloud's copy is exactly what it may ask for then.
    const bool onCloudGeneration = boundWithGeneration && *localGeneration == state.activeGenerationId.trimmed();
    if (onCloudGeneration || !content.hasSyncRelevantData()) {
        co_return rejectedAction(action, state, content);
    }
    co_await ensureBoundToCurrentSession(run);
    co_return co_await promoteLocalLibrary(run);
}

// Decides for a library without a matching binding or without a stored generation. Data on both
// sides returns needsSourceChoice before anything is bound or written; local data alone is
// promoted; cloud data alone is adopted and pulled; with neither, the generation is recorded as
// ready and the run is a noOp.
QCoro::Task<SyncOrchestratorRunResult> runUnboundLineageDecision(RunContext run, QString accountId,
                                                                 SyncStateBootstrapResponse state)
{
    const LocalLibrarySyncContentSummary content = co_await run.c.content->summarize();
    ensureAlive(run);
    const bool localData = content.hasSyncRelevantData();
    const bool cloudLibrary = cloudHoldsLibrary(state);
    if (localData && cloudLibrary) {
        co_return SyncOrchestratorRunResult{
            .disposition = Disposition::needsSourceChoice, .localContent = content, .syncState = state};
    }
    co_await ensureBoundToCurrentSession(run);
    if (localData) {
        co_return co_await promoteLocalLibrary(run);
    }
    // A fresh start of this account's pull position on the cloud's generation.
    SyncStateRepository syncStates(*run.c.database, *run.c.clock);
    // Written before the pull. A later run with a matching binding then finds this generation in
    // the row and, if it is still the cloud's active one, goes to the normal sync instead of
    // coming back here.
    SyncStateUpsert adopted{
        .accountId = accountId,
        .bootstrapState = cloudLibrary ? SyncBootstrapState::initialSyncPending : SyncBootstrapState::ready,
        .syncGenerationId = std::optional<QString>(state.activeGenerationId.trimmed()),
    };
    co_await syncStates.upsertSyncState(std::move(adopted));
    ensureAlive(run);
    if (!cloudLibrary) {
        co_return SyncOrchestratorRunResult{.disposition = Disposition::noOp, .localContent = content, .syncState = state};
    }
    const ForegroundSyncPullOutcome pulled = co_await run.c.pull->pullNowIfConfigured(SyncPullTrigger::manual);
    ensureAlive(run);
    Disposition disposition = Disposition::failed;
    if (pulled.disposition == ForegroundSyncPullDisposition::pulled) {
        disposition = Disposition::pulledCloudLibrary;
    } else if (pulled.disposition == ForegroundSyncPullDisposition::blockedGenerationMismatch) {
        disposition = Disposition::needsSyncRecovery;
    }
    co_return SyncOrchestratorRunResult{.disposition = disposition, .localContent = content, .syncState = state};
}

SyncPullTrigger pullTriggerFor(SyncOrchestratorTrigger trigger)
{
    switch (trigger) {
    case SyncOrchestratorTrigger::startup:
        return SyncPullTrigger::startup;
    case SyncOrchestratorTrigger::resume:
        return SyncPullTrigger::resume;
    case SyncOrchestratorTrigger::foregroundAuto:
        return SyncPullTrigger::afterPush;
    default:
        return SyncPullTrigger::manual;
    }
}

// Whether a batch settled something for good. A batch that only came back
// retryable (or failed whole, which the pass reports as retryable) would be
// sent again at once and again, for as long as the server keeps answering so.
bool settledSomething(const LocalSyncPushResult& batch)
{
    // Retryable failures are left out of the sum: 5 ready with 5 retryable gives 0 and stops the
    // push loop, while 1 success and 4 retryable gives 1 and lets it go on.
    return batch.successCount + batch.autoHandledConflictCount + batch.permanentFailureCount + batch.unsupportedCount
           > 0;
}

// Pushes until an attempt is blocked, finds nothing ready or settles nothing, and pulls after each
// of these, so a blocked push does not keep the cloud's changes away. An exception from the push
// is not caught here and skips the pull; one from the pull is recorded together with what was
// pushed.
QCoro::Task<SyncOrchestratorRunResult> runNormalSync(RunContext run, SyncStateBootstrapResponse state)
{
    SyncOrchestratorNormalSyncResult normal;
    // True for the first push only; once a batch has settled something, the next ones no longer
    // ask to ignore a retry delay.
    bool ignoreRetryAfter = true;
    for (;;) {
        const ForegroundSyncPushOutcome pushed = co_await run.c.push->pushNowIfConfigured(ignoreRetryAfter);
        ensureAlive(run);
        if (pushed.disposition != ForegroundSyncPushDisposition::pushed) {
            normal.pushDisposition = pushed.disposition;
            break;
        }
        const LocalSyncPushResult batch = pushed.result.value_or(LocalSyncPushResult{});
        if (batch.readyCount == 0) {
            break;
        }
        normal.pushSummary.add(batch);
        if (!settledSomething(batch)) {
            break;
        }
        ignoreRetryAfter = false;
    }

    using Pull = ForegroundSyncPullDisposition;
    // After the try block exactly one of these two is set, so pulled can be dereferenced once
    // pullError is ruled out.
    std::exception_ptr pullError;
    std::optional<ForegroundSyncPullOutcome> pulled;
    try {
        pulled = co_await run.c.pull->pullNowIfConfigured(pullTriggerFor(run.request.trigger));
    } catch (const OperationCancelledError&) {
        throw;
    } catch (...) {
        pullError = std::current_exception();
    }
    ensureAlive(run);
    SyncOrchestratorRunResult result{.syncState = state};
    if (pullError) {
        normal.pullPhase = SyncOrchestratorPullPhase::failed;
        normal.pullError = pullError;
        result.disposition = Disposition::failed;
        result.error = pullError;
    } else if (pulled->disposition == Pull::pulled) {
        normal.pullPhase = SyncOrchestratorPullPhase::completed;
        normal.pullResult = pulled->result;
        result.disposition = normal.didPerformUsefulSyncWork() ? Disposition::synced : Disposition::noOp;
    } else {
        normal.pullPhase = SyncOrchestratorPullPhase::skipped;
        normal.pullDisposition = pulled->disposition;
        // A generation mismatch outranks work already done: 3 entries pushed and then a pull
        // blocked by a mismatch gives needsSyncRecovery, not synced.
        const bool mismatch = normal.pushDisposition == ForegroundSyncPushDisposition::blockedGenerationMismatch
                              || pulled->disposition == Pull::blockedGenerationMismatch;
        result.disposition = mismatch                              ? Disposition::needsSyncRecovery
                             : normal.didPerformUsefulSyncWork() ? Disposition::synced
                                                                 : Disposition::noOp;
    }
    result.normalSync = normal;
    co_return result;
}

// Handles a bound library whose generation is not the cloud's active one. Runs from startup,
// resume and foregroundAuto only report it and leave the local library alone; the other triggers
// replace it at once.
QCoro::Task<SyncOrchestratorRunResult> runBoundGenerationRecoveryIfAllowed(RunContext run,
                                                                           SyncStateBootstrapResponse state)
{
    switch (run.request.trigger) {
    case SyncOrchestratorTrigger::startup:
    case SyncOrchestratorTrigger::resume:
    case SyncOrchestratorTrigger::foregroundAuto:
        co_return SyncOrchestratorRunResult{.disposition = Disposition::needsSyncRecovery, .syncState = state};
    default:
        break;
    }
    try {
        co_await run.c.repair->replaceLocalLibraryFromCloud();
        co_return SyncOrchestratorRunResult{.disposition = Disposition::pulledCloudLibrary, .syncState = state};
    } catch (const OperationCancelledError&) {
        // Passed on, since a cancelled run reported as needsSyncRecovery would be published as a
        // waiting decision by SyncResolutionStateController.
        throw;
    } catch (...) {
        co_return SyncOrchestratorRunResult{
            .disposition = Disposition::needsSyncRecovery, .syncState = state, .error = std::current_exception()};
    }
}

// Each check returns early, so its place decides what wins. An unfinished reset, for example, ends
// the run before a requested resolution action is looked at, and a cloud restore in progress is
// reported ahead of an account mismatch.
QCoro::Task<SyncOrchestratorRunResult> runOnce(RunContext run)
{
    co_await run.c.session->restore();
    ensureAlive(run);
    const std::optional<QString> accountId = normalized(run.c.session->accountId());
    if (!accountId) {
        co_return only(Disposition::blockedNotConfigured);
    }
    const LegalCloudAccessResult legal = co_await run.c.legal->checkCloudAccess(false);
    ensureAlive(run);
    if (legal.disposition != LegalCloudAccessDisposition::allowed) {
        co_return SyncOrchestratorRunResult{.disposition = Disposition::blockedLegal, .error = legal.error};
    }
    if (std::optional<SyncOrchestratorRunResult> reset = co_await runActiveRestoreResetIfNeeded(run)) {
        co_return *reset;
    }
    ensureAlive(run);
    if (!run.c.state) {
        co_return only(Disposition::blockedNotConfigured);
    }
    co_await run.c.binding->restore();
    ensureAlive(run);
    SyncStateRepository syncStates(*run.c.database, *run.c.clock);
    const std::optional<SyncState> syncState = co_await syncStates.getByAccountId(*accountId);
    ensureAlive(run);
    const std::optional<QString> localGeneration =
        normalized(syncState ? syncState->syncGenerationId : std::optional<QString>());
    const SyncStateBootstrapResponse state = co_await run.c.state->fetchState(localGeneration);
    ensureAlive(run);
    if (state.restore.isInProgress()) {
        co_return SyncOrchestratorRunResult{.disposition = Disposition::blockedRestoreInProgress, .syncState = state};
    }
    const LibrarySyncCompatibility compatibility = run.c.binding->compatibilityForCurrentSession();
    if (compatibility == LibrarySyncCompatibility::mismatch
        || compatibility == LibrarySyncCompatibility::legacyConflict) {
        co_return SyncOrchestratorRunResult{.disposition = Disposition::blockedAccountMismatch, .syncState = state};
    }
    const bool matching = compatibility == LibrarySyncCompatibility::matching;
    // The flag demands both a matching binding and a stored generation: a generation left in the
    // row does not count while the library is not bound to this account.
    if (run.request.resolutionAction) {
        co_return co_await runResolutionAction(run, *run.request.resolutionAction, state,
                                               matching && localGeneration.has_value(), localGeneration);
    }
    if (!matching || !localGeneration) {
        co_return co_await runUnboundLineageDecision(run, *accountId, state);
    }
    // Both sides are trimmed: "g7" stored and " g7 " from the cloud are equal and sync normally,
    // while "g8" from the cloud goes to the recovery.
    if (*localGeneration == state.activeGenerationId.trimmed()) {
        co_return co_await runNormalSync(run, state);
    }
    co_return co_await runBoundGenerationRecoveryIfAllowed(run, state);
}

}  // namespace

QString resolutionActionName(SyncOrchestratorResolutionAction action)
{
    switch (action) {
    case SyncOrchestratorResolutionAction::useLocalAsCloud:
        return QStringLiteral("useLocalAsCloud");
    case SyncOrchestratorResolutionAction::replaceLocalFromCloud:
        return QStringLiteral("replaceLocalFromCloud");
    case SyncOrchestratorResolutionAction::exportBackup:
        return QStringLiteral("exportBackup");
    case SyncOrchestratorResolutionAction::keepWorkingOffline:
        return QStringLiteral("keepWorkingOffline");
    }
    return {};
}

void SyncOrchestratorPushSummary::add(const LocalSyncPushResult& batch)
{
    ++batches;
    ready += batch.readyCount;
    sent += batch.sentCount;
    success += batch.successCount;
    autoHandledConflicts += batch.autoHandledConflictCount;
    retryableFailures += batch.retryableFailureCount;
    permanentFailures += batch.permanentFailureCount;
    unsupported += batch.unsupportedCount;
}

// Sent entries and failures do not count: 4 sent with 4 permanent failures and nothing applied by
// the pull is no useful work, and runNormalSync reports noOp.
bool SyncOrchestratorNormalSyncResult::didPerformUsefulSyncWork() const
{
    return pushSummary.success >= 1 || pushSummary.autoHandledConflicts >= 1
           || (pullResult && pullResult->appliedCount >= 1);
}

QString SyncOrchestratorRunResult::errorMessage() const
{
    return error ? failureMessage(error, QStringLiteral("Unknown error")) : QString();
}

SyncOrchestrator::SyncOrchestrator(SyncOrchestratorCollaborators collaborators) : c_(collaborators) {}

// Ending the guard makes the tokens of waiting runs false, so their next ensureAlive stops them
// before they use a collaborator.
SyncOrchestrator::~SyncOrchestrator()
{
    guard_.end();
}

// Members are used only before the first co_await; after it the run works on its own frame, so it
// can still return a result if the orchestrator has been destroyed meanwhile. The ticket lives in
// that frame too.
QCoro::Task<SyncOrchestratorRunResult> SyncOrchestrator::run(SyncOrchestratorRequest request)
{
    // Counted from the call on, also while it waits behind earlier runs.
    SyncRunTicket ticket = c_.activity ? c_.activity->begin() : SyncRunTicket();
    const RunContext context{.c = c_, .alive = guard_.token(), .request = request};
    // The queue is a chain of futures: with A running, B takes A's future and leaves its own in
    // tail_, and C then waits for B. No co_await may come between reading the old tail and storing
    // the new one, or two calls could wait on the same run and then overlap.
    const std::optional<QFuture<void>> previous = tail_;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    tail_ = done->future();

    SyncOrchestratorRunResult result;
    try {
        if (previous && !previous->isFinished()) {
            QFuture<void> earlier = *previous;
            co_await earlier;
        }
        ensureAlive(context);
        result = co_await runOnce(context);
    } catch (...) {
        result = failedWith(std::current_exception());
    }
    // Reached after a failure as well, since the catch above lets nothing through; this releases
    // the next run in the chain.
    done->finish();
    co_return result;
}

}  // namespace corvane
