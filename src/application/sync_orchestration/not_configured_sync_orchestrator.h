// What starts a sync run and what it answers. Until the sync engine exists,
// the storage scope's orchestrator answers every run as not configured, so
// callers (the account page after a sign-in) show no sync result.
#pragma once

#include "application/sync_orchestration/manual_sync_outcome.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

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

struct SyncOrchestratorRequest {
    SyncOrchestratorTrigger trigger = SyncOrchestratorTrigger::manualSync;
    std::optional<SyncOrchestratorResolutionAction> resolutionAction{};
};

struct SyncOrchestratorRunResult {
    SyncOrchestratorResultDisposition disposition = SyncOrchestratorResultDisposition::noOp;
    std::optional<QString> message{};
};

class NotConfiguredSyncOrchestrator {
public:
    QCoro::Task<SyncOrchestratorRunResult> run(SyncOrchestratorRequest request);
};

}  // namespace corvane
