/*
 * Stores outbox rows and decides their status from their dependency and base version. Enqueueing
 * checks the payload, takes a number from a counter table, inserts the row and reads it back. A
 * rewrite changes only the columns set on its companion object, so the sequence number and thus
 * the row's place in the order stay the same. Timestamps come from clock_, and the steps of a
 * method belong together in the caller's transaction.
 */
#include "infrastructure/repositories/pending_mutation_repository.h"

#include "core/utils/json.h"
#include "core/utils/time_utils.h"

namespace corvane {

namespace {

const QString kPendingMutations = QStringLiteral("pending_mutations");
const QString kEnqueueCounterName = QStringLiteral("pending_mutations_local_enqueue_seq");
const QString kMissingDependencyBase = QStringLiteral("missing_dependency_base_row_version");
const QString kMissingDependencyBaseMessage =
    QStringLiteral("Dependent mutation cannot be pushed without the row version resolved by its dependency.");

}  // namespace

void validateJsonPayload(const QString& text, const QString& label)
{
    try {
        // The parsed value is discarded, as only the exception matters. An array or plain value
        // passes too; whether the text is an object is not checked here.
        parseJson(text);
    } catch (const JsonFormatError& error) {
        throw JsonFormatError("Invalid JSON for " + label.toStdString() + ": " + error.what());
    }
}

// Issues the next number from a counter row kept apart from the mutations, so deleting outbox rows
// does not free their numbers. The first call inserts 0, raises it to 1 and returns 1; the second
// leaves the row in place and returns 2.
qint64 PendingMutationRepository::nextLocalEnqueueSeq(SqlConnection& connection, qint64 now)
{
    const TableSet counters = {QStringLiteral("sync_local_counters")};
    connection.execute(QStringLiteral("INSERT OR IGNORE INTO sync_local_counters (counter_name, last_issued_value, "
                                      "updated_at) VALUES (?, 0, ?)"),
                       {kEnqueueCounterName, now}, counters);
    connection.execute(QStringLiteral("UPDATE sync_local_counters SET last_issued_value = last_issued_value + 1, "
                                      "updated_at = ? WHERE counter_name = ?"),
                       {now, kEnqueueCounterName}, counters);
    // The insert above has made sure the counter row exists, which is why the result is
    // dereferenced without a test.
    return connection
        .selectFirst(QStringLiteral("SELECT last_issued_value FROM sync_local_counters WHERE counter_name = ?"),
                     {kEnqueueCounterName})
        ->integer(QStringLiteral("last_issued_value"));
}

PendingMutation PendingMutationRepository::enqueueMutationInCurrentTransaction(
    SqlConnection& connection, const std::optional<QString>& accountId, std::optional<qint64> baseRowVersion,
    const QString& changedFieldsJson, const QString& clientMutationId,
    const std::optional<QString>& dependencyMutationId, const std::optional<QString>& deviceId,
    const QString& entityId, SyncEntityType entityType, PendingMutationOperation operation)
{
    // Checked before a number is drawn, so a malformed payload throws without touching the
    // counter.
    validateJsonPayload(changedFieldsJson, QLatin1String(changedFieldsLabel));
    const qint64 now = nowMs(clock_);
    const qint64 seq = nextLocalEnqueueSeq(connection, now);
    PendingMutationsCompanion row = PendingMutationsCompanion::insert(
        clientMutationId, entityType, entityId, operation, changedFieldsJson, seq, now, now);
    row.accountId = accountId;
    row.deviceId = deviceId;
    row.baseRowVersion = baseRowVersion;
    // A row with a dependency starts blocked even if it already has a base version.
    row.status = dependencyMutationId ? PendingMutationStatus::blocked : PendingMutationStatus::queued;
    row.dependencyMutationId = dependencyMutationId;
    connection.insert(row);
    // The insert succeeded under this id, so the lookup finds a row. Reading it back also fills
    // the columns not set here.
    return *getById(connection, clientMutationId);
}

void PendingMutationRepository::updateMutationPayloadInCurrentTransaction(
    SqlConnection& connection, const QString& changedFieldsJson, const QString& clientMutationId,
    const std::optional<std::optional<QString>>& dependencyMutationId, PendingMutationOperation operation)
{
    validateJsonPayload(changedFieldsJson, QLatin1String(changedFieldsLabel));
    PendingMutationsCompanion update;
    update.operation = operation;
    update.changedFieldsJson = changedFieldsJson;
    update.updatedAt = nowMs(clock_);
    // Assigning an empty optional writes null, whereas a member left unassigned keeps its column.
    // The rewritten payload thus sheds the error of the old one.
    update.lastErrorCode = std::optional<QString>();
    update.lastErrorMessage = std::optional<QString>();
    // The outer optional tells whether the caller spoke about the dependency at all, the inner one
    // whether there is one. When the outer is empty, status, dependency and retry time stay as
    // stored.
    if (dependencyMutationId) {
        update.dependencyMutationId = *dependencyMutationId;
        if (dependencyMutationId->has_value()) {
            update.status = PendingMutationStatus::blocked;
        } else {
            // A released row must not wait for a retry time set for its former payload.
            update.retryAfterAt = std::optional<qint64>();
            const std::optional<PendingMutation> row = getById(connection, clientMutationId);
            // Tests the new operation against the stored base version, as this rewrite does not
            // supply one. An update turned into a delete is therefore judged as a delete.
            if (row && requiresBaseRowVersion(operation) && !row->baseRowVersion) {
                update.status = PendingMutationStatus::failed;
                // Overrides the null set above, so the row shows why it failed.
                update.lastErrorCode = std::optional<QString>(kMissingDependencyBase);
                update.lastErrorMessage = std::optional<QString>(kMissingDependencyBaseMessage);
            } else {
                update.status = PendingMutationStatus::queued;
            }
        }
    }
    connection.update(update, QStringLiteral("client_mutation_id = ?"), {clientMutationId});
}

// Matches on the entity alone, so rows being processed and failed rows go as well. Callers must
// decide beforehand that none is still needed.
void PendingMutationRepository::deleteMutationsForEntityInCurrentTransaction(SqlConnection& connection,
                                                                             SyncEntityType entityType,
                                                                             const QString& entityId)
{
    connection.deleteWhere(PendingMutationsCompanion::schema(), QStringLiteral("entity_type = ? AND entity_id = ?"),
                           {toName(entityType), entityId});
}

std::optional<PendingMutation> PendingMutationRepository::getById(SqlConnection& connection,
                                                                  const QString& clientMutationId)
{
    std::vector<PendingMutation> rows = connection.selectRows<PendingMutation>(
        QStringLiteral("SELECT * FROM pending_mutations WHERE client_mutation_id = ?"), {clientMutationId});
    if (rows.empty()) {
        return std::nullopt;
    }
    // The vector is local and about to be destroyed, so its row is moved out instead of copied.
    return std::move(rows.front());
}

// The recorder relies on this ascending order when it takes the last row as the newest change.
std::vector<PendingMutation> PendingMutationRepository::listForEntity(SqlConnection& connection,
                                                                      SyncEntityType entityType,
                                                                      const QString& entityId)
{
    return connection.selectRows<PendingMutation>(
        QStringLiteral("SELECT * FROM pending_mutations WHERE entity_type = ? AND entity_id = ? "
                       "ORDER BY local_enqueue_seq ASC"),
        {toName(entityType), entityId});
}

// Leaves payload, dependency and base version untouched. Empty error arguments write null and so
// erase an earlier error.
void PendingMutationRepository::markFailed(SqlConnection& connection, const QString& clientMutationId,
                                           const std::optional<QString>& errorCode,
                                           const std::optional<QString>& errorMessage)
{
    PendingMutationsCompanion update;
    update.status = PendingMutationStatus::failed;
    // A failed row has no time to wait for, so a retry time left from an earlier attempt is
    // cleared.
    update.retryAfterAt = std::optional<qint64>();
    update.lastErrorCode = errorCode;
    update.lastErrorMessage = errorMessage;
    update.updatedAt = nowMs(clock_);
    connection.update(update, QStringLiteral("client_mutation_id = ?"), {clientMutationId});
}

}  // namespace corvane
