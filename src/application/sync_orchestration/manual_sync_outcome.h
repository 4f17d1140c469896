// What one "Sync now" gives back to the workspace: the push summary, how
// the push and the pull went, the run's overall disposition and what the
// run learnt of both libraries, for the toast or the resolution dialog.
#pragma once

#include "application/sync_orchestration/sync_orchestrator.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class AppDatabase;
class SyncResolutionStateController;

struct ManualSyncSummary {
    int successCount = 0;
    int autoHandledConflictCount = 0;
    int retryableFailureCount = 0;
    int permanentFailureCount = 0;
    int unsupportedCount = 0;
};

enum class ManualSyncPullPhase { completed, skipped, failed };

struct ManualSyncOutcome {
    ManualSyncSummary summary;
    std::optional<ForegroundSyncPushDisposition> pushDisposition;
    ManualSyncPullPhase pullPhase = ManualSyncPullPhase::skipped;
    std::optional<ForegroundSyncPullDisposition> pullDisposition;
    std::optional<LocalSyncPullResult> pullResult;
    SyncOrchestratorResultDisposition resultDisposition = SyncOrchestratorResultDisposition::noOp;
    std::optional<LocalLibrarySyncContentSummary> localContent;
    std::optional<SyncStateBootstrapResponse> syncState;
    // Outbox rows in status failed after the run.
    int failedMutationCount = 0;

    bool didPerformUsefulSyncWork() const;
    bool isNotConfiguredOrAuthenticated() const;

    // What a run gave, condensed for the workspace.
    static ManualSyncOutcome fromRunResult(const SyncOrchestratorRunResult& result, int failedMutationCount);
};

// Runs one manual sync.
class ManualSyncService {
public:
    virtual ~ManualSyncService() = default;
    virtual QCoro::Task<ManualSyncOutcome> syncNow() = 0;
};

// "Sync now" through the orchestrator: the run queues behind any other, its
// result goes to the resolution state, then the outbox's failed rows are
// counted. All three belong to the storage scope and outlive the service's
// runs; the resolution state controller is optional.
class OrchestratorManualSyncService final : public ManualSyncService {
public:
    OrchestratorManualSyncService(SyncOrchestrator& orchestrator, SyncResolutionStateController* resolution,
                                  AppDatabase& db);
    QCoro::Task<ManualSyncOutcome> syncNow() override;

private:
    SyncOrchestrator& orchestrator_;
    SyncResolutionStateController* resolution_;
    AppDatabase& db_;
};

}  // namespace corvane
