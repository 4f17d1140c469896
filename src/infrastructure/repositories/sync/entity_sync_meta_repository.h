// Per-entity sync metadata; its pending_delete flag hides an entity whose
// local delete the server has not confirmed. Functions of the connection:
// they run inside the caller's job or transaction.
#pragma once

#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/local_sync_types.h"
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/write_context.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace corvane {

// The whole metadata row of one entity, as written by upsertMetadata.
struct EntitySyncMetaUpsert {
    SyncEntityType entityType = SyncEntityType::project;
    QString entityId{};
    std::optional<QString> accountId{};
    std::optional<qint64> lastKnownServerRowVersion{};
    bool dirty = false;
    bool pendingDelete = false;
    std::optional<QString> lastQueuedMutationId{};
    std::optional<QString> lastConflictCode{};
};

class EntitySyncMetaRepository {
public:
    EntitySyncMetaRepository() = delete;

    static std::optional<EntitySyncMeta> getByEntity(SqlConnection& connection, SyncEntityType entityType,
                                                     const QString& entityId);
    // Inserts or overwrites the whole row: every column takes the given value.
    static void upsertMetadata(SqlConnection& connection, const WriteContext& context,
                               const EntitySyncMetaUpsert& row);
    // Acknowledges a conflict; an entity without metadata is left alone.
    static void clearConflictCode(SqlConnection& connection, const WriteContext& context, SyncEntityType entityType,
                                  const QString& entityId);
    // Sets the dirty flag, creating the row (stamped `updatedAt`) when there is none.
    static void markDirty(SqlConnection& connection, SyncEntityType entityType, const QString& entityId,
                          qint64 updatedAt);
    // Entities of the type flagged dirty and not waiting for a delete.
    static QStringList dirtyEntityIds(SqlConnection& connection, SyncEntityType entityType);
    static void deleteForEntities(SqlConnection& connection, SyncEntityType entityType, const QStringList& entityIds);
};

}  // namespace corvane
