/*
 * Carries out the two repairs that settle which copy of the library stays. Both first check that
 * their services are present and that the sync context names an account and a device, so a repair
 * refused there has changed nothing. Promoting the local copy then goes through a restore-reset
 * marker, replacing it through the reload service.
 */
#include "application/sync_orchestration/sync_repair_service.h"

#include "application/sync_orchestration/stale_sync_generation_reload_service.h"
#include "core/utils/id_generator.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/network/sync_state_client.h"
#include "infrastructure/repositories/sync/restore_baseline_repository.h"

namespace corvane {

namespace {

QCoro::Task<SyncPushContext> requireSyncContext(SyncPushContextProvider* provider)
{
    const std::optional<SyncPushContext> context = co_await provider->getCurrentContext();
    if (!context || context->accountId.trimmed().isEmpty() || context->deviceId.trimmed().isEmpty()) {
        throw std::logic_error("Sync repair requires an authenticated sync context.");
    }
    co_return *context;
}

}  // namespace

QCoro::Task<SyncRepairActionResult> LocalSyncRepairService::useLocalLibraryAsCloud()
{
    // A copy in the coroutine frame, so the steps after a wait do not read members of this object.
    const Collaborators c = c_;
    if (!c.restoreReset) {
        throw SyncRepairNotConfiguredError("Sync repair is not configured for local-to-cloud reset.");
    }
    const SyncPushContext context = co_await requireSyncContext(c.context);
    RestoreResetMarker marker;
    marker.restoreResetRequired = true;
    marker.clientRestoreId = c.ids->newId();
    marker.phase = QStringLiteral("LOCAL_REPLACED_BACKEND_RESET_REQUIRED");
    marker.expectedCounts = co_await c.database->execute(&RestoreBaselineRepository::readCanonicalCounts);
    // Written only after the counts were read, so a failing read leaves no new marker. It comes
    // before the reset because a later sync run that finds an active marker takes up an
    // interrupted reset.
    c.marker->write(marker);
    const RestoreResetRunResult reset = co_await c.restoreReset->runIfNeeded(context);
    co_return SyncRepairActionResult{.restoreReset = reset};
}

QCoro::Task<SyncRepairActionResult> LocalSyncRepairService::replaceLocalLibraryFromCloud()
{
    const Collaborators c = c_;
    if (!c.state || !c.reload) {
        throw SyncRepairNotConfiguredError("Sync repair is not configured for cloud reload.");
    }
    const SyncPushContext context = co_await requireSyncContext(c.context);
    const SyncStateBootstrapResponse state = co_await c.state->fetchState(std::nullopt);
    const QString generation = state.activeGenerationId.trimmed();
    // Refused before the reload starts, so a response without a generation leaves the local
    // library as it is.
    if (generation.isEmpty()) {
        throw JsonFormatError("sync state response returned an empty active generation id.");
    }
    // Not thrown here: it is a plain value that tells the reload service which generation is
    // current.
    const SyncGenerationMismatchException mismatch(SyncGenerationMismatchDetails{
        .currentGenerationId = generation, .requiredAction = state.requiredAction, .restoreId = state.restore.restoreId});
    co_await c.reload->reloadCurrentGeneration(context, mismatch);
    co_return SyncRepairActionResult{};
}

}  // namespace corvane
