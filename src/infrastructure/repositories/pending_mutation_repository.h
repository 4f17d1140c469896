// The outbox: one row per local change the server has not confirmed yet,
// ordered by a local enqueue sequence that never repeats. Every operation
// runs inside the caller's job or transaction and opens none.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/local_sync_types.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace corvane {

// Decodes a JSON column's text before it is written; a malformed text throws
// JsonFormatError "Invalid JSON for <label>: <parser message>".
void validateJsonPayload(const QString& text, const QString& label);

class PendingMutationRepository {
public:
    static constexpr const char* changedFieldsLabel = "pending_mutations.changed_fields_json";

    explicit PendingMutationRepository(AppDatabase& db, const Clock& clock = Clock::system())
        : db_(db), clock_(clock)
    {
    }

    // Inserts a row with the next local sequence number: blocked when a
    // dependency is given, else queued. Returns the row as stored.
    PendingMutation enqueueMutationInCurrentTransaction(
        SqlConnection& connection, const std::optional<QString>& accountId, std::optional<qint64> baseRowVersion,
        const QString& changedFieldsJson, const QString& clientMutationId,
        const std::optional<QString>& dependencyMutationId, const std::optional<QString>& deviceId,
        const QString& entityId, SyncEntityType entityType, PendingMutationOperation operation);

    // Rewrites a row's operation and fields. dependencyMutationId: absent
    // (status kept), none (queued, or failed when a needed base is missing),
    // or an id (blocked behind it).
    void updateMutationPayloadInCurrentTransaction(
        SqlConnection& connection, const QString& changedFieldsJson, const QString& clientMutationId,
        const std::optional<std::optional<QString>>& dependencyMutationId, PendingMutationOperation operation);

    void deleteMutationsForEntityInCurrentTransaction(SqlConnection& connection, SyncEntityType entityType,
                                                      const QString& entityId);
    std::optional<PendingMutation> getById(SqlConnection& connection, const QString& clientMutationId);
    // Every row of the entity, any status, in enqueue order.
    std::vector<PendingMutation> listForEntity(SqlConnection& connection, SyncEntityType entityType,
                                               const QString& entityId);
    void markFailed(SqlConnection& connection, const QString& clientMutationId,
                    const std::optional<QString>& errorCode, const std::optional<QString>& errorMessage);

private:
    qint64 nextLocalEnqueueSeq(SqlConnection& connection, qint64 now);

    AppDatabase& db_;
    const Clock& clock_;
};

}  // namespace corvane
