/*
 * Replaces the local library in a fixed chain of awaited steps: backup, wipe, rebind, state row,
 * pull. Both public overloads end in the free coroutine reload, which does the work through the
 * callbacks in Actions. A step that throws ends the chain, so a failed backup means no wipe.
 */
#include "application/sync_orchestration/stale_sync_generation_reload_service.h"

#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"

#include <stdexcept>

namespace corvane {

namespace {

void reached(const StaleSyncGenerationReloadService::Actions& actions, StaleSyncGenerationReloadStep step)
{
    if (actions.afterStep) {
        actions.afterStep(step);
    }
}

// Takes pointers and copies instead of the service itself, so the suspended coroutine does not
// depend on the service's members. The database and the clock must still outlive it.
QCoro::Task<StaleSyncGenerationReloadResult> reload(LocalSafetyBackupService* safetyBackup, AppDatabase* database,
                                                    const Clock* clock, StaleSyncGenerationReloadService::Actions actions,
                                                    SyncPushContext context, QString generation)
{
    // Nothing is wiped before a copy of the whole library exists.
    const LocalSafetyBackupResult backup = co_await safetyBackup->createSafetyBackup();
    reached(actions, StaleSyncGenerationReloadStep::safetyBackup);
    co_await actions.wipe();
    reached(actions, StaleSyncGenerationReloadStep::wiped);
    // Follows the wipe because it is the emptied library that has to be tied to the account again.
    co_await actions.rebind();
    reached(actions, StaleSyncGenerationReloadStep::rebound);
    SyncStateRepository states(*database, *clock);
    // The generation is stored before the pull begins, and the state is pending because the
    // library holds nothing of it yet.
    SyncStateUpsert pending{.accountId = context.accountId,
                            .bootstrapState = SyncBootstrapState::initialSyncPending,
                            .syncGenerationId = std::optional<QString>(generation)};
    co_await states.upsertSyncState(std::move(pending));
    reached(actions, StaleSyncGenerationReloadStep::statePrepared);
    co_await actions.pull(context, StaleSyncGenerationReloadService::kPullPageLimit);
    co_return StaleSyncGenerationReloadResult{backup.archivePath};
}

}  // namespace

StaleSyncGenerationReloadService::StaleSyncGenerationReloadService(LocalSafetyBackupService& safetyBackup,
                                                                   AppDatabase& database, const Clock& clock,
                                                                   Actions actions)
    : safetyBackup_(&safetyBackup), database_(&database), clock_(&clock), actions_(std::move(actions))
{
}

// Not a coroutine itself: a blank id throws straight from the call, before a task exists. An id of
// " g7 " goes on as "g7".
QCoro::Task<StaleSyncGenerationReloadResult> StaleSyncGenerationReloadService::reloadCurrentGeneration(
    SyncPushContext context, QString currentGenerationId)
{
    const QString generation = currentGenerationId.trimmed();
    if (generation.isEmpty()) {
        throw std::logic_error("Cannot reload after sync generation mismatch without a current generation id.");
    }
    return reload(safetyBackup_, database_, clock_, actions_, std::move(context), generation);
}

QCoro::Task<StaleSyncGenerationReloadResult> StaleSyncGenerationReloadService::reloadCurrentGeneration(
    SyncPushContext context, SyncGenerationMismatchException mismatch)
{
    return reloadCurrentGeneration(std::move(context), mismatch.currentGenerationId());
}

}  // namespace corvane
