#include "application/services/conversation_summary_sync_service.h"

#include "core/dialog_status.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/query_helpers.h"

namespace corvane {

namespace {


QString attachmentNames(SqlConnection& connection, const QString& dialogId)
{
    QStringList names;
    for (const SqlRow& row : connection.select(QStringLiteral("SELECT original_filename FROM attachments "
                                                              "WHERE dialog_id = ? ORDER BY created_at, rowid"),
                                               {dialogId})) {
        names << row.text(QStringLiteral("original_filename"));
    }
    return names.join(QStringLiteral(", ")).left(ConversationSummarySyncService::previewLength);
}

QString visibleDialogsSql()
{
    QString sql = QStringLiteral(
        "SELECT d.id AS id, d.status AS status, rtrim(ltrim(d.draft_text, ' '), ' ') AS trimmed_text\n"
        "FROM dialogs d\n"
        "WHERE d.conversation_id = ?\n");
    query_helpers::appendPendingDeleteExclusion(sql, QStringLiteral("dm"), QStringLiteral("dialog"),
                                                QStringLiteral("d.id"));
    sql += QStringLiteral("ORDER BY d.updated_at DESC, d.created_at DESC, d.rowid DESC");
    return sql;
}

}  // namespace

void ConversationSummarySyncService::syncForConversation(SqlConnection& connection, const QString& conversationId)
{
    const std::optional<SqlRow> current = connection.selectFirst(
        QStringLiteral("SELECT preview_text, dialog_count, open_dialog_count FROM conversations WHERE id = ?"),
        {conversationId});
    if (!current) {
        return;
    }
    static const QString select = visibleDialogsSql();
    const std::vector<SqlRow> dialogs = connection.select(select, {conversationId});
    QString preview;
    qint64 openCount = 0;
    for (const SqlRow& row : dialogs) {
        if (row.text(QStringLiteral("status")) == DialogStatus::open) {
            ++openCount;
        }
    }
    if (!dialogs.empty()) {
        const QString trimmed = dialogs.front().text(QStringLiteral("trimmed_text"));
        preview = !trimmed.isEmpty() ? trimmed.left(previewLength)
                                     : attachmentNames(connection, dialogs.front().text(QStringLiteral("id")));
    }
    const qint64 count = static_cast<qint64>(dialogs.size());
    if (current->text(QStringLiteral("preview_text")) == preview &&
        current->integer(QStringLiteral("dialog_count")) == count &&
        current->integer(QStringLiteral("open_dialog_count")) == openCount) {
        return;
    }
    ConversationsCompanion update;
    update.previewText = preview;
    update.dialogCount = count;
    update.openDialogCount = openCount;
    connection.update(update, QStringLiteral("id = ?"), {conversationId});
}

void ConversationSummarySyncService::syncPreviewForAutosavedDialog(SqlConnection& connection,
                                                                   const QString& conversationId,
                                                                   std::optional<qint64> activityTimestamp,
                                                                   const QString& dialogId, const QString& text)
{
    QString preview = TextNormalizer::previewText(text, previewLength);
    if (preview.isEmpty()) {
        preview = attachmentNames(connection, dialogId);
    }
    const std::optional<SqlRow> current = connection.selectFirst(
        QStringLiteral("SELECT preview_text FROM conversations WHERE id = ?"), {conversationId});
    if (!current) {
        return;
    }
    const bool previewChanged = current->text(QStringLiteral("preview_text")) != preview;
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
    connection.update(update, QStringLiteral("id = ?"), {conversationId});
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
