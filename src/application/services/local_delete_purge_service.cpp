/*
 * Removes prompts, tasks and projects for good, along with their sync records, search entries and
 * unused tags. Larger purges are built from smaller ones: a project purges its tasks, and a task
 * its prompts. The row work runs inside a transaction and returns the attachment paths it
 * collected, merged on the way up. The files are deleted only after the commit, because a rollback
 * would otherwise bring back rows whose files are gone.
 */
#include "application/services/local_delete_purge_service.h"

#include "application/services/conversation_summary_sync_service.h"
#include "core/utils/app_logger.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/sync/restore_baseline_repository.h"
#include "infrastructure/repositories/tag_repository.h"

namespace corvane {

namespace {

// Drops both the sync metadata and the queued mutations, so no change stays queued for an entity
// that no longer exists.
void forgetSyncState(SqlConnection& c, SyncEntityType entityType, const QStringList& ids)
{
    EntitySyncMetaRepository::deleteForEntities(c, entityType, ids);
    PendingMutationRepository::deleteForEntities(c, entityType, ids);
}

// The rows are gone for good; a file left behind is only unreferenced.
void logCleanupFailure(const QString& dialogId, const QString& storagePath, const std::exception& error)
{
    AppLogger::instance().warning(QStringLiteral("confirmed local delete attachment cleanup failed"),
                                  QStringLiteral("sync"),
                                  {{QStringLiteral("dialogId"), dialogId}, {QStringLiteral("storagePath"), storagePath}},
                                  AppLogValue::fromException(error));
}

}  // namespace

// A prompt listed with no paths does not count as work.
bool LocalDeletePurgeResult::hasAttachmentCleanup() const
{
    for (const QStringList& paths : attachmentPathsByDialogId_) {
        if (!paths.isEmpty()) {
            return true;
        }
    }
    return false;
}

// Returns a new result and leaves both operands alone, so callers must assign it. Paths of the
// same prompt are appended: {d1: [a]} merged with {d1: [b], d2: [c]} gives {d1: [a, b], d2: [c]}.
LocalDeletePurgeResult LocalDeletePurgeResult::merge(const LocalDeletePurgeResult& other) const
{
    if (!hasAttachmentCleanup() && !other.hasAttachmentCleanup()) {
        return {};
    }
    QMap<QString, QStringList> merged = attachmentPathsByDialogId_;
    for (auto it = other.attachmentPathsByDialogId_.cbegin(); it != other.attachmentPathsByDialogId_.cend(); ++it) {
        merged[it.key()] << it.value();
    }
    return LocalDeletePurgeResult(std::move(merged));
}

LocalDeletePurgeResult LocalDeletePurgeService::purgeDialogs(SqlConnection& c, const QStringList& dialogIds)
{
    if (dialogIds.isEmpty()) {
        return {};
    }
    // Read before the delete: the cascade takes the attachment rows and tag links.
    QMap<QString, QStringList> paths;
    for (const auto& [dialogId, storagePath] : AttachmentRepository::storagePathsByDialog(c, dialogIds)) {
        paths[dialogId] << storagePath;
    }
    // The tasks and tags are also looked up while the prompts still exist; afterwards nothing
    // would lead from the ids to them.
    const QStringList conversations = DialogRepository::conversationIdsForDialogs(c, dialogIds);
    const QSet<QString> tagCandidates = TagRepository::tagIdsForDialogIds(c, dialogIds);
    DialogRepository::deleteByIds(c, dialogIds);
    forgetSyncState(c, SyncEntityType::dialog, dialogIds);
    // Runs after the delete, because until then the purged prompts' own links would keep these
    // tags in use.
    TagRepository::pruneOrphanedTags(c, QStringList(tagCandidates.begin(), tagCandidates.end()));
    for (const QString& id : dialogIds) {
        SearchRepository::syncDialogIndex(c, id);
    }
    // The task's preview and counts still include the purged prompts until they are recomputed
    // here.
    for (const QString& conversationId : conversations) {
        ConversationSummarySyncService::syncForConversation(c, conversationId);
    }
    return LocalDeletePurgeResult(std::move(paths));
}

LocalDeletePurgeResult LocalDeletePurgeService::purgeConfirmedDialogInCurrentTransaction(SqlConnection& c,
                                                                                         const QString& dialogId)
{
    return purgeDialogs(c, {dialogId});
}

LocalDeletePurgeResult LocalDeletePurgeService::purgeConfirmedConversationSubtreeInCurrentTransaction(
    SqlConnection& c, const QString& conversationId)
{
    // The prompts go first, while they can still be found through their task. A task without
    // prompts gives an empty result here but is still deleted below.
    LocalDeletePurgeResult result = purgeDialogs(c, DialogRepository::dialogIdsForConversation(c, conversationId));
    SearchRepository::removeConversationDialogsFromIndex(c, conversationId);
    ConversationRepository::deleteById(c, conversationId);
    forgetSyncState(c, SyncEntityType::conversation, {conversationId});
    return result;
}

LocalDeletePurgeResult LocalDeletePurgeService::purgeConfirmedProjectSubtreeInCurrentTransaction(
    SqlConnection& c, const QString& projectId)
{
    LocalDeletePurgeResult result;
    // The list of tasks is fetched once, before the first of them is purged.
    for (const QString& conversationId : ConversationRepository::listConversationIdsForProject(c, projectId)) {
        result = result.merge(purgeConfirmedConversationSubtreeInCurrentTransaction(c, conversationId));
    }
    ProjectRepository::deleteUnlessDefault(c, projectId);
    // Runs whether or not the line above deleted the project row.
    forgetSyncState(c, SyncEntityType::project, {projectId});
    return result;
}

LocalDeletePurgeResult LocalDeletePurgeService::purgePendingDeletesInCurrentTransaction(SqlConnection& c)
{
    // Parents first: a task purged with its project is simply not found again.
    LocalDeletePurgeResult purged;
    // Read once up front, because the purges below delete sync rows while the loops run.
    const auto pending = RestoreBaselineRepository::pendingDeleteEntities(c);
    // Each pass handles one type, whatever the order of the list. With a prompt, its task and its
    // project all pending, the project pass removes the three, and the later passes find nothing
    // left to collect. Entries of other types match no pass and are left alone.
    for (SyncEntityType type : {SyncEntityType::project, SyncEntityType::conversation, SyncEntityType::dialog}) {
        for (const auto& [entityType, id] : pending) {
            if (entityType != type) {
                continue;
            }
            purged = purged.merge(type == SyncEntityType::project
                                      ? purgeConfirmedProjectSubtreeInCurrentTransaction(c, id)
                                  : type == SyncEntityType::conversation
                                      ? purgeConfirmedConversationSubtreeInCurrentTransaction(c, id)
                                      : purgeConfirmedDialogInCurrentTransaction(c, id));
        }
    }
    return purged;
}

// Call it only after the purge has committed. The result is taken by value so that its paths
// outlive each suspension.
QCoro::Task<> LocalDeletePurgeService::cleanupAttachmentFiles(LocalDeletePurgeResult result)
{
    if (!result.hasAttachmentCleanup() || !deleteFiles_) {
        co_return;
    }
    const QMap<QString, QStringList>& byDialog = result.attachmentPathsByDialogId();
    for (auto it = byDialog.cbegin(); it != byDialog.cend(); ++it) {
        for (const QString& storagePath : it.value()) {
            // One path per call, so a failed deletion is logged with its own prompt and path and
            // the remaining files still get their turn.
            const QStringList one(storagePath);
            try {
                co_await deleteFiles_(one);
            } catch (const std::exception& error) {
                logCleanupFailure(it.key(), storagePath, error);
            }
        }
    }
}

QCoro::Task<> LocalDeletePurgeService::purgeConfirmedConversationSubtree(QString conversationId)
{
    auto purge = [conversationId](SqlConnection& c) {
        return purgeConfirmedConversationSubtreeInCurrentTransaction(c, conversationId);
    };
    // An exception here skips the cleanup, so the files stay as long as their rows do.
    LocalDeletePurgeResult result = co_await db_->transaction(purge);
    co_await cleanupAttachmentFiles(std::move(result));
}

QCoro::Task<> LocalDeletePurgeService::purgeConfirmedProjectSubtree(QString projectId)
{
    auto purge = [projectId](SqlConnection& c) {
        return purgeConfirmedProjectSubtreeInCurrentTransaction(c, projectId);
    };
    LocalDeletePurgeResult result = co_await db_->transaction(purge);
    co_await cleanupAttachmentFiles(std::move(result));
}

}  // namespace corvane
