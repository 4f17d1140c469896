/*
 * Reads and writes one metadata row per entity, keyed by entity type and id. There are two ways to
 * write: upsertMetadata replaces the whole row, so whoever wants to keep a column must read it
 * first and pass it back, while markDirty touches a single flag of an existing row. Both run in
 * the caller's transaction.
 */
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"

#include "infrastructure/repositories/query_helpers.h"

namespace corvane {

std::optional<EntitySyncMeta> EntitySyncMetaRepository::getByEntity(SqlConnection& connection,
                                                                    SyncEntityType entityType,
                                                                    const QString& entityId)
{
    return connection.selectFirstRow<EntitySyncMeta>(
        QStringLiteral("SELECT * FROM entity_sync_meta WHERE entity_type = ? AND entity_id = ?"),
        {toName(entityType), entityId});
}

// Fields the caller leaves at their defaults are written too: an upsert naming just the entity
// clears the dirty and delete flags and sets the account, server version, last mutation and
// conflict code to NULL. The update time comes from the context's clock.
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
    // The upsert overwrites the row, so every other column is copied from the one just read. A
    // column added to the table must be added here as well, or acknowledging a conflict would
    // reset it.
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

// An existing row keeps its other columns, its update time included: a row stamped 100 and marked
// with `updatedAt` 200 still reads 100. A pending delete therefore also survives.
void EntitySyncMetaRepository::markDirty(SqlConnection& connection, SyncEntityType entityType,
                                         const QString& entityId, qint64 updatedAt)
{
    connection.execute(QStringLiteral("INSERT INTO entity_sync_meta (entity_type, entity_id, dirty, updated_at) "
                                      "VALUES (?, ?, 1, ?) "
                                      "ON CONFLICT (entity_type, entity_id) DO UPDATE SET dirty = 1"),
                       {toName(entityType), entityId, updatedAt}, {QStringLiteral("entity_sync_meta")});
}

// Entities waiting for a delete are left out even when dirty. The ids come in no set order.
QStringList EntitySyncMetaRepository::dirtyEntityIds(SqlConnection& connection, SyncEntityType entityType)
{
    QStringList ids;
    for (const SqlRow& row : connection.select(QStringLiteral("SELECT entity_id FROM entity_sync_meta "
                                                              "WHERE entity_type = ? AND dirty = 1 AND pending_delete = 0"),
                                               {toName(entityType)})) {
        ids << row.text(QStringLiteral("entity_id"));
    }
    return ids;
}

// Removes the metadata rows themselves, after which getByEntity finds nothing for these ids.
void EntitySyncMetaRepository::deleteForEntities(SqlConnection& connection, SyncEntityType entityType,
                                                 const QStringList& entityIds)
{
    query_helpers::deleteEntityRows(connection, QStringLiteral("entity_sync_meta"), toName(entityType), entityIds);
}

}  // namespace corvane
