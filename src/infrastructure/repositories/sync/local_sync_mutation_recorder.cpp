/*
 * Turns one local change of an entity into outbox rows and matching sync metadata, and returns the
 * id of the mutation that stands for it. It loads the entity's metadata and active outbox rows,
 * then either folds the change into a row not yet attempted, drops it, or queues a new row,
 * chained behind the latest active one if there is any. The order of the branches matters, since
 * each relies on the earlier ones having returned. Outbox and metadata must agree, so the caller's
 * transaction has to cover the whole call.
 */
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"

#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"

#include <algorithm>

namespace corvane {

namespace {

// Written both as the outbox row's failure code and as the entity's conflict code.
const QString kMissingBaseRowVersion = QStringLiteral("missing_base_row_version");

// Rows in any other status take no part in coalescing or chaining, so a new change is never folded
// into them.
bool isActive(PendingMutationStatus status)
{
    return status == PendingMutationStatus::queued || status == PendingMutationStatus::blocked
           || status == PendingMutationStatus::processing || status == PendingMutationStatus::retryScheduled;
}

bool isUpdateOrStatusChange(PendingMutationOperation operation)
{
    return operation == PendingMutationOperation::update
           || operation == PendingMutationOperation::setDirectConversationStatus;
}

QString jsonText(const OrderedJson& value)
{
    return QString::fromUtf8(dumpJson(value));
}

// The row's stored fields with the new ones written over them (new keys after
// the old); a coalesced delete keeps the time of the first delete.
OrderedJson mergeChangedFields(const PendingMutation& row, const OrderedJson& changedFields)
{
    const OrderedJson stored = parseJson(row.changedFieldsJson);
    // Stored fields that are not an object cannot be merged by key, so this throws before the row
    // is rewritten.
    if (!stored.is_object()) {
        throw JsonFormatError("pending_mutations.changed_fields_json must decode to a JSON object.");
    }
    // Stored {"title":"A","pinned":true} with new {"title":"B"} gives {"title":"B","pinned":true}.
    // The merge is by top-level key; a nested value is replaced whole.
    OrderedJson merged = stored;
    for (const auto& [key, value] : changedFields.items()) {
        merged[key] = value;
    }
    // The loop above may have overwritten the time: stored 100 with new 250 ends as 100 again.
    if (row.operation == PendingMutationOperation::deleteEntity && stored.contains("deletedAt")) {
        merged["deletedAt"] = stored["deletedAt"];
    }
    return merged;
}

}  // namespace

QString LocalSyncMutationRecorder::recordMutation(SqlConnection& connection, const WriteContext& context,
                                                  const LocalMutation& mutation)
{
    using Outbox = PendingMutationRepository;
    using Meta = EntitySyncMetaRepository;
    const SyncEntityType entityType = mutation.entityType;
    const QString& entityId = mutation.entityId;
    const PendingMutationOperation operation = mutation.operation;
    const OrderedJson& changedFields = mutation.changedFields;

    // Drawn on every call, yet used only when a row is queued. Callers must use the returned id,
    // which may be that of an older row.
    const QString newId = context.newId();
    const std::optional<QString>& dependency = mutation.dependency.id();
    const std::optional<EntitySyncMeta> meta = Meta::getByEntity(connection, entityType, entityId);
    // The code below takes the last element as the latest mutation, so it depends on this list
    // being in queue order, oldest first.
    std::vector<PendingMutation> active = Outbox::listForEntity(connection, entityType, entityId);
    std::erase_if(active, [](const PendingMutation& row) { return !isActive(row.status); });
    const QString fieldsJson = jsonText(changedFields);
    const std::optional<qint64> knownVersion = meta ? meta->lastKnownServerRowVersion : std::nullopt;
    // The change's own account wins, then the one in the metadata; without either the metadata row
    // gets NULL.
    const std::optional<QString> accountId = mutation.accountId ? mutation.accountId
                                             : meta               ? meta->accountId
                                                                  : std::nullopt;

    // Replaces the whole metadata row, which is why the known version and account are passed
    // along. Without a conflict code argument, an earlier code is cleared.
    const auto markDirty = [&](bool pendingDelete, const QString& lastQueuedId,
                               const std::optional<QString>& conflictCode = std::nullopt) {
        Meta::upsertMetadata(connection, context,
                             {.entityType = entityType,
                              .entityId = entityId,
                              .accountId = accountId,
                              .lastKnownServerRowVersion = knownVersion,
                              .dirty = true,
                              .pendingDelete = pendingDelete,
                              .lastQueuedMutationId = lastQueuedId,
                              .lastConflictCode = conflictCode});
    };
    const auto enqueue = [&](std::optional<qint64> base, const std::optional<QString>& dependsOn) {
        Outbox::enqueueMutationInCurrentTransaction(connection, context,
                                                    {.clientMutationId = newId,
                                                     .entityType = entityType,
                                                     .entityId = entityId,
                                                     .operation = operation,
                                                     .changedFieldsJson = fieldsJson,
                                                     .baseRowVersion = base,
                                                     .dependencyMutationId = dependsOn,
                                                     .accountId = mutation.accountId,
                                                     .deviceId = mutation.deviceId});
    };
    const auto rewrite = [&](const PendingMutation& row, const QString& json, const MutationDependency& dependsOn,
                             PendingMutationOperation newOperation) {
        Outbox::updateMutationPayloadInCurrentTransaction(connection, context,
                                                          {.clientMutationId = row.clientMutationId,
                                                           .operation = newOperation,
                                                           .changedFieldsJson = json,
                                                           .dependency = dependsOn});
    };

    // A create needs no base version and is queued as a row of its own, without looking at the
    // active ones.
    if (operation == PendingMutationOperation::create) {
        enqueue(std::nullopt, dependency);
        markDirty(mutation.pendingDelete, newId);
        return newId;
    }

    if (!active.empty()) {
        const PendingMutation& latest = active.back();
        // Searched from the end, so the newest create is found. With no attempt made it can still
        // be changed in place.
        const auto create = std::find_if(active.rbegin(), active.rend(), [](const PendingMutation& row) {
            return row.operation == PendingMutationOperation::create;
        });
        const bool unsentCreate = create != active.rend() && create->attemptCount == 0;

        // The row stays a create with the newer values: a create with title "A" followed by an
        // update to "B" leaves one create with title "B", and no separate update is queued.
        if (unsentCreate && isUpdateOrStatusChange(operation)) {
            rewrite(*create, jsonText(mergeChangedFields(*create, changedFields)), mutation.dependency,
                    PendingMutationOperation::create);
            markDirty(false, create->clientMutationId);
            return create->clientMutationId;
        }
        if (unsentCreate && operation == PendingMutationOperation::deleteEntity && !knownVersion
            && !mutation.keepUnsentCreate) {
            // The server never saw the entity: nothing needs to reach it.
            const QString createId = create->clientMutationId;
            Outbox::deleteMutationsForEntityInCurrentTransaction(connection, entityType, entityId);
            // Unnamed fields take their defaults, so the entity is left neither dirty nor pending
            // delete, with no queued mutation. The id returned next belongs to a row just removed.
            Meta::upsertMetadata(connection, context,
                                 {.entityType = entityType,
                                  .entityId = entityId,
                                  .accountId = accountId,
                                  .lastKnownServerRowVersion = knownVersion});
            return createId;
        }
        // An edit after a queued delete is dropped without any write, and the caller gets the
        // delete's id. This holds even when the delete has already been attempted.
        if (latest.operation == PendingMutationOperation::deleteEntity
            && operation != PendingMutationOperation::deleteEntity) {
            return latest.clientMutationId;
        }
        // Once attempted, a row may have reached the server, so its content is left alone and the
        // change goes into a new row further down.
        if (latest.attemptCount == 0) {
            // A row waiting behind an earlier row gets its base row version when
            // that row completes; clearing its dependency would fail it for the
            // missing base, and replacing it would hand it another row's version,
            // so a rewrite keeps it waiting.
            const bool waitsForBase = latest.status == PendingMutationStatus::blocked
                                      && latest.dependencyMutationId.has_value()
                                      && !latest.baseRowVersion.has_value();
            // Only equal operations merge here. An update after a status change falls through and
            // becomes a second row behind the first.
            if (operation == latest.operation
                && (isUpdateOrStatusChange(operation) || operation == PendingMutationOperation::deleteEntity)) {
                const MutationDependency rewriteDependency =
                    waitsForBase ? MutationDependency::absent() : mutation.dependency;
                rewrite(latest, jsonText(mergeChangedFields(latest, changedFields)), rewriteDependency,
                        latest.operation);
                markDirty(latest.operation == PendingMutationOperation::deleteEntity, latest.clientMutationId);
                return latest.clientMutationId;
            }
            if (operation == PendingMutationOperation::deleteEntity && isUpdateOrStatusChange(latest.operation)) {
                // A row not waiting for a base loses its dependency when it turns into a delete;
                // the one passed with the change is not used.
                const MutationDependency rewriteDependency =
                    waitsForBase ? MutationDependency::absent() : MutationDependency::none();
                // The update's fields are not merged in: the row keeps only the delete's own
                // fields.
                rewrite(latest, fieldsJson, rewriteDependency, PendingMutationOperation::deleteEntity);
                // The delete happens now: left at the update's place it would
                // reach the server before the writes recorded since under the
                // task or project (a prompt typed into it, a task moved in),
                // which would then land under a deleted parent.
                Outbox::moveToEndOfQueueInCurrentTransaction(connection, context, latest.clientMutationId);
                markDirty(true, latest.clientMutationId);
                return latest.clientMutationId;
            }
        }
        // The new row starts without a base even if a version is known, because the row ahead of
        // it will change that version. If M1 was already attempted, M2 depends on M1 and receives
        // its base when M1 completes.
        enqueue(std::nullopt, latest.clientMutationId);
        markDirty(mutation.pendingDelete, newId);
        return newId;
    }

    // From here on no active row exists, so no earlier mutation could supply the missing version
    // later.
    if (requiresBaseRowVersion(operation) && !knownVersion) {
        // Recorded, but visible as a problem instead of being sent without a base.
        enqueue(std::nullopt, dependency);
        // The row must be queued first, since it is marked through its id.
        Outbox::markFailed(connection, context, newId, kMissingBaseRowVersion,
                           QStringLiteral("Mutation requires a known server row version before it can be pushed."));
        markDirty(mutation.pendingDelete, newId, kMissingBaseRowVersion);
        return newId;
    }
    // With nothing ahead in the outbox, the last known server version is the right base, for
    // instance 7 when the metadata holds 7.
    enqueue(knownVersion, dependency);
    markDirty(mutation.pendingDelete, newId);
    return newId;
}

}  // namespace corvane
