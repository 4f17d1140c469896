// Per-entity sync metadata; its pending_delete flag hides an entity whose
// local delete the server has not confirmed. Runs inside the caller's job
// or transaction.
#pragma once

#include "core/utils/clock.h"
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
    explicit EntitySyncMetaRepository(AppDatabase& db, const Clock& clock = Clock::system())
        : db_(db), clock_(clock)
    {
    }

    std::optional<EntitySyncMeta> getByEntity(SqlConnection& connection, SyncEntityType entityType,
                                              const QString& entityId);
    // Inserts or overwrites the whole row: every column takes the given value.
    void upsertMetadata(SqlConnection& connection, const std::optional<QString>& accountId, const QString& entityId,
                        SyncEntityType entityType, std::optional<qint64> lastKnownServerRowVersion,
                        const UpsertMetadataOptions& options = {});
    // Acknowledges a conflict; an entity without metadata is left alone.
    void clearConflictCode(SqlConnection& connection, SyncEntityType entityType, const QString& entityId);

private:
    AppDatabase& db_;
    const Clock& clock_;
};

}  // namespace corvane
