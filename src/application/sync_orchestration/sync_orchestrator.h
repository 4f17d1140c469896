// The one entry to a sync run. Every caller (the workspace's "Sync now",
// the account page after a sign-in, later the automatic triggers) hands it
// a request and gets a result that never is an error: whether sync may
// happen at all, which copy of the library to keep when it is not yet tied
// to a cloud generation, or a normal sync (the outbox pushed batch by batch,
// then the feed pulled). Runs wait for each other in the order asked: they
// never overlap and none is merged with another or dropped.
#pragma once

#include "application/services/local_sync_pull_service.h"
#include "application/sync_orchestration/foreground_sync_coordinators.h"
#include "application/sync_orchestration/local_library_sync_content_detector.h"
#include "application/sync_orchestration/sync_repair_service.h"
#include "core/utils/clock.h"
#include "core/utils/lifetime_guard.h"
#include "infrastructure/network/sync_state_client.h"

#include <QtCore/QFuture>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace corvane {

class AppDatabase;
class AuthSessionManager;
class LegalCloudAccessController;
class LibrarySyncBindingController;
class LocalRestoreResetMarkerStore;
class SyncActivityController;

enum class SyncOrchestratorTrigger {
    postAuth,
    manualSync,
    foregroundAuto,
    startup,
    resume,
    postImportRestoreReset,
    resolutionAction,
};

enum class SyncOrchestratorResolutionAction { useLocalAsCloud, replaceLocalFromCloud, exportBackup, keepWorkingOffline };

QString resolutionActionName(SyncOrchestratorResolutionAction action);

struct SyncOrchestratorRequest {
    SyncOrchestratorTrigger trigger = SyncOrchestratorTrigger::manualSync;
    // Only with resolutionAction.
    std::optional<SyncOrchestratorResolutionAction> resolutionAction{};
};

// The account page tests a value's position: keep the order.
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

// Sums over every push batch of one run.
struct SyncOrchestratorPushSummary {
    qint64 batches = 0;
    qint64 ready = 0;
    qint64 sent = 0;
    qint64 success = 0;
    qint64 autoHandledConflicts = 0;
    qint64 retryableFailures = 0;
    qint64 permanentFailures = 0;
    qint64 unsupported = 0;

    void add(const LocalSyncPushResult& batch);
    bool operator==(const SyncOrchestratorPushSummary&) const = default;
};

enum class SyncOrchestratorPullPhase { completed, skipped, failed };

struct SyncOrchestratorNormalSyncResult {
    SyncOrchestratorPushSummary pushSummary{};
    // Only when a push attempt ended other than pushed.
    std::optional<ForegroundSyncPushDisposition> pushDisposition{};
    SyncOrchestratorPullPhase pullPhase = SyncOrchestratorPullPhase::skipped;
    // Only when the pull did not happen.
    std::optional<ForegroundSyncPullDisposition> pullDisposition{};
    // Only when it did.
    std::optional<LocalSyncPullResult> pullResult{};
    std::exception_ptr pullError{};

    bool didPerformUsefulSyncWork() const;
};

struct SyncOrchestratorRunResult {
    SyncOrchestratorResultDisposition disposition = SyncOrchestratorResultDisposition::noOp;
    std::optional<SyncOrchestratorNormalSyncResult> normalSync{};
    std::optional<LocalLibrarySyncContentSummary> localContent{};
    std::optional<SyncStateBootstrapResponse> syncState{};
    std::optional<RestoreResetRunResult> restoreReset{};
    // What ended a failed run, the legal check's error on blockedLegal, the
    // repair's on a recovery that could not repair.
    std::exception_ptr error{};

    // The error's text as a person reads it; empty without one.
    QString errorMessage() const;
};

// The run's collaborators; all belong to the storage scope and outlive it.
// The state client and the restore-reset service are absent when sync is
// not configured.
struct SyncOrchestratorCollaborators {
    AuthSessionManager* session = nullptr;
    LibrarySyncBindingController* binding = nullptr;
    LocalLibrarySyncContentDetector* content = nullptr;
    AppDatabase* database = nullptr;
    const Clock* clock = nullptr;
    SyncPushContextProvider* context = nullptr;
    ForegroundSyncPushCoordinator* push = nullptr;
    ForegroundSyncPullCoordinator* pull = nullptr;
    SyncStateBootstrapClient* state = nullptr;
    LocalRestoreResetMarkerStore* marker = nullptr;
    RestoreResetService* restoreReset = nullptr;
    SyncRepairService* repair = nullptr;
    SyncActivityController* activity = nullptr;
    LegalCloudAccessController* legal = nullptr;
};

class SyncOrchestrator {
public:
    explicit SyncOrchestrator(SyncOrchestratorCollaborators collaborators);
    ~SyncOrchestrator();
    SyncOrchestrator(const SyncOrchestrator&) = delete;
    SyncOrchestrator& operator=(const SyncOrchestrator&) = delete;

    // Never fails: a failure inside the run becomes a failed result. Counted
    // as sync activity from this call on, the wait for earlier runs included.
    QCoro::Task<SyncOrchestratorRunResult> run(SyncOrchestratorRequest request);

private:
    struct Run;
    SyncOrchestratorCollaborators c_;
    // Completes when the latest run has finished, whether it failed or not.
    std::optional<QFuture<void>> tail_;
    LifetimeGuard guard_;
};

}  // namespace corvane
