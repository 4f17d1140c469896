#include "application/services/canonical_sync_snapshot_applier.h"

#include "application/services/sync_conflict_fork_service.h"
#include "application/services/sync_snapshot_writer.h"
#include "core/utils/app_logger.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "infrastructure/repositories/sync/conflict_staging_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/sync/synced_entity_rows.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace corvane {

namespace {

using Meta = EntitySyncMetaRepository;
using Outbox = PendingMutationRepository;

const QString kCategory = QStringLiteral("sync");
const QString kRemoteChangeWhileDirty = QStringLiteral("remote_change_while_local_dirty");
const QString kRemoteChangeUnderRemovedParent = QStringLiteral("remote_change_under_removed_parent");
const QString kRemoteDeletedWhileDirty = QStringLiteral("remote_deleted_while_local_dirty");

// Everything the applier writes for itself goes through this context: an
// accidental attempt to create an entity or record a mutation fails instead
// of reaching the outbox.
WriteContext refusingContext(const SyncApplyContext& context)
{
    static RefusingIdGenerator refusing;
    return {&refusing, context.clock};
}

WriteContext recordingContext(const SyncApplyContext& context)
{
    return {context.ids, context.clock};
}

bool isHierarchical(SyncEntityType type)
{
    return type == SyncEntityType::project || type == SyncEntityType::conversation
           || type == SyncEntityType::dialog;
}

bool isApplied(const std::optional<SyncEntityType>& type)
{
    return type && (isHierarchical(*type) || *type == SyncEntityType::snippet);
}

bool rowExists(SqlConnection& c, SyncEntityType type, const QString& id)
{
    switch (type) {
    case SyncEntityType::project:
        return ProjectRepository::getById(c, id).has_value();
    case SyncEntityType::conversation:
        return ConversationRepository::getById(c, id).has_value();
    case SyncEntityType::dialog:
        return DialogRepository::getById(c, id).has_value();
    case SyncEntityType::snippet:
        return SnippetRepository::getById(c, id).has_value();
    default:
        return false;
    }
}

AppLogDetails changeDetails(const SyncPullChange& change)
{
    return {{QStringLiteral("entityType"), change.entityTypeName},
            {QStringLiteral("entityId"), change.entityId},
            {QStringLiteral("operation"), change.operation},
            {QStringLiteral("commitId"), change.commitId},
            {QStringLiteral("rowVersion"), change.rowVersion},
            {QStringLiteral("isDeleted"), change.deletedAt.has_value()}};
}

// What the entity holds locally, read once per change.
struct LocalState {
    std::optional<EntitySyncMeta> meta;
    std::vector<PendingMutation> outbox;

    bool dirty() const { return (meta && meta->dirty) || !outbox.empty(); }
};

LocalState readLocalState(SqlConnection& c, SyncEntityType type, const QString& id)
{
    return {Meta::getByEntity(c, type, id), Outbox::listForEntity(c, type, id)};
}

std::optional<QString> accountOf(const std::optional<EntitySyncMeta>& meta, const QString& given)
{
    if (meta && meta->accountId) {
        return meta->accountId;
    }
    return given;
}

void writeCleanMetadata(SqlConnection& c, const SyncApplyContext& context, const SyncPullChange& change,
                        const std::optional<EntitySyncMeta>& meta, const QString& accountId, bool pendingDelete)
{
    Meta::upsertMetadata(c, refusingContext(context),
                         {.entityType = *change.entityType,
                          .entityId = change.entityId,
                          .accountId = accountOf(meta, accountId),
                          .lastKnownServerRowVersion = change.rowVersion,
                          .dirty = false,
                          .pendingDelete = pendingDelete,
                          .lastQueuedMutationId = std::nullopt,
                          .lastConflictCode = std::nullopt});
}

void purge(SqlConnection& c, SyncEntityType type, const QString& id, const SyncPurgeCallback& onPurge)
{
    LocalDeletePurgeResult result;
    switch (type) {
    case SyncEntityType::project:
        result = LocalDeletePurgeService::purgeConfirmedProjectSubtreeInCurrentTransaction(c, id);
        break;
    case SyncEntityType::conversation:
        result = LocalDeletePurgeService::purgeConfirmedConversationSubtreeInCurrentTransaction(c, id);
        break;
    case SyncEntityType::dialog:
        result = LocalDeletePurgeService::purgeConfirmedDialogInCurrentTransaction(c, id);
        break;
    default:
        return;
    }
    if (onPurge) {
        onPurge(result);
    }
}

OrderedJson localRowJson(SqlConnection& c, SyncEntityType type, const QString& id)
{
    switch (type) {
    case SyncEntityType::project:
        if (auto row = ProjectRepository::getById(c, id)) {
            return row->toJson();
        }
        break;
    case SyncEntityType::conversation:
        if (auto row = ConversationRepository::getById(c, id)) {
            return row->toJson();
        }
        break;
    case SyncEntityType::dialog:
        if (auto row = DialogRepository::getById(c, id)) {
            return row->toJson();
        }
        break;
    case SyncEntityType::snippet:
        if (auto row = SnippetRepository::getById(c, id)) {
            return row->toJson();
        }
        break;
    default:
        break;
    }
    return nullptr;
}

OrderedJson optionalText(const std::optional<QString>& text)
{
    return text ? OrderedJson(toJsonString(*text)) : OrderedJson(nullptr);
}

OrderedJson optionalInteger(const std::optional<qint64>& value)
{
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

// The local side of a staged conflict: the row, its metadata and its outbox.
QString localSnapshotDocument(SqlConnection& c, SyncEntityType type, const QString& id, const LocalState& local)
{
    OrderedJson document = OrderedJson::object();
    if (type == SyncEntityType::conversation || type == SyncEntityType::dialog) {
        document["autoForkFallbackRepair"] = true;
    }
    document["entity"] = localRowJson(c, type, id);
    if (local.meta) {
        const EntitySyncMeta& meta = *local.meta;
        document["metadata"] = {{"accountId", optionalText(meta.accountId)},
                                {"lastKnownServerRowVersion", optionalInteger(meta.lastKnownServerRowVersion)},
                                {"dirty", meta.dirty},
                                {"pendingDelete", meta.pendingDelete},
                                {"lastQueuedMutationId", optionalText(meta.lastQueuedMutationId)},
                                {"lastConflictCode", optionalText(meta.lastConflictCode)}};
    } else {
        document["metadata"] = nullptr;
    }
    OrderedJson mutations = OrderedJson::array();
    for (const PendingMutation& row : local.outbox) {
        OrderedJson changedFields = OrderedJson::object();
        try {
            OrderedJson decoded = parseJson(row.changedFieldsJson);
            if (decoded.is_object()) {
                changedFields = std::move(decoded);
            }
        } catch (const JsonFormatError&) {
            // An unreadable payload is shown as empty; the conflict is still kept.
        }
        mutations.push_back({{"clientMutationId", toJsonString(row.clientMutationId)},
                             {"operation", toJsonString(toName(row.operation))},
                             {"status", toJsonString(toName(row.status))},
                             {"baseRowVersion", optionalInteger(row.baseRowVersion)},
                             {"dependencyMutationId", optionalText(row.dependencyMutationId)},
                             {"localEnqueueSeq", row.localEnqueueSeq},
                             {"changedFields", std::move(changedFields)},
                             {"lastErrorCode", optionalText(row.lastErrorCode)},
                             {"lastErrorMessage", optionalText(row.lastErrorMessage)}});
    }
    document["pendingMutations"] = std::move(mutations);
    return QString::fromUtf8(dumpJson(document));
}

QString stagedEntryId(ConflictKind kind, SyncEntityType type, const QString& entityId)
{
    return QStringLiteral("pull-") + toName(kind) + QLatin1Char(':') + toName(type) + QLatin1Char(':') + entityId;
}

SyncPullApplyResult stageConflict(SqlConnection& c, const SyncApplyContext& context, const QString& accountId,
                                  const SyncPullChange& change, const LocalState& local, ConflictKind kind,
                                  const QString& conflictCode)
{
    const SyncEntityType type = *change.entityType;
    const std::optional<QString> account = accountOf(local.meta, accountId);
    const WriteContext writes = refusingContext(context);
    ConflictStagingRepository::stageConflictInCurrentTransaction(
        c, writes,
        {.entryId = stagedEntryId(kind, type, change.entityId),
         .accountId = account,
         .conflictKind = kind,
         .entityType = type,
         .entityId = change.entityId,
         .remoteRowVersion = change.rowVersion,
         .remoteSnapshotJson = QString::fromUtf8(dumpJson(change.snapshot)),
         .localSnapshotJson = localSnapshotDocument(c, type, change.entityId, local)});
    std::optional<QString> lastQueued = local.meta ? local.meta->lastQueuedMutationId : std::nullopt;
    if (!lastQueued && !local.outbox.empty()) {
        lastQueued = local.outbox.back().clientMutationId;
    }
    Meta::upsertMetadata(c, writes,
                         {.entityType = type,
                          .entityId = change.entityId,
                          .accountId = account,
                          .lastKnownServerRowVersion =
                              local.meta ? local.meta->lastKnownServerRowVersion : std::nullopt,
                          .dirty = local.dirty(),
                          .pendingDelete = local.meta && local.meta->pendingDelete,
                          .lastQueuedMutationId = lastQueued,
                          .lastConflictCode = conflictCode});
    return SyncPullApplyResult::stagedConflict();
}

SyncPullApplyResult stageUnderRemovedParent(SqlConnection& c, const SyncApplyContext& context,
                                            const QString& accountId, const SyncPullChange& change,
                                            const LocalState& local)
{
    AppLogger::instance().warning(QStringLiteral("sync pull staged a change whose task is gone here"), kCategory,
                                  changeDetails(change));
    return stageConflict(c, context, accountId, change, local, ConflictKind::deleteConflict,
                         kRemoteChangeUnderRemovedParent);
}

// Whether the fork kept the local work in a copy. A copy recorded for an
// earlier conflict leaves the entity's rows in place: they hold work that
// copy lacks, so that is no fork of this work.
bool forkForChange(SqlConnection& c, const SyncApplyContext& context, const SyncApplyRequest& request)
{
    const SyncPullChange& change = request.change;
    const bool deletion = change.deletedAt.has_value();
    QString reason;
    SyncConflictForkCleanupScope scope = SyncConflictForkCleanupScope::conversationOnly;
    if (change.entityType == SyncEntityType::conversation) {
        reason = deletion ? QStringLiteral("remote_deleted_conversation") : QStringLiteral("stale_row_version");
        scope = deletion ? SyncConflictForkCleanupScope::conversationSubtree
                         : SyncConflictForkCleanupScope::conversationOnly;
    } else if (change.entityType == SyncEntityType::dialog) {
        reason = deletion ? QStringLiteral("remote_deleted_dialog") : QStringLiteral("stale_row_version");
        scope = SyncConflictForkCleanupScope::dialogOnly;
    } else {
        throw std::invalid_argument(
            (QStringLiteral("Unsupported automatic fork cleanup entity type: ") + change.entityTypeName +
             QLatin1Char('.'))
                .toStdString());
    }
    std::optional<QString> fallbackConversationId;
    if (const auto it = change.snapshot.find("conversationId");
        it != change.snapshot.end() && it->is_string()) {
        const QString text = fromJsonString(*it).trimmed();
        if (!text.isEmpty()) {
            fallbackConversationId = text;
        }
    }
    const QString deviceId = request.deviceId.trimmed();
    const std::optional<QString> copy = SyncConflictForkService::forkConflictedEntityInCurrentTransaction(
        c, recordingContext(context),
        {.accountId = request.accountId,
         .cleanupScope = scope,
         .conflictKind = reason,
         .conflictReason = reason,
         .entityId = change.entityId,
         .entityType = *change.entityType,
         .fallbackConversationId = fallbackConversationId,
         .remoteCommitId = change.commitId,
         .remoteRowVersion = change.rowVersion,
         .sourceDeviceId = deviceId.isEmpty() ? QStringLiteral("unknown-device") : deviceId,
         .sourceDeviceName = request.deviceDisplayName});
    return copy.has_value() && Outbox::listForEntity(c, *change.entityType, change.entityId).empty();
}

// This device's own commit coming back while rows of it are still out (a
// push whose reply was lost): their resend gets the server's first answer,
// so the change is no conflict.
bool isOwnEcho(const SyncApplyRequest& request, const LocalState& local)
{
    const QString deviceId = request.deviceId.trimmed();
    if (deviceId.isEmpty() || !request.change.originClientDeviceId
        || request.change.originClientDeviceId->trimmed() != deviceId) {
        return false;
    }
    return std::any_of(local.outbox.begin(), local.outbox.end(),
                       [](const PendingMutation& row) { return row.attemptCount > 0; });
}

// The task a prompt's snapshot, or the project a task's snapshot, puts it
// in when that is not here: removed here, or deleted by another device
// before this one's change reached the server, which took it all the same.
// Written as it is, the change would fail on the missing parent and stop
// every later pull.
std::optional<QString> missingParentId(SqlConnection& c, const SyncPullChange& change)
{
    const auto parentId = [&](const char* key) -> std::optional<QString> {
        const auto it = change.snapshot.find(key);
        if (it == change.snapshot.end() || !it->is_string()) {
            return std::nullopt;
        }
        return fromJsonString(*it);
    };
    std::optional<QString> parent;
    if (change.entityType == SyncEntityType::dialog) {
        parent = parentId("conversationId");
        if (parent && rowExists(c, SyncEntityType::conversation, *parent)) {
            parent.reset();
        }
    } else if (change.entityType == SyncEntityType::conversation) {
        parent = parentId("projectId");
        if (parent && rowExists(c, SyncEntityType::project, *parent)) {
            parent.reset();
        }
    }
    return parent;
}

bool isOwnChange(const SyncApplyRequest& request)
{
    const QString deviceId = request.deviceId.trimmed();
    return !deviceId.isEmpty() && request.change.originClientDeviceId
           && request.change.originClientDeviceId->trimmed() == deviceId;
}

// The first free name of the form "<name> (n)", n from 2, that no project
// but the renamed one holds.
QString freeProjectName(SqlConnection& c, const QString& name, const QString& renamedId)
{
    const QString base = TextNormalizer::normalizeComparableText(name);
    for (int n = 2;; ++n) {
        const QString candidate = base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
        if (!SyncedEntityRows::projectWithNormalizedName(c, TextNormalizer::normalizeTagName(candidate), renamedId)) {
            return candidate;
        }
    }
}

// Writes a project snapshot whose name another local project holds (two
// devices made the same name offline). Every device applies the same rule:
// the project whose id sorts later takes " (2)" (or the next free number),
// the default project never does. A local project renamed here records the
// rename, so the server and the other devices learn it; an incoming one is
// renamed here only, since its own device makes and sends the same rename.
void writeProjectKeepingNamesApart(SqlConnection& c, const SyncApplyContext& context,
                                   const std::optional<QString>& accountId, const SyncPullChange& change)
{
    const auto nameField = change.snapshot.find("name");
    if (nameField == change.snapshot.end() || !nameField->is_string()) {
        SyncSnapshotWriter::writeProject(c, change.entityId, change.snapshot);  // raises the field's error
        return;
    }
    const QString incomingName = fromJsonString(*nameField);
    const std::optional<Project> holder = SyncedEntityRows::projectWithNormalizedName(
        c, TextNormalizer::normalizeTagName(incomingName), change.entityId);
    if (!holder) {
        SyncSnapshotWriter::writeProject(c, change.entityId, change.snapshot);
        return;
    }
    const bool renameIncoming = holder->isDefaultNoProject || change.entityId > holder->id;
    const QString renamedId = renameIncoming ? change.entityId : holder->id;
    const QString newName = freeProjectName(c, renameIncoming ? incomingName : holder->name, renamedId);
    if (renameIncoming) {
        OrderedJson snapshot = change.snapshot;
        snapshot["name"] = toJsonString(newName);
        SyncSnapshotWriter::writeProject(c, change.entityId, snapshot);
    } else {
        const WriteContext writes = recordingContext(context);
        SyncedEntityRows::renameProject(c, holder->id, newName, writes.now());
        OrderedJson fields = OrderedJson::object();
        fields["name"] = toJsonString(newName);
        LocalSyncMutationRecorder::recordMutation(c, writes,
                                                  {.entityType = SyncEntityType::project,
                                                   .entityId = holder->id,
                                                   .operation = PendingMutationOperation::update,
                                                   .changedFields = std::move(fields),
                                                   .accountId = accountId});
        SyncSnapshotWriter::writeProject(c, change.entityId, change.snapshot);
    }
    AppLogger::instance().info(QStringLiteral("sync pull renamed a project whose name another project holds"),
                               kCategory,
                               {{QStringLiteral("renamedProjectId"), renamedId},
                                {QStringLiteral("otherProjectId"), renameIncoming ? holder->id : change.entityId},
                                {QStringLiteral("newName"), newName},
                                {QStringLiteral("commitId"), change.commitId}});
    const LocalState renamed = readLocalState(c, SyncEntityType::project, renamedId);
    ConflictStagingRepository::stageConflictInCurrentTransaction(
        c, refusingContext(context),
        {.entryId = stagedEntryId(ConflictKind::uniquenessConflict, SyncEntityType::project, renamedId),
         .accountId = renamed.meta && renamed.meta->accountId ? renamed.meta->accountId : accountId,
         .conflictKind = ConflictKind::uniquenessConflict,
         .entityType = SyncEntityType::project,
         .entityId = renamedId,
         .remoteRowVersion = change.rowVersion,
         .remoteSnapshotJson = QString::fromUtf8(dumpJson(change.snapshot)),
         .localSnapshotJson = localSnapshotDocument(c, SyncEntityType::project, renamedId, renamed)});
}

// Tasks that this device's unsent work put into a project another device
// has deleted: the server holds them elsewhere, so its deletion does not
// cover them, and purging them with the project would lose them here while
// they live on there. They go to no project instead, and so do the rows that
// would send them into the deleted project. A row sent before is either
// already on the server (a resend is answered from its record of the first)
// or not, and then it must not place the task there.
void keepTasksMovedIntoDeletedProject(SqlConnection& c, const SyncApplyContext& context, const QString& projectId)
{
    const WriteContext writes = refusingContext(context);
    const OrderedJson deletedProject = toJsonString(projectId);
    for (const QString& conversationId : ConversationRepository::listConversationIdsForProject(c, projectId)) {
        bool moved = false;
        for (const PendingMutation& row : Outbox::listForEntity(c, SyncEntityType::conversation, conversationId)) {
            std::optional<OrderedJson> fields = tryParseJson(row.changedFieldsJson.toUtf8());
            if (!fields || !fields->is_object()) {
                continue;
            }
            const auto it = fields->find("projectId");
            if (it == fields->end() || *it != deletedProject) {
                continue;
            }
            *it = nullptr;
            Outbox::updateMutationPayloadInCurrentTransaction(c, writes,
                                                              {.clientMutationId = row.clientMutationId,
                                                               .operation = row.operation,
                                                               .changedFieldsJson = QString::fromUtf8(dumpJson(*fields))});
            moved = true;
        }
        if (!moved) {
            continue;
        }
        ConversationsCompanion update;
        update.projectId = ProjectRepository::defaultProjectId();
        ConversationRepository::updateById(c, conversationId, update);
        AppLogger::instance().info(QStringLiteral("sync kept a task moved here into a project deleted elsewhere"),
                                   kCategory,
                                   {{QStringLiteral("conversationId"), conversationId},
                                    {QStringLiteral("projectId"), projectId}});
    }
}

// Whether the task was written in no project, its project not being here.
bool writeSnapshot(SqlConnection& c, const SyncApplyContext& context, const std::optional<QString>& accountId,
                   const SyncPullChange& change)
{
    if (change.entityType == SyncEntityType::project) {
        writeProjectKeepingNamesApart(c, context, accountId, change);
        return false;
    }
    if (change.entityType == SyncEntityType::conversation && missingParentId(c, change)) {
        OrderedJson snapshot = change.snapshot;
        snapshot["projectId"] = nullptr;
        SyncSnapshotWriter::writeSnapshot(c, SyncEntityType::conversation, change.entityId, snapshot);
        return true;
    }
    SyncSnapshotWriter::writeSnapshot(c, *change.entityType, change.entityId, change.snapshot);
    return false;
}

// Marks a row that only sends again what the entity holds here, when it is
// a row of its own (not merged into waiting work): should the server have a
// newer version by the time it arrives, that version simply wins, with no
// conflict copy, as the row carries no edit. Merging an edit into the row
// later clears the mark.
void markUnchangedResend(SqlConnection& c, const WriteContext& writes, const QString& clientMutationId,
                         const QString& fieldsJson)
{
    const std::optional<PendingMutation> row = Outbox::getById(c, clientMutationId);
    if (row && row->status == PendingMutationStatus::queued && row->attemptCount == 0
        && row->changedFieldsJson == fieldsJson) {
        Outbox::markQueued(c, writes, clientMutationId, CanonicalSyncSnapshotApplier::kUnchangedResend,
                           QStringLiteral("Sent again so that a device that removed its task gets it back."));
    }
}

// Sends a prompt again with what it holds here (an update of unchanged fields).
QString resendPrompt(SqlConnection& c, const WriteContext& writes, const QString& accountId, const Dialog& dialog)
{
    OrderedJson fields = OrderedJson::object();
    fields["draftText"] = toJsonString(dialog.draftText);
    fields["status"] = toJsonString(dialog.status);
    fields["updatedAt"] = dialog.updatedAt;
    fields["completedAt"] = optionalInteger(dialog.completedAt);
    fields["reopenedAt"] = optionalInteger(dialog.reopenedAt);
    const QString json = QString::fromUtf8(dumpJson(fields));
    const QString id = LocalSyncMutationRecorder::recordMutation(c, writes,
                                                                 {.entityType = SyncEntityType::dialog,
                                                                  .entityId = dialog.id,
                                                                  .operation = PendingMutationOperation::update,
                                                                  .changedFields = std::move(fields),
                                                                  .accountId = accountId});
    markUnchangedResend(c, writes, id, json);
    return id;
}

// Each prompt of the task that the server holds and nothing waits to send
// (waiting rows go out anyway; a prompt the server never had has its create
// waiting), sent again with what it holds here.
QStringList resendPromptsOfTask(SqlConnection& c, const WriteContext& writes, const QString& accountId,
                                const QString& taskId)
{
    QStringList rows;
    for (const Dialog& dialog : DialogRepository::listDialogsForConversation(c, taskId)) {
        const std::optional<EntitySyncMeta> meta = Meta::getByEntity(c, SyncEntityType::dialog, dialog.id);
        if (!meta || !meta->lastKnownServerRowVersion || meta->pendingDelete
            || !Outbox::listForEntity(c, SyncEntityType::dialog, dialog.id).empty()) {
            continue;
        }
        rows << resendPrompt(c, writes, accountId, dialog);
    }
    return rows;
}

// Whether the task's waiting rows take it out of a deleted project into no
// project: the resend below, not yet on the server.
bool taskWaitsToLeaveDeletedProject(SqlConnection& c, const QString& taskId)
{
    for (const PendingMutation& row : Outbox::listForEntity(c, SyncEntityType::conversation, taskId)) {
        if (row.status == PendingMutationStatus::failed) {
            continue;
        }
        const std::optional<OrderedJson> fields = tryParseJson(row.changedFieldsJson.toUtf8());
        if (!fields || !fields->is_object()) {
            continue;
        }
        const auto it = fields->find("projectId");
        if (it != fields->end() && it->is_null()) {
            return true;
        }
    }
    return false;
}

// Whether the entity's only unsent work is the repair that sends again what
// it holds here (a task kept in no project, its prompts), and the change
// already holds every field of it: another device sent the same repair
// first. Nothing of the person's is in those rows, so they are settled; a
// copy of the task would hold nothing the server lacks.
bool repairAlreadyHeld(const LocalState& local, const SyncPullChange& change)
{
    if (local.outbox.empty()) {
        return false;
    }
    for (const PendingMutation& row : local.outbox) {
        if (row.lastErrorCode != CanonicalSyncSnapshotApplier::kUnchangedResend) {
            return false;
        }
        const std::optional<OrderedJson> fields = tryParseJson(row.changedFieldsJson.toUtf8());
        if (!fields || !fields->is_object()) {
            return false;
        }
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            const auto held = change.snapshot.find(it.key());
            if (held == change.snapshot.end() || *held != it.value()) {
                return false;
            }
        }
    }
    return true;
}

// A task the server holds in a project deleted there stays here in no
// project, and the server and the other devices are told so. A device that
// purged the task with that project gets it back from this task's row and
// its prompts' rows: each is sent again with what it holds here.
void resendInNoProject(SqlConnection& c, const SyncApplyContext& context, const QString& accountId,
                       const SyncPullChange& change)
{
    const WriteContext writes = recordingContext(context);
    const std::optional<Conversation> task = ConversationRepository::getById(c, change.entityId);
    if (!task) {
        return;
    }
    OrderedJson taskFields = OrderedJson::object();
    taskFields["projectId"] = nullptr;
    taskFields["updatedAt"] = task->updatedAt;
    const QString taskJson = QString::fromUtf8(dumpJson(taskFields));
    const QString taskRow = LocalSyncMutationRecorder::recordMutation(
        c, writes,
        {.entityType = SyncEntityType::conversation,
         .entityId = task->id,
         .operation = PendingMutationOperation::update,
         .changedFields = std::move(taskFields),
         .accountId = accountId});
    markUnchangedResend(c, writes, taskRow, taskJson);
    resendPromptsOfTask(c, writes, accountId, task->id);
    AppLogger::instance().info(QStringLiteral("sync pull kept a task whose project is gone here in no project"),
                               kCategory, changeDetails(change));
}

}  // namespace

QCoro::Task<SyncPullApplyResult> CanonicalSyncSnapshotApplier::applyChange(SyncApplyRequest request)
{
    // The purge results live outside the job, which fills them on the worker
    // before the transaction's result comes back.
    auto purged = std::make_shared<LocalDeletePurgeResult>();
    LocalDeletePurgeService* purge = purge_;
    const LifetimeToken alive = guard_.token();
    auto job = [context = context_, request = std::move(request), purged](SqlConnection& c) {
        return applyChangeInCurrentTransaction(c, context, request, [purged](const LocalDeletePurgeResult& result) {
            *purged = purged->merge(result);
        });
    };
    const SyncPullApplyResult result = co_await db_->transaction(std::move(job));
    if (alive && purged->hasAttachmentCleanup()) {
        co_await purge->cleanupAttachmentFiles(*purged);
    }
    co_return result;
}

void CanonicalSyncSnapshotApplier::keepTasksMovedIntoDeletedProjectInCurrentTransaction(
    SqlConnection& c, const SyncApplyContext& context, const QString& projectId)
{
    keepTasksMovedIntoDeletedProject(c, context, projectId);
}

QStringList CanonicalSyncSnapshotApplier::resendPromptsOfTaskInCurrentTransaction(SqlConnection& c,
                                                                                const SyncApplyContext& context,
                                                                                const QString& accountId,
                                                                                const QString& taskId)
{
    return resendPromptsOfTask(c, recordingContext(context), accountId, taskId);
}

void CanonicalSyncSnapshotApplier::resendPromptInCurrentTransaction(SqlConnection& c, const SyncApplyContext& context,
                                                                    const QString& accountId, const QString& dialogId)
{
    if (const std::optional<Dialog> dialog = DialogRepository::getById(c, dialogId)) {
        resendPrompt(c, recordingContext(context), accountId, *dialog);
    }
}

SyncPullApplyResult CanonicalSyncSnapshotApplier::applyChangeInCurrentTransaction(SqlConnection& c,
                                                                                  const SyncApplyContext& context,
                                                                                  const SyncApplyRequest& request,
                                                                                  const SyncPurgeCallback& onPurge)
{
    const SyncPullChange& change = request.change;
    if (!isApplied(change.entityType)) {
        AppLogger::instance().warning(QStringLiteral("sync pull skipped unsupported entity type"), kCategory,
                                      changeDetails(change));
        return SyncPullApplyResult::skippedUnsupported();
    }
    const SyncEntityType type = *change.entityType;
    const QString& id = change.entityId;
    const bool hierarchical = isHierarchical(type);
    const bool deletion = change.deletedAt.has_value();
    const LocalState local = readLocalState(c, type, id);
    const bool pendingLocalDelete =
        hierarchical && ((local.meta && local.meta->pendingDelete)
                         || std::any_of(local.outbox.begin(), local.outbox.end(), [](const PendingMutation& row) {
                                return row.operation == PendingMutationOperation::deleteEntity;
                            }));

    // A confirmed deletion purges even over a newer stored row version. A row
    // already gone (often this device's own delete coming back) changes
    // nothing here: the purge only clears leftover bookkeeping.
    const bool present = rowExists(c, type, id);
    if (deletion && hierarchical && (pendingLocalDelete || !present)) {
        purge(c, type, id, onPurge);
        return present ? SyncPullApplyResult::applied() : SyncPullApplyResult::skippedStale();
    }
    if (local.meta && local.meta->lastKnownServerRowVersion
        && *local.meta->lastKnownServerRowVersion >= change.rowVersion) {
        return SyncPullApplyResult::skippedStale();
    }
    const bool isProjectOrSnippet = type == SyncEntityType::project || type == SyncEntityType::snippet;

    if (!deletion) {
        // Its own edit coming back would otherwise undo a delete made since,
        // drop later unsent edits (remote wins) or conflict with itself.
        if ((pendingLocalDelete || local.dirty()) && isOwnEcho(request, local)) {
            return SyncPullApplyResult::skippedStale();
        }
        const bool parentMissing = missingParentId(c, change).has_value();
        if (parentMissing) {
            // This device's own change of an item gone here: it removed the
            // item since, and the removal follows in the feed, or the item
            // went with its project. Another device's prompt is kept for the
            // user on the alerts page, as its task is gone here (unsent work
            // on it is tried as a copy first, below); a task is kept in no
            // project.
            if (!present && isOwnChange(request)) {
                AppLogger::instance().info(
                    QStringLiteral("sync pull skipped this device's own change of an item it removed since"),
                    kCategory, changeDetails(change));
                return SyncPullApplyResult::skippedStale();
            }
            if (type == SyncEntityType::dialog && (!local.dirty() || pendingLocalDelete)) {
                return stageUnderRemovedParent(c, context, request.accountId, change, local);
            }
        }
        if (pendingLocalDelete) {
            Outbox::deleteMutationsForEntityInCurrentTransaction(c, type, id);
            const bool rehomed = writeSnapshot(c, context, request.accountId, change);
            writeCleanMetadata(c, context, change, local.meta, request.accountId, false);
            if (rehomed) {
                resendInNoProject(c, context, request.accountId, change);
            }
            AppLogger::instance().info(QStringLiteral("sync pull restored an entity deleted here but not yet sent"),
                                       kCategory, changeDetails(change));
            return SyncPullApplyResult::applied();
        }
        if (local.dirty() && !parentMissing && repairAlreadyHeld(local, change)) {
            Outbox::deleteMutationsForEntityInCurrentTransaction(c, type, id);
            AppLogger::instance().info(QStringLiteral("sync pull found this device's repair already on the server"),
                                       kCategory, changeDetails(change));
        } else if (local.dirty()) {
            if (isProjectOrSnippet) {
                return applyProjectSnippetRemoteWinsInCurrentTransaction(c, context, request.accountId, change,
                                                                         onPurge);
            }
            if (!forkForChange(c, context, request)) {
                return stageConflict(c, context, request.accountId, change, local, ConflictKind::staleWrite,
                                     kRemoteChangeWhileDirty);
            }
            if (type == SyncEntityType::dialog && parentMissing) {
                // The copy keeps the work; the prompt itself cannot be written.
                return stageUnderRemovedParent(c, context, request.accountId, change,
                                               readLocalState(c, type, id));
            }
        }
        const bool rehomed = writeSnapshot(c, context, request.accountId, change);
        writeCleanMetadata(c, context, change, Meta::getByEntity(c, type, id), request.accountId, false);
        if (rehomed) {
            resendInNoProject(c, context, request.accountId, change);
        }
        if (type == SyncEntityType::dialog && !isOwnChange(request)) {
            // Another device's prompt that reached the server after its task,
            // which this device is taking out of a deleted project: the device
            // that purged the task with the project gets it back with the task.
            const std::optional<Dialog> dialog = DialogRepository::getById(c, id);
            if (dialog && taskWaitsToLeaveDeletedProject(c, dialog->conversationId)) {
                resendPrompt(c, recordingContext(context), request.accountId, *dialog);
            }
        }
        return SyncPullApplyResult::applied();
    }

    const bool unsafe = local.dirty()
                        || (type == SyncEntityType::project && SyncedEntityRows::hasDirtyDescendants(c, id))
                        || (type == SyncEntityType::conversation && SyncedEntityRows::hasDirtyDialogs(c, id));
    if (unsafe) {
        if (isProjectOrSnippet) {
            return applyProjectSnippetRemoteWinsInCurrentTransaction(c, context, request.accountId, change, onPurge);
        }
        if (!forkForChange(c, context, request)) {
            return stageConflict(c, context, request.accountId, change, local, ConflictKind::remoteDeleted,
                                 kRemoteDeletedWhileDirty);
        }
    }
    if (type == SyncEntityType::snippet) {
        SyncSnapshotWriter::deleteSnippet(c, id);
        writeCleanMetadata(c, context, change, local.meta, request.accountId, true);
        return present ? SyncPullApplyResult::applied() : SyncPullApplyResult::skippedStale();
    }
    purge(c, type, id, onPurge);
    return SyncPullApplyResult::applied();
}

SyncPullApplyResult CanonicalSyncSnapshotApplier::applyProjectSnippetRemoteWinsInCurrentTransaction(
    SqlConnection& c, const SyncApplyContext& context, const QString& accountId, const SyncPullChange& change,
    const SyncPurgeCallback& onPurge)
{
    if (change.entityType != SyncEntityType::project && change.entityType != SyncEntityType::snippet) {
        throw std::invalid_argument(
            "change.entityType: Project/snippet remote-wins only supports project and snippet changes.");
    }
    const SyncEntityType type = *change.entityType;
    const std::optional<EntitySyncMeta> meta = Meta::getByEntity(c, type, change.entityId);
    if (meta && meta->lastKnownServerRowVersion && *meta->lastKnownServerRowVersion >= change.rowVersion) {
        return SyncPullApplyResult::skippedStale();
    }
    const bool deletion = change.deletedAt.has_value();
    AppLogDetails details = changeDetails(change);
    QStringList dropped;
    for (const PendingMutation& row : Outbox::listForEntity(c, type, change.entityId)) {
        dropped << row.clientMutationId;
    }
    details.set(QStringLiteral("droppedMutationIds"), dropped);
    applyProjectSnippetCanonicalSnapshotInCurrentTransaction(c, context, accountId, change, onPurge);
    if (!(deletion && type == SyncEntityType::project)) {
        Outbox::deleteMutationsForEntityInCurrentTransaction(c, type, change.entityId);
        writeCleanMetadata(c, context, change, meta, accountId, deletion);
    }
    AppLogger::instance().info(deletion && type == SyncEntityType::project
                                   ? QStringLiteral("sync pull remote project deletion purged unsent work in it")
                                   : QStringLiteral("sync pull remote change replaced unsent local work"),
                               kCategory, details);
    return SyncPullApplyResult::applied();
}

void CanonicalSyncSnapshotApplier::applyProjectSnippetCanonicalSnapshotInCurrentTransaction(
    SqlConnection& c, const SyncApplyContext& context, const std::optional<QString>& accountId,
    const SyncPullChange& change, const SyncPurgeCallback& onPurge)
{
    if (change.entityType != SyncEntityType::project && change.entityType != SyncEntityType::snippet) {
        throw std::invalid_argument(
            "change.entityType: Project/snippet remote-wins only supports project and snippet changes.");
    }
    if (!change.deletedAt) {
        writeSnapshot(c, context, accountId, change);
    } else if (change.entityType == SyncEntityType::project) {
        keepTasksMovedIntoDeletedProject(c, context, change.entityId);
        purge(c, SyncEntityType::project, change.entityId, onPurge);
    } else {
        SyncSnapshotWriter::deleteSnippet(c, change.entityId);
    }
}

}  // namespace corvane
