// The outbox: one row per local change the server has not confirmed yet,
// ordered by a local enqueue sequence that never repeats.
#pragma once

#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/local_sync_types.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace corvane {

class PendingMutationRepository {
public:
    explicit PendingMutationRepository(AppDatabase& db) : db_(db) {}

    PendingMutation enqueueMutationInCurrentTransaction(
        SqlConnection& connection, const std::optional<QString>& accountId, std::optional<qint64> baseRowVersion,
        const QString& changedFieldsJson, const QString& clientMutationId,
        const std::optional<QString>& dependencyMutationId, const std::optional<QString>& deviceId,
        const QString& entityId, SyncEntityType entityType, PendingMutationOperation operation);

    // dependencyMutationId: absent (unchanged), none, or an id.
    void updateMutationPayloadInCurrentTransaction(
        SqlConnection& connection, const QString& changedFieldsJson, const QString& clientMutationId,
        const std::optional<std::optional<QString>>& dependencyMutationId, PendingMutationOperation operation);

    void deleteMutationsForEntityInCurrentTransaction(SqlConnection& connection, SyncEntityType entityType,
                                                      const QString& entityId);
    std::optional<PendingMutation> getById(SqlConnection& connection, const QString& clientMutationId);
    std::vector<PendingMutation> listForEntity(SqlConnection& connection, SyncEntityType entityType,
                                               const QString& entityId);
    void markFailed(SqlConnection& connection, const QString& clientMutationId,
                    const std::optional<QString>& errorCode, const std::optional<QString>& errorMessage);

private:
    AppDatabase& db_;
};

}  // namespace corvane
