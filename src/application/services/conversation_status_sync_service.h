// Derives a task's status and completion time from its visible prompts, or
// sets them directly, and records the result for sync in the same write.
#pragma once

#include "core/utils/clock.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/entity_sync_meta_repository.h"
#include "infrastructure/repositories/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/pending_mutation_repository.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvane {

class IdGenerator;

class ConversationStatusSyncService {
public:
    ConversationStatusSyncService(AppDatabase& db, IdGenerator& ids, const Clock& clock = Clock::system());
    ConversationStatusSyncService(const ConversationStatusSyncService&) = delete;
    ConversationStatusSyncService& operator=(const ConversationStatusSyncService&) = delete;

    // The derived status, or the task's own when it has no visible prompt;
    // none when the task does not exist.
    QCoro::Task<std::optional<QString>> syncFromDialogs(QString conversationId);
    QCoro::Task<std::optional<QString>> setDirectStatus(QString conversationId, QString status, qint64 timestamp);

    // Inside the caller's job or transaction.
    std::optional<QString> syncFromDialogs(SqlConnection& connection, const QString& conversationId);
    std::optional<QString> setDirectStatus(SqlConnection& connection, const QString& conversationId,
                                           const QString& status, qint64 timestamp);

    // The same with a recorder of the caller's (the editor's worker-side parts).
    static std::optional<QString> deriveFromDialogs(SqlConnection& connection, LocalSyncMutationRecorder& recorder,
                                                    const QString& conversationId);
    static std::optional<QString> setDirect(SqlConnection& connection, LocalSyncMutationRecorder& recorder,
                                            const QString& conversationId, const QString& status, qint64 timestamp);

private:
    // Writes and records when status or completion differ; true when written.
    static bool persistConversationState(SqlConnection& connection, LocalSyncMutationRecorder& recorder,
                                  const QString& conversationId,
                                  const QString& currentStatus, const std::optional<qint64>& currentCompletedAt,
                                  const QString& status, qint64 updatedAt, std::optional<qint64> completedAt);

    // Shared with the worker jobs, which may outlive a call's caller.
    struct Parts {
        Parts(AppDatabase& db, IdGenerator& ids, const Clock& clock)
            : outbox(db, clock), meta(db, clock), recorder(ids, outbox, meta)
        {
        }
        PendingMutationRepository outbox;
        EntitySyncMetaRepository meta;
        LocalSyncMutationRecorder recorder;
    };
    AppDatabase* db_;
    std::shared_ptr<Parts> parts_;
};

}  // namespace corvane
