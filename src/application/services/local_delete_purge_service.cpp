#include "application/services/local_delete_purge_service.h"

#include "application/services/conversation_summary_sync_service.h"
#include "infrastructure/repositories/query_helpers.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/tag_repository.h"

namespace corvane {

namespace {


void forgetSyncState(SqlConnection& c, const QString& entityType, const QStringList& ids)
{
    if (ids.isEmpty()) {
        return;
    }
    SqlArgs args{entityType};
    const SqlArgs idArgs = query_helpers::textArgs(ids);
    args.insert(args.end(), idArgs.begin(), idArgs.end());
    const QString in = query_helpers::placeholders(ids.size());
    c.execute(QStringLiteral("DELETE FROM entity_sync_meta WHERE entity_type = ? AND entity_id IN (") + in +
                  QLatin1Char(')'),
              args, {QStringLiteral("entity_sync_meta")}, true);
    c.execute(QStringLiteral("DELETE FROM pending_mutations WHERE entity_type = ? AND entity_id IN (") + in +
                  QLatin1Char(')'),
              args, {QStringLiteral("pending_mutations")}, true);
}

}  // namespace

QStringList LocalDeletePurgeService::purgeDialogs(SqlConnection& c, const QStringList& dialogIds)
{
    QStringList paths;
    if (dialogIds.isEmpty()) {
        return paths;
    }
    const QString in = query_helpers::placeholders(dialogIds.size());
    const SqlArgs args = query_helpers::textArgs(dialogIds);
    for (const SqlRow& row : c.select(QStringLiteral("SELECT storage_path FROM attachments WHERE dialog_id IN (") + in +
                                          QLatin1Char(')'),
                                      args)) {
        paths << row.text(QStringLiteral("storage_path"));
    }
    QStringList conversations;
    for (const SqlRow& row : c.select(QStringLiteral("SELECT DISTINCT conversation_id FROM dialogs WHERE id IN (") + in +
                                          QLatin1Char(')'),
                                      args)) {
        conversations << row.text(QStringLiteral("conversation_id"));
    }
    const QSet<QString> tagCandidates = TagRepository::tagIdsForDialogIds(c, dialogIds);
    c.execute(QStringLiteral("DELETE FROM dialogs WHERE id IN (") + in + QLatin1Char(')'), args,
              {QStringLiteral("dialogs")}, true);
    forgetSyncState(c, QStringLiteral("dialog"), dialogIds);
    TagRepository::pruneOrphanedTags(c, QStringList(tagCandidates.begin(), tagCandidates.end()));
    for (const QString& id : dialogIds) {
        SearchRepository::syncDialogIndex(c, id);
    }
    for (const QString& conversationId : conversations) {
        ConversationSummarySyncService::syncForConversation(c, conversationId);
    }
    return paths;
}

QStringList LocalDeletePurgeService::purgeConversation(SqlConnection& c, const QString& conversationId)
{
    QStringList dialogIds;
    for (const SqlRow& row : c.select(QStringLiteral("SELECT id FROM dialogs WHERE conversation_id = ?"), {conversationId})) {
        dialogIds << row.text(QStringLiteral("id"));
    }
    const QStringList paths = purgeDialogs(c, dialogIds);
    SearchRepository::removeConversationDialogsFromIndex(c, conversationId);
    c.execute(QStringLiteral("DELETE FROM conversations WHERE id = ?"), {conversationId},
              {QStringLiteral("conversations")}, true);
    forgetSyncState(c, QStringLiteral("conversation"), {conversationId});
    return paths;
}

QStringList LocalDeletePurgeService::purgeProject(SqlConnection& c, const QString& projectId)
{
    QStringList paths;
    for (const SqlRow& row : c.select(QStringLiteral("SELECT id FROM conversations WHERE project_id = ?"), {projectId})) {
        paths << purgeConversation(c, row.text(QStringLiteral("id")));
    }
    c.execute(QStringLiteral("DELETE FROM projects WHERE id = ? AND is_default_no_project = 0"), {projectId},
              {QStringLiteral("projects")}, true);
    forgetSyncState(c, QStringLiteral("project"), {projectId});
    return paths;
}

QCoro::Task<> LocalDeletePurgeService::deleteStoredFiles(QStringList storagePaths)
{
    if (deleteFiles_ && !storagePaths.isEmpty()) {
        co_await deleteFiles_(storagePaths);
    }
}

QCoro::Task<> LocalDeletePurgeService::purgeConfirmedDialog(QString dialogId)
{
    auto purge = [dialogId](SqlConnection& c) { return purgeDialogs(c, {dialogId}); };
    const QStringList paths = co_await db_->transaction(purge);
    co_await deleteStoredFiles(paths);
}

QCoro::Task<> LocalDeletePurgeService::purgeConfirmedConversationSubtree(QString conversationId)
{
    auto purge = [conversationId](SqlConnection& c) { return purgeConversation(c, conversationId); };
    const QStringList paths = co_await db_->transaction(purge);
    co_await deleteStoredFiles(paths);
}

QCoro::Task<> LocalDeletePurgeService::purgeConfirmedProjectSubtree(QString projectId)
{
    auto purge = [projectId](SqlConnection& c) { return purgeProject(c, projectId); };
    const QStringList paths = co_await db_->transaction(purge);
    co_await deleteStoredFiles(paths);
}

}  // namespace corvane
