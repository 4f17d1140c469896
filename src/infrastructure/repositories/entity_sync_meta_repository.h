// Per-entity sync metadata; its pending_delete flag hides an entity whose
// local delete the server has not confirmed.
#pragma once

#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/local_sync_types.h"

#include <QtCore/QString>

#include <optional>

namespace corvane {

struct UpsertMetadataOptions {
    bool dirty = false;
    bool pendingDelete = false;
    std::optional<QString> lastQueuedMutationId;
    std::optional<QString> lastConflictCode;
};

class EntitySyncMetaRepository {
public:
    explicit EntitySyncMetaRepository(AppDatabase& db) : db_(db) {}

    std::optional<EntitySyncMeta> getByEntity(SqlConnection& connection, SyncEntityType entityType,
                                              const QString& entityId);
    // Writes every column on every call.
    void upsertMetadata(SqlConnection& connection, const std::optional<QString>& accountId, const QString& entityId,
                        SyncEntityType entityType, std::optional<qint64> lastKnownServerRowVersion,
                        const UpsertMetadataOptions& options = {});
    void clearConflictCode(SqlConnection& connection, SyncEntityType entityType, const QString& entityId);

private:
    AppDatabase& db_;
};

}  // namespace corvane
