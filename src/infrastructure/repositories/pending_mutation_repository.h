// The outbox: one row per local change the server has not confirmed yet,
// ordered by a local enqueue sequence that never repeats. Every operation
// runs inside the caller's job or transaction and opens none.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/local_sync_types.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// What the auto-sync dispatcher watches of the active outbox (queued,
// retryScheduled, processing and blocked rows), read in one query.
struct PendingOutboxActivitySignal {
    qint64 pendingOutboxCount = 0;
    std::optional<qint64> highestLocalEnqueueSeq;
    qint64 unblockedQueuedCount = 0;
    qint64 unblockedRetryScheduledCount = 0;
    qint64 unblockedRetryWithoutRetryAfterCount = 0;
    std::optional<qint64> earliestRetryAfterAt;
    qint64 unblockedProcessingCount = 0;
    std::optional<qint64> earliestProcessingUpdatedAt;

    bool operator==(const PendingOutboxActivitySignal& other) const = default;
};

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
    static std::optional<PendingMutation> getById(SqlConnection& connection, const QString& clientMutationId);
    // Every row of the entity, any status, in enqueue order.
    static std::vector<PendingMutation> listForEntity(SqlConnection& connection, SyncEntityType entityType,
                                               const QString& entityId);

    // Rows without dependency that are queued or retryScheduled (due, or
    // ignoreRetryAfter), or processing since staleProcessingBefore or earlier;
    // in enqueue order, at most limit.
    static std::vector<PendingMutation> listReadyForProcessing(SqlConnection& connection, qint64 now,
                                                               bool ignoreRetryAfter, int limit,
                                                               qint64 staleProcessingBefore);
    static bool hasReadyForProcessing(SqlConnection& connection, qint64 now, qint64 staleProcessingBefore);

    // The status transitions of a push.
    void markProcessing(SqlConnection& connection, const QString& clientMutationId);
    void scheduleRetry(SqlConnection& connection, const QString& clientMutationId,
                       const std::optional<QString>& errorCode, const std::optional<QString>& errorMessage,
                       qint64 retryAfterAt);
    void markQueued(SqlConnection& connection, const QString& clientMutationId,
                    const std::optional<QString>& errorCode, const std::optional<QString>& errorMessage);
    void markFailed(SqlConnection& connection, const QString& clientMutationId,
                    const std::optional<QString>& errorCode, const std::optional<QString>& errorMessage);

    // Settles the rows waiting for the mutation, then deletes it.
    void completeMutationInCurrentTransaction(SqlConnection& connection, const QString& clientMutationId,
                                              std::optional<qint64> resolvedRowVersion);
    // Releases each blocked row waiting for the mutation, handing it the
    // resolved row version when it needs one; returns the rows changed.
    int unblockDependentMutations(SqlConnection& connection, const QString& clientMutationId,
                                  std::optional<qint64> resolvedRowVersion);
    static std::vector<PendingMutation> listDependents(SqlConnection& connection, const QString& clientMutationId);

    static qint64 countFailedMutations(SqlConnection& connection);
    static qint64 countPendingOutboxMutations(SqlConnection& connection);
    static PendingOutboxActivitySignal pendingOutboxActivity(SqlConnection& connection);
    // The earliest time a row without dependency becomes ready by itself.
    static std::optional<qint64> earliestAutoSyncWakeUpAt(SqlConnection& connection, qint64 now);

    // Streams over the active outbox; equal consecutive values are dropped.
    std::unique_ptr<WatchedQuery<qint64>> watchPendingOutboxMutationCount();
    std::unique_ptr<WatchedQuery<PendingOutboxActivitySignal>> watchPendingOutboxActivity();

    // A processing row whose attempt began this long ago counts as abandoned.
    static constexpr qint64 staleProcessingMs = 120'000;

private:
    void setStatus(SqlConnection& connection, const QString& clientMutationId, PendingMutationStatus status,
                   const std::optional<QString>& errorCode, const std::optional<QString>& errorMessage,
                   std::optional<qint64> retryAfterAt);
    qint64 nextLocalEnqueueSeq(SqlConnection& connection, qint64 now);

    AppDatabase& db_;
    const Clock& clock_;
};

}  // namespace corvane
