/*
 * Keeps at most one job per dedupe key by looking the key up before inserting. A caller first
 * ensures the job, makes the copy, then marks the job completed with the copy's id, all on its own
 * connection.
 */
#include "infrastructure/repositories/sync/conflict_fork_job_repository.h"

namespace corvane {

ConflictForkJob ConflictForkJobRepository::ensurePendingJob(SqlConnection& connection, const WriteContext& context,
                                                            const ConflictForkJobRequest& request)
{
    // An existing job is returned untouched, whatever its status, and the other fields of the
    // request are then ignored.
    if (std::optional<ConflictForkJob> existing = getByDedupeKey(connection, request.dedupeKey)) {
        return *existing;
    }
    // The clock is read once, so both time stamps of a new row are equal.
    const qint64 now = context.now();
    ConflictForkJobsCompanion row =
        ConflictForkJobsCompanion::insert(request.dedupeKey, request.accountId, request.originalConversationId,
                                          request.sourceDeviceId, request.conflictKind, now, now);
    // There is no copy yet, so the column is written as NULL until markCompleted fills it.
    row.forkedConversationId = std::optional<QString>();
    row.sourceDeviceName = request.sourceDeviceName;
    row.remoteRowVersion = request.remoteRowVersion;
    row.remoteCommitId = request.remoteCommitId;
    connection.insert(row);
    // Read back so that the caller gets the stored row, including columns not set here. The
    // dereference relies on the insert just above.
    return *getByDedupeKey(connection, request.dedupeKey);
}

std::optional<ConflictForkJob> ConflictForkJobRepository::getByDedupeKey(SqlConnection& connection,
                                                                       const QString& dedupeKey)
{
    return connection.selectFirstRow<ConflictForkJob>(
        QStringLiteral("SELECT * FROM conflict_fork_jobs WHERE dedupe_key = ?"), {dedupeKey});
}

// Only the copy's id, the status and the update time are set. A key without a job matches no row.
void ConflictForkJobRepository::markCompleted(SqlConnection& connection, const WriteContext& context,
                                              const QString& dedupeKey, const QString& forkedConversationId)
{
    ConflictForkJobsCompanion change;
    change.forkedConversationId = std::optional<QString>(forkedConversationId);
    change.status = ConflictForkJobStatus::completed;
    change.updatedAt = context.now();
    connection.update(change, QStringLiteral("dedupe_key = ?"), {dedupeKey});
}

}  // namespace corvane
