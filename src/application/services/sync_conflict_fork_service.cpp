#include "application/services/sync_conflict_fork_service.h"

#include "application/services/conversation_summary_sync_service.h"
#include "core/utils/json.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/sync/conflict_fork_job_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/sync/sync_push_records.h"

#include <QtCore/QSet>

#include <stdexcept>

namespace corvane {

namespace {

using Meta = EntitySyncMetaRepository;
using Outbox = PendingMutationRepository;

const QString kNoProject = QStringLiteral("project_no_project");
const QString kUntitled = QStringLiteral("Untitled conversation");

OrderedJson textOrNull(const std::optional<QString>& text)
{
    return text ? OrderedJson(toJsonString(*text)) : OrderedJson(nullptr);
}

OrderedJson msOrNull(const std::optional<qint64>& value)
{
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

std::optional<QString> conflictedConversationId(SqlConnection& c, const SyncConflictForkRequest& request)
{
    switch (request.entityType) {
    case SyncEntityType::conversation:
        return request.entityId;
    case SyncEntityType::dialog:
        if (const auto row = c.selectFirst(QStringLiteral("SELECT conversation_id FROM dialogs WHERE id = ?"),
                                           {request.entityId})) {
            return row->text(QStringLiteral("conversation_id"));
        }
        return request.fallbackConversationId;
    default:
        return std::nullopt;
    }
}

// Dialogs of the task whose delete waits for the server.
QSet<QString> dialogsBeingDeleted(SqlConnection& c, const QString& conversationId)
{
    QSet<QString> ids;
    const auto rows = c.select(
        QStringLiteral("SELECT d.id FROM dialogs d WHERE d.conversation_id = ?1 AND ("
                       "EXISTS (SELECT 1 FROM entity_sync_meta m WHERE m.entity_type = 'dialog' "
                       "AND m.entity_id = d.id AND m.pending_delete = 1) OR "
                       "EXISTS (SELECT 1 FROM pending_mutations p WHERE p.entity_type = 'dialog' "
                       "AND p.entity_id = d.id AND p.operation = 'deleteEntity'))"),
        {conversationId});
    for (const SqlRow& row : rows) {
        ids.insert(row.text(QStringLiteral("id")));
    }
    return ids;
}

// A live member of the pack is pinned: the copy joins the pack pinned too.
bool packHasPinnedLiveMember(SqlConnection& c, const QString& groupId)
{
    return c.selectFirst(
                QStringLiteral("SELECT 1 FROM conversations c WHERE (c.id = ?1 OR c.conflict_group_id = ?1) "
                               "AND c.pinned = 1 AND c.archived_at IS NULL "
                               "AND NOT EXISTS (SELECT 1 FROM entity_sync_meta m WHERE m.entity_type = "
                               "'conversation' AND m.entity_id = c.id AND m.pending_delete = 1) "
                               "AND NOT EXISTS (SELECT 1 FROM pending_mutations p WHERE p.entity_type = "
                               "'conversation' AND p.entity_id = c.id AND p.operation = 'deleteEntity') LIMIT 1"),
                {groupId})
        .has_value();
}

QString copyProjectId(SqlConnection& c, const QString& projectId)
{
    if (projectId == kNoProject) {
        return kNoProject;
    }
    const auto row = c.selectFirst(QStringLiteral("SELECT archived_at FROM projects WHERE id = ?"), {projectId});
    if (!row || row->integerOrNull(QStringLiteral("archived_at")).has_value()) {
        return kNoProject;
    }
    return projectId;
}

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

void markClean(SqlConnection& c, const WriteContext& context, SyncEntityType type, const QString& id,
               const QString& accountId)
{
    const std::optional<EntitySyncMeta> meta = Meta::getByEntity(c, type, id);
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

void cleanConversation(SqlConnection& c, const WriteContext& context, const QString& id, const QString& accountId)
{
    Outbox::deleteMutationsForEntityInCurrentTransaction(c, SyncEntityType::conversation, id);
    markClean(c, context, SyncEntityType::conversation, id, accountId);
}

void cleanDialog(SqlConnection& c, const WriteContext& context, const QString& id, const QString& accountId)
{
    Outbox::deleteMutationsForEntityInCurrentTransaction(c, SyncEntityType::dialog, id);
    markClean(c, context, SyncEntityType::dialog, id, accountId);
    // Versions with nothing queued and no metadata are clean already; a
    // long history need not be walked row by row.
    const auto versions = c.select(
        QStringLiteral("SELECT v.id FROM dialog_versions v WHERE v.dialog_id = ?1 AND ("
                       "EXISTS (SELECT 1 FROM pending_mutations p WHERE p.entity_type = 'dialogVersion' "
                       "AND p.entity_id = v.id) OR "
                       "EXISTS (SELECT 1 FROM entity_sync_meta m WHERE m.entity_type = 'dialogVersion' "
                       "AND m.entity_id = v.id))"),
        {id});
    for (const SqlRow& row : versions) {
        const QString versionId = row.text(QStringLiteral("id"));
        Outbox::deleteMutationsForEntityInCurrentTransaction(c, SyncEntityType::dialogVersion, versionId);
        markClean(c, context, SyncEntityType::dialogVersion, versionId, accountId);
    }
}

#define CORVANE_COPY_COLUMN(field, sqlName, Type, columnRule, extra) set.field = row.field;

ConversationsCompanion changeSetOf(const Conversation& row)
{
    ConversationsCompanion set;
    CORVANE_CONVERSATIONS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

DialogsCompanion changeSetOf(const Dialog& row)
{
    DialogsCompanion set;
    CORVANE_DIALOGS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

DialogVersionsCompanion changeSetOf(const DialogVersion& row)
{
    DialogVersionsCompanion set;
    CORVANE_DIALOG_VERSIONS_COLUMNS(CORVANE_COPY_COLUMN)
    return set;
}

#undef CORVANE_COPY_COLUMN

// Copies one live dialog with its versions and tag links into the copy and
// queues its create behind the copy's. Versions and tag links stay local.
void copyDialog(SqlConnection& c, const WriteContext& context, const Dialog& source, const QString& copyId,
                const SyncConflictForkRequest& request, const QString& conversationCreateId)
{
    const QString dialogId = context.newId();
    DialogsCompanion dialog = changeSetOf(source);
    dialog.id = dialogId;
    dialog.conversationId = copyId;
    c.insert(dialog);

    const std::vector<DialogVersion> versions = c.selectRows<DialogVersion>(
        QStringLiteral("SELECT * FROM dialog_versions WHERE dialog_id = ? ORDER BY version_number"), {source.id});
    for (const DialogVersion& version : versions) {
        DialogVersionsCompanion copy = changeSetOf(version);
        copy.id = context.newId();
        copy.dialogId = dialogId;
        c.insert(copy);
    }
    c.execute(QStringLiteral("INSERT INTO dialog_tags (dialog_id, tag_id, created_at) "
                             "SELECT ?, tag_id, created_at FROM dialog_tags WHERE dialog_id = ?"),
              {dialogId, source.id}, {QStringLiteral("dialog_tags")});

    OrderedJson fields = OrderedJson::object();
    fields["conversationId"] = toJsonString(copyId);
    fields["status"] = toJsonString(source.status);
    fields["draftText"] = toJsonString(source.draftText);
    fields["sortOrder"] = source.sortOrder;
    fields["createdAt"] = source.createdAt;
    fields["updatedAt"] = source.updatedAt;
    fields["completedAt"] = msOrNull(source.completedAt);
    fields["reopenedAt"] = msOrNull(source.reopenedAt);
    LocalSyncMutationRecorder::recordMutation(c, context,
                                              {.entityType = SyncEntityType::dialog,
                                               .entityId = dialogId,
                                               .operation = PendingMutationOperation::create,
                                               .changedFields = std::move(fields),
                                               .dependency = MutationDependency::on(conversationCreateId),
                                               .accountId = request.accountId,
                                               .deviceId = request.sourceDeviceId});
    SearchRepository::syncDialogIndex(c, dialogId);
}

}  // namespace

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
    QStringList ids;
    for (const SqlRow& row : c.select(QStringLiteral("SELECT id FROM dialogs WHERE conversation_id = ? "
                                                     "ORDER BY sort_order, created_at, id"),
                                      {conversationId})) {
        ids << row.text(QStringLiteral("id"));
    }
    return ids;
}

void SyncConflictForkService::cleanupOriginalPendingWorkInCurrentTransaction(SqlConnection& c,
                                                                              const WriteContext& context,
                                                                              const SyncConflictCleanupRequest& request)
{
    switch (request.cleanupScope) {
    case SyncConflictForkCleanupScope::dialogOnly:
        if (!request.conflictedDialogId) {
            throw std::invalid_argument("dialogOnly cleanup requires a conflicted dialog id.");
        }
        cleanDialog(c, context, *request.conflictedDialogId, request.accountId);
        return;
    case SyncConflictForkCleanupScope::conversationOnly:
        cleanConversation(c, context, request.conversationId, request.accountId);
        return;
    case SyncConflictForkCleanupScope::conversationSubtree:
        cleanConversation(c, context, request.conversationId, request.accountId);
        for (const QString& dialogId : request.dialogIds) {
            cleanDialog(c, context, dialogId, request.accountId);
        }
        return;
    }
}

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
    if (job.forkedConversationId) {
        return job.forkedConversationId;
    }
    const std::optional<Conversation> task = c.selectFirstRow<Conversation>(
        QStringLiteral("SELECT * FROM conversations WHERE id = ?"), {*taskId});
    if (!task) {
        return std::nullopt;
    }

    const std::vector<Dialog> dialogs = c.selectRows<Dialog>(
        QStringLiteral("SELECT * FROM dialogs WHERE conversation_id = ? ORDER BY sort_order, created_at"), {*taskId});
    const QSet<QString> deleting = dialogsBeingDeleted(c, *taskId);

    const QString copyId = context.newId();
    const qint64 now = context.now();
    const QString groupId = task->conflictGroupId.value_or(task->id);
    const bool pinned = packHasPinnedLiveMember(c, groupId) || task->pinned;
    const std::optional<QString> deviceName =
        request.sourceDeviceName ? normalizeConflictSourceDeviceName(*request.sourceDeviceName) : std::nullopt;

    const QString projectId = copyProjectId(c, task->projectId);
    ConversationsCompanion copy = changeSetOf(*task);
    copy.id = copyId;
    copy.projectId = projectId;
    copy.pinned = pinned;
    copy.conflictGroupId = std::optional<QString>(groupId);
    copy.conflictOriginConversationId = std::optional<QString>(task->id);
    copy.conflictSourceDeviceId = std::optional<QString>(request.sourceDeviceId);
    copy.conflictSourceDeviceName = deviceName;
    copy.conflictCreatedAt = std::optional<qint64>(now);
    copy.conflictReason = std::optional<QString>(request.conflictReason);
    c.insert(copy);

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
        allDialogIds << dialog.id;
        if (!deleting.contains(dialog.id)) {
            copyDialog(c, context, dialog, copyId, request, createId);
        }
    }
    ConversationSummarySyncService::syncForConversation(c, copyId);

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
