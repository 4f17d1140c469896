// The library as a restore reset sends it to the server: one create per
// visible entity (projects but the default one, tasks, prompts of visible
// tasks, snippets), in a fixed order. The order is taken once into a
// temporary table of ids, and each slice's values are read only when that
// slice is sent, so a library of any size costs one slice of memory.
#pragma once

#include "core/utils/json.h"
#include "infrastructure/database/local_sync_types.h"
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/write_context.h"

#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

namespace corvane {

struct RestoreBaselineEntry {
    // 1, 2, 3 ... across the whole baseline.
    qint64 sequence = 0;
    SyncEntityType entityType = SyncEntityType::project;
    QString entityId{};
    OrderedJson changedFields = OrderedJson::object();
};

class RestoreBaselineRepository {
public:
    RestoreBaselineRepository() = delete;

    // The visible counts under "projects", "conversations", "dialogs",
    // "snippets": what the baseline will hold once pending deletes are purged.
    static std::vector<std::pair<QString, qint64>> readCanonicalCounts(SqlConnection& connection);

    // Fixes the baseline's order on this connection; returns its length.
    static qint64 prepareOrder(SqlConnection& connection);
    struct Slice {
        // An entity removed since the order was taken is left out.
        std::vector<RestoreBaselineEntry> entries{};
        // The last position read; the next slice starts after it.
        qint64 lastSequence = 0;
        bool atEnd = true;
    };
    // Up to `limit` positions after `afterSequence`, with their current values.
    static Slice readSlice(SqlConnection& connection, qint64 afterSequence, int limit);
    static void dropOrder(SqlConnection& connection);

    // The projects, tasks and prompts waiting for a confirmed delete.
    static std::vector<std::pair<SyncEntityType, QString>> pendingDeleteEntities(SqlConnection& connection);
    // Empties the sync bookkeeping (outbox, entity metadata, attachment
    // cache and transfers, conflicts, counters); the content stays.
    static void clearLocalSyncTablesInCurrentTransaction(SqlConnection& connection);

    // After a baseline result: the entity's row version as the server
    // recorded it. An entity changed since the baseline was taken keeps its
    // dirty and pending-delete state, and its rows that failed for want of a
    // row version are queued again on this one.
    static void recordBaselineResultInCurrentTransaction(SqlConnection& connection, const WriteContext& context,
                                                         SyncEntityType entityType, const QString& entityId,
                                                         const QString& accountId,
                                                         std::optional<qint64> resolvedRowVersion);
};

}  // namespace corvane
