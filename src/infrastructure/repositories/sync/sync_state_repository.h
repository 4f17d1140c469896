// The sync engine's progress per cloud account (table sync_state): the
// generation it follows, the pull cursor and the bootstrap state. The
// synchronous forms run inside the caller's job or transaction; an update of
// a missing row creates it first (two statements, atomic only inside a
// caller's transaction).
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/value.h"
#include "infrastructure/database/write_context.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

// A replacement of an account's progress.
struct SyncStateUpsert {
    QString accountId{};
    SyncBootstrapState bootstrapState = SyncBootstrapState::notStarted;
    // Absent: an existing row keeps its generation, a new row gets NULL.
    Value<std::optional<QString>> syncGenerationId{};
};

class SyncStateRepository {
public:
    explicit SyncStateRepository(AppDatabase& db, const Clock& clock = Clock::system()) : db_(db), clock_(&clock) {}

    static std::optional<SyncState> getByAccountId(SqlConnection& connection, const QString& accountId);
    // Cursor and times reset (last applied commit 0, the rest NULL), the
    // given bootstrap state; created_at survives a rewrite.
    static void upsertSyncState(SqlConnection& connection, const WriteContext& context, const SyncStateUpsert& upsert);
    static void updateCursor(SqlConnection& connection, const WriteContext& context, const QString& accountId,
                             std::optional<qint64> watermarkCommitId, std::optional<qint64> lastAppliedCommitId);
    // The pull completed: cursor at lastAppliedCommitId, watermark cleared.
    static void updatePullSuccess(SqlConnection& connection, const WriteContext& context, const QString& accountId,
                                  qint64 lastAppliedCommitId, qint64 pulledAt);
    // Bootstrap state "ready".
    static void updateBootstrapState(SqlConnection& connection, const WriteContext& context,
                                     const QString& accountId);

    QCoro::Task<std::optional<SyncState>> getByAccountId(QString accountId);
    QCoro::Task<> upsertSyncState(SyncStateUpsert upsert);
    QCoro::Task<> updateCursor(QString accountId, std::optional<qint64> watermarkCommitId,
                               std::optional<qint64> lastAppliedCommitId);
    QCoro::Task<> updatePullSuccess(QString accountId, qint64 lastAppliedCommitId, qint64 pulledAt);
    QCoro::Task<> updateBootstrapState(QString accountId);

private:
    WriteContext context() const { return {nullptr, clock_}; }

    AppDatabase& db_;
    const Clock* clock_;
};

}  // namespace corvane
