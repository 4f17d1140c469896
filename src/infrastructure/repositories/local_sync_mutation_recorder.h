// The single entry point by which content writers record a local change of a
// synchronised entity: it folds the change into the entity's outbox rows and
// keeps the entity's sync metadata in step. Runs inside the caller's transaction.
#pragma once

#include "core/utils/json.h"
#include "infrastructure/database/local_sync_types.h"
#include "infrastructure/database/sql_connection.h"

#include <QtCore/QString>

#include <optional>

namespace corvane {

class AppDatabase;
class IdGenerator;
class PendingMutationRepository;
class EntitySyncMetaRepository;

struct RecordMutationOptions {
    std::optional<QString> accountId;
    std::optional<QString> deviceId;
    // Absent (not given), none (given as no dependency) or a mutation id.
    std::optional<std::optional<QString>> dependencyMutationId;
    bool pendingDelete = false;
};

class LocalSyncMutationRecorder {
public:
    LocalSyncMutationRecorder(IdGenerator& ids, PendingMutationRepository& outbox, EntitySyncMetaRepository& meta);

    // Returns the client mutation id that now carries the change: a new row's
    // id, or the id of the existing row that absorbed it.
    QString recordMutation(SqlConnection& connection, const OrderedJson& changedFields, const QString& entityId,
                           SyncEntityType entityType, PendingMutationOperation operation,
                           const RecordMutationOptions& options = {});

private:
    IdGenerator& ids_;
    PendingMutationRepository& outbox_;
    EntitySyncMetaRepository& meta_;
};

}  // namespace corvane
