/*
 * Keeps one metadata row per pair of entity type and entity id. Writing replaces the row as a
 * whole, so a caller that wants to change one value must read the row first and hand the rest
 * back, as clearConflictCode does.
 */
#include "infrastructure/repositories/entity_sync_meta_repository.h"

#include "core/utils/time_utils.h"

namespace corvane {

std::optional<EntitySyncMeta> EntitySyncMetaRepository::getByEntity(SqlConnection& connection,
                                                                    SyncEntityType entityType,
                                                                    const QString& entityId)
{
    return connection.selectFirstRow<EntitySyncMeta>(
        QStringLiteral("SELECT * FROM entity_sync_meta WHERE entity_type = ? AND entity_id = ?"),
        {toName(entityType), entityId});
}

void EntitySyncMetaRepository::upsertMetadata(SqlConnection& connection, const std::optional<QString>& accountId,
                                              const QString& entityId, SyncEntityType entityType,
                                              std::optional<qint64> lastKnownServerRowVersion,
                                              const UpsertMetadataOptions& options)
{
    EntitySyncMetasCompanion row = EntitySyncMetasCompanion::insert(entityType, entityId, nowMs(clock_));
    // Each nullable column is assigned even when the value is empty, so a missing account or
    // version overwrites the stored one.
    row.accountId = accountId;
    row.lastKnownServerRowVersion = lastKnownServerRowVersion;
    row.dirty = options.dirty;
    row.pendingDelete = options.pendingDelete;
    row.lastQueuedMutationId = options.lastQueuedMutationId;
    row.lastConflictCode = options.lastConflictCode;
    connection.insertOnConflictUpdate(row);
}

void EntitySyncMetaRepository::clearConflictCode(SqlConnection& connection, SyncEntityType entityType,
                                                 const QString& entityId)
{
    const std::optional<EntitySyncMeta> row = getByEntity(connection, entityType, entityId);
    if (!row) {
        return;
    }
    // The stored flags and ids are passed on, since default options would reset dirty and
    // pendingDelete to false and drop the queued mutation id. Only the conflict code is emptied.
    upsertMetadata(connection, row->accountId, entityId, entityType, row->lastKnownServerRowVersion,
                   {row->dirty, row->pendingDelete, row->lastQueuedMutationId, std::nullopt});
}

}  // namespace corvane
