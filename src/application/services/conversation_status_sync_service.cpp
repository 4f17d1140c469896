/*
 * Brings a task's stored status and completion time in line with its visible dialogs, or sets them
 * from a given status, and records each change for sync. Both paths read the task first and hand
 * its current values to one shared write step, which does nothing when status and completion
 * already match. The overloads that return a coroutine task open a transaction of their own. Those
 * that take a connection run directly on it, so there the caller decides which transaction covers
 * the row update and its mutation record.
 */
#include "application/services/conversation_status_sync_service.h"

#include "core/dialog_status.h"
#include "core/utils/json.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"

#include <algorithm>

namespace corvane {

// The context keeps the addresses of ids and clock, so both must outlive this service and any job
// that still holds a copy of the context.
ConversationStatusSyncService::ConversationStatusSyncService(AppDatabase& db, IdGenerator& ids, const Clock& clock)
    : db_(&db), context_{&ids, &clock}
{
}

std::optional<QString> ConversationStatusSyncService::deriveFromDialogs(SqlConnection& connection,
                                                                        const WriteContext& context,
                                                                        const QString& conversationId)
{
    const std::optional<Conversation> task = ConversationRepository::getById(connection, conversationId);
    if (!task) {
        return std::nullopt;
    }
    const std::vector<Dialog> dialogs = DialogRepository::listVisibleDialogsForConversation(connection, conversationId);
    // Without visible dialogs there is nothing to summarize, so the stored status is returned and
    // nothing is written or recorded.
    if (dialogs.empty()) {
        return task->status;
    }
    QStringList statuses;
    // The task's new updatedAt is that of the most recently updated visible dialog, not the
    // current time, so repeated runs over the same rows give the same value.
    qint64 updated = 0;
    std::optional<qint64> latestDone;
    for (const Dialog& dialog : dialogs) {
        statuses << dialog.status;
        updated = std::max(updated, dialog.updatedAt);
        if (dialog.status == DialogStatus::done) {
            // A done dialog without a completion time counts with its updatedAt: one completed at
            // 100 and one with no completion but updated at 140 give 140. The value_or below seeds
            // the maximum with the first done dialog.
            const qint64 at = dialog.completedAt.value_or(dialog.updatedAt);
            latestDone = std::max(latestDone.value_or(at), at);
        }
    }
    const QString status = DialogStatus::summarize(statuses);
    // Done dialogs alone do not complete the task: unless the summary of all statuses is done, the
    // completion time collected above is dropped.
    const std::optional<qint64> completed = status == DialogStatus::done ? latestDone : std::nullopt;
    persistConversationState(connection, context, conversationId, task->status, task->completedAt, status, updated, completed);
    return status;
}

std::optional<QString> ConversationStatusSyncService::setDirect(SqlConnection& connection,
                                                                const WriteContext& context,
                                                                const QString& conversationId, const QString& status,
                                                                qint64 timestamp)
{
    // An unknown status and a missing task both return none, so a caller cannot tell the two apart
    // from the result.
    if (!DialogStatus::isKnown(status)) {
        return std::nullopt;
    }
    const std::optional<Conversation> task = ConversationRepository::getById(connection, conversationId);
    if (!task) {
        return std::nullopt;
    }
    // The timestamp becomes the completion time only for done; with another status it serves just
    // as updatedAt, and the completion becomes none.
    const std::optional<qint64> completed = status == DialogStatus::done ? std::optional<qint64>(timestamp)
                                                                         : std::nullopt;
    // The status was checked above, so false here means that status and completion already match
    // and the stored status is the requested one. Setting done at 200 on a task completed at 100
    // still writes, because the completion differs.
    if (persistConversationState(connection, context, conversationId, task->status, task->completedAt, status, timestamp,
                                 completed)) {
        return status;
    }
    return task->status;
}

bool ConversationStatusSyncService::persistConversationState(SqlConnection& connection,
                                                             const WriteContext& context,
                                                             const QString& conversationId,
                                                             const QString& currentStatus,
                                                             const std::optional<qint64>& currentCompletedAt,
                                                             const QString& status, qint64 updatedAt,
                                                             std::optional<qint64> completedAt)
{
    if (!DialogStatus::isKnown(status)) {
        return false;
    }
    // updatedAt is left out of the comparison on purpose of the check: a dialog edit that changes
    // neither status nor completion leaves the task row alone and queues no mutation.
    if (currentStatus == status && currentCompletedAt == completedAt) {
        return false;
    }
    ConversationsCompanion update;
    update.status = status;
    update.updatedAt = updatedAt;
    update.completedAt = completedAt;
    ConversationRepository::updateById(connection, conversationId, update);
    OrderedJson fields = OrderedJson::object();
    fields["status"] = toJsonString(status);
    fields["updatedAt"] = updatedAt;
    // The key is present even without a completion, as an explicit JSON null, so the record tells
    // a cleared completion from an untouched one.
    fields["completedAt"] = completedAt ? OrderedJson(*completedAt) : OrderedJson(nullptr);
    // Uses the same connection as the row update, so inside a transaction the two are committed or
    // rolled back together.
    LocalSyncMutationRecorder::recordMutation(connection, context,
                                              {.entityType = SyncEntityType::conversation,
                                               .entityId = conversationId,
                                               .operation = PendingMutationOperation::setDirectConversationStatus,
                                               .changedFields = fields});
    return true;
}

QCoro::Task<std::optional<QString>> ConversationStatusSyncService::syncFromDialogs(QString conversationId)
{
    // The job holds a copy of the context, never this service.
    return db_->transaction([context = context_, conversationId](SqlConnection& connection) {
        return deriveFromDialogs(connection, context, conversationId);
    });
}

QCoro::Task<std::optional<QString>> ConversationStatusSyncService::setDirectStatus(QString conversationId,
                                                                                   QString status, qint64 timestamp)
{
    // This call returns the task without awaiting it, so the job needs its own copies of the
    // arguments.
    return db_->transaction([context = context_, conversationId, status, timestamp](SqlConnection& connection) {
        return setDirect(connection, context, conversationId, status, timestamp);
    });
}

std::optional<QString> ConversationStatusSyncService::syncFromDialogs(SqlConnection& connection,
                                                                      const QString& conversationId)
{
    return deriveFromDialogs(connection, context_, conversationId);
}

std::optional<QString> ConversationStatusSyncService::setDirectStatus(SqlConnection& connection,
                                                                      const QString& conversationId,
                                                                      const QString& status, qint64 timestamp)
{
    return setDirect(connection, context_, conversationId, status, timestamp);
}

}  // namespace corvane
