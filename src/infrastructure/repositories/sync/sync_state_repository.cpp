/*
 * Keeps the sync_state row of an account. The static forms run the SQL on the connection they are
 * given, and the task-returning forms of the same names queue them on db_, the writes in a
 * transaction. The update forms first make sure the row exists and then change just the columns
 * they set, while upsertSyncState resets the progress as a whole. Times for created_at and
 * updated_at come from the write context's clock.
 */
#include "infrastructure/repositories/sync/sync_state_repository.h"

namespace corvane {

namespace {

const QString kWhereAccount = QStringLiteral("account_id = ?");

// An UPDATE that matches no row changes nothing and raises no error, so without this step the
// progress of a new account would be lost silently.
void ensureRowExists(SqlConnection& connection, const WriteContext& context, const QString& accountId)
{
    if (!SyncStateRepository::getByAccountId(connection, accountId)) {
        connection.insert(SyncStatesCompanion::insert(accountId, context.now(), context.now()));
    }
}

}  // namespace

std::optional<SyncState> SyncStateRepository::getByAccountId(SqlConnection& connection, const QString& accountId)
{
    return connection.selectFirstRow<SyncState>(QStringLiteral("SELECT * FROM sync_state WHERE account_id = ?"),
                                                {accountId});
}

void SyncStateRepository::upsertSyncState(SqlConnection& connection, const WriteContext& context,
                                          const SyncStateUpsert& upsert)
{
    const qint64 now = context.now();
    // The row is read first for its creation time alone. The write below carries created_at, so
    // passing now every time would overwrite it on each reset.
    const std::optional<SyncState> existing = getByAccountId(connection, upsert.accountId);
    SyncStatesCompanion row =
        SyncStatesCompanion::insert(upsert.accountId, existing ? existing->createdAt : now, now);
    row.lastAppliedCommitId = std::optional<qint64>(0);
    // An empty optional is a present value that writes NULL, so it clears what an existing row
    // holds. A field left unassigned would be absent and the old value would stay.
    row.currentPullWatermarkCommitId = std::optional<qint64>();
    row.lastSuccessfulPushAt = std::optional<qint64>();
    row.lastSuccessfulPullAt = std::optional<qint64>();
    row.backoffUntil = std::optional<qint64>();
    row.bootstrapState = upsert.bootstrapState;
    // Left out of the insert, the column is not part of the conflict's update either.
    row.syncGenerationId = upsert.syncGenerationId;
    connection.insertOnConflictUpdate(row);
}

// Both values are written as given, without a comparison with the stored cursor. A none stores
// NULL; it does not mean that the column keeps its value.
void SyncStateRepository::updateCursor(SqlConnection& connection, const WriteContext& context,
                                       const QString& accountId, std::optional<qint64> watermarkCommitId,
                                       std::optional<qint64> lastAppliedCommitId)
{
    ensureRowExists(connection, context, accountId);
    SyncStatesCompanion change;
    change.currentPullWatermarkCommitId = watermarkCommitId;
    change.lastAppliedCommitId = lastAppliedCommitId;
    change.updatedAt = context.now();
    connection.update(change, kWhereAccount, {accountId});
}

// Moves the cursor and clears the watermark in one UPDATE, so the two cannot disagree. With
// watermark 120 and last applied 100, a call with 120 leaves 120 and NULL. The pull time is the
// caller's, while updated_at is read from the clock here; push time and backoff are not touched.
void SyncStateRepository::updatePullSuccess(SqlConnection& connection, const WriteContext& context,
                                            const QString& accountId, qint64 lastAppliedCommitId, qint64 pulledAt)
{
    ensureRowExists(connection, context, accountId);
    SyncStatesCompanion change;
    change.lastAppliedCommitId = std::optional<qint64>(lastAppliedCommitId);
    change.lastSuccessfulPullAt = std::optional<qint64>(pulledAt);
    change.currentPullWatermarkCommitId = std::optional<qint64>();
    change.updatedAt = context.now();
    connection.update(change, kWhereAccount, {accountId});
}

// Writes just the ready state and leaves cursor and generation alone. Setting another state goes
// through upsertSyncState, which also resets the cursor.
void SyncStateRepository::updateBootstrapState(SqlConnection& connection, const WriteContext& context,
                                               const QString& accountId)
{
    ensureRowExists(connection, context, accountId);
    SyncStatesCompanion change;
    change.bootstrapState = SyncBootstrapState::ready;
    change.updatedAt = context.now();
    connection.update(change, kWhereAccount, {accountId});
}

QCoro::Task<std::optional<SyncState>> SyncStateRepository::getByAccountId(QString accountId)
{
    return db_.execute([accountId](SqlConnection& c) { return getByAccountId(c, accountId); });
}

QCoro::Task<> SyncStateRepository::upsertSyncState(SyncStateUpsert upsert)
{
    // The lookup of created_at and the write that uses it share one transaction. The lambda holds
    // copies, since it may run after this function has returned.
    return db_.transaction(
        [ctx = context(), upsert](SqlConnection& c) { upsertSyncState(c, ctx, upsert); });
}

QCoro::Task<> SyncStateRepository::updateCursor(QString accountId, std::optional<qint64> watermarkCommitId,
                                                std::optional<qint64> lastAppliedCommitId)
{
    // The transaction joins the creation of a missing row with its update, so a failure between
    // them leaves no fresh row without its cursor.
    return db_.transaction([ctx = context(), accountId, watermarkCommitId, lastAppliedCommitId](SqlConnection& c) {
        updateCursor(c, ctx, accountId, watermarkCommitId, lastAppliedCommitId);
    });
}

QCoro::Task<> SyncStateRepository::updatePullSuccess(QString accountId, qint64 lastAppliedCommitId, qint64 pulledAt)
{
    return db_.transaction([ctx = context(), accountId, lastAppliedCommitId, pulledAt](SqlConnection& c) {
        updatePullSuccess(c, ctx, accountId, lastAppliedCommitId, pulledAt);
    });
}

QCoro::Task<> SyncStateRepository::updateBootstrapState(QString accountId)
{
    return db_.transaction(
        [ctx = context(), accountId](SqlConnection& c) { updateBootstrapState(c, ctx, accountId); });
}

}  // namespace corvane
