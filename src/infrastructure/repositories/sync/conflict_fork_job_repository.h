// One row per conflict copy (table conflict_fork_jobs): the conflict's
// identity as its key, so a conflict met again (the same change pulled
// twice, the same stale result reported again) finds the copy it already
// made. Functions of the connection, run inside the caller's transaction.
#pragma once

#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/write_context.h"

#include <QtCore/QString>

#include <optional>

namespace corvane {

struct ConflictForkJobRequest {
    QString accountId{};
    QString conflictKind{};
    QString dedupeKey{};
    QString originalConversationId{};
    std::optional<qint64> remoteCommitId{};
    std::optional<qint64> remoteRowVersion{};
    QString sourceDeviceId{};
    std::optional<QString> sourceDeviceName{};
};

class ConflictForkJobRepository {
public:
    ConflictForkJobRepository() = delete;

    // The key's job, inserted as pending when there is none yet.
    static ConflictForkJob ensurePendingJob(SqlConnection& connection, const WriteContext& context,
                                            const ConflictForkJobRequest& request);
    static std::optional<ConflictForkJob> getByDedupeKey(SqlConnection& connection, const QString& dedupeKey);
    static void markCompleted(SqlConnection& connection, const WriteContext& context, const QString& dedupeKey,
                              const QString& forkedConversationId);
};

}  // namespace corvane
