#include "application/services/conversation_status_sync_service.h"

#include "core/dialog_status.h"
#include "core/utils/json.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"

#include <algorithm>

namespace corvane {

ConversationStatusSyncService::ConversationStatusSyncService(AppDatabase& db, IdGenerator& ids, const Clock& clock)
    : db_(&db), parts_(std::make_shared<Parts>(db, ids, clock))
{
}

std::optional<QString> ConversationStatusSyncService::deriveFromDialogs(SqlConnection& connection,
                                                                        LocalSyncMutationRecorder& recorder,
                                                                        const QString& conversationId)
{
    const std::optional<Conversation> task = ConversationRepository::getById(connection, conversationId);
    if (!task) {
        return std::nullopt;
    }
    const std::vector<Dialog> dialogs = DialogRepository::listVisibleDialogsForConversation(connection, conversationId);
    if (dialogs.empty()) {
        return task->status;
    }
    QStringList statuses;
    qint64 updated = 0;
    std::optional<qint64> latestDone;
    for (const Dialog& dialog : dialogs) {
        statuses << dialog.status;
        updated = std::max(updated, dialog.updatedAt);
        if (dialog.status == DialogStatus::done) {
            const qint64 at = dialog.completedAt.value_or(dialog.updatedAt);
            latestDone = std::max(latestDone.value_or(at), at);
        }
    }
    const QString status = DialogStatus::summarize(statuses);
    const std::optional<qint64> completed = status == DialogStatus::done ? latestDone : std::nullopt;
    persistConversationState(connection, recorder, conversationId, task->status, task->completedAt, status, updated, completed);
    return status;
}

std::optional<QString> ConversationStatusSyncService::setDirect(SqlConnection& connection,
                                                                LocalSyncMutationRecorder& recorder,
                                                                const QString& conversationId, const QString& status,
                                                                qint64 timestamp)
{
    if (!DialogStatus::isKnown(status)) {
        return std::nullopt;
    }
    const std::optional<Conversation> task = ConversationRepository::getById(connection, conversationId);
    if (!task) {
        return std::nullopt;
    }
    const std::optional<qint64> completed = status == DialogStatus::done ? std::optional<qint64>(timestamp)
                                                                         : std::nullopt;
    if (persistConversationState(connection, recorder, conversationId, task->status, task->completedAt, status, timestamp,
                                 completed)) {
        return status;
    }
    return task->status;
}

bool ConversationStatusSyncService::persistConversationState(SqlConnection& connection,
                                                             LocalSyncMutationRecorder& recorder,
                                                             const QString& conversationId,
                                                             const QString& currentStatus,
                                                             const std::optional<qint64>& currentCompletedAt,
                                                             const QString& status, qint64 updatedAt,
                                                             std::optional<qint64> completedAt)
{
    if (!DialogStatus::isKnown(status)) {
        return false;
    }
    if (currentStatus == status && currentCompletedAt == completedAt) {
        return false;
    }
    ConversationsCompanion update;
    update.status = status;
    update.updatedAt = updatedAt;
    update.completedAt = completedAt;
    connection.update(update, QStringLiteral("id = ?"), {conversationId});
    OrderedJson fields = OrderedJson::object();
    fields["status"] = toJsonString(status);
    fields["updatedAt"] = updatedAt;
    fields["completedAt"] = completedAt ? OrderedJson(*completedAt) : OrderedJson(nullptr);
    recorder.recordMutation(connection, fields, conversationId, SyncEntityType::conversation,
                                    PendingMutationOperation::setDirectConversationStatus);
    return true;
}

QCoro::Task<std::optional<QString>> ConversationStatusSyncService::syncFromDialogs(QString conversationId)
{
    // The job holds the shared parts, never this service.
    return db_->transaction([parts = parts_, conversationId](SqlConnection& connection) {
        return deriveFromDialogs(connection, parts->recorder, conversationId);
    });
}

QCoro::Task<std::optional<QString>> ConversationStatusSyncService::setDirectStatus(QString conversationId,
                                                                                   QString status, qint64 timestamp)
{
    return db_->transaction([parts = parts_, conversationId, status, timestamp](SqlConnection& connection) {
        return setDirect(connection, parts->recorder, conversationId, status, timestamp);
    });
}

std::optional<QString> ConversationStatusSyncService::syncFromDialogs(SqlConnection& connection,
                                                                      const QString& conversationId)
{
    return deriveFromDialogs(connection, parts_->recorder, conversationId);
}

std::optional<QString> ConversationStatusSyncService::setDirectStatus(SqlConnection& connection,
                                                                      const QString& conversationId,
                                                                      const QString& status, qint64 timestamp)
{
    return setDirect(connection, parts_->recorder, conversationId, status, timestamp);
}

}  // namespace corvane
