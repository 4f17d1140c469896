// What one manual sync run gives back to the workspace: the push summary,
// how the push and the pull went, and the run's overall disposition. Until
// the sync engine exists, the manual sync service below reports every run
// as "not configured".
#pragma once

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

struct ManualSyncSummary {
    int successCount = 0;
    int autoHandledConflictCount = 0;
    int retryableFailureCount = 0;
    int permanentFailureCount = 0;
    int unsupportedCount = 0;
};

enum class ForegroundSyncPushDisposition {
    pushed,
    blockedGenerationMismatch,
    blockedLegalAcceptanceRequired,
    blockedLegalStatusUnavailable,
    skippedMissingContext,
    skippedMissingToken,
};

enum class ForegroundSyncPullDisposition {
    pulled,
    blockedGenerationMismatch,
    blockedLegalAcceptanceRequired,
    blockedLegalStatusUnavailable,
    skippedMissingContext,
    skippedMissingToken,
    skippedNotConfigured,
};

enum class ManualSyncPullPhase { completed, skipped, failed };

enum class SyncOrchestratorResultDisposition {
    synced,
    noOp,
    promotedLocalLibrary,
    pulledCloudLibrary,
    needsSourceChoice,
    needsSyncRecovery,
    blockedLegal,
    blockedAccountMismatch,
    blockedRestoreInProgress,
    blockedNotConfigured,
    failed,
};

struct LocalSyncPullResult {
    int appliedCount = 0;
    int skippedStaleCount = 0;
    int skippedUnsupportedCount = 0;
};

struct ManualSyncOutcome {
    ManualSyncSummary summary;
    std::optional<ForegroundSyncPushDisposition> pushDisposition;
    ManualSyncPullPhase pullPhase = ManualSyncPullPhase::skipped;
    std::optional<ForegroundSyncPullDisposition> pullDisposition;
    std::optional<LocalSyncPullResult> pullResult;
    SyncOrchestratorResultDisposition resultDisposition = SyncOrchestratorResultDisposition::noOp;
    int failedMutationCount = 0;

    bool isNotConfiguredOrAuthenticated() const;
};

// Runs one manual sync. Without a configured cloud it syncs nothing and
// says so in the outcome.
class ManualSyncService {
public:
    virtual ~ManualSyncService() = default;
    virtual QCoro::Task<ManualSyncOutcome> syncNow() = 0;
};

class NotConfiguredManualSyncService final : public ManualSyncService {
public:
    QCoro::Task<ManualSyncOutcome> syncNow() override;
};

}  // namespace corvane
