/*
 * Stores conflicts for a later decision and lists those still open; an entry is open exactly while
 * its resolved_at is NULL. The static functions hold the SQL and work on the caller's connection,
 * and the async forms wrap them in a database job, using a transaction for writes. Staging reads
 * the old entry before it writes, so both steps belong in one transaction.
 */
#include "infrastructure/repositories/sync/conflict_staging_repository.h"

#include "infrastructure/repositories/sync/pending_mutation_repository.h"

namespace corvane {

void ConflictStagingRepository::stageConflictInCurrentTransaction(SqlConnection& connection,
                                                                  const WriteContext& context,
                                                                  const ConflictStagingRequest& request)
{
    // Both texts are checked before the first database access, so a refused snapshot leaves an
    // existing entry as it was.
    validateJsonPayload(request.remoteSnapshotJson, QString::fromLatin1(remoteSnapshotLabel));
    if (request.localSnapshotJson) {
        validateJsonPayload(*request.localSnapshotJson, QString::fromLatin1(localSnapshotLabel));
    }
    // The old entry is read for its detection time only: staged at 1000 and again at 5000, it
    // keeps 1000, while the snapshots and the remote version are replaced.
    const std::optional<ConflictStagingEntry> existing = getById(connection, request.entryId);
    ConflictStagingEntriesCompanion row = ConflictStagingEntriesCompanion::insert(
        request.entryId, request.entityType, request.entityId, request.conflictKind, request.remoteSnapshotJson,
        existing ? existing->detectedAt : context.now());
    row.accountId = request.accountId;
    row.remoteRowVersion = request.remoteRowVersion;
    row.localSnapshotJson = request.localSnapshotJson;
    // Staged again, a resolved entry is open again.
    row.resolvedAt = std::optional<qint64>();
    connection.insertOnConflictUpdate(row);
}

std::optional<ConflictStagingEntry> ConflictStagingRepository::getById(SqlConnection& connection,
                                                                     const QString& entryId)
{
    return connection.selectFirstRow<ConflictStagingEntry>(QStringLiteral("SELECT * FROM conflict_staging WHERE id = ?"),
                                                           {entryId});
}

// Entries detected at the same time are ordered by id, which keeps the list stable between reads.
std::vector<ConflictStagingEntry> ConflictStagingRepository::listUnresolvedConflicts(SqlConnection& connection)
{
    return connection.selectRows<ConflictStagingEntry>(
        QStringLiteral("SELECT * FROM conflict_staging WHERE resolved_at IS NULL ORDER BY detected_at DESC, id"));
}

// Changes the resolution time alone; an id without an entry matches no row.
void ConflictStagingRepository::markResolved(SqlConnection& connection, const QString& entryId, qint64 resolvedAt)
{
    ConflictStagingEntriesCompanion change;
    change.resolvedAt = std::optional<qint64>(resolvedAt);
    connection.update(change, QStringLiteral("id = ?"), {entryId});
}

QCoro::Task<> ConflictStagingRepository::stageConflict(ConflictStagingRequest request)
{
    // The context and the request are captured by value, because the job may run after this
    // function has returned. The context carries no id generator, as the caller supplies the
    // entry's id.
    return db_.transaction(
        [ctx = context(), request](SqlConnection& c) { stageConflictInCurrentTransaction(c, ctx, request); });
}

QCoro::Task<std::optional<ConflictStagingEntry>> ConflictStagingRepository::getById(QString entryId)
{
    return db_.execute([entryId](SqlConnection& c) { return getById(c, entryId); });
}

QCoro::Task<std::vector<ConflictStagingEntry>> ConflictStagingRepository::listUnresolvedConflicts()
{
    return db_.execute([](SqlConnection& c) { return listUnresolvedConflicts(c); });
}

QCoro::Task<> ConflictStagingRepository::markResolved(QString entryId, qint64 resolvedAt)
{
    return db_.transaction(
        [entryId, resolvedAt](SqlConnection& c) { markResolved(c, entryId, resolvedAt); });
}

}  // namespace corvane
