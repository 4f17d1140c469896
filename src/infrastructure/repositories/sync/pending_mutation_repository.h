// The outbox: one row per local change the server has not confirmed yet,
// ordered by a local enqueue sequence that never repeats. Every operation
// is a function of the connection (and, when it writes, of a write context):
// it runs inside the caller's job or transaction and opens none. An instance
// only makes the watched streams.
#pragma once

#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/local_sync_types.h"
#include "infrastructure/database/write_context.h"
#include "infrastructure/repositories/sync/mutation_dependency.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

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

// A new outbox row.
struct NewPendingMutation {
    QString clientMutationId{};
    SyncEntityType entityType = SyncEntityType::project;
    QString entityId{};
    PendingMutationOperation operation = PendingMutationOperation::create;
    QString changedFieldsJson{};
    std::optional<qint64> baseRowVersion{};
    // Blocked behind this row when given, else queued.
    std::optional<QString> dependencyMutationId{};
    std::optional<QString> accountId{};
    std::optional<QString> deviceId{};
};

// A rewrite of an unsent row's operation and fields.
struct PendingMutationRewrite {
    QString clientMutationId{};
    PendingMutationOperation operation = PendingMutationOperation::update;
    QString changedFieldsJson{};
    // Absent: status kept; none: queued (or failed when a needed base row
    // version is missing); an id: blocked behind it.
    MutationDependency dependency{};
};

class PendingMutationRepository {
public:
    static constexpr const char* changedFieldsLabel = "pending_mutations.changed_fields_json";

    explicit PendingMutationRepository(AppDatabase& db) : db_(db) {}

    // Inserts a row with the next local sequence number. Returns the row as stored.
    static PendingMutation enqueueMutationInCurrentTransaction(SqlConnection& connection, const WriteContext& context,
                                                               const NewPendingMutation& mutation);
    static void updateMutationPayloadInCurrentTransaction(SqlConnection& connection, const WriteContext& context,
                                                          const PendingMutationRewrite& rewrite);
    // Gives the row the next local sequence number, so it is sent after every
    // row recorded before now.
    static void moveToEndOfQueueInCurrentTransaction(SqlConnection& connection, const WriteContext& context,
                                                     const QString& clientMutationId);

    // Every row of the entities, any status.
    static void deleteForEntities(SqlConnection& connection, SyncEntityType entityType, const QStringList& entityIds);
    static void deleteMutationsForEntityInCurrentTransaction(SqlConnection& connection, SyncEntityType entityType,
                                                             const QString& entityId);
    static std::optional<PendingMutation> getById(SqlConnection& connection, const QString& clientMutationId);
    // Every row of the entity, any status, in enqueue order.
    static std::vector<PendingMutation> listForEntity(SqlConnection& connection, SyncEntityType entityType,
                                               const QString& entityId);

    // Rows without dependency that are queued or retryScheduled (due at `now`,
    // or ignoreRetryAfter), or processing since staleProcessingBefore or
    // earlier; in enqueue order, at most limit.
    struct ReadyQuery {
        qint64 now = 0;
        qint64 staleProcessingBefore = 0;
        bool ignoreRetryAfter = false;
        int limit = 1;
    };
    static std::vector<PendingMutation> listReadyForProcessing(SqlConnection& connection, const ReadyQuery& query);
    static bool hasReadyForProcessing(SqlConnection& connection, qint64 now, qint64 staleProcessingBefore);

    // The status transitions of a push.
    static void markProcessing(SqlConnection& connection, const WriteContext& context,
                               const QString& clientMutationId);
    static void scheduleRetry(SqlConnection& connection, const WriteContext& context, const QString& clientMutationId,
                              const std::optional<QString>& errorCode, const std::optional<QString>& errorMessage,
                              qint64 retryAfterAt);
    static void markQueued(SqlConnection& connection, const WriteContext& context, const QString& clientMutationId,
                           const std::optional<QString>& errorCode, const std::optional<QString>& errorMessage);
    static void markFailed(SqlConnection& connection, const WriteContext& context, const QString& clientMutationId,
                           const std::optional<QString>& errorCode, const std::optional<QString>& errorMessage);

    // Settles the rows waiting for the mutation, then deletes it.
    static void completeMutationInCurrentTransaction(SqlConnection& connection, const WriteContext& context,
                                                     const QString& clientMutationId,
                                                     std::optional<qint64> resolvedRowVersion);
    // Releases each blocked row waiting for the mutation, handing it the
    // resolved row version when it needs one; returns the rows changed.
    static int unblockDependentMutations(SqlConnection& connection, const WriteContext& context,
                                         const QString& clientMutationId, std::optional<qint64> resolvedRowVersion);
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
    struct StatusChange {
        PendingMutationStatus status;
        std::optional<QString> errorCode;
        std::optional<QString> errorMessage;
        std::optional<qint64> retryAfterAt;
    };
    static void setStatus(SqlConnection& connection, const WriteContext& context, const QString& clientMutationId,
                          const StatusChange& change);
    static qint64 nextLocalEnqueueSeq(SqlConnection& connection, qint64 now);

    AppDatabase& db_;
};

}  // namespace corvane
