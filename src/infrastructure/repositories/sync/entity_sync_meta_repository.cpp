#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"

namespace corvane {

std::optional<EntitySyncMeta> EntitySyncMetaRepository::getByEntity(SqlConnection& connection,
                                                                    SyncEntityType entityType,
                                                                    const QString& entityId)
{
    return connection.selectFirstRow<EntitySyncMeta>(
        QStringLiteral("SELECT * FROM entity_sync_meta WHERE entity_type = ? AND entity_id = ?"),
        {toName(entityType), entityId});
}

void EntitySyncMetaRepository::upsertMetadata(SqlConnection& connection, const WriteContext& context,
                                              const EntitySyncMetaUpsert& upsert)
{
    EntitySyncMetasCompanion row =
        EntitySyncMetasCompanion::insert(upsert.entityType, upsert.entityId, context.now());
    row.accountId = upsert.accountId;
    row.lastKnownServerRowVersion = upsert.lastKnownServerRowVersion;
    row.dirty = upsert.dirty;
    row.pendingDelete = upsert.pendingDelete;
    row.lastQueuedMutationId = upsert.lastQueuedMutationId;
    row.lastConflictCode = upsert.lastConflictCode;
    connection.insertOnConflictUpdate(row);
}

void EntitySyncMetaRepository::clearConflictCode(SqlConnection& connection, const WriteContext& context,
                                                 SyncEntityType entityType, const QString& entityId)
{
    const std::optional<EntitySyncMeta> row = getByEntity(connection, entityType, entityId);
    if (!row) {
        return;
    }
    upsertMetadata(connection, context,
                   {.entityType = entityType,
                    .entityId = entityId,
                    .accountId = row->accountId,
                    .lastKnownServerRowVersion = row->lastKnownServerRowVersion,
                    .dirty = row->dirty,
                    .pendingDelete = row->pendingDelete,
                    .lastQueuedMutationId = row->lastQueuedMutationId,
                    .lastConflictCode = std::nullopt});
}

}  // namespace corvane
