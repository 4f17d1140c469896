/*
 * Runs a manual sync and condenses its result for the workspace. syncNow() awaits the
 * orchestrator, passes the result to the resolution state if there is one, then counts the failed
 * outbox rows and builds the outcome through fromRunResult(). The outcome's two questions are
 * answered from those copied fields alone, with no further I/O.
 */
#include "application/sync_orchestration/manual_sync_outcome.h"

#include "application/sync_orchestration/sync_resolution_state_controller.h"
#include "infrastructure/database/app_database.h"
#include "core/utils/cancellation.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"

#include <QtCore/QPointer>

namespace corvane {

namespace {

// An exception_ptr can only be inspected by rethrowing it. No error, or an error of another type,
// counts as not cancelled.
bool runWasCancelled(const SyncOrchestratorRunResult& result)
{
    if (!result.error) {
        return false;
    }
    try {
        std::rethrow_exception(result.error);
    } catch (const OperationCancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// One pushed change, one conflict handled automatically or one applied pull is enough; failures
// elsewhere in the run do not cancel it out.
bool ManualSyncOutcome::didPerformUsefulSyncWork() const
{
    return summary.successCount >= 1 || summary.autoHandledConflictCount >= 1
           || (pullResult && pullResult->appliedCount >= 1);
}

bool ManualSyncOutcome::isNotConfiguredOrAuthenticated() const
{
    using R = SyncOrchestratorResultDisposition;
    using Push = ForegroundSyncPushDisposition;
    using Pull = ForegroundSyncPullDisposition;
    // The order matters: the run's own verdict decides first, then useful work or a more specific
    // disposition rules the answer out, and only then are the push and pull details weighed.
    if (resultDisposition == R::blockedNotConfigured) {
        return true;
    }
    if (didPerformUsefulSyncWork() || resultDisposition == R::needsSyncRecovery || resultDisposition == R::blockedLegal
        || resultDisposition == R::failed) {
        return false;
    }
    const auto pushIs = [&](Push d) { return pushDisposition == d; };
    const auto pullIs = [&](Pull d) { return pullDisposition == d; };
    // A generation or legal block on either side is a different answer, even if the other side was
    // skipped.
    if (pushIs(Push::blockedGenerationMismatch) || pullIs(Pull::blockedGenerationMismatch)
        || pushIs(Push::blockedLegalAcceptanceRequired) || pullIs(Pull::blockedLegalAcceptanceRequired)
        || pushIs(Push::blockedLegalStatusUnavailable) || pullIs(Pull::blockedLegalStatusUnavailable)) {
        return false;
    }
    const bool noFailures = summary.retryableFailureCount == 0 && summary.permanentFailureCount == 0
                            && summary.unsupportedCount == 0 && failedMutationCount == 0;
    // A missing push disposition counts as skipped, but a missing pull disposition does not. A
    // noOp run without a normal sync therefore gives false, although its pull phase is skipped and
    // its counts are zero.
    const bool pushSkipped =
        !pushDisposition || pushIs(Push::skippedMissingContext) || pushIs(Push::skippedMissingToken);
    const bool pullSkipped = pullIs(Pull::skippedMissingContext) || pullIs(Pull::skippedMissingToken)
                             || pullIs(Pull::skippedNotConfigured);
    return noFailures && pullPhase == ManualSyncPullPhase::skipped && pushSkipped && pullSkipped;
}

ManualSyncOutcome ManualSyncOutcome::fromRunResult(const SyncOrchestratorRunResult& result, int failedMutationCount)
{
    ManualSyncOutcome outcome;
    outcome.resultDisposition = result.disposition;
    outcome.localContent = result.localContent;
    outcome.syncState = result.syncState;
    outcome.failedMutationCount = failedMutationCount;
    // Without a normal sync the defaults stand: zero counts, pull phase skipped and no push or
    // pull disposition.
    if (const std::optional<SyncOrchestratorNormalSyncResult>& normal = result.normalSync) {
        const SyncOrchestratorPushSummary& push = normal->pushSummary;
        outcome.summary = ManualSyncSummary{
            .successCount = int(push.success),
            .autoHandledConflictCount = int(push.autoHandledConflicts),
            .retryableFailureCount = int(push.retryableFailures),
            .permanentFailureCount = int(push.permanentFailures),
            .unsupportedCount = int(push.unsupported),
        };
        outcome.pushDisposition = normal->pushDisposition;
        // Converted by number, so both enums must keep the same order; reordering one would still
        // compile but mislabel the phase.
        outcome.pullPhase = ManualSyncPullPhase(int(normal->pullPhase));
        outcome.pullDisposition = normal->pullDisposition;
        outcome.pullResult = normal->pullResult;
    }
    return outcome;
}

OrchestratorManualSyncService::OrchestratorManualSyncService(SyncOrchestrator& orchestrator,
                                                             SyncResolutionStateController* resolution,
                                                             AppDatabase& db)
    : orchestrator_(orchestrator), resolution_(resolution), db_(db)
{
}

QCoro::Task<ManualSyncOutcome> OrchestratorManualSyncService::syncNow()
{
    const SyncOrchestratorRequest request{.trigger = SyncOrchestratorTrigger::manualSync};
    // The collaborators are the storage scope's; the database outlives every run of it.
    AppDatabase* db = &db_;
    // Becomes null if the controller is destroyed during the run. After the run only locals are
    // used, so the rest does not depend on this service still existing.
    QPointer<SyncResolutionStateController> resolution(resolution_);
    const SyncOrchestratorRunResult result = co_await orchestrator_.run(request);
    if (runWasCancelled(result)) {
        // The library closed meanwhile: nobody is left to show or count anything for.
        co_return ManualSyncOutcome::fromRunResult(result, 0);
    }
    // Applied before the count is awaited, so the resolution state does not wait for the database.
    if (resolution) {
        resolution->applyRunResult(request, result);
    }
    const qint64 failed = co_await db->execute(&PendingMutationRepository::countFailedMutations);
    co_return ManualSyncOutcome::fromRunResult(result, int(failed));
}

}  // namespace corvane
