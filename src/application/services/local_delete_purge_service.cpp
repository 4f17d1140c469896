#include "application/services/local_delete_purge_service.h"

#include "application/services/conversation_summary_sync_service.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/tag_repository.h"

namespace corvane {

namespace {

void forgetSyncState(SqlConnection& c, SyncEntityType entityType, const QStringList& ids)
{
    EntitySyncMetaRepository::deleteForEntities(c, entityType, ids);
    PendingMutationRepository::deleteForEntities(c, entityType, ids);
}

}  // namespace

QStringList LocalDeletePurgeService::purgeDialogs(SqlConnection& c, const QStringList& dialogIds)
{
    QStringList paths;
    if (dialogIds.isEmpty()) {
        return paths;
    }
    paths = AttachmentRepository::storagePathsForDialogs(c, dialogIds);
    const QStringList conversations = DialogRepository::conversationIdsForDialogs(c, dialogIds);
    const QSet<QString> tagCandidates = TagRepository::tagIdsForDialogIds(c, dialogIds);
    DialogRepository::deleteByIds(c, dialogIds);
    forgetSyncState(c, SyncEntityType::dialog, dialogIds);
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
    const QStringList paths = purgeDialogs(c, DialogRepository::dialogIdsForConversation(c, conversationId));
    SearchRepository::removeConversationDialogsFromIndex(c, conversationId);
    ConversationRepository::deleteById(c, conversationId);
    forgetSyncState(c, SyncEntityType::conversation, {conversationId});
    return paths;
}

QStringList LocalDeletePurgeService::purgeProject(SqlConnection& c, const QString& projectId)
{
    QStringList paths;
    for (const QString& conversationId : ConversationRepository::listConversationIdsForProject(c, projectId)) {
        paths << purgeConversation(c, conversationId);
    }
    ProjectRepository::deleteUnlessDefault(c, projectId);
    forgetSyncState(c, SyncEntityType::project, {projectId});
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
