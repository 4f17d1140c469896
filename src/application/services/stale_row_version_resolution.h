// What the push pass does with a mutation the server rejected for a stale
// row version: where the answer carries the server's current snapshot, the
// server's state is applied here, a task's or prompt's local work first
// kept in a conflict copy; otherwise the caller stages the conflict.
#pragma once

#include "application/services/canonical_sync_snapshot_applier.h"
#include "core/utils/json.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/repositories/sync/sync_pull_records.h"
#include "infrastructure/repositories/sync/sync_push_records.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

namespace corvane {

// One rejected row and the server's answer to it.
struct StaleRowVersionResult {
    PendingMutation row{};
    SyncPushMutationRequest request{};
    QString accountId{};
    std::optional<QString> deviceDisplayName{};
    std::optional<OrderedJson> remoteSnapshot{};
    std::optional<qint64> resolvedRowVersion{};
};

struct StaleRowVersionOutcome {
    bool resolved = false;
    // The task this resolution copied, to be remembered for the rest of the pass.
    std::optional<QString> forkedConversationId{};
};

class StaleRowVersionResolution {
public:
    StaleRowVersionResolution() = delete;

    // The server's "deletedAt": none when absent, null or blank; else an
    // integer or an ISO-8601 text. Anything else raises JsonFormatError.
    static std::optional<qint64> readDeletedAt(const OrderedJson& snapshot);
    // The change the pull pass would apply for the server's snapshot.
    static SyncPullChange remoteChange(const StaleRowVersionResult& result);

    // Inside the caller's transaction. `forked` holds the tasks already
    // copied in this pass: they are not copied twice. A format error of the
    // snapshot propagates, so that the caller rolls back and stages.
    static StaleRowVersionOutcome resolveInCurrentTransaction(SqlConnection& connection,
                                                              const SyncApplyContext& context,
                                                              const StaleRowVersionResult& result,
                                                              const QSet<QString>& forked,
                                                              const SyncPurgeCallback& onPurge);
};

}  // namespace corvane
