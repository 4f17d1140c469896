// The single entry point by which content writers record a local change of a
// synchronised entity: it folds the change into the entity's outbox rows and
// keeps the entity's sync metadata in step. A function of the connection and
// a write context; runs inside the caller's transaction.
#pragma once

#include "core/utils/json.h"
#include "infrastructure/database/local_sync_types.h"
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/write_context.h"
#include "infrastructure/repositories/sync/mutation_dependency.h"

#include <QtCore/QString>

#include <optional>

namespace corvane {

// One local change of one entity.
struct LocalMutation {
    SyncEntityType entityType = SyncEntityType::project;
    QString entityId{};
    PendingMutationOperation operation = PendingMutationOperation::update;
    OrderedJson changedFields = OrderedJson::object();
    MutationDependency dependency{};
    std::optional<QString> accountId{};
    std::optional<QString> deviceId{};
    bool pendingDelete = false;
    // A deletion of an entity whose create was never sent normally withdraws
    // both. Where the entity holds items the server knows (a task moved into
    // a new project), the server must still hear of it, or those items would
    // stay alive there pointing at an entity it never had.
    bool keepUnsentCreate = false;
};

class LocalSyncMutationRecorder {
public:
    LocalSyncMutationRecorder() = delete;

    // Returns the client mutation id that now carries the change: a new row's
    // id, or the id of the existing row that absorbed it.
    static QString recordMutation(SqlConnection& connection, const WriteContext& context,
                                  const LocalMutation& mutation);
};

}  // namespace corvane
