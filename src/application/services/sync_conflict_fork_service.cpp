/*
 * Turns the local state of a conflicted task into a separate task, writing rows and queued
 * mutations through the connection it is handed. A fork finds the task, ensures a job row under a
 * dedupe key, inserts the copy with its dialogs, queues their creates, then cleans the original's
 * pending work and completes the job. Cleanup has to come late: it deletes mutations and resets
 * pendingDelete, while the choice of dialogs to copy depends on which ones are being deleted. No
 * state lives here between calls; the job row is what lets a repeated conflict find its earlier
 * copy.
 */
#include "application/services/sync_conflict_fork_service.h"

#include "application/services/conversation_summary_sync_service.h"
#include "core/utils/json.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/sync/conflict_copy_rows.h"
#include "infrastructure/repositories/sync/conflict_fork_job_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/sync/sync_push_records.h"

#include <QtCore/QSet>

#include <algorithm>
#include <stdexcept>

namespace corvane {

namespace {

using Meta = EntitySyncMetaRepository;
using Outbox = PendingMutationRepository;

// The project a copy falls back to. copyProjectId returns it without looking the project up.
const QString kNoProject = QStringLiteral("project_no_project");
// Last resort of syncTitle, used when neither title of the task has any text to send.
const QString kUntitled = QStringLiteral("Untitled conversation");

// An absent text is sent as an explicit null, so the key is still present in the payload.
OrderedJson textOrNull(const std::optional<QString>& text)
{
    return text ? OrderedJson(toJsonString(*text)) : OrderedJson(nullptr);
}

// Only an absent value becomes null; a stored 0 is still sent as the number 0.
OrderedJson msOrNull(const std::optional<qint64>& value)
{
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// Names the task to copy without proving that it exists; the fork checks that after the job row is
// in place. Types other than conversation and dialog give none, which ends the fork before any job
// is created.
std::optional<QString> conflictedConversationId(SqlConnection& c, const SyncConflictForkRequest& request)
{
    switch (request.entityType) {
    case SyncEntityType::conversation:
        return request.entityId;
    case SyncEntityType::dialog:
        // The local row decides which task owns the dialog, even if the request's fallback names
        // another one.
        if (const std::optional<Dialog> dialog = DialogRepository::getById(c, request.entityId)) {
            return dialog->conversationId;
        }
        // Without a local row the request is the only link to the task. The fallback may be empty
        // as well, and then there is nothing to fork.
        return request.fallbackConversationId;
    default:
        return std::nullopt;
    }
}

// Keeps the copy in the original's project only while that project exists locally and is not
// archived. A task filed under an archived project p1 thus gets a copy under kNoProject, while the
// original stays in p1.
QString copyProjectId(SqlConnection& c, const QString& projectId)
{
    if (projectId == kNoProject) {
        return kNoProject;
    }
    const std::optional<Project> project = ProjectRepository::getById(c, projectId);
    if (!project || project->archivedAt) {
        return kNoProject;
    }
    return projectId;
}

// Picks the title to upload: the task's own title if it is not blank, then the derived title if it
// counts as meaningful, then kUntitled. A title of three spaces with the derived title "Plan"
// gives "Plan". Only the payload uses the result; the copy's local row keeps both titles as they
// were.
QString syncTitle(const Conversation& task)
{
    if (task.title) {
        const QString title = task.title->trimmed();
        if (!title.isEmpty()) {
            return title;
        }
    }
    if (TextNormalizer::hasMeaningfulText(task.derivedTitle)) {
        return task.derivedTitle.trimmed();
    }
    return kUntitled;
}

// Records that an entity has no local work waiting. Callers delete its queued mutations first,
// since this touches the metadata alone. As an upsert it also serves entities that had no metadata
// yet.
void markClean(SqlConnection& c, const WriteContext& context, SyncEntityType type, const QString& id,
               const QString& accountId)
{
    const std::optional<EntitySyncMeta> meta = Meta::getByEntity(c, type, id);
    // The account and the last known server version are carried over from the existing row,
    // because dropping local work does not change what the server last reported. The caller's
    // account only fills a gap. lastQueuedMutationId is emptied because the mutation it could name
    // has just been deleted.
    Meta::upsertMetadata(c, context,
                         {.entityType = type,
                          .entityId = id,
                          .accountId = meta && meta->accountId ? meta->accountId : std::optional<QString>(accountId),
                          .lastKnownServerRowVersion = meta ? meta->lastKnownServerRowVersion : std::nullopt,
                          .dirty = false,
                          .pendingDelete = false,
                          .lastQueuedMutationId = std::nullopt,
                          .lastConflictCode = std::nullopt});
}

// Covers the task's own record only; its dialogs keep their pending work unless the caller cleans
// them too.
void cleanConversation(SqlConnection& c, const WriteContext& context, const QString& id, const QString& accountId)
{
    Outbox::deleteMutationsForEntityInCurrentTransaction(c, SyncEntityType::conversation, id);
    markClean(c, context, SyncEntityType::conversation, id, accountId);
}

// Versions have sync records under their own ids, so cleaning the dialog alone would leave their
// mutations in the outbox.
void cleanDialog(SqlConnection& c, const WriteContext& context, const QString& id, const QString& accountId)
{
    Outbox::deleteMutationsForEntityInCurrentTransaction(c, SyncEntityType::dialog, id);
    markClean(c, context, SyncEntityType::dialog, id, accountId);
    // Limited to versions that have sync records: markClean upserts, so visiting the others would
    // create metadata for them.
    for (const QString& versionId : ConflictCopyRows::dialogVersionIdsWithSyncRecords(c, id)) {
        Outbox::deleteMutationsForEntityInCurrentTransaction(c, SyncEntityType::dialogVersion, versionId);
        markClean(c, context, SyncEntityType::dialogVersion, versionId, accountId);
    }
}

// Copies one live dialog with its versions and tag links into the copy and
// queues its create behind the copy's. Versions and tag links stay local.
void copyDialog(SqlConnection& c, const WriteContext& context, const Dialog& source, const QString& copyId,
                const SyncConflictForkRequest& request, const QString& conversationCreateId)
{
    // The copy gets fresh ids, so it can stand beside the source row; text, status and timestamps
    // stay those of the source.
    const QString dialogId = context.newId();
    Dialog dialog = source;
    dialog.id = dialogId;
    dialog.conversationId = copyId;
    ConflictCopyRows::insertDialog(c, dialog);

    // Oldest first, as the history was written.
    std::vector<DialogVersion> versions = DialogVersionRepository::listVersions(c, source.id);
    std::reverse(versions.begin(), versions.end());
    for (DialogVersion& version : versions) {
        // Only the version's id and its owner change; the rest of the history entry is carried
        // over as it was read.
        version.id = context.newId();
        version.dialogId = dialogId;
        ConflictCopyRows::insertDialogVersion(c, version);
    }
    ConflictCopyRows::copyDialogTags(c, source.id, dialogId);

    // What the server is told about the new dialog. currentVersionNumber and plainTextSearchBody
    // are not part of it, and the times are the source's, not the moment of the fork.
    OrderedJson fields = OrderedJson::object();
    fields["conversationId"] = toJsonString(copyId);
    fields["status"] = toJsonString(source.status);
    fields["draftText"] = toJsonString(source.draftText);
    fields["sortOrder"] = source.sortOrder;
    fields["createdAt"] = source.createdAt;
    fields["updatedAt"] = source.updatedAt;
    fields["completedAt"] = msOrNull(source.completedAt);
    fields["reopenedAt"] = msOrNull(source.reopenedAt);
    // The payload names copyId as its conversation, so this create depends on the mutation that
    // creates that conversation; sent earlier, it would refer to a task the server does not have
    // yet.
    LocalSyncMutationRecorder::recordMutation(c, context,
                                              {.entityType = SyncEntityType::dialog,
                                               .entityId = dialogId,
                                               .operation = PendingMutationOperation::create,
                                               .changedFields = std::move(fields),
                                               .dependency = MutationDependency::on(conversationCreateId),
                                               .accountId = request.accountId,
                                               .deviceId = request.sourceDeviceId});
    // Comes last so that the index is brought up to date with the dialog's row, versions and tag
    // links already in place.
    SearchRepository::syncDialogIndex(c, dialogId);
}

}  // namespace

// With account a1, task t9, device d2, version 7, kind k and dialog p3 the key is
// "a1:t9:d2:row-7:k:dialog-p3"; for a task conflict it ends at k. The parameters are not in key
// order, so take care with the neighbouring strings. Jobs are stored under this text: changing its
// format would make known conflicts look new and copy them again.
QString SyncConflictForkService::buildDedupeKey(const QString& accountId, const QString& conflictKind,
                                                const QString& conversationId, qint64 remoteRowVersion,
                                                const QString& sourceDeviceId,
                                                const std::optional<QString>& conflictedDialogId)
{
    QStringList parts{accountId, conversationId, sourceDeviceId,
                      QStringLiteral("row-") + QString::number(remoteRowVersion), conflictKind};
    if (conflictedDialogId) {
        parts << QStringLiteral("dialog-") + *conflictedDialogId;
    }
    return parts.join(QLatin1Char(':'));
}

QStringList SyncConflictForkService::localDialogIdsForConversation(SqlConnection& c, const QString& conversationId)
{
    return DialogRepository::dialogIdsForConversation(c, conversationId);
}

// The scope decides which fields of the request count: conflictedDialogId is read only for
// dialogOnly, dialogIds only for conversationSubtree. Rows of the task and its dialogs stay; only
// queued mutations and sync metadata are touched.
void SyncConflictForkService::cleanupOriginalPendingWorkInCurrentTransaction(SqlConnection& c,
                                                                              const WriteContext& context,
                                                                              const SyncConflictCleanupRequest& request)
{
    switch (request.cleanupScope) {
    case SyncConflictForkCleanupScope::dialogOnly:
        if (!request.conflictedDialogId) {
            // A fork fills this id in only when the conflicted entity is a dialog, so dialogOnly
            // has to go with that type. During a fork the throw comes after the copy was written,
            // and the caller's transaction must then be rolled back.
            throw std::invalid_argument("dialogOnly cleanup requires a conflicted dialog id.");
        }
        cleanDialog(c, context, *request.conflictedDialogId, request.accountId);
        return;
    case SyncConflictForkCleanupScope::conversationOnly:
        cleanConversation(c, context, request.conversationId, request.accountId);
        return;
    case SyncConflictForkCleanupScope::conversationSubtree:
        cleanConversation(c, context, request.conversationId, request.accountId);
        // The list is used as given; a dialog of the task that is not in it keeps its pending
        // work.
        for (const QString& dialogId : request.dialogIds) {
            cleanDialog(c, context, dialogId, request.accountId);
        }
        return;
    }
}

// Gives none at two points: before a job exists, when no task id is known, and after the job is
// ensured, when that id has no local row. Exceptions pass straight to the caller, who owns the
// transaction and with it the half-made copy.
std::optional<QString> SyncConflictForkService::forkConflictedEntityInCurrentTransaction(
    SqlConnection& c, const WriteContext& context, const SyncConflictForkRequest& request)
{
    const std::optional<QString> taskId = conflictedConversationId(c, request);
    if (!taskId) {
        return std::nullopt;
    }
    const QString dedupeKey =
        buildDedupeKey(request.accountId, request.conflictKind, *taskId, request.remoteRowVersion,
                       request.sourceDeviceId,
                       request.entityType == SyncEntityType::dialog ? std::optional<QString>(request.entityId)
                                                                    : std::nullopt);
    const ConflictForkJob job =
        ConflictForkJobRepository::ensurePendingJob(c, context,
                                                    {.accountId = request.accountId,
                                                     .conflictKind = request.conflictKind,
                                                     .dedupeKey = dedupeKey,
                                                     .originalConversationId = *taskId,
                                                     .remoteCommitId = request.remoteCommitId,
                                                     .remoteRowVersion = request.remoteRowVersion,
                                                     .sourceDeviceId = request.sourceDeviceId,
                                                     .sourceDeviceName = request.sourceDeviceName
                                                                             ? normalizeConflictSourceDeviceName(
                                                                                   *request.sourceDeviceName)
                                                                             : std::nullopt});
    // markCompleted is the last write of a fork, so a job that carries a copy's id stands for
    // finished work. Nothing is copied or cleaned a second time.
    if (job.forkedConversationId) {
        return job.forkedConversationId;
    }
    const std::optional<Conversation> task = ConversationRepository::getById(c, *taskId);
    if (!task) {
        return std::nullopt;
    }

    const std::vector<Dialog> dialogs = DialogRepository::listDialogsForConversation(c, *taskId);
    // Dialogs on their way out are left out of the copy. This has to be read before the cleanup
    // below clears the signs of a pending delete.
    const QSet<QString> deleting = ConflictCopyRows::dialogIdsBeingDeleted(c, *taskId);

    const QString copyId = context.newId();
    // Taken once, so the local row and the uploaded payload carry the same conflictCreatedAt.
    const qint64 now = context.now();
    // Copies of copies stay in one group. Forking t1 gives t2 with group t1 and origin t1; forking
    // t2 later gives t3 with group t1 again, but origin t2.
    const QString groupId = task->conflictGroupId.value_or(task->id);
    // The copy is pinned if the group has a pinned live member or the task itself is pinned.
    // Asking the task separately keeps the result from depending on whether the group lookup finds
    // it.
    const bool pinned = ConflictCopyRows::packHasPinnedLiveMember(c, groupId) || task->pinned;
    const std::optional<QString> deviceName =
        request.sourceDeviceName ? normalizeConflictSourceDeviceName(*request.sourceDeviceName) : std::nullopt;

    const QString projectId = copyProjectId(c, task->projectId);
    // Starting from the whole local row keeps notes, status and the original times;
    // conflictCreatedAt alone tells when the copy was made.
    Conversation copy = *task;
    copy.id = copyId;
    copy.projectId = projectId;
    copy.pinned = pinned;
    copy.conflictGroupId = groupId;
    copy.conflictOriginConversationId = task->id;
    copy.conflictSourceDeviceId = request.sourceDeviceId;
    copy.conflictSourceDeviceName = deviceName;
    copy.conflictCreatedAt = now;
    copy.conflictReason = request.conflictReason;
    ConflictCopyRows::insertConversation(c, copy);

    // Project, pin, group and device name come from the same variables as the row, so both
    // describe one copy. The title can differ: the row may have none, while the payload gets
    // syncTitle's fallback.
    OrderedJson fields = OrderedJson::object();
    fields["projectId"] = toJsonString(projectId);
    fields["title"] = toJsonString(syncTitle(*task));
    fields["taskNotes"] = textOrNull(task->taskNotes);
    fields["status"] = toJsonString(task->status);
    fields["pinned"] = pinned;
    fields["priority"] = task->priority;
    fields["createdAt"] = task->createdAt;
    fields["updatedAt"] = task->updatedAt;
    fields["lastActivityAt"] = task->lastActivityAt;
    fields["completedAt"] = msOrNull(task->completedAt);
    fields["conflictGroupId"] = toJsonString(groupId);
    fields["conflictOriginConversationId"] = toJsonString(task->id);
    fields["conflictSourceDeviceId"] = toJsonString(request.sourceDeviceId);
    fields["conflictSourceDeviceName"] = textOrNull(deviceName);
    fields["conflictCreatedAt"] = now;
    fields["conflictReason"] = toJsonString(request.conflictReason);
    // The id is kept because every copied dialog's create depends on this mutation, so it must be
    // recorded before the loop below.
    const QString createId =
        LocalSyncMutationRecorder::recordMutation(c, context,
                                                  {.entityType = SyncEntityType::conversation,
                                                   .entityId = copyId,
                                                   .operation = PendingMutationOperation::create,
                                                   .changedFields = std::move(fields),
                                                   .dependency = MutationDependency::none(),
                                                   .accountId = request.accountId,
                                                   .deviceId = request.sourceDeviceId});

    QStringList allDialogIds;
    for (const Dialog& dialog : dialogs) {
        // Collected before the filter: a dialog being deleted is not copied, yet a subtree cleanup
        // still has to drop its pending work.
        allDialogIds << dialog.id;
        if (!deleting.contains(dialog.id)) {
            copyDialog(c, context, dialog, copyId, request, createId);
        }
    }
    // The inserted row still has the original's preview and counts. If one of three dialogs was
    // being deleted, the copy holds two, so the summary is synced once all of them are in.
    ConversationSummarySyncService::syncForConversation(c, copyId);

    // The copy takes in the whole task, but only the requested scope is dropped here; with
    // dialogOnly the other dialogs keep their queued changes.
    cleanupOriginalPendingWorkInCurrentTransaction(
        c, context,
        {.accountId = request.accountId,
         .cleanupScope = request.cleanupScope,
         .conflictedDialogId = request.entityType == SyncEntityType::dialog ? std::optional<QString>(request.entityId)
                                                                            : std::nullopt,
         .conversationId = *taskId,
         .dialogIds = allDialogIds});
    ConflictForkJobRepository::markCompleted(c, context, dedupeKey, copyId);
    return copyId;
}

}  // namespace corvane
