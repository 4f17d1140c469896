/*
 * Settles an outbox row that the server rejected as outdated, using the snapshot that came with
 * the rejection. The snapshot is first turned into the same kind of change a pull would bring,
 * then the entity type and the row's operation choose the path. Projects and snippets take the
 * server's state without a copy, while tasks and prompts may first have their local work forked.
 * Everything runs on the caller's connection and transaction, so queued rows, metadata and entity
 * data change together. An unresolved outcome hands the row back to the caller.
 */
#include "application/services/stale_row_version_resolution.h"

#include "application/services/canonical_sync_snapshot_applier.h"
#include "application/services/sync_conflict_fork_service.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/sync/sync_json_fields.h"

namespace corvane {

namespace {

using Meta = EntitySyncMetaRepository;
using Outbox = PendingMutationRepository;

WriteContext writeContext(const SyncApplyContext& context)
{
    return {context.ids, context.clock};
}

// The account already recorded in the metadata wins, then the one on the row, and the pass's
// account is the last resort. With no metadata and a row without an account, the result is
// therefore `accountId`, so the metadata written from it always names an account.
std::optional<QString> accountFor(const std::optional<EntitySyncMeta>& meta, const PendingMutation& row,
                                  const QString& accountId)
{
    if (meta && meta->accountId) {
        return meta->accountId;
    }
    return row.accountId ? row.accountId : std::optional<QString>(accountId);
}

// Returns the trimmed id, or none when the field is absent, not a string or blank. Unlike
// `readDeletedAt` it does not raise on a wrong type, because its callers can go on without the id.
std::optional<QString> snapshotConversationId(const OrderedJson& snapshot)
{
    const auto it = snapshot.find("conversationId");
    if (it == snapshot.end() || !it->is_string()) {
        return std::nullopt;
    }
    const QString text = fromJsonString(*it).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// The local delete lost: its outbox rows go and the entity is clean again,
// ready to take the server's state.
void abandonLocalWork(SqlConnection& c, const WriteContext& context, const StaleRowVersionResult& result)
{
    const PendingMutation& row = result.row;
    Outbox::deleteMutationsForEntityInCurrentTransaction(c, row.entityType, row.entityId);
    // The upsert below writes a full set of fields, so the known server version has to be carried
    // over from the existing record. Only the marks of local work are cleared.
    const std::optional<EntitySyncMeta> meta = Meta::getByEntity(c, row.entityType, row.entityId);
    Meta::upsertMetadata(c, context,
                         {.entityType = row.entityType,
                          .entityId = row.entityId,
                          .accountId = accountFor(meta, row, result.accountId),
                          .lastKnownServerRowVersion = meta ? meta->lastKnownServerRowVersion : std::nullopt,
                          .dirty = false,
                          .pendingDelete = false,
                          .lastQueuedMutationId = std::nullopt,
                          .lastConflictCode = std::nullopt});
}

// Callers settle the local work first, by abandoning, cleaning up or forking it, and only then let
// the server's state in through here.
void applyRemote(SqlConnection& c, const SyncApplyContext& context, const StaleRowVersionResult& result,
                 const SyncPullChange& change, const SyncPurgeCallback& onPurge)
{
    CanonicalSyncSnapshotApplier::applyChangeInCurrentTransaction(c, context,
                                                                  {.accountId = result.accountId,
                                                                   .change = change,
                                                                   .deviceId = result.request.deviceId,
                                                                   .deviceDisplayName = result.deviceDisplayName},
                                                                  onPurge);
}

// No copy of the local edit is kept. The order matters: the snapshot is applied, the rejected row
// is completed, and the metadata is then worked out from the rows still queued.
void remoteWinsForProjectOrSnippet(SqlConnection& c, const SyncApplyContext& context,
                                   const StaleRowVersionResult& result, const SyncPullChange& change,
                                   const SyncPurgeCallback& onPurge)
{
    const PendingMutation& row = result.row;
    const WriteContext writes = writeContext(context);
    CanonicalSyncSnapshotApplier::applyProjectSnippetCanonicalSnapshotInCurrentTransaction(c, context, result.accountId,
                                                                                         change, onPurge);
    const bool deletion = change.deletedAt.has_value();
    if (deletion && row.entityType == SyncEntityType::project) {
        return;  // the purge took the project's rows and metadata with it
    }
    // Rows waiting behind the rejected one are now based on the server's version.
    Outbox::completeMutationInCurrentTransaction(c, writes, row.clientMutationId, change.rowVersion);
    // Both reads come after the completion, so they show what it left behind rather than the state
    // before it.
    const std::optional<EntitySyncMeta> meta = Meta::getByEntity(c, row.entityType, row.entityId);
    const std::vector<PendingMutation> remaining = Outbox::listForEntity(c, row.entityType, row.entityId);
    bool pendingDelete = deletion;
    std::optional<QString> lastQueued;
    // With an empty queue the entity is pending deletion only if the server deleted it, and no
    // mutation is named. With rows left, the metadata decides and the last listed row fills in
    // where it is silent. For example, if the server deleted a snippet, one update is still queued
    // and the metadata says no pending delete, the result is dirty but not pending deletion.
    if (!remaining.empty()) {
        pendingDelete = meta ? meta->pendingDelete
                             : remaining.back().operation == PendingMutationOperation::deleteEntity;
        lastQueued = meta && meta->lastQueuedMutationId
                         ? meta->lastQueuedMutationId
                         : std::optional<QString>(remaining.back().clientMutationId);
    }
    Meta::upsertMetadata(c, writes,
                         {.entityType = row.entityType,
                          .entityId = row.entityId,
                          .accountId = accountFor(meta, row, result.accountId),
                          .lastKnownServerRowVersion = change.rowVersion,
                          .dirty = !remaining.empty(),
                          .pendingDelete = pendingDelete,
                          .lastQueuedMutationId = lastQueued,
                          .lastConflictCode = std::nullopt});
}

// Tries four ways in order: a local delete gives way, an unchanged resend gives way, a task
// already copied in this pass is only cleaned up, and anything else is forked. The server's state
// is applied in each, except when the fork yields no usable copy.
StaleRowVersionOutcome resolveTaskOrPrompt(SqlConnection& c, const SyncApplyContext& context,
                                           const StaleRowVersionResult& result, const SyncPullChange& change,
                                           const QSet<QString>& forked, const SyncPurgeCallback& onPurge)
{
    const PendingMutation& row = result.row;
    const WriteContext writes = writeContext(context);
    // A delete carries no edits worth a copy, so the server's state is taken whether it is a newer
    // version or a deletion.
    if (row.operation == PendingMutationOperation::deleteEntity) {
        abandonLocalWork(c, writes, result);
        applyRemote(c, context, result, change, onPurge);
        return {.resolved = true};
    }
    const bool isDialog = row.entityType == SyncEntityType::dialog;
    const bool deletion = change.deletedAt.has_value();
    const QString reason = !deletion ? QStringLiteral("stale_row_version")
                           : isDialog ? QStringLiteral("remote_deleted_dialog")
                                      : QStringLiteral("remote_deleted_conversation");
    // A prompt keeps the narrow scope even when the server deleted it. Only a deleted task widens
    // the cleanup to its subtree; a task that was merely changed stays at the task alone.
    const SyncConflictForkCleanupScope scope = isDialog ? SyncConflictForkCleanupScope::dialogOnly
                                               : deletion ? SyncConflictForkCleanupScope::conversationSubtree
                                                          : SyncConflictForkCleanupScope::conversationOnly;
    // The task's id is the key into `forked`. For a prompt the local owner is preferred, and the
    // snapshot's id is used only if no local task is found. It can stay empty, in which case the
    // lookup in `forked` is skipped.
    std::optional<QString> origin;
    if (isDialog) {
        const QStringList local = DialogRepository::conversationIdsForDialogs(c, {row.entityId});
        origin = local.isEmpty() ? snapshotConversationId(change.snapshot) : std::optional<QString>(local.front());
    } else {
        origin = row.entityId;
    }

    // The row must be the only one queued for the entity: `abandonLocalWork` deletes all of its
    // rows, so a second one holding a real edit would be lost with it.
    if (!deletion && row.operation == PendingMutationOperation::update
        && row.lastErrorCode == CanonicalSyncSnapshotApplier::kUnchangedResend
        && Outbox::listForEntity(c, row.entityType, row.entityId).size() == 1) {
        // The row only sent again what this device holds: nothing of the
        // user's to keep in a copy. The server's newer version is taken, and
        // a prompt is sent once more on top of it, so that a device that
        // removed its task and gets the task back gets the prompt too.
        abandonLocalWork(c, writes, result);
        applyRemote(c, context, result, change, onPurge);
        if (isDialog) {
            CanonicalSyncSnapshotApplier::resendPromptInCurrentTransaction(c, context, result.accountId,
                                                                           row.entityId);
        }
        return {.resolved = true};
    }
    // If a task and its prompt are both rejected in one pass, the first forks the task and the
    // caller remembers its id. The second then arrives here and makes no second copy.
    if (origin && forked.contains(*origin)) {
        // This pass copied the task already: its local state is kept there.
        SyncConflictForkService::cleanupOriginalPendingWorkInCurrentTransaction(
            c, writes,
            {.accountId = result.accountId,
             .cleanupScope = scope,
             .conflictedDialogId = isDialog ? std::optional<QString>(row.entityId) : std::nullopt,
             .conversationId = *origin,
             .dialogIds = SyncConflictForkService::localDialogIdsForConversation(c, *origin)});
        applyRemote(c, context, result, change, onPurge);
        return {.resolved = true};
    }
    // The fork has to run before `applyRemote`, which would otherwise replace the local state the
    // copy is meant to keep.
    const std::optional<QString> copy = SyncConflictForkService::forkConflictedEntityInCurrentTransaction(
        c, writes,
        {.accountId = result.accountId,
         .cleanupScope = scope,
         .conflictKind = reason,
         .conflictReason = reason,
         .entityId = row.entityId,
         .entityType = row.entityType,
         .fallbackConversationId = snapshotConversationId(change.snapshot),
         .remoteCommitId = std::nullopt,
         .remoteRowVersion = change.rowVersion,
         .sourceDeviceId = result.request.deviceId,
         .sourceDeviceName = result.deviceDisplayName});
    // A copy recorded for an earlier conflict holds none of this row's work
    // and leaves the row in place: settled as resolved, it would stay claimed
    // and be rejected the same way on every push.
    if (!copy || Outbox::getById(c, row.clientMutationId)) {
        return {.resolved = false};
    }
    applyRemote(c, context, result, change, onPurge);
    // This is the id of the original task, not of the copy, since later rows of the pass are
    // matched against the original.
    return {.resolved = true, .forkedConversationId = origin};
}

}  // namespace

// A blank string counts as not deleted, but an unreadable text or a boolean raises. Returning none
// for those would make `remoteChange` present a possible deletion as an update.
std::optional<qint64> StaleRowVersionResolution::readDeletedAt(const OrderedJson& snapshot)
{
    const auto it = snapshot.find("deletedAt");
    if (it == snapshot.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_string() && fromJsonString(*it).trimmed().isEmpty()) {
        return std::nullopt;
    }
    if (it->is_number() || it->is_string()) {
        if (const std::optional<qint64> read = readSyncTimestamp(*it)) {
            return read;
        }
    }
    throw JsonFormatError(
        "sync push remote snapshot field \"deletedAt\" must be an integer, ISO-8601 timestamp, or null.");
}

// The snapshot must be present, as it is dereferenced unchecked; `resolveInCurrentTransaction`
// tests for it first.
SyncPullChange StaleRowVersionResolution::remoteChange(const StaleRowVersionResult& result)
{
    const OrderedJson& snapshot = *result.remoteSnapshot;
    const std::optional<qint64> deletedAt = readDeletedAt(snapshot);
    // The most direct source of the version wins. With a resolved version 9, a snapshot version 8
    // and a base version 5 the result is 9; without the first it is 8, without a readable second
    // it is 5, and with none of them it stays 0.
    qint64 rowVersion = 0;
    if (result.resolvedRowVersion) {
        rowVersion = *result.resolvedRowVersion;
    } else if (const auto it = snapshot.find("rowVersion");
               it != snapshot.end() && readSyncInteger(*it).has_value()) {
        rowVersion = *readSyncInteger(*it);
    } else if (result.row.baseRowVersion) {
        rowVersion = *result.row.baseRowVersion;
    }
    return SyncPullChange::make(0, result.row.entityType, result.row.entityId,
                                deletedAt ? QStringLiteral("delete") : QStringLiteral("update"), rowVersion, deletedAt,
                                snapshot);
}

StaleRowVersionOutcome StaleRowVersionResolution::resolveInCurrentTransaction(SqlConnection& c,
                                                                              const SyncApplyContext& context,
                                                                              const StaleRowVersionResult& result,
                                                                              const QSet<QString>& forked,
                                                                              const SyncPurgeCallback& onPurge)
{
    if (!result.remoteSnapshot || !result.remoteSnapshot->is_object()) {
        return {.resolved = false};
    }
    // Built before any write, so a malformed `deletedAt` raises while this call has changed
    // nothing.
    const SyncPullChange change = remoteChange(result);
    const PendingMutation& row = result.row;
    switch (row.entityType) {
    case SyncEntityType::project:
    case SyncEntityType::snippet:
        // A local project delete is dropped and the server's project applied by the general path.
        // A snippet delete does not enter here and goes on to `remoteWinsForProjectOrSnippet`.
        if (row.entityType == SyncEntityType::project && row.operation == PendingMutationOperation::deleteEntity) {
            abandonLocalWork(c, writeContext(context), result);
            applyRemote(c, context, result, change, onPurge);
            return {.resolved = true};
        }
        // A rejected create goes back to the caller before anything is written, so the local
        // project or snippet is not overwritten.
        if (row.operation == PendingMutationOperation::create) {
            return {.resolved = false};
        }
        remoteWinsForProjectOrSnippet(c, context, result, change, onPurge);
        return {.resolved = true};
    case SyncEntityType::conversation:
    case SyncEntityType::dialog:
        return resolveTaskOrPrompt(c, context, result, change, forked, onPurge);
    default:
        return {.resolved = false};
    }
}

}  // namespace corvane
