/*
 * Folds a local change into an outbox row of the same entity where it can, and adds a new row
 * otherwise. A call reads the entity's metadata and rows first, then takes the first case that
 * fits: a create, an entity with active rows, a missing base version, or a plain enqueue. Rows go
 * through outbox_ and metadata through meta_ on one connection, so the caller's transaction
 * commits or undoes both together. Payloads are rewritten only while a row has no attempt, since a
 * row once tried may have reached the server.
 */
#include "infrastructure/repositories/local_sync_mutation_recorder.h"

#include "core/utils/id_generator.h"
#include "infrastructure/repositories/entity_sync_meta_repository.h"
#include "infrastructure/repositories/pending_mutation_repository.h"

#include <algorithm>

namespace corvane {

namespace {

// Serves both as the error code of the failed row and as the conflict code in the metadata.
const QString kMissingBaseRowVersion = QStringLiteral("missing_base_row_version");

// A payload rewrite's dependency: absent (kept), none, or an id.
using DependencyArgument = std::optional<std::optional<QString>>;

// Failed rows do not count: they neither absorb a later change nor make it wait.
bool isActive(PendingMutationStatus status)
{
    return status == PendingMutationStatus::queued || status == PendingMutationStatus::blocked
           || status == PendingMutationStatus::processing || status == PendingMutationStatus::retryScheduled;
}

// These operations carry fields that can be merged into an unsent create or into a row of the same
// operation.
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
    // Text can be valid JSON and still be an array or a plain value, which has no keys to merge
    // into.
    if (!stored.is_object()) {
        throw JsonFormatError("pending_mutations.changed_fields_json must decode to a JSON object.");
    }
    OrderedJson merged = stored;
    for (const auto& [key, value] : changedFields.items()) {
        // Stored {"a":1,"b":2} with new {"b":3,"c":4} gives {"a":1,"b":3,"c":4}.
        merged[key] = value;
    }
    // With a stored deletedAt of 100 and a new one of 200, the loop has written 200 and this puts
    // 100 back. The test looks at the stored row's operation, so other rows take the new value.
    if (row.operation == PendingMutationOperation::deleteEntity && stored.contains("deletedAt")) {
        merged["deletedAt"] = stored["deletedAt"];
    }
    return merged;
}

}  // namespace

LocalSyncMutationRecorder::LocalSyncMutationRecorder(IdGenerator& ids, PendingMutationRepository& outbox,
                                                     EntitySyncMetaRepository& meta)
    : ids_(ids), outbox_(outbox), meta_(meta)
{
}

QString LocalSyncMutationRecorder::recordMutation(SqlConnection& connection, const OrderedJson& changedFields,
                                                  const QString& entityId, SyncEntityType entityType,
                                                  PendingMutationOperation operation,
                                                  const RecordMutationOptions& options)
{
    const QString newId = ids_.newId();
    const std::optional<QString> dependency =
        options.dependencyMutationId ? *options.dependencyMutationId : std::optional<QString>();
    const std::optional<EntitySyncMeta> meta = meta_.getByEntity(connection, entityType, entityId);
    std::vector<PendingMutation> active = outbox_.listForEntity(connection, entityType, entityId);
    // Removal keeps the enqueue order, so the last element remains the newest active row.
    std::erase_if(active, [](const PendingMutation& row) { return !isActive(row.status); });
    const QString fieldsJson = jsonText(changedFields);
    const std::optional<qint64> knownVersion = meta ? meta->lastKnownServerRowVersion : std::nullopt;
    // The caller's account wins over the stored one. The fallback matters because the metadata
    // write replaces the whole row and would otherwise blank the account.
    const std::optional<QString> accountId = options.accountId ? options.accountId
                                             : meta              ? meta->accountId
                                                                 : std::nullopt;

    // Carries the server version read at the start forward unchanged, as a local edit does not
    // alter it. Without a conflict code argument, an earlier conflict code is cleared.
    const auto markDirty = [&](bool pendingDelete, const QString& lastQueuedId,
                               const std::optional<QString>& conflictCode = std::nullopt) {
        UpsertMetadataOptions upsert;
        upsert.dirty = true;
        upsert.pendingDelete = pendingDelete;
        upsert.lastQueuedMutationId = lastQueuedId;
        upsert.lastConflictCode = conflictCode;
        meta_.upsertMetadata(connection, accountId, entityId, entityType, knownVersion, upsert);
    };
    const auto enqueue = [&](std::optional<qint64> base, const std::optional<QString>& dependsOn) {
        outbox_.enqueueMutationInCurrentTransaction(connection, options.accountId, base, fieldsJson, newId, dependsOn,
                                                    options.deviceId, entityId, entityType, operation);
    };

    // A create is not folded into existing rows and has no base version, since no server row is
    // assumed yet.
    if (operation == PendingMutationOperation::create) {
        enqueue(std::nullopt, dependency);
        markDirty(options.pendingDelete, newId);
        return newId;
    }

    if (!active.empty()) {
        const PendingMutation& latest = active.back();
        // Searches from the newest row back, as updates may already be queued after the create.
        const auto create = std::find_if(active.rbegin(), active.rend(), [](const PendingMutation& row) {
            return row.operation == PendingMutationOperation::create;
        });
        const bool unsentCreate = create != active.rend() && create->attemptCount == 0;

        if (unsentCreate && isUpdateOrStatusChange(operation)) {
            // The row stays a create under its own id and merely gains the fields, so the server
            // receives one create with the latest values. The caller's dependency is passed on in
            // its three-way form.
            outbox_.updateMutationPayloadInCurrentTransaction(
                connection, jsonText(mergeChangedFields(*create, changedFields)), create->clientMutationId,
                options.dependencyMutationId, PendingMutationOperation::create);
            markDirty(false, create->clientMutationId);
            return create->clientMutationId;
        }
        // A known server version rules this shortcut out, because the server then has a row that
        // must be deleted there.
        if (unsentCreate && operation == PendingMutationOperation::deleteEntity && !knownVersion) {
            // The server never saw the entity: nothing needs to reach it.
            const QString createId = create->clientMutationId;
            // Removes the entity's rows in every status, including updates queued behind the
            // create and earlier failed rows.
            outbox_.deleteMutationsForEntityInCurrentTransaction(connection, entityType, entityId);
            // Default options leave the entity neither dirty nor pending delete, with no queued
            // mutation id.
            meta_.upsertMetadata(connection, accountId, entityId, entityType, knownVersion);
            return createId;
        }
        // A pending delete ends the entity, so a later edit is dropped: neither the row nor the
        // metadata changes, and the caller gets the delete's id. A create does not come here,
        // having returned above.
        if (latest.operation == PendingMutationOperation::deleteEntity
            && operation != PendingMutationOperation::deleteEntity) {
            return latest.clientMutationId;
        }
        if (latest.attemptCount == 0) {
            // A row waiting behind an earlier row gets its base row version when
            // that row completes; clearing its dependency would fail it for the
            // missing base instead, so a rewrite keeps it waiting.
            const bool waitsForBase = latest.status == PendingMutationStatus::blocked
                                      && latest.dependencyMutationId.has_value()
                                      && !latest.baseRowVersion.has_value();
            // The operations must match: an update folds into an update, but an update after a
            // status change gets its own row further down.
            if (operation == latest.operation
                && (isUpdateOrStatusChange(operation) || operation == PendingMutationOperation::deleteEntity)) {
                DependencyArgument rewriteDependency = options.dependencyMutationId;
                if (waitsForBase && rewriteDependency && !rewriteDependency->has_value()) {
                    // Absent leaves the status and dependency as they are, where none would try to
                    // queue the row at once.
                    rewriteDependency.reset();
                }
                outbox_.updateMutationPayloadInCurrentTransaction(
                    connection, jsonText(mergeChangedFields(latest, changedFields)), latest.clientMutationId,
                    rewriteDependency, latest.operation);
                markDirty(latest.operation == PendingMutationOperation::deleteEntity, latest.clientMutationId);
                return latest.clientMutationId;
            }
            if (operation == PendingMutationOperation::deleteEntity && isUpdateOrStatusChange(latest.operation)) {
                // Absent keeps a row that still needs its base waiting; the other value is a given
                // but empty dependency, which releases the row.
                const DependencyArgument rewriteDependency =
                    waitsForBase ? DependencyArgument() : DependencyArgument(std::optional<QString>());
                // The delete's fields replace the stored ones without a merge, since the edits no
                // longer matter once the entity goes.
                outbox_.updateMutationPayloadInCurrentTransaction(connection, fieldsJson, latest.clientMutationId,
                                                                  rewriteDependency,
                                                                  PendingMutationOperation::deleteEntity);
                markDirty(true, latest.clientMutationId);
                return latest.clientMutationId;
            }
        }
        // Reached when the newest row was already tried or cannot absorb this operation. The new
        // row is blocked behind it and has no base yet, because the version known now would be
        // outdated once the earlier row is applied.
        enqueue(std::nullopt, latest.clientMutationId);
        markDirty(options.pendingDelete, newId);
        return newId;
    }

    if (requiresBaseRowVersion(operation) && !knownVersion) {
        // Recorded, but visible as a problem instead of being sent without a base.
        enqueue(std::nullopt, dependency);
        // Must follow the enqueue, which stores the row as queued or blocked; this update finds it
        // by id and turns it into a failed one.
        outbox_.markFailed(connection, newId, kMissingBaseRowVersion,
                           QStringLiteral("Mutation requires a known server row version before it can be pushed."));
        markDirty(options.pendingDelete, newId, kMissingBaseRowVersion);
        return newId;
    }
    enqueue(knownVersion, dependency);
    markDirty(options.pendingDelete, newId);
    return newId;
}

}  // namespace corvane
