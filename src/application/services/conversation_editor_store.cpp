/*
 * Writes prompt rows together with what hangs on them: the task's derived status and summary, its
 * activity time, the full-text index and the sync outbox. Every write goes through the caller's
 * connection and nothing here begins or commits a transaction, so the caller decides what succeeds
 * or fails together. Creating and removing a prompt run the full task sync, while a text update
 * takes a lighter preview path. Text can first be marked as awaiting a checkpoint; the checkpoint,
 * or the recovery at the next start, then compares the row with the outbox and records only what
 * is not pending yet. Ids remembered as deleted are shared state that blocks later creates.
 */
#include "application/services/conversation_editor_store.h"

#include "application/services/conversation_status_sync_service.h"
#include "application/services/conversation_summary_sync_service.h"
#include "core/dialog_status.h"
#include "core/utils/json.h"
#include "core/utils/time_utils.h"
#include "infrastructure/repositories/dialog_index_refresh.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/search_repository.h"

#include <algorithm>

namespace corvane {

namespace {

// A failed mutation does not count as waiting, so nothing is made to depend on a create that has
// failed.
bool isWaitingStatus(PendingMutationStatus status)
{
    return status == PendingMutationStatus::queued || status == PendingMutationStatus::blocked ||
           status == PendingMutationStatus::processing || status == PendingMutationStatus::retryScheduled;
}

// The client id of the newest create of the entity that has not reached the server.
std::optional<QString> newestWaitingCreate(SqlConnection& c, SyncEntityType type, const QString& id)
{
    // Walking backwards yields the newest create only because the list runs from oldest to newest.
    const std::vector<PendingMutation> rows = PendingMutationRepository::listForEntity(c, type, id);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (it->operation == PendingMutationOperation::create && isWaitingStatus(it->status)) {
            return it->clientMutationId;
        }
    }
    return std::nullopt;
}

// An unset time becomes an explicit JSON null instead of a left-out key, so a recorded mutation
// also tells that the time is empty.
OrderedJson optionalMs(const std::optional<qint64>& value)
{
    return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

}  // namespace

// Only the addresses are kept, so the id generator and the clock must outlive the store.
ConversationEditorStore::ConversationEditorStore(IdGenerator& ids, const Clock& clock) : context_{&ids, &clock}
{
}

// The order matters: the status is derived from the prompts first, so that the summary and the
// transition check below see the new status. The prompt rows must therefore already be written or
// deleted when this is called.
void ConversationEditorStore::postActionConversationSync(SqlConnection& c, const QString& conversationId,
                                                         const ConversationSyncOptions& options)
{
    if (options.syncStatusFromDialogs) {
        ConversationStatusSyncService::deriveFromDialogs(c, context_, conversationId);
    }
    ConversationSummarySyncService::syncForConversation(c, conversationId);
    if (options.moveConversationToTopOnStatusTransitionFrom) {
        // Read again here because the derivation may just have changed the status. With done as
        // the starting status, a task that is now open moves to the top; one that is still done
        // falls through to the plain activity touch.
        const std::optional<Conversation> task = ConversationRepository::getById(c, conversationId);
        if (task && task->status != *options.moveConversationToTopOnStatusTransitionFrom &&
            (task->status == DialogStatus::open || task->status == DialogStatus::executing)) {
            moveConversationToTop(c, conversationId);
            // The move has already set a newer activity time; going on would touch the task a
            // second time with the requested timestamp, which may be older.
            return;
        }
    }
    if (options.activityTimestamp) {
        ConversationRepository::touchConversation(
            c, context_, conversationId,
            {.at = *options.activityTimestamp, .recordSyncMutation = options.syncActivityMutation});
    }
}

// Gives the task an activity time strictly above the current latest, even when the clock lags
// behind stored times. With a latest of 900 and a clock at 1000 it writes 1000; with a latest of
// 1000 or 1005 it writes 1001 or 1006.
void ConversationEditorStore::moveConversationToTop(SqlConnection& c, const QString& conversationId)
{
    const std::optional<Conversation> latest = ConversationRepository::latestConversation(c, std::nullopt);
    const qint64 top = latest ? latest->lastActivityAt : 0;
    const qint64 now = context_.now();
    ConversationRepository::touchConversation(c, context_, conversationId,
                                              {.at = top < now ? now : top + 1, .recordSyncMutation = true});
}

// Can be repeated for the same id: an existing row is returned as it is and the request's text is
// not written to it. Returns nothing for a prompt remembered as deleted, so callers must handle an
// empty result.
std::optional<Dialog> ConversationEditorStore::createDialog(SqlConnection& c, const DialogCreateRequest& request)
{
    if (std::optional<Dialog> existing = DialogRepository::getById(c, request.dialogId)) {
        return existing;
    }
    if (deletedDialogIds_.contains(request.dialogId)) {
        return std::nullopt;
    }
    DialogsCompanion row = DialogsCompanion::insert(request.dialogId, request.conversationId, request.timestamp,
                                                    request.timestamp);
    // A row that has to be created while an existing prompt is being edited starts as done, one
    // from a new draft as open. This must be set before the task sync below, which derives the
    // task's status from it.
    row.status = request.mode == EditorMode::editExistingDialog ? DialogStatus::done.toString()
                                                                : DialogStatus::open.toString();
    row.draftText = request.text;
    row.sortOrder = DialogRepository::nextSortOrder(c, request.conversationId);
    DialogRepository::upsert(c, row);
    ConversationSyncOptions options;
    options.syncStatusFromDialogs = true;
    options.syncActivityMutation = request.syncActivityMutation;
    // Without a bump the task keeps its place in the activity order, although its status and
    // summary are still brought up to date.
    if (request.bumpGiven) {
        options.activityTimestamp = request.timestamp;
    }
    postActionConversationSync(c, request.conversationId, options);
    // A new row is indexed in the transaction that writes it: no refresh waits for later.
    DialogIndexRefresh::refresh(c, request.dialogId);
    if (request.markCheckpointPending) {
        markCheckpointPending(c, request.dialogId, request.timestamp);
    }
    // Read back so that the mutation and the caller get the row as stored, including columns not
    // set above.
    std::optional<Dialog> created = DialogRepository::getById(c, request.dialogId);
    if (created && request.recordCreate) {
        recordDialogSyncMutationIfNeeded(c, *created, {.draftText = true});
    }
    return created;
}

// Returns false when the row no longer exists, and then writes nothing else: no index mark,
// preview, activity or checkpoint for a prompt that is gone.
bool ConversationEditorStore::updateDialog(SqlConnection& c, const DialogUpdateRequest& request)
{
    DialogsCompanion update;
    update.draftText = request.text;
    update.updatedAt = request.updatedAt;
    // The version number and the two times below are written only when the request carries them;
    // otherwise the stored values stay.
    if (request.currentVersionNumber) {
        update.currentVersionNumber = *request.currentVersionNumber;
    }
    if (request.completedAt) {
        update.completedAt = request.completedAt;
    }
    if (request.reopenedAt) {
        update.reopenedAt = request.reopenedAt;
    }
    if (DialogRepository::updateById(c, request.dialogId, update) == 0) {
        return false;
    }
    // The index row is refreshed 2 s later; the mark, committed with the
    // text, has the next open refresh it when the process dies first.
    DialogIndexRefresh::markPending(c, request.dialogId);
    ConversationSummarySyncService::syncPreviewForAutosavedDialog(c, request.conversationId, request.bump,
                                                                  request.dialogId, request.text);
    // The bump has already been handed to the preview sync; this adds its outbox entry, which a
    // caller can turn off when it records the activity itself.
    if (request.bump && request.syncActivityMutation) {
        ConversationRepository::recordActivitySyncMutation(c, context_, request.conversationId, *request.bump);
    }
    if (request.markCheckpointPending) {
        markCheckpointPending(c, request.dialogId, request.updatedAt);
    }
    return true;
}

// The row goes first, so that the status and summary are derived from the remaining prompts and
// the index refresh finds it gone. The id is not remembered as deleted, which lets createDialog
// bring the same prompt back when typing resumes.
void ConversationEditorStore::removeEmptyDialog(SqlConnection& c, const QString& dialogId,
                                                const QString& conversationId, std::optional<qint64> bump)
{
    DialogRepository::deleteById(c, dialogId);
    ConversationSyncOptions options;
    options.syncStatusFromDialogs = true;
    options.activityTimestamp = bump;
    postActionConversationSync(c, conversationId, options);
    DialogIndexRefresh::refresh(c, dialogId);
    withdrawRemovedDialog(c, dialogId);
}

void ConversationEditorStore::withdrawRemovedDialog(SqlConnection& c, const QString& dialogId)
{
    // Only a create the server has never seen is taken back. A prompt it may
    // know keeps its bookkeeping: typing again brings back the same prompt,
    // which a delete would hide and later purge.
    if (canHardDeleteEntityImmediately(c, SyncEntityType::dialog, dialogId)) {
        // The check above reads both tables, so it must run before either is cleared. Leaving the
        // outbox row would still send a create for a prompt that is gone.
        EntitySyncMetaRepository::deleteForEntities(c, SyncEntityType::dialog, {dialogId});
        PendingMutationRepository::deleteForEntities(c, SyncEntityType::dialog, {dialogId});
    }
}

void ConversationEditorStore::markCheckpointPending(SqlConnection& c, const QString& dialogId, qint64 now)
{
    // The checkpoint itself lives in memory for 2 s; this mark, written with
    // the text, lets the next start record it when the process died first.
    EntitySyncMetaRepository::markDirty(c, SyncEntityType::dialog, dialogId, now);
}

// Folds the outbox rows of a prompt into the values they lead to, later rows overriding earlier
// ones. A create with the text "a" followed by an update to "ab" gives "ab"; an update that
// carries only a status leaves the text as found so far.
PendingDialogMutationState ConversationEditorStore::pendingDialogMutationState(SqlConnection& c,
                                                                               const QString& dialogId)
{
    PendingDialogMutationState state;
    for (const PendingMutation& row : PendingMutationRepository::listForEntity(c, SyncEntityType::dialog, dialogId)) {
        if (row.operation == PendingMutationOperation::deleteEntity) {
            state.hasPendingDelete = true;
            continue;
        }
        // A row whose fields cannot be parsed is skipped as a whole, so such a create does not set
        // hasPendingCreate either.
        const std::optional<OrderedJson> fields = tryParseJson(row.changedFieldsJson.toUtf8());
        if (!fields || !fields->is_object()) {
            continue;
        }
        if (row.operation == PendingMutationOperation::create) {
            state.hasPendingCreate = true;
        }
        if (auto it = fields->find("status"); it != fields->end() && it->is_string()) {
            state.pendingStatus = fromJsonString(*it);
        }
        if (auto it = fields->find("draftText"); it != fields->end() && it->is_string()) {
            state.pendingDraftText = fromJsonString(*it);
        }
    }
    return state;
}

// Records an update with just the changed fields when the prompt is already known to sync,
// otherwise a create with the whole row. A pending delete wins: nothing is recorded after it.
void ConversationEditorStore::recordDialogSyncMutationIfNeeded(SqlConnection& c, const Dialog& row,
                                                               DialogSyncFields included)
{
    const bool includeDraftText = included.draftText;
    const bool includeStatus = included.status;
    const PendingDialogMutationState pending = pendingDialogMutationState(c, row.id);
    if (pending.hasPendingDelete) {
        return;
    }
    const std::optional<EntitySyncMeta> meta = EntitySyncMetaRepository::getByEntity(c, SyncEntityType::dialog, row.id);
    // Any one sign is enough: a server row version, a version number other than 0, a create still
    // in the outbox, or a saved version.
    const bool known = (meta && meta->lastKnownServerRowVersion) || row.currentVersionNumber != 0 ||
                       pending.hasPendingCreate || DialogVersionRepository::latestVersion(c, row.id).has_value();
    if (known) {
        OrderedJson fields = OrderedJson::object();
        // Compared with the last pending text, not with the server's. If "ab" is pending and the
        // row holds "ab", nothing is added; "abc" is. With no text pending there is nothing to
        // compare with, so the text is recorded.
        if (includeDraftText && (!pending.pendingDraftText || *pending.pendingDraftText != row.draftText)) {
            fields["draftText"] = toJsonString(row.draftText);
        }
        if (includeStatus && (!pending.pendingStatus || *pending.pendingStatus != row.status)) {
            fields["status"] = toJsonString(row.status);
        }
        // Must come before the times are added, or the object would never be empty and each
        // checkpoint would record an update.
        if (fields.empty()) {
            return;
        }
        fields["updatedAt"] = row.updatedAt;
        fields["completedAt"] = optionalMs(row.completedAt);
        fields["reopenedAt"] = optionalMs(row.reopenedAt);
        LocalSyncMutationRecorder::recordMutation(c, context_,
                                                  {.entityType = SyncEntityType::dialog,
                                                   .entityId = row.id,
                                                   .operation = PendingMutationOperation::update,
                                                   .changedFields = fields});
        return;
    }
    // A create carries the complete row, whatever fields the caller asked to include.
    OrderedJson fields = OrderedJson::object();
    fields["conversationId"] = toJsonString(row.conversationId);
    fields["status"] = toJsonString(row.status);
    fields["draftText"] = toJsonString(row.draftText);
    fields["sortOrder"] = row.sortOrder;
    fields["createdAt"] = row.createdAt;
    fields["updatedAt"] = row.updatedAt;
    fields["completedAt"] = optionalMs(row.completedAt);
    fields["reopenedAt"] = optionalMs(row.reopenedAt);
    // The dependency ties the prompt to its task's create while that one is still waiting.
    LocalSyncMutationRecorder::recordMutation(
        c, context_,
        {.entityType = SyncEntityType::dialog,
         .entityId = row.id,
         .operation = PendingMutationOperation::create,
         .changedFields = fields,
         .dependency = pendingConversationCreateDependency(c, row.conversationId)});
}

// A prompt deleted since the checkpoint was scheduled has no row and records nothing. Only the
// text is compared here; a status change alone does not lead to an update.
void ConversationEditorStore::flushDialogCheckpoint(SqlConnection& c, const QString& dialogId)
{
    if (std::optional<Dialog> row = DialogRepository::getById(c, dialogId)) {
        recordDialogSyncMutationIfNeeded(c, *row, {.draftText = true});
    }
}

int ConversationEditorStore::recoverPendingCheckpoints(SqlConnection& c)
{
    const QStringList ids = EntitySyncMetaRepository::dirtyEntityIds(c, SyncEntityType::dialog);
    for (const QString& id : ids) {
        // Recording is idempotent: a text already pending adds nothing.
        flushDialogCheckpoint(c, id);
    }
    // Counts the marked prompts, including those whose row is gone or whose text was already
    // pending.
    return static_cast<int>(ids.size());
}

MutationDependency ConversationEditorStore::pendingConversationCreateDependency(SqlConnection& c,
                                                                                const QString& conversationId)
{
    const std::optional<EntitySyncMeta> meta = EntitySyncMetaRepository::getByEntity(c, SyncEntityType::conversation, conversationId);
    // Once the server has given the task a row version, its create needs no waiting for, whatever
    // the outbox still holds.
    if (!meta || !meta->lastKnownServerRowVersion) {
        if (std::optional<QString> create = newestWaitingCreate(c, SyncEntityType::conversation, conversationId)) {
            return MutationDependency::on(*create);
        }
    }
    return MutationDependency::absent();
}

// Unlike the task variant, this looks only at the outbox, not at a server version, and answers
// none() instead of absent(). The default project never yields a dependency.
MutationDependency ConversationEditorStore::projectCreateDependencyMutationIntent(SqlConnection& c,
                                                                                  const QString& projectId)
{
    if (projectId != ProjectRepository::defaultProjectId()) {
        if (std::optional<QString> create = newestWaitingCreate(c, SyncEntityType::project, projectId)) {
            return MutationDependency::on(*create);
        }
    }
    return MutationDependency::none();
}

// Tells whether an entity can be dropped locally without telling the server. Each branch needs
// evidence that the server does not hold it; any other case answers false.
bool ConversationEditorStore::canHardDeleteEntityImmediately(SqlConnection& c, SyncEntityType type,
                                                             const QString& id)
{
    const std::optional<EntitySyncMeta> meta = EntitySyncMetaRepository::getByEntity(c, type, id);
    if (meta && meta->lastKnownServerRowVersion) {
        return false;
    }
    const std::vector<PendingMutation> mutations = PendingMutationRepository::listForEntity(c, type, id);
    // A metadata row that only marks a checkpoint pending (no server version,
    // no outbox row) tells nothing about the server.
    if (mutations.empty()) {
        return !meta || !meta->pendingDelete;
    }
    // The empty list has to be handled before this point: all_of is true for an empty range, and
    // front() below needs at least one element.
    const bool allMissingBase = std::all_of(mutations.begin(), mutations.end(), [](const PendingMutation& m) {
        return m.status == PendingMutationStatus::failed && m.lastErrorCode == QStringLiteral("missing_base_row_version") &&
               m.operation != PendingMutationOperation::create;
    });
    if (allMissingBase) {
        return true;
    }
    // A single create that was never attempted cannot have reached the server. After one attempt
    // (attemptCount 1) it may have arrived even if no answer came back, so the result is false, as
    // it is for a create followed by an update.
    const PendingMutation& only = mutations.front();
    return mutations.size() == 1 && only.operation == PendingMutationOperation::create && only.attemptCount == 0 &&
           (only.status == PendingMutationStatus::queued || only.status == PendingMutationStatus::blocked);
}

// Makes createDialog refuse these ids, so a save still under way when a prompt is deleted cannot
// bring it back. The set lives in memory and takes no part in a transaction: a rollback does not
// remove the ids.
void ConversationEditorStore::rememberDeletedDialogs(const QStringList& dialogIds)
{
    for (const QString& id : dialogIds) {
        deletedDialogIds_.insert(id);
    }
}

}  // namespace corvane
