/*
 * Carries out a restore reset as one coroutine that works across the server, the database and the
 * marker. runIfNeeded reads the marker, starts a restore or takes up this device's own unfinished
 * one, clears the local sync tables, uploads the baseline through sendBaseline and recordSlice,
 * and closes with markCompletedLocally. The order matters: the restore and generation ids enter
 * the marker before the local reset, and the marker is cleared last. A lifetime token checked
 * between the steps stops a run whose service has gone.
 */
#include "application/sync_orchestration/restore_reset_service.h"

#include "application/services/local_delete_purge_service.h"
#include "core/utils/cancellation.h"
#include "core/utils/id_generator.h"
#include "infrastructure/backup/restore_reset_marker_store.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/network/sync_restore_reset_client.h"
#include "infrastructure/network/sync_state_client.h"
#include "infrastructure/repositories/sync/restore_baseline_repository.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"

#include <map>
#include <stdexcept>

namespace corvane {

namespace {

using Collaborators = LocalRestoreResetService::Collaborators;

// Called after a co_await, because the service may have ended during the wait; the exception
// unwinds the run before it touches a collaborator again.
void ensureAlive(const LifetimeToken& alive)
{
    if (!alive) {
        throw OperationCancelledError();
    }
}

void reached(const Collaborators& c, RestoreResetStep step)
{
    if (c.afterStep) {
        c.afterStep(step);
    }
}

// Gives the failure text in recordSlice a word to show when the server sent no error code. The
// empty string after the switch is reached only by a value outside the three listed.
QString statusName(SyncPushMutationResultStatus status)
{
    switch (status) {
    case SyncPushMutationResultStatus::success:
        return QStringLiteral("success");
    case SyncPushMutationResultStatus::retryableFailure:
        return QStringLiteral("retryableFailure");
    case SyncPushMutationResultStatus::permanentFailure:
        return QStringLiteral("permanentFailure");
    }
    return {};
}

// A restore this device started and never completed (a run cut off after
// the start), which a server that refuses a repeated start would otherwise
// keep "in progress" for good.
bool isOwnUnfinishedRestore(const SyncStateBootstrapResponse& state, const RestoreResetMarker& marker,
                            const QString& deviceId)
{
    // Blank text counts as missing. The marker must hold both ids, which is what lets runIfNeeded
    // dereference them later without a check. A server that names no restore id is accepted, but
    // one it does name must match: marker "r1" fits " r1 " or nothing, and not "r2".
    const auto filled = [](const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); };
    return state.restore.isInProgress() && filled(state.restore.initiatingDeviceId)
           && state.restore.initiatingDeviceId->trimmed() == deviceId.trimmed() && filled(marker.restoreId)
           && filled(marker.syncGenerationId)
           && (!filled(state.restore.restoreId) || state.restore.restoreId->trimmed() == marker.restoreId->trimmed());
}

// Entities waiting for a confirmed delete go for good first: the reset
// forgets the outbox, and with it every delete the server has not seen.
QCoro::Task<> resetLocalSyncSubstrate(Collaborators c, QString accountId)
{
    const Clock* clock = c.clock;
    auto reset = [accountId, clock](SqlConnection& connection) {
        // The purge, the clearing and the new state row share one transaction, and the purge comes
        // first because it needs the pending deletes that the clearing forgets. The state stays at
        // initialSyncInProgress until markCompletedLocally replaces it.
        const LocalDeletePurgeResult purged = LocalDeletePurgeService::purgePendingDeletesInCurrentTransaction(connection);
        RestoreBaselineRepository::clearLocalSyncTablesInCurrentTransaction(connection);
        SyncStateRepository::upsertSyncState(connection, WriteContext{nullptr, clock},
                                             {.accountId = accountId,
                                              .bootstrapState = SyncBootstrapState::initialSyncInProgress});
        QStringList files;
        for (const QStringList& paths : purged.attachmentPathsByDialogId()) {
            files += paths;
        }
        return files;
    };
    // The files go only after the transaction has ended. Deleting them inside it could leave rows
    // pointing at missing files if it were rolled back.
    const QStringList files = co_await c.database->transaction(reset);
    if (c.deleteFiles && !files.isEmpty()) {
        co_await c.deleteFiles(files);
    }
}

// Pairs each sent mutation with its result, stores the row versions of the successes in one
// transaction, then throws if something failed. With m1, m2 and m3 sent and m2 refused, m1 is
// recorded, the error names m2, and m3 is not looked at even if it succeeded.
QCoro::Task<> recordSlice(Collaborators c, QString accountId, std::vector<SyncPushMutationRequest> sent,
                          std::vector<SyncPushMutationResult> results)
{
    // Results are found by mutation id, so their order in the response does not matter. If an id
    // comes twice the last result counts, and a result for an id that was not sent is ignored.
    std::map<QString, SyncPushMutationResult> byId;
    for (SyncPushMutationResult& result : results) {
        byId.insert_or_assign(result.clientMutationId, std::move(result));
    }
    struct Recorded {
        SyncEntityType type;
        QString id;
        std::optional<qint64> rowVersion;
    };
    std::vector<Recorded> recorded;
    QString failure;
    for (const SyncPushMutationRequest& mutation : sent) {
        const auto found = byId.find(mutation.clientMutationId);
        if (found == byId.end()) {
            failure = QStringLiteral("restore baseline response omitted ") + mutation.clientMutationId
                      + QLatin1Char('.');
            break;
        }
        if (found->second.status != SyncPushMutationResultStatus::success) {
            failure = QStringLiteral("restore baseline failed for ") + mutation.clientMutationId
                      + QStringLiteral(": ") + found->second.errorCode.value_or(statusName(found->second.status));
            break;
        }
        recorded.push_back({mutation.entityType, mutation.entityId, found->second.resolvedRowVersion});
    }
    // What was recorded before the first failure stays recorded.
    if (!recorded.empty()) {
        IdGenerator* ids = c.ids;
        const Clock* clock = c.clock;
        auto record = [recorded, accountId, ids, clock](SqlConnection& connection) {
            const WriteContext context{ids, clock};
            for (const Recorded& one : recorded) {
                RestoreBaselineRepository::recordBaselineResultInCurrentTransaction(connection, context, one.type,
                                                                                   one.id, accountId, one.rowVersion);
            }
        };
        co_await c.database->transaction(record);
    }
    // Thrown only after the transaction above, so that the failure does not undo the successes. It
    // passes through sendBaseline and ends the run before completeRestore is called.
    if (!failure.isEmpty()) {
        throw std::logic_error(failure.toStdString());
    }
}

// Walks the library in the order that prepareOrder sets up, one slice at a time: read, upload,
// record, advance. The order is dropped at the end on success and on failure alike, as long as the
// service is alive.
QCoro::Task<> sendBaseline(Collaborators c, LifetimeToken alive, SyncPushContext context, QString restoreId,
                           QString generationId)
{
    co_await c.database->execute(&RestoreBaselineRepository::prepareOrder);
    ensureAlive(alive);
    // C++ does not allow co_await inside a catch handler, so the exception is kept here and thrown
    // again once dropOrder has been awaited.
    std::exception_ptr failure;
    try {
        // The cursor is a sequence number, not a count: a slice whose lastSequence is 100 makes
        // the next read start after 100.
        qint64 after = 0;
        for (;;) {
            auto read = [after](SqlConnection& connection) {
                return RestoreBaselineRepository::readSlice(connection, after,
                                                            LocalRestoreResetService::kBaselineSliceSize);
            };
            const RestoreBaselineRepository::Slice slice = co_await c.database->execute(read);
            ensureAlive(alive);
            // An empty slice sends no request, but it need not be the last one: atEnd alone ends
            // the loop.
            if (!slice.entries.empty()) {
                std::vector<SyncPushMutationRequest> mutations;
                mutations.reserve(slice.entries.size());
                for (const RestoreBaselineEntry& entry : slice.entries) {
                    // The mutation id is made anew for each upload and is the key by which
                    // recordSlice finds the result. There is no base row version because each
                    // entry is sent as a create, and the entry's sequence is passed on as its
                    // place in the order.
                    mutations.push_back({.clientMutationId = c.ids->newId(),
                                         .accountId = context.accountId,
                                         .deviceId = context.deviceId,
                                         .entityType = entry.entityType,
                                         .entityId = entry.entityId,
                                         .operation = PendingMutationOperation::create,
                                         .changedFields = entry.changedFields,
                                         .baseRowVersion = std::nullopt,
                                         .dependencyMutationId = std::nullopt,
                                         .localEnqueueSeq = entry.sequence});
                }
                // The list is passed here without a move because recordSlice still needs it to
                // match the results.
                std::vector<SyncPushMutationResult> results =
                    co_await c.client->uploadBaseline(restoreId, generationId, context.deviceId, mutations);
                ensureAlive(alive);
                reached(c, RestoreResetStep::sliceSent);
                co_await recordSlice(c, context.accountId, std::move(mutations), std::move(results));
                ensureAlive(alive);
                reached(c, RestoreResetStep::sliceRecorded);
            }
            if (slice.atEnd) {
                break;
            }
            after = slice.lastSequence;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A run stopped by ensureAlive also arrives here, with its cancellation kept in failure; the
    // database is then left alone.
    if (alive) {
        co_await c.database->execute(&RestoreBaselineRepository::dropOrder);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Writes the sync state first and gives up the marker afterwards. If the run is cut off between
// the two, the marker is still as the caller left it and the next run can pick the reset up.
QCoro::Task<> markCompletedLocally(Collaborators c, QString accountId, RestoreResetMarker marker,
                                   QString generationId, SyncBootstrapState bootstrapState)
{
    const QString generation = generationId.trimmed();
    // Checked before the first write, so a blank generation id leaves both the state row and the
    // marker unchanged.
    if (generation.isEmpty()) {
        throw std::logic_error("restore reset completed without a sync generation id.");
    }
    SyncStateRepository states(*c.database, *c.clock);
    // Named, not braced inside the co_await: g++ 12 would destroy that temporary twice.
    SyncStateUpsert upsert{.accountId = accountId,
                           .bootstrapState = bootstrapState,
                           .syncGenerationId = std::optional<QString>(generation)};
    co_await states.upsertSyncState(std::move(upsert));
    reached(c, RestoreResetStep::stateWritten);
    c.marker->write(marker.copyWith(QStringLiteral("COMPLETED"), std::nullopt, generation, false));
    c.marker->clear();
    reached(c, RestoreResetStep::markerCleared);
}

}  // namespace

LocalRestoreResetService::LocalRestoreResetService(Collaborators collaborators) : c_(std::move(collaborators)) {}

LocalRestoreResetService::~LocalRestoreResetService()
{
    // Ends the tokens handed to suspended runs, which then throw at their next ensureAlive.
    guard_.end();
}

QCoro::Task<RestoreResetRunResult> LocalRestoreResetService::runIfNeeded(SyncPushContext context)
{
    // Copied before the first suspension, because the service may be destroyed while this
    // coroutine waits; from here on it works with these locals and not with members.
    const Collaborators c = c_;
    const LifetimeToken alive = guard_.token();
    const std::optional<RestoreResetMarker> read = c.marker->read();
    if (!read || !read->isActive()) {
        co_return RestoreResetRunResult{};
    }
    const QString accountId = context.accountId;
    const QString deviceId = context.deviceId;
    // Fetched ahead of the start because the handler below needs it and cannot await anything
    // itself.
    const SyncStateBootstrapResponse state = co_await c.state->fetchState(std::nullopt);
    ensureAlive(alive);

    QString restoreId;
    QString generationId;
    std::optional<RestoreResetStartResponse> start;
    try {
        RestoreResetStartRequest request{.clientRestoreId = read->clientRestoreId,
                                         .deviceId = deviceId,
                                         .expectedCounts = read->expectedCounts,
                                         .backupFingerprint = read->backupFingerprint,
                                         .backupCreatedAt = read->backupCreatedAt};
        start = co_await c.client->startRestore(std::move(request));
    } catch (const SyncRestoreInProgressException&) {
        // A restore that belongs to another device, or that does not fit the marker, is passed on
        // as the error it is. Otherwise start stays empty, and that is the sign to resume.
        if (!isOwnUnfinishedRestore(state, *read, deviceId)) {
            throw;
        }
    }
    ensureAlive(alive);
    reached(c, RestoreResetStep::started);
    if (start) {
        // A completed status overrules the upload flag: with baselineUploadRequired true and a
        // status of " completed ", the trimmed upper-case text matches and nothing is uploaded.
        const bool baselineNeeded =
            start->baselineUploadRequired && start->status.trimmed().toUpper() != QStringLiteral("COMPLETED");
        if (!baselineNeeded) {
            co_await resetLocalSyncSubstrate(c, accountId);
            ensureAlive(alive);
            reached(c, RestoreResetStep::localReset);
            // The reset forgot every row version: the next pull, from the
            // start of the feed, brings them back before anything is pushed.
            co_await markCompletedLocally(c, accountId, *read, start->syncGenerationId,
                                          SyncBootstrapState::initialSyncPending);
            co_return RestoreResetRunResult{.didRun = true,
                                            .syncGenerationId = start->syncGenerationId.trimmed()};
        }
        restoreId = start->restoreId;
        generationId = start->syncGenerationId;
    } else {
        // Resumed with what the marker kept of it.
        restoreId = *read->restoreId;
        generationId = *read->syncGenerationId;
    }

    // A later run whose start is refused as already in progress can resume only with these two
    // ids, so they are written before the reset and the upload, either of which may be cut off.
    const RestoreResetMarker started = read->copyWith(QStringLiteral("BACKEND_RESET_STARTED"), restoreId, generationId);
    c.marker->write(started);
    co_await resetLocalSyncSubstrate(c, accountId);
    ensureAlive(alive);
    reached(c, RestoreResetStep::localReset);
    const RestoreResetMarker uploading = started.copyWith(QStringLiteral("BASELINE_UPLOADING"));
    c.marker->write(uploading);

    // If this throws, the marker stays at BASELINE_UPLOADING and the server is not asked to
    // complete.
    co_await sendBaseline(c, alive, context, restoreId, generationId);
    ensureAlive(alive);
    const RestoreResetCompleteResponse completed = co_await c.client->completeRestore(restoreId, generationId, deviceId);
    ensureAlive(alive);
    reached(c, RestoreResetStep::completed);
    // The generation id comes from the completion response, not from the start. The state can go
    // straight to ready here because recordSlice has stored the row versions that the other branch
    // has to pull.
    co_await markCompletedLocally(c, accountId, uploading, completed.syncGenerationId, SyncBootstrapState::ready);
    co_return RestoreResetRunResult{.didRun = true, .syncGenerationId = completed.syncGenerationId.trimmed()};
}

}  // namespace corvane
