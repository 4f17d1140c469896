/*
 * Answers each request with blockedNotConfigured, whatever its trigger or resolution action, and
 * does no sync work.
 */
#include "application/sync_orchestration/not_configured_sync_orchestrator.h"

namespace corvane {

QCoro::Task<SyncOrchestratorRunResult> NotConfiguredSyncOrchestrator::run(SyncOrchestratorRequest request)
{
    Q_UNUSED(request);
    co_return SyncOrchestratorRunResult{.disposition = SyncOrchestratorResultDisposition::blockedNotConfigured};
}

}  // namespace corvane
