/*
 * Keeps the preview text, dialog count and open count stored on a conversation in step with its
 * visible dialogs. The full sync recomputes all three from the dialog rows. The autosave variant
 * works from the text it is given and writes only the preview and the activity times, leaving the
 * counts alone. Both compare with the stored columns first to avoid needless updates, and the
 * coroutine overloads run the same functions inside a transaction.
 */
#include "application/services/conversation_summary_sync_service.h"

#include "core/dialog_status.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"

namespace corvane {

namespace {

// The cut comes after the join, so the limit includes the separators and can fall in the middle of
// a name.
QString attachmentNames(SqlConnection& connection, const QString& dialogId)
{
    return AttachmentRepository::originalFilenames(connection, dialogId)
        .join(QStringLiteral(", "))
        .left(ConversationSummarySyncService::previewLength);
}

}  // namespace

void ConversationSummarySyncService::syncForConversation(SqlConnection& connection, const QString& conversationId)
{
    const std::optional<ConversationSummaryColumns> current =
        ConversationRepository::summaryColumns(connection, conversationId);
    if (!current) {
        return;
    }
    const std::vector<DialogSummaryRow> dialogs = DialogRepository::visibleDialogSummaryRows(connection, conversationId);
    QString preview;
    qint64 openCount = 0;
    for (const DialogSummaryRow& row : dialogs) {
        if (row.status == DialogStatus::open) {
            ++openCount;
        }
    }
    if (!dialogs.empty()) {
        // Only the first row in the query's order feeds the preview. When its text is empty its
        // attachment names stand in, and later dialogs are not tried.
        const QString& trimmed = dialogs.front().trimmedText;
        preview = !trimmed.isEmpty() ? trimmed.left(previewLength) : attachmentNames(connection, dialogs.front().id);
    }
    const qint64 count = static_cast<qint64>(dialogs.size());
    // With no dialogs the expected values are an empty preview and two zeros, so a conversation
    // that lost its last dialog is still updated once.
    if (current->previewText == preview && current->dialogCount == count && current->openDialogCount == openCount) {
        return;
    }
    ConversationsCompanion update;
    update.previewText = preview;
    update.dialogCount = count;
    update.openDialogCount = openCount;
    ConversationRepository::updateById(connection, conversationId, update);
}

// The given dialog's text becomes the preview without a look at the other dialogs, so callers must
// pass the dialog that the preview is meant to show.
void ConversationSummarySyncService::syncPreviewForAutosavedDialog(SqlConnection& connection,
                                                                   const QString& conversationId,
                                                                   std::optional<qint64> activityTimestamp,
                                                                   const QString& dialogId, const QString& text)
{
    QString preview = TextNormalizer::previewText(text, previewLength);
    if (preview.isEmpty()) {
        preview = attachmentNames(connection, dialogId);
    }
    const std::optional<ConversationSummaryColumns> current =
        ConversationRepository::summaryColumns(connection, conversationId);
    if (!current) {
        return;
    }
    const bool previewChanged = current->previewText != preview;
    // An activity timestamp forces a write even when the preview is the same: with 500 both times
    // below become 500, and without one nothing is written.
    if (!previewChanged && !activityTimestamp) {
        return;
    }
    ConversationsCompanion update;
    if (previewChanged) {
        update.previewText = preview;
    }
    if (activityTimestamp) {
        update.updatedAt = *activityTimestamp;
        update.lastActivityAt = *activityTimestamp;
    }
    ConversationRepository::updateById(connection, conversationId, update);
}

QCoro::Task<> ConversationSummarySyncService::syncForConversation(QString conversationId)
{
    return db_->transaction(
        [conversationId](SqlConnection& connection) { syncForConversation(connection, conversationId); });
}

QCoro::Task<> ConversationSummarySyncService::syncPreviewForAutosavedDialog(QString conversationId,
                                                                            std::optional<qint64> activityTimestamp,
                                                                            QString dialogId, QString text)
{
    return db_->transaction([conversationId, activityTimestamp, dialogId, text](SqlConnection& connection) {
        syncPreviewForAutosavedDialog(connection, conversationId, activityTimestamp, dialogId, text);
    });
}

}  // namespace corvane
