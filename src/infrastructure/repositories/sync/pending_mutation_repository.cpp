/*
 * Keeps the outbox in one table and moves its rows through queued, blocked, processing,
 * retryScheduled and failed with plain SQL statements. A row enters through the enqueue call with
 * a number from a persistent counter, and that number decides the order in which ready rows are
 * listed. A row that names a dependency stays blocked until the row it waits for completes, which
 * either queues it or marks it failed. The counts, the activity signal and the wake-up time are
 * computed from the same rows on each call, so no state is held in memory. Calls that issue
 * several statements open no transaction themselves and count on the caller's to keep the steps
 * together.
 */
#include "infrastructure/repositories/sync/pending_mutation_repository.h"

#include "core/utils/json.h"
#include "infrastructure/repositories/query_helpers.h"

namespace corvane {

namespace {

const QString kPendingMutations = QStringLiteral("pending_mutations");
// Key of the counter's row in sync_local_counters. Renaming it would start a fresh counter at 1,
// and new rows would then sort ahead of those already waiting.
const QString kEnqueueCounterName = QStringLiteral("pending_mutations_local_enqueue_seq");
// Stored as last_error_code from two places, the payload rewrite and the release of dependents, so
// both report the same condition alike.
const QString kMissingDependencyBase = QStringLiteral("missing_dependency_base_row_version");
const QString kMissingDependencyBaseMessage =
    QStringLiteral("Dependent mutation cannot be pushed without the row version resolved by its dependency.");

}  // namespace

// Parsing serves only as the check: the result is dropped and the caller's text is what gets
// stored. The exception is rethrown as the same type, with the label in front to tell which column
// was refused.
void validateJsonPayload(const QString& text, const QString& label)
{
    try {
        parseJson(text);
    } catch (const JsonFormatError& error) {
        throw JsonFormatError("Invalid JSON for " + label.toStdString() + ": " + error.what());
    }
}

// The counter lives in its own table rather than being derived from the highest number in the
// outbox, so deleting the newest row does not free its number for reuse. The increment and the
// read are separate statements, so they must run in one transaction for the value read to be the
// one just issued.
qint64 PendingMutationRepository::nextLocalEnqueueSeq(SqlConnection& connection, qint64 now)
{
    const TableSet counters = {QStringLiteral("sync_local_counters")};
    // Creates the counter at 0 the first time and does nothing afterwards. The first number issued
    // is therefore 1: 0 is inserted, raised to 1, then read back.
    connection.execute(QStringLiteral("INSERT OR IGNORE INTO sync_local_counters (counter_name, last_issued_value, "
                                      "updated_at) VALUES (?, 0, ?)"),
                       {kEnqueueCounterName, now}, counters);
    connection.execute(QStringLiteral("UPDATE sync_local_counters SET last_issued_value = last_issued_value + 1, "
                                      "updated_at = ? WHERE counter_name = ?"),
                       {now, kEnqueueCounterName}, counters);
    // The row is certain to be there because of the insert above, so the result is dereferenced
    // without a check.
    return connection
        .selectFirst(QStringLiteral("SELECT last_issued_value FROM sync_local_counters WHERE counter_name = ?"),
                     {kEnqueueCounterName})
        ->integer(QStringLiteral("last_issued_value"));
}

PendingMutation PendingMutationRepository::enqueueMutationInCurrentTransaction(SqlConnection& connection,
                                                                               const WriteContext& context,
                                                                               const NewPendingMutation& mutation)
{
    // Runs before a sequence number is taken, so malformed JSON throws before anything has been
    // written.
    validateJsonPayload(mutation.changedFieldsJson, QLatin1String(changedFieldsLabel));
    const qint64 now = context.now();
    const qint64 seq = nextLocalEnqueueSeq(connection, now);
    PendingMutationsCompanion row =
        PendingMutationsCompanion::insert(mutation.clientMutationId, mutation.entityType, mutation.entityId,
                                          mutation.operation, mutation.changedFieldsJson, seq, now, now);
    row.accountId = mutation.accountId;
    row.deviceId = mutation.deviceId;
    row.baseRowVersion = mutation.baseRowVersion;
    // Status and dependency are set together: listReadyForProcessing requires a null dependency,
    // and listDependents finds only rows that are blocked.
    row.status = mutation.dependencyMutationId ? PendingMutationStatus::blocked : PendingMutationStatus::queued;
    row.dependencyMutationId = mutation.dependencyMutationId;
    connection.insert(row);
    // Read back so the caller gets the stored values, including columns not set here. The row was
    // just inserted under this id, hence the unchecked dereference.
    return *getById(connection, mutation.clientMutationId);
}

// Replaces the operation and payload in place, keeping the row's sequence number and base row
// version. Only assigned fields are written, so with an absent dependency the status, retry time
// and dependency stay as they are.
void PendingMutationRepository::updateMutationPayloadInCurrentTransaction(SqlConnection& connection,
                                                                          const WriteContext& context,
                                                                          const PendingMutationRewrite& rewrite)
{
    validateJsonPayload(rewrite.changedFieldsJson, QLatin1String(changedFieldsLabel));
    PendingMutationsCompanion update;
    update.operation = rewrite.operation;
    update.changedFieldsJson = rewrite.changedFieldsJson;
    update.updatedAt = context.now();
    // An assigned empty optional writes NULL, unlike a field left untouched. The old error
    // described the previous payload, so it goes; the failed branch below overwrites these two
    // again.
    update.lastErrorCode = std::optional<QString>();
    update.lastErrorMessage = std::optional<QString>();
    if (rewrite.dependency.isGiven()) {
        update.dependencyMutationId = rewrite.dependency.id();
        if (rewrite.dependency.id().has_value()) {
            update.status = PendingMutationStatus::blocked;
        } else {
            // The row no longer waits for anything, so an earlier retry time must not delay it.
            update.retryAfterAt = std::optional<qint64>();
            // The rewrite carries no base row version, so the stored one has to be looked up. With
            // the dependency gone, nothing will supply it later.
            const std::optional<PendingMutation> row = getById(connection, rewrite.clientMutationId);
            // Tests the new operation, not the stored one. If it needs a base, a row holding
            // version 7 is queued, while a row holding none becomes failed. When no row has this
            // id, the update below matches nothing, whichever branch ran.
            if (row && requiresBaseRowVersion(rewrite.operation) && !row->baseRowVersion) {
                update.status = PendingMutationStatus::failed;
                update.lastErrorCode = std::optional<QString>(kMissingDependencyBase);
                update.lastErrorMessage = std::optional<QString>(kMissingDependencyBaseMessage);
            } else {
                update.status = PendingMutationStatus::queued;
            }
        }
    }
    connection.update(update, QStringLiteral("client_mutation_id = ?"), {rewrite.clientMutationId});
}

// Changes only the position, not the status or dependency. With the counter at 9, a row numbered 3
// becomes 10, and 3 is left as a gap.
void PendingMutationRepository::moveToEndOfQueueInCurrentTransaction(SqlConnection& connection,
                                                                    const WriteContext& context,
                                                                    const QString& clientMutationId)
{
    PendingMutationsCompanion update;
    update.localEnqueueSeq = nextLocalEnqueueSeq(connection, context.now());
    update.updatedAt = context.now();
    connection.update(update, QStringLiteral("client_mutation_id = ?"), {clientMutationId});
}

// Removes the rows without settling those that wait for them, as
// completeMutationInCurrentTransaction would. A row of another entity blocked behind a deleted one
// keeps its dependency.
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
    return connection.selectFirstRow<PendingMutation>(
        QStringLiteral("SELECT * FROM pending_mutations WHERE client_mutation_id = ?"),
        {clientMutationId});
}

std::vector<PendingMutation> PendingMutationRepository::listForEntity(SqlConnection& connection,
                                                                      SyncEntityType entityType,
                                                                      const QString& entityId)
{
    return connection.selectRows<PendingMutation>(
        QStringLiteral("SELECT * FROM pending_mutations WHERE entity_type = ? AND entity_id = ? "
                       "ORDER BY local_enqueue_seq ASC"),
        {toName(entityType), entityId});
}

// The null dependency is required for both branches of the status test, so a row still waiting for
// another is never returned. Nothing is claimed here: a row stays ready until markProcessing or
// another transition changes it.
std::vector<PendingMutation> PendingMutationRepository::listReadyForProcessing(SqlConnection& connection,
                                                                               const ReadyQuery& query)
{
    // ignoreRetryAfter bypasses only the retry time, not the age test for processing rows. With
    // staleProcessingBefore at 380000, a processing row updated at 380000 is returned and one
    // updated at 380001 is not.
    return connection.selectRows<PendingMutation>(
        QStringLiteral("SELECT * FROM pending_mutations\n"
                       "WHERE dependency_mutation_id IS NULL\n"
                       "AND ((status IN ('queued', 'retryScheduled')\n"
                       "      AND (? = 1 OR retry_after_at IS NULL OR retry_after_at <= ?))\n"
                       "  OR (status = 'processing' AND updated_at <= ?))\n"
                       "ORDER BY local_enqueue_seq ASC\n"
                       "LIMIT ?"),
        {sqlBool(query.ignoreRetryAfter), query.now, query.staleProcessingBefore, static_cast<qint64>(query.limit)});
}

bool PendingMutationRepository::hasReadyForProcessing(SqlConnection& connection, qint64 now,
                                                      qint64 staleProcessingBefore)
{
    // Uses the ReadyQuery defaults, so it reads one row at most and respects retry times. Sharing
    // the query keeps this answer in line with what the list would return.
    return !listReadyForProcessing(connection, {.now = now, .staleProcessingBefore = staleProcessingBefore}).empty();
}

// Written as SQL because the attempt count is raised from its stored value. The updated_at set
// here is the start of the attempt, from which listReadyForProcessing and earliestAutoSyncWakeUpAt
// judge whether it has gone stale.
void PendingMutationRepository::markProcessing(SqlConnection& connection, const WriteContext& context,
                                               const QString& clientMutationId)
{
    connection.execute(QStringLiteral("UPDATE pending_mutations SET status = ?, attempt_count = attempt_count + 1, "
                                      "retry_after_at = NULL, updated_at = ? WHERE client_mutation_id = ?"),
                       {toName(PendingMutationStatus::processing), context.now(), clientMutationId},
                       {kPendingMutations});
}

void PendingMutationRepository::scheduleRetry(SqlConnection& connection, const WriteContext& context,
                                              const QString& clientMutationId,
                                              const std::optional<QString>& errorCode,
                                              const std::optional<QString>& errorMessage, qint64 retryAfterAt)
{
    setStatus(connection, context, clientMutationId,
              {PendingMutationStatus::retryScheduled, errorCode, errorMessage, retryAfterAt});
}

void PendingMutationRepository::markQueued(SqlConnection& connection, const WriteContext& context,
                                           const QString& clientMutationId, const std::optional<QString>& errorCode,
                                           const std::optional<QString>& errorMessage)
{
    setStatus(connection, context, clientMutationId,
              {PendingMutationStatus::queued, errorCode, errorMessage, std::nullopt});
}

void PendingMutationRepository::markFailed(SqlConnection& connection, const WriteContext& context,
                                           const QString& clientMutationId, const std::optional<QString>& errorCode,
                                           const std::optional<QString>& errorMessage)
{
    setStatus(connection, context, clientMutationId,
              {PendingMutationStatus::failed, errorCode, errorMessage, std::nullopt});
}

// Writes all the columns of the change each time, so an error or retry time that is not given is
// cleared rather than kept. The dependency and attempt count are untouched, and the row's current
// status is not checked.
void PendingMutationRepository::setStatus(SqlConnection& connection, const WriteContext& context,
                                          const QString& clientMutationId, const StatusChange& change)
{
    PendingMutationsCompanion update;
    update.status = change.status;
    update.retryAfterAt = change.retryAfterAt;
    update.lastErrorCode = change.errorCode;
    update.lastErrorMessage = change.errorMessage;
    update.updatedAt = context.now();
    connection.update(update, QStringLiteral("client_mutation_id = ?"), {clientMutationId});
}

// A dependent that could not be released keeps the id of the row deleted here, so a dependency id
// may name a row that is gone.
void PendingMutationRepository::completeMutationInCurrentTransaction(SqlConnection& connection,
                                                                     const WriteContext& context,
                                                                     const QString& clientMutationId,
                                                                     std::optional<qint64> resolvedRowVersion)
{
    unblockDependentMutations(connection, context, clientMutationId, resolvedRowVersion);
    connection.deleteWhere(PendingMutationsCompanion::schema(), QStringLiteral("client_mutation_id = ?"),
                           {clientMutationId});
}

// Releases direct dependents only. If B waits for A and C waits for B, completing A queues B,
// while C stays blocked until B completes.
int PendingMutationRepository::unblockDependentMutations(SqlConnection& connection, const WriteContext& context,
                                                         const QString& clientMutationId,
                                                         std::optional<qint64> resolvedRowVersion)
{
    int changed = 0;
    // The dependents are read into a vector first, so changing their status inside the loop does
    // not disturb the iteration.
    for (const PendingMutation& dependent : listDependents(connection, clientMutationId)) {
        // A base the row already has is never replaced. With a resolved version of 8, a row
        // holding 5 keeps 5, and a row that needs a base but has none gets 8. If no version was
        // resolved, the latter fails and the former is still queued.
        const bool needsBase = requiresBaseRowVersion(dependent.operation) && !dependent.baseRowVersion;
        PendingMutationsCompanion update;
        update.retryAfterAt = std::optional<qint64>();
        update.updatedAt = context.now();
        if (needsBase && !resolvedRowVersion) {
            // The dependency stays recorded: it explains why the row cannot be sent.
            update.status = PendingMutationStatus::failed;
            update.lastErrorCode = std::optional<QString>(kMissingDependencyBase);
            update.lastErrorMessage = std::optional<QString>(kMissingDependencyBaseMessage);
        } else {
            update.status = PendingMutationStatus::queued;
            update.dependencyMutationId = std::optional<QString>();
            update.lastErrorCode = std::optional<QString>();
            update.lastErrorMessage = std::optional<QString>();
            if (needsBase) {
                update.baseRowVersion = resolvedRowVersion;
            }
        }
        // Rows marked failed count as well, so the result is not the number of rows now ready to
        // send.
        changed += static_cast<int>(
            connection.update(update, QStringLiteral("client_mutation_id = ?"), {dependent.clientMutationId}));
    }
    return changed;
}

// Limited to blocked rows, so a dependent that already failed is not picked up again, even though
// it still records its dependency.
std::vector<PendingMutation> PendingMutationRepository::listDependents(SqlConnection& connection,
                                                                       const QString& clientMutationId)
{
    return connection.selectRows<PendingMutation>(
        QStringLiteral("SELECT * FROM pending_mutations WHERE dependency_mutation_id = ? AND status = ? "
                       "ORDER BY local_enqueue_seq ASC"),
        {clientMutationId, toName(PendingMutationStatus::blocked)});
}

// An aggregate without GROUP BY yields one row even for an empty table, which makes the
// dereference sound here and in the queries below.
qint64 PendingMutationRepository::countFailedMutations(SqlConnection& connection)
{
    return connection
        .selectFirst(QStringLiteral("SELECT COUNT(*) AS failed_count FROM pending_mutations WHERE status = ?"),
                     {toName(PendingMutationStatus::failed)})
        ->integer(QStringLiteral("failed_count"));
}

// Failed rows are left out, so this and countFailedMutations never count the same row.
qint64 PendingMutationRepository::countPendingOutboxMutations(SqlConnection& connection)
{
    return connection
        .selectFirst(QStringLiteral("SELECT COUNT(*) AS pending_count FROM pending_mutations\n"
                                    "WHERE status IN ('queued', 'retryScheduled', 'processing', 'blocked')"))
        ->integer(QStringLiteral("pending_count"));
}

// Blocked rows add to the total and to the highest sequence number, but not to the unblocked
// figures. With queued row 4, blocked row 5 and retryScheduled row 6 due at 900, the result is 3
// pending, highest 6, one unblocked queued, one unblocked retry, and 900 as the earliest retry.
PendingOutboxActivitySignal PendingMutationRepository::pendingOutboxActivity(SqlConnection& connection)
{
    // SUM over no rows is NULL, so the sums are coalesced to 0, whereas MAX and MIN stay NULL to
    // mean there is no such row. MIN also skips NULL retry times, which is why retries without a
    // time have a count of their own.
    static const QString sql = QStringLiteral(
        "SELECT\n"
        "  COUNT(*) AS pending_count,\n"
        "  MAX(local_enqueue_seq) AS highest_local_enqueue_seq,\n"
        "  COALESCE(SUM(CASE WHEN status = 'queued' AND dependency_mutation_id IS NULL THEN 1 ELSE 0 END), 0)\n"
        "    AS unblocked_queued_count,\n"
        "  COALESCE(SUM(CASE WHEN status = 'retryScheduled' AND dependency_mutation_id IS NULL THEN 1 ELSE 0 END), 0)\n"
        "    AS unblocked_retry_scheduled_count,\n"
        "  COALESCE(SUM(CASE WHEN status = 'retryScheduled' AND dependency_mutation_id IS NULL\n"
        "    AND retry_after_at IS NULL THEN 1 ELSE 0 END), 0) AS unblocked_retry_without_retry_after_count,\n"
        "  MIN(CASE WHEN status = 'retryScheduled' AND dependency_mutation_id IS NULL THEN retry_after_at END)\n"
        "    AS earliest_retry_after_at,\n"
        "  COALESCE(SUM(CASE WHEN status = 'processing' AND dependency_mutation_id IS NULL THEN 1 ELSE 0 END), 0)\n"
        "    AS unblocked_processing_count,\n"
        "  MIN(CASE WHEN status = 'processing' AND dependency_mutation_id IS NULL THEN updated_at END)\n"
        "    AS earliest_processing_updated_at\n"
        "FROM pending_mutations\n"
        "WHERE status IN ('queued', 'retryScheduled', 'processing', 'blocked')");
    const SqlRow row = *connection.selectFirst(sql);
    PendingOutboxActivitySignal signal;
    signal.pendingOutboxCount = row.integer(QStringLiteral("pending_count"));
    signal.highestLocalEnqueueSeq = row.integerOrNull(QStringLiteral("highest_local_enqueue_seq"));
    signal.unblockedQueuedCount = row.integer(QStringLiteral("unblocked_queued_count"));
    signal.unblockedRetryScheduledCount = row.integer(QStringLiteral("unblocked_retry_scheduled_count"));
    signal.unblockedRetryWithoutRetryAfterCount =
        row.integer(QStringLiteral("unblocked_retry_without_retry_after_count"));
    signal.earliestRetryAfterAt = row.integerOrNull(QStringLiteral("earliest_retry_after_at"));
    signal.unblockedProcessingCount = row.integer(QStringLiteral("unblocked_processing_count"));
    signal.earliestProcessingUpdatedAt = row.integerOrNull(QStringLiteral("earliest_processing_updated_at"));
    return signal;
}

// Takes the earlier of the next retry and the moment a processing row turns stale. With a retry
// due at 250000 and an attempt begun at 100000, the answer is 100000 + 120000 = 220000. A retry
// without a time counts as due now. Queued rows are not considered, so an outbox holding only
// those gives nullopt, and the result can lie in the past.
std::optional<qint64> PendingMutationRepository::earliestAutoSyncWakeUpAt(SqlConnection& connection, qint64 now)
{
    return connection
        .selectFirst(QStringLiteral("SELECT MIN(wake_up_at) AS wake_up_at FROM (\n"
                                    "  SELECT COALESCE(retry_after_at, ?) AS wake_up_at FROM pending_mutations\n"
                                    "  WHERE status = 'retryScheduled' AND dependency_mutation_id IS NULL\n"
                                    "  UNION ALL\n"
                                    "  SELECT updated_at + ? AS wake_up_at FROM pending_mutations\n"
                                    "  WHERE status = 'processing' AND dependency_mutation_id IS NULL\n"
                                    ")"),
                     {now, staleProcessingMs})
        ->integerOrNull(QStringLiteral("wake_up_at"));
}

// A row going from queued to processing leaves this count unchanged, so that step shows up only in
// the activity stream below.
std::unique_ptr<WatchedQuery<qint64>> PendingMutationRepository::watchPendingOutboxMutationCount()
{
    return db_.watch<qint64>({kPendingMutations}, &PendingMutationRepository::countPendingOutboxMutations, true);
}

std::unique_ptr<WatchedQuery<PendingOutboxActivitySignal>> PendingMutationRepository::watchPendingOutboxActivity()
{
    return db_.watch<PendingOutboxActivitySignal>({kPendingMutations},
                                                  &PendingMutationRepository::pendingOutboxActivity, true);
}

// Like the single-entity deletion, this does not release rows that wait for the deleted ones.
void PendingMutationRepository::deleteForEntities(SqlConnection& connection, SyncEntityType entityType,
                                                  const QStringList& entityIds)
{
    query_helpers::deleteEntityRows(connection, QStringLiteral("pending_mutations"), toName(entityType), entityIds);
}

}  // namespace corvane
