// Conflicts the sync engine kept for the user instead of settling them on its
// own (table conflict_staging, row ConflictStagingEntry): the server's
// snapshot beside the local state. The synchronous forms run inside the
// caller's job or transaction and open none; the async forms post one job.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/local_sync_types.h"
#include "infrastructure/database/write_context.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvane {

// One conflict to stage; the caller chooses the id, so staging the same
// conflict again updates its entry (and reopens it when it was resolved).
struct ConflictStagingRequest {
    QString entryId{};
    std::optional<QString> accountId{};
    ConflictKind conflictKind = ConflictKind::unknown;
    SyncEntityType entityType = SyncEntityType::project;
    QString entityId{};
    std::optional<qint64> remoteRowVersion{};
    QString remoteSnapshotJson{};
    std::optional<QString> localSnapshotJson{};
};

class ConflictStagingRepository {
public:
    static constexpr const char* remoteSnapshotLabel = "conflict_staging.remote_snapshot_json";
    static constexpr const char* localSnapshotLabel = "conflict_staging.local_snapshot_json";

    explicit ConflictStagingRepository(AppDatabase& db, const Clock& clock = Clock::system())
        : db_(db), clock_(&clock)
    {
    }

    // Refuses a snapshot text that is not JSON (JsonFormatError) before any
    // write; keeps the first detection time of an entry staged again.
    static void stageConflictInCurrentTransaction(SqlConnection& connection, const WriteContext& context,
                                                  const ConflictStagingRequest& request);
    static std::optional<ConflictStagingEntry> getById(SqlConnection& connection, const QString& entryId);
    // Entries without a resolution time, newest detection first.
    static std::vector<ConflictStagingEntry> listUnresolvedConflicts(SqlConnection& connection);
    static void markResolved(SqlConnection& connection, const QString& entryId, qint64 resolvedAt);

    QCoro::Task<> stageConflict(ConflictStagingRequest request);
    QCoro::Task<std::optional<ConflictStagingEntry>> getById(QString entryId);
    QCoro::Task<std::vector<ConflictStagingEntry>> listUnresolvedConflicts();
    QCoro::Task<> markResolved(QString entryId, qint64 resolvedAt);

private:
    WriteContext context() const { return {nullptr, clock_}; }

    AppDatabase& db_;
    const Clock* clock_;
};

}  // namespace corvane
