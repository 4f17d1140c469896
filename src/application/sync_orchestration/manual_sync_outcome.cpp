#include "application/sync_orchestration/manual_sync_outcome.h"

namespace corvane {

bool ManualSyncOutcome::isNotConfiguredOrAuthenticated() const
{
    using R = SyncOrchestratorResultDisposition;
    using Push = ForegroundSyncPushDisposition;
    using Pull = ForegroundSyncPullDisposition;
    if (resultDisposition == R::blockedNotConfigured) {
        return true;
    }
    const bool usefulWork = summary.successCount >= 1 || summary.autoHandledConflictCount >= 1
                            || (pullResult && pullResult->appliedCount >= 1);
    if (usefulWork || resultDisposition == R::needsSyncRecovery || resultDisposition == R::blockedLegal
        || resultDisposition == R::failed) {
        return false;
    }
    const auto pushIs = [&](Push d) { return pushDisposition == d; };
    const auto pullIs = [&](Pull d) { return pullDisposition == d; };
    if (pushIs(Push::blockedGenerationMismatch) || pullIs(Pull::blockedGenerationMismatch)
        || pushIs(Push::blockedLegalAcceptanceRequired) || pullIs(Pull::blockedLegalAcceptanceRequired)
        || pushIs(Push::blockedLegalStatusUnavailable) || pullIs(Pull::blockedLegalStatusUnavailable)) {
        return false;
    }
    const bool noFailures = summary.retryableFailureCount == 0 && summary.permanentFailureCount == 0
                            && summary.unsupportedCount == 0 && failedMutationCount == 0;
    const bool pushSkipped =
        !pushDisposition || pushIs(Push::skippedMissingContext) || pushIs(Push::skippedMissingToken);
    const bool pullSkipped = pullIs(Pull::skippedMissingContext) || pullIs(Pull::skippedMissingToken)
                             || pullIs(Pull::skippedNotConfigured);
    return noFailures && pullPhase == ManualSyncPullPhase::skipped && pushSkipped && pullSkipped;
}

QCoro::Task<ManualSyncOutcome> NotConfiguredManualSyncService::syncNow()
{
    ManualSyncOutcome outcome;
    outcome.resultDisposition = SyncOrchestratorResultDisposition::blockedNotConfigured;
    outcome.pullDisposition = ForegroundSyncPullDisposition::skippedNotConfigured;
    co_return outcome;
}

}  // namespace corvane
