// Keeps a task's unsent local work when the server holds a newer version of
// it (or deleted it): the task in its local state is copied into a new task
// marked as a conflict copy, the copy is queued for upload, and the
// conflicted task's pending work is dropped so that it can take the server's
// version. All inside the caller's transaction; a conflict met again returns
// the copy it already made. Callers stage the conflict when no copy was made.
#pragma once

#include "infrastructure/database/local_sync_types.h"
#include "infrastructure/database/sql_connection.h"
#include "infrastructure/database/write_context.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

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
    // As the device calls itself; normalised before it is stored.
    std::optional<QString> sourceDeviceName{};
};

struct SyncConflictCleanupRequest {
    QString accountId{};
    SyncConflictForkCleanupScope cleanupScope = SyncConflictForkCleanupScope::conversationOnly;
    // Required for dialogOnly.
    std::optional<QString> conflictedDialogId{};
    QString conversationId{};
    QStringList dialogIds{};
};

class SyncConflictForkService {
public:
    SyncConflictForkService() = delete;

    // The copy's id, or none when there is no task to copy (the job row, when
    // the task's id was known, stays pending for a later attempt). The
    // context's id generator makes the copy's ids.
    static std::optional<QString> forkConflictedEntityInCurrentTransaction(SqlConnection& connection,
                                                                           const WriteContext& context,
                                                                           const SyncConflictForkRequest& request);
    // Drops the outbox rows of the task, or of its dialogs, and marks them clean.
    static void cleanupOriginalPendingWorkInCurrentTransaction(SqlConnection& connection, const WriteContext& context,
                                                               const SyncConflictCleanupRequest& request);
    // All dialogs of the task, hidden ones included.
    static QStringList localDialogIdsForConversation(SqlConnection& connection, const QString& conversationId);
    // account : task : device : "row-" version : kind, and ": dialog-" id for
    // a prompt's conflict: a task and each of its prompts count their row
    // versions apart, so one task's conflicts at the same version would meet.
    static QString buildDedupeKey(const QString& accountId, const QString& conflictKind,
                                  const QString& conversationId, qint64 remoteRowVersion,
                                  const QString& sourceDeviceId,
                                  const std::optional<QString>& conflictedDialogId = std::nullopt);
};

}  // namespace corvane
