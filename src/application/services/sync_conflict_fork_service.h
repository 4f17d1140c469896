// Keeps a task's unsent local work when the server holds a newer version of
// it (or deleted it) by copying the task into a conflict copy, inside the
// caller's transaction. Callers stage the conflict when no copy was made.
#pragma once

#include "infrastructure/database/local_sync_types.h"
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/write_context.h"

#include <QtCore/QString>

#include <optional>

namespace corvane {

// Which pending work of the conflicted task is dropped after a fork.
enum class SyncConflictForkCleanupScope { conversationOnly, conversationSubtree, dialogOnly };

struct SyncConflictForkRequest {
    QString accountId{};
    SyncConflictForkCleanupScope cleanupScope = SyncConflictForkCleanupScope::conversationOnly;
    QString conflictKind{};
    QString conflictReason{};
    QString entityId{};
    SyncEntityType entityType = SyncEntityType::conversation;
    // The task the remote snapshot names, for a prompt not in this library.
    std::optional<QString> fallbackConversationId{};
    std::optional<qint64> remoteCommitId{};
    qint64 remoteRowVersion = 0;
    QString sourceDeviceId{};
    std::optional<QString> sourceDeviceName{};
};

class SyncConflictForkService {
public:
    SyncConflictForkService() = delete;

    // Makes no copy yet and returns none, so every conflict is staged.
    static std::optional<QString> forkConflictedEntityInCurrentTransaction(SqlConnection& connection,
                                                                           const WriteContext& context,
                                                                           const SyncConflictForkRequest& request);
};

}  // namespace corvane
