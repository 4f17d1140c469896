#include "application/services/local_sync_push_service.h"

#include "application/services/canonical_sync_snapshot_applier.h"
#include "application/services/stale_row_version_resolution.h"
#include "core/utils/app_logger.h"
#include "core/utils/cancellation.h"
#include "core/utils/json.h"
#include "core/utils/lifetime_guard.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/sync/conflict_staging_repository.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"

#include <algorithm>
#include <map>
#include <set>

namespace corvane {

namespace {

using Outbox = PendingMutationRepository;
using Meta = EntitySyncMetaRepository;

constexpr int kBatchLimit = 100;
constexpr qint64 kRetryDelayMs = 30'000;
const QString kStaleRowVersion = QStringLiteral("stale_row_version");

bool isPushable(PendingMutationOperation operation)
{
    return operation == PendingMutationOperation::create || operation == PendingMutationOperation::update
           || operation == PendingMutationOperation::deleteEntity
           || operation == PendingMutationOperation::setDirectConversationStatus;
}

QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

// The account a settlement writes: the metadata's, else the row's, else the push's.
std::optional<QString> settledAccountId(const std::optional<EntitySyncMeta>& meta, const PendingMutation& row,
                                        const QString& accountId)
{
    if (meta && meta->accountId) {
        return meta->accountId;
    }
    return row.accountId ? row.accountId : std::optional<QString>(accountId);
}

// The metadata of an entity whose row stays in the outbox (rescheduled,
// failed or staged): still dirty, everything else kept.
void writeMetadataForKeptRow(SqlConnection& c, const WriteContext& context, const PendingMutation& row,
                             const QString& accountId, const std::optional<EntitySyncMeta>& meta,
                             std::optional<QString> conflictCode)
{
    const bool rowDeletes = row.operation == PendingMutationOperation::deleteEntity;
    Meta::upsertMetadata(c, context,
                         {.entityType = row.entityType,
                          .entityId = row.entityId,
                          .accountId = settledAccountId(meta, row, accountId),
                          .lastKnownServerRowVersion = meta ? meta->lastKnownServerRowVersion : std::nullopt,
                          .dirty = true,
                          .pendingDelete = meta ? meta->pendingDelete : rowDeletes,
                          .lastQueuedMutationId = meta && meta->lastQueuedMutationId
                                                      ? meta->lastQueuedMutationId
                                                      : std::optional<QString>(row.clientMutationId),
                          .lastConflictCode = std::move(conflictCode)});
}

// A row that an earlier settlement of the same batch took away, most often
// with the project or task whose confirmed delete purged everything in it,
// has nothing left to settle: the server's answer for it must neither bring
// back metadata for an entity gone here nor raise a conflict over it.
bool leftTheOutbox(SqlConnection& c, const PendingMutation& row)
{
    return !Outbox::getById(c, row.clientMutationId).has_value();
}

struct RowSettlement {
    PendingMutation row;
    QString accountId;
    std::optional<QString> errorCode;
    std::optional<QString> errorMessage;
};

struct ConfirmedRow {
    PendingMutation row;
    QString accountId;
    std::optional<qint64> resolvedRowVersion;
};

// What a run of confirmed rows became: the first `count` settled, then the
// failure of the next one if any.
struct ConfirmedRun {
    size_t count = 0;
    LocalDeletePurgeResult purged;
    std::exception_ptr failure;
};

// A row that only sends again what this device holds keeps that mark while
// it waits for another try: the mark, not the failure, decides how a stale
// answer to it is settled. The failure's text stays readable beside it.
std::optional<QString> codeKeepingResendMark(SqlConnection& c, const QString& clientMutationId,
                                             const std::optional<QString>& errorCode)
{
    const std::optional<PendingMutation> current = Outbox::getById(c, clientMutationId);
    if (current && current->lastErrorCode == CanonicalSyncSnapshotApplier::kUnchangedResend) {
        return current->lastErrorCode;
    }
    return errorCode;
}

QCoro::Task<> scheduleRetry(AppDatabase* db, WriteContext context, RowSettlement settlement, qint64 retryAt)
{
    return db->transaction([context, settlement = std::move(settlement), retryAt](SqlConnection& c) {
        const PendingMutation& row = settlement.row;
        if (leftTheOutbox(c, row)) {
            return;
        }
        const auto meta = Meta::getByEntity(c, row.entityType, row.entityId);
        Outbox::scheduleRetry(c, context, row.clientMutationId,
                              codeKeepingResendMark(c, row.clientMutationId, settlement.errorCode),
                              settlement.errorMessage, retryAt);
        writeMetadataForKeptRow(c, context, row, settlement.accountId, meta,
                                meta ? meta->lastConflictCode : std::nullopt);
    });
}

void ensureAlive(const LifetimeToken& alive)
{
    if (!alive) {
        throw OperationCancelledError();
    }
}

QCoro::Task<> scheduleRetries(AppDatabase* db, WriteContext context, std::vector<RowSettlement> settlements,
                              qint64 retryAt, LifetimeToken alive)
{
    for (RowSettlement& settlement : settlements) {
        co_await scheduleRetry(db, context, std::move(settlement), retryAt);
        ensureAlive(alive);
    }
}

QCoro::Task<> markPermanentFailure(AppDatabase* db, WriteContext context, RowSettlement settlement)
{
    return db->transaction([context, settlement = std::move(settlement)](SqlConnection& c) {
        const PendingMutation& row = settlement.row;
        if (leftTheOutbox(c, row)) {
            return;
        }
        const auto meta = Meta::getByEntity(c, row.entityType, row.entityId);
        Outbox::markFailed(c, context, row.clientMutationId, settlement.errorCode, settlement.errorMessage);
        writeMetadataForKeptRow(c, context, row, settlement.accountId, meta,
                                meta ? meta->lastConflictCode : std::nullopt);
    });
}

QCoro::Task<> markQueued(AppDatabase* db, WriteContext context, std::vector<PendingMutation> rows, QString code,
                         QString message)
{
    return db->transaction([context, rows = std::move(rows), code, message](SqlConnection& c) {
        for (const PendingMutation& row : rows) {
            Outbox::markQueued(c, context, row.clientMutationId, codeKeepingResendMark(c, row.clientMutationId, code),
                               message);
        }
    });
}

QCoro::Task<> markProcessing(AppDatabase* db, WriteContext context, std::vector<PendingMutation> rows)
{
    return db->transaction([context, rows = std::move(rows)](SqlConnection& c) {
        for (const PendingMutation& row : rows) {
            Outbox::markProcessing(c, context, row.clientMutationId);
        }
    });
}

// An entity's rows leave the outbox; its metadata keeps the server's row
// version, so older changes pulled later are still skipped as stale.
void dropUnsentWork(SqlConnection& c, const WriteContext& context, SyncEntityType type, const QString& id)
{
    if (Outbox::listForEntity(c, type, id).empty()) {
        return;
    }
    Outbox::deleteMutationsForEntityInCurrentTransaction(c, type, id);
    if (const auto meta = Meta::getByEntity(c, type, id)) {
        Meta::upsertMetadata(c, context,
                             {.entityType = type,
                              .entityId = id,
                              .accountId = meta->accountId,
                              .lastKnownServerRowVersion = meta->lastKnownServerRowVersion,
                              .dirty = false,
                              .pendingDelete = meta->pendingDelete,
                              .lastQueuedMutationId = std::nullopt,
                              .lastConflictCode = meta->lastConflictCode});
    }
}

std::optional<LocalDeletePurgeResult> purgeConfirmedDelete(SqlConnection& c, const PendingMutation& row)
{
    if (row.operation != PendingMutationOperation::deleteEntity) {
        return std::nullopt;
    }
    switch (row.entityType) {
    case SyncEntityType::conversation:
        return LocalDeletePurgeService::purgeConfirmedConversationSubtreeInCurrentTransaction(c, row.entityId);
    case SyncEntityType::dialog:
        return LocalDeletePurgeService::purgeConfirmedDialogInCurrentTransaction(c, row.entityId);
    default:
        return std::nullopt;
    }
}

// When the task has left `projectId` here and its move still waits, its
// prompts are sent again, due when the move is.
void resendPromptsBehindMove(SqlConnection& c, const WriteContext& context, const QString& accountId,
                             const QString& taskId, const QString& projectId)
{
    const std::optional<Conversation> task = ConversationRepository::getById(c, taskId);
    if (!task || task->projectId == projectId) {
        return;
    }
    bool waiting = false;
    std::optional<qint64> due;
    for (const PendingMutation& move : Outbox::listForEntity(c, SyncEntityType::conversation, taskId)) {
        if (move.status == PendingMutationStatus::failed) {
            continue;
        }
        waiting = true;
        if (move.status == PendingMutationStatus::retryScheduled && move.retryAfterAt) {
            due = std::max(due.value_or(*move.retryAfterAt), *move.retryAfterAt);
        }
    }
    if (!waiting) {
        return;
    }
    const QStringList resent = CanonicalSyncSnapshotApplier::resendPromptsOfTaskInCurrentTransaction(
        c, {context.ids, context.clock}, accountId, taskId);
    for (const QString& id : resent) {
        const std::optional<PendingMutation> prompt = Outbox::getById(c, id);
        if (due && prompt && prompt->lastErrorCode == CanonicalSyncSnapshotApplier::kUnchangedResend) {
            Outbox::scheduleRetry(c, context, id, prompt->lastErrorCode, prompt->lastErrorMessage, *due);
        }
    }
}

// A confirmed project delete leaves the project hidden here, with what lies
// in it, until the server's own record of the delete comes back with the
// pull, which purges what then still lies in it. Another device may have
// moved a task out of the project before this delete reached the server:
// the server keeps that task, and the pull brings the move before the
// delete. Purged now, the task would come back with the move but without its
// prompts, whose last changes this device has pulled already. The unsent
// work on the project's tasks and prompts goes now, as it would with the
// purge: it would only be sent into a deleted project.
//
// A task whose move out of the project the server turned away for now, in
// the request that deleted the project, is still in the project there: the
// other devices purge it with the project and, once the move lands, get the
// task back without its prompts. The move stays; the prompts are sent again
// behind it, due when it is, so that they reach the server after it.
void settleConfirmedProjectDelete(SqlConnection& c, const WriteContext& context, const PendingMutation& row,
                                  const QString& accountId, std::optional<qint64> resolvedRowVersion,
                                  const QSet<QString>& movesTurnedAway = {})
{
    const auto meta = Meta::getByEntity(c, SyncEntityType::project, row.entityId);
    Outbox::completeMutationInCurrentTransaction(c, context, row.clientMutationId, resolvedRowVersion);
    Outbox::deleteMutationsForEntityInCurrentTransaction(c, SyncEntityType::project, row.entityId);
    for (const QString& taskId : ConversationRepository::listConversationIdsForProject(c, row.entityId)) {
        dropUnsentWork(c, context, SyncEntityType::conversation, taskId);
        for (const QString& promptId : DialogRepository::dialogIdsForConversation(c, taskId)) {
            dropUnsentWork(c, context, SyncEntityType::dialog, promptId);
        }
    }
    for (const QString& taskId : movesTurnedAway) {
        resendPromptsBehindMove(c, context, accountId, taskId, row.entityId);
    }
    Meta::upsertMetadata(c, context,
                         {.entityType = SyncEntityType::project,
                          .entityId = row.entityId,
                          .accountId = settledAccountId(meta, row, accountId),
                          .lastKnownServerRowVersion =
                              resolvedRowVersion ? resolvedRowVersion
                                                 : (meta ? meta->lastKnownServerRowVersion : std::nullopt),
                          .dirty = false,
                          .pendingDelete = true,
                          .lastQueuedMutationId = std::nullopt,
                          .lastConflictCode = std::nullopt});
}

// The server answered a project's delete or rename with the project deleted
// by another device. That device's moves of tasks out of the project come
// before the deletion in the feed: purged now, those tasks would come back
// with the moves but without their prompts. So the project is settled as a
// confirmed delete is, hidden until the pull brings the deletion in the
// feed's order; a rename first lets go of the tasks this device's unsent
// work moves into the project, which the server holds elsewhere.
bool hideProjectDeletedOnServer(SqlConnection& c, const SyncApplyContext& context, const StaleRowVersionResult& stale)
{
    const PendingMutation& row = stale.row;
    if (row.entityType != SyncEntityType::project || row.operation == PendingMutationOperation::create
        || !stale.remoteSnapshot || !stale.remoteSnapshot->is_object()) {
        return false;
    }
    const SyncPullChange change = StaleRowVersionResolution::remoteChange(stale);
    if (!change.deletedAt) {
        return false;
    }
    if (row.operation != PendingMutationOperation::deleteEntity) {
        CanonicalSyncSnapshotApplier::keepTasksMovedIntoDeletedProjectInCurrentTransaction(c, context, row.entityId);
    }
    settleConfirmedProjectDelete(c, {context.ids, context.clock}, row, stale.accountId, change.rowVersion);
    return true;
}

// Completes the confirmed row (its waiting rows take the resolved version);
// a confirmed delete of a task or prompt is purged for good, whose files the
// caller deletes once this has committed.
LocalDeletePurgeResult markSuccess(SqlConnection& c, const WriteContext& context, const PendingMutation& row,
                                   const QString& accountId, std::optional<qint64> resolvedRowVersion,
                                   const QSet<QString>& movesTurnedAway)
{
    if (leftTheOutbox(c, row)) {
        return {};
    }
    const bool confirmedDelete = row.operation == PendingMutationOperation::deleteEntity
                                 && (row.entityType == SyncEntityType::project
                                     || row.entityType == SyncEntityType::conversation
                                     || row.entityType == SyncEntityType::dialog);
    if (confirmedDelete && row.entityType == SyncEntityType::project) {
        settleConfirmedProjectDelete(c, context, row, accountId, resolvedRowVersion, movesTurnedAway);
        return {};
    }
    if (confirmedDelete) {
        Outbox::completeMutationInCurrentTransaction(c, context, row.clientMutationId, resolvedRowVersion);
        return *purgeConfirmedDelete(c, row);
    }
    const auto meta = Meta::getByEntity(c, row.entityType, row.entityId);
    Outbox::completeMutationInCurrentTransaction(c, context, row.clientMutationId, resolvedRowVersion);
    const std::vector<PendingMutation> remaining = Outbox::listForEntity(c, row.entityType, row.entityId);
    bool pendingDelete = row.operation == PendingMutationOperation::deleteEntity;
    std::optional<QString> lastQueued;
    if (!remaining.empty()) {
        pendingDelete = meta ? meta->pendingDelete
                             : remaining.back().operation == PendingMutationOperation::deleteEntity;
        lastQueued = meta && meta->lastQueuedMutationId ? meta->lastQueuedMutationId
                                                        : std::optional<QString>(remaining.back().clientMutationId);
    }
    Meta::upsertMetadata(c, context,
                         {.entityType = row.entityType,
                          .entityId = row.entityId,
                          .accountId = settledAccountId(meta, row, accountId),
                          .lastKnownServerRowVersion =
                              resolvedRowVersion ? resolvedRowVersion
                                                 : (meta ? meta->lastKnownServerRowVersion : std::nullopt),
                          .dirty = !remaining.empty(),
                          .pendingDelete = pendingDelete,
                          .lastQueuedMutationId = lastQueued,
                          .lastConflictCode = meta ? meta->lastConflictCode : std::nullopt});
    return {};
}

// Each row in a transaction of its own, as if settled one by one.
ConfirmedRun settleConfirmedRows(SqlConnection& c, const WriteContext& context, const std::vector<ConfirmedRow>& rows,
                                 const QSet<QString>& movesTurnedAway)
{
    ConfirmedRun run;
    for (const ConfirmedRow& one : rows) {
        try {
            SqlTransaction transaction(c);
            const LocalDeletePurgeResult purged =
                markSuccess(c, context, one.row, one.accountId, one.resolvedRowVersion, movesTurnedAway);
            transaction.commit();
            run.purged = run.purged.merge(purged);
            ++run.count;
        } catch (...) {
            run.failure = std::current_exception();
            break;
        }
    }
    return run;
}

// The local side of a staged stale write: what this device tried to send.
QString staleWriteLocalSnapshot(const SyncPushMutationRequest& request)
{
    OrderedJson local = OrderedJson::object();
    local["clientMutationId"] = toJsonString(request.clientMutationId);
    local["operation"] = toJsonString(toName(request.operation));
    local["changedFields"] = request.changedFields;
    local["baseRowVersion"] = request.baseRowVersion ? OrderedJson(*request.baseRowVersion) : OrderedJson();
    local["dependencyMutationId"] =
        request.dependencyMutationId ? OrderedJson(toJsonString(*request.dependencyMutationId)) : OrderedJson();
    local["localEnqueueSeq"] = request.localEnqueueSeq;
    if (request.entityType == SyncEntityType::conversation || request.entityType == SyncEntityType::dialog) {
        local["autoForkFallbackRepair"] = true;
    }
    return QString::fromUtf8(dumpJson(local));
}

struct StaleWrite {
    RowSettlement settlement;
    SyncPushMutationRequest request;
    std::optional<OrderedJson> remoteSnapshot;
    std::optional<qint64> resolvedRowVersion;
};

// The row stays failed and the conflict waits for the user, one entry per
// entity (a newer rejection replaces the older one).
QCoro::Task<> markStaleWriteConflict(AppDatabase* db, WriteContext context, StaleWrite stale)
{
    return db->transaction([context, stale = std::move(stale)](SqlConnection& c) {
        const PendingMutation& row = stale.settlement.row;
        if (leftTheOutbox(c, row)) {
            return;
        }
        const auto meta = Meta::getByEntity(c, row.entityType, row.entityId);
        Outbox::markFailed(c, context, row.clientMutationId, stale.settlement.errorCode,
                           stale.settlement.errorMessage);
        OrderedJson remote = stale.remoteSnapshot ? *stale.remoteSnapshot : OrderedJson::object();
        if (!stale.remoteSnapshot) {
            remote["unavailable"] = true;
            remote["reason"] = "stale_row_version_from_push_result";
        }
        ConflictStagingRepository::stageConflictInCurrentTransaction(
            c, context,
            {.entryId = QStringLiteral("stale-write:") + toName(row.entityType) + QLatin1Char(':') + row.entityId,
             .accountId = settledAccountId(meta, row, stale.settlement.accountId),
             .conflictKind = ConflictKind::staleWrite,
             .entityType = row.entityType,
             .entityId = row.entityId,
             .remoteRowVersion = stale.resolvedRowVersion,
             .remoteSnapshotJson = QString::fromUtf8(dumpJson(remote)),
             .localSnapshotJson = staleWriteLocalSnapshot(stale.request)});
        writeMetadataForKeptRow(c, context, row, stale.settlement.accountId, meta, kStaleRowVersion);
    });
}

// One transaction: the server's snapshot applied, a task's or prompt's
// local work kept in a copy first; then the purged prompts' files go. A
// snapshot that cannot be read rolls back and leaves the result to be staged.
QCoro::Task<StaleRowVersionOutcome> resolveStaleRowVersion(AppDatabase* db, SyncApplyContext context,
                                                           StaleRowVersionResult stale, QSet<QString> forked,
                                                           LocalDeletePurgeService* purge, LifetimeToken alive)
{
    if (!stale.remoteSnapshot) {
        co_return StaleRowVersionOutcome{};
    }
    auto purged = std::make_shared<LocalDeletePurgeResult>();
    auto job = [context, stale, forked, purged](SqlConnection& c) {
        if (leftTheOutbox(c, stale.row) || hideProjectDeletedOnServer(c, context, stale)) {
            return StaleRowVersionOutcome{.resolved = true};
        }
        return StaleRowVersionResolution::resolveInCurrentTransaction(
            c, context, stale, forked,
            [purged](const LocalDeletePurgeResult& result) { *purged = purged->merge(result); });
    };
    StaleRowVersionOutcome outcome;
    std::optional<QString> unreadable;
    try {
        outcome = co_await db->transaction(std::move(job));
    } catch (const JsonFormatError& e) {
        unreadable = QString::fromUtf8(e.what());
    }
    if (unreadable) {
        AppLogger::instance().warning(QStringLiteral("sync push could not read the server's snapshot of a stale write"),
                                      QStringLiteral("sync"),
                                      {{QStringLiteral("entityType"), toName(stale.row.entityType)},
                                       {QStringLiteral("entityId"), stale.row.entityId},
                                       {QStringLiteral("clientMutationId"), stale.row.clientMutationId},
                                       {QStringLiteral("error"), *unreadable}});
        co_return StaleRowVersionOutcome{};
    }
    if (alive && purged->hasAttachmentCleanup()) {
        co_await purge->cleanupAttachmentFiles(*purged);
    }
    co_return outcome;
}

// Pairs every request with the result of the same id; none unless the reply
// answers each request exactly once and nothing else.
std::optional<std::map<QString, SyncPushMutationResult>> matchResults(
    const std::vector<SyncPushMutationRequest>& batch, const std::vector<SyncPushMutationResult>& results)
{
    if (results.size() != batch.size()) {
        return std::nullopt;
    }
    std::map<QString, SyncPushMutationResult> byId;
    for (const SyncPushMutationResult& result : results) {
        if (!byId.emplace(result.clientMutationId, result).second) {
            return std::nullopt;
        }
    }
    std::set<QString> requested;
    for (const SyncPushMutationRequest& request : batch) {
        if (!requested.insert(request.clientMutationId).second || !byId.contains(request.clientMutationId)) {
            return std::nullopt;
        }
    }
    return byId;
}

enum class TransportFailure { legal, raisedUnchanged, absorbed };

TransportFailure classify(const std::exception_ptr& error, QString* legalCode, QString* legalMessage)
{
    try {
        std::rethrow_exception(error);
    } catch (const SyncLegalAcceptanceRequiredException& e) {
        const auto orDefault = [](const std::optional<QString>& value, const char* fallback) {
            return value && !value->trimmed().isEmpty() ? *value : QString::fromUtf8(fallback);
        };
        *legalCode = orDefault(e.code(), "legal_acceptance_required");
        *legalMessage = orDefault(e.message(), "Legal acceptance is required before sync can continue.");
        return TransportFailure::legal;
    } catch (const SyncGenerationMismatchException&) {
        return TransportFailure::raisedUnchanged;
    } catch (const SyncRestoreInProgressException&) {
        return TransportFailure::raisedUnchanged;
    } catch (const SyncClientUpdateRequiredException&) {
        return TransportFailure::raisedUnchanged;
    } catch (const OperationCancelledError&) {
        return TransportFailure::raisedUnchanged;
    } catch (...) {
        return TransportFailure::absorbed;
    }
}

}  // namespace

struct LocalSyncPushService::Impl {
    Impl(AppDatabase* db, LocalDeletePurgeService* purge, SyncPushTransport* transport, const Clock* clock)
        : db(db), purge(purge), transport(transport), clock(clock)
    {
    }
    AppDatabase* db;
    LocalDeletePurgeService* purge;
    SyncPushTransport* transport;
    const Clock* clock;
    // Makes the ids of conflict copies.
    IdGenerator ids;
    // Ends with the service: a pass still waiting on the server stops there.
    LifetimeGuard guard;
};

LocalSyncPushService::LocalSyncPushService(AppDatabase& db, LocalDeletePurgeService& purge,
                                           SyncPushTransport& transport, const Clock& clock)
    : d_(std::make_unique<Impl>(&db, &purge, &transport, &clock))
{
}

LocalSyncPushService::~LocalSyncPushService() = default;

QCoro::Task<LocalSyncPushResult> LocalSyncPushService::pushReadyMutations(QString accountId, QString deviceId,
                                                                          std::optional<QString> deviceDisplayName,
                                                                          bool ignoreRetryAfter)
{
    const LifetimeToken alive = d_->guard.token();
    AppDatabase* db = d_->db;
    LocalDeletePurgeService* purge = d_->purge;
    SyncPushTransport* transport = d_->transport;
    // Its ids are those of prompts sent again behind a task's move.
    const WriteContext context{&d_->ids, d_->clock};
    const SyncApplyContext applyContext{&d_->ids, d_->clock};
    // Tasks copied by a stale-result resolution of this pass: never twice.
    QSet<QString> forkedConversations;
    // Tasks whose move this pass's request had turned away for now.
    QSet<QString> movesTurnedAway;
    // Every retry time of the pass counts from this one reading.
    const qint64 now = d_->clock->nowMs();
    const qint64 retryAt = now + kRetryDelayMs;

    const Outbox::ReadyQuery query{.now = now,
                                   .staleProcessingBefore = now - Outbox::staleProcessingMs,
                                   .ignoreRetryAfter = ignoreRetryAfter,
                                   .limit = kBatchLimit};
    const auto readReady = [query](SqlConnection& c) { return Outbox::listReadyForProcessing(c, query); };
    const std::vector<PendingMutation> ready = co_await db->execute(readReady);
    ensureAlive(alive);
    LocalSyncPushResult result;
    if (ready.empty()) {
        co_return result;
    }
    result.readyCount = static_cast<qint64>(ready.size());

    std::vector<SyncPushMutationRequest> batch;
    std::vector<PendingMutation> batchRows;
    std::map<QString, RowSettlement> rowsById;
    for (const PendingMutation& row : ready) {
        const QString rowAccountId = row.accountId.value_or(accountId);
        if (!isPushable(row.operation)) {
            RowSettlement refused{row, rowAccountId, QStringLiteral("unsupported_operation"),
                                  QStringLiteral("Operation ") + toName(row.operation)
                                      + QStringLiteral(" is not supported by the v1 push layer.")};
            co_await markPermanentFailure(db, context, std::move(refused));
            ensureAlive(alive);
            ++result.unsupportedCount;
            continue;
        }
        if (requiresBaseRowVersion(row.operation) && !row.baseRowVersion) {
            RowSettlement refused{
                row, rowAccountId, QStringLiteral("missing_base_row_version"),
                QStringLiteral("Mutation requires a known server row version before it can be pushed.")};
            co_await markPermanentFailure(db, context, std::move(refused));
            ensureAlive(alive);
            ++result.permanentFailureCount;
            continue;
        }
        std::optional<QString> formatError;
        try {
            batch.push_back(SyncPushMutationRequest::fromOutboxRow(row, accountId, deviceId));
        } catch (const JsonFormatError& e) {
            formatError = QString::fromUtf8(e.what());
        }
        if (formatError) {
            RowSettlement refused{row, rowAccountId, QStringLiteral("invalid_payload"), formatError};
            co_await markPermanentFailure(db, context, std::move(refused));
            ensureAlive(alive);
            ++result.unsupportedCount;
            continue;
        }
        batchRows.push_back(row);
        rowsById.emplace(row.clientMutationId, RowSettlement{row, rowAccountId, std::nullopt, std::nullopt});
    }
    if (batch.empty()) {
        co_return result;
    }

    const auto readState = [accountId](SqlConnection& c) { return SyncStateRepository::getByAccountId(c, accountId); };
    const std::optional<SyncState> state = co_await db->execute(readState);
    ensureAlive(alive);
    const QString generation = state && state->syncGenerationId ? state->syncGenerationId->trimmed() : QString();
    if (generation.isEmpty()) {
        throw SyncGenerationMismatchException({.currentGenerationId = QString(),
                                               .requiredAction = QStringLiteral("sync_generation_required")});
    }

    co_await markProcessing(db, context, batchRows);
    ensureAlive(alive);

    // The whole batch again at pass start + 30 s, each row settled on its own.
    const auto wholeBatch = [&](const QString& code, const QString& message) {
        std::vector<RowSettlement> settlements;
        for (const PendingMutation& row : batchRows) {
            settlements.push_back({row, rowsById.at(row.clientMutationId).accountId, code, message});
        }
        return settlements;
    };
    const qint64 batchSize = static_cast<qint64>(batch.size());
    result.sentCount = batchSize;

    std::vector<SyncPushMutationResult> results;
    std::exception_ptr failure;
    try {
        results = co_await transport->pushMutationsForGeneration(batch, generation);
    } catch (...) {
        failure = std::current_exception();
    }
    ensureAlive(alive);
    if (failure) {
        QString legalCode;
        QString legalMessage;
        switch (classify(failure, &legalCode, &legalMessage)) {
        case TransportFailure::legal:
            co_await markQueued(db, context, batchRows, legalCode, legalMessage);
            std::rethrow_exception(failure);
        case TransportFailure::raisedUnchanged:
            // The rows stay processing; the run resolves the cause first.
            std::rethrow_exception(failure);
        case TransportFailure::absorbed:
            std::vector<RowSettlement> settlements =
                wholeBatch(QStringLiteral("transport_exception"), errorText(failure));
            co_await scheduleRetries(db, context, std::move(settlements), retryAt, alive);
            result.retryableFailureCount = batchSize;
            co_return result;
        }
    }

    const auto matched = matchResults(batch, results);
    if (!matched) {
        std::vector<RowSettlement> settlements =
            wholeBatch(QStringLiteral("invalid_transport_response"),
                       QStringLiteral("Transport response must contain exactly one result for every pushed mutation."));
        co_await scheduleRetries(db, context, std::move(settlements), retryAt, alive);
        result.retryableFailureCount = batchSize;
        co_return result;
    }

    // Settled one by one; a local failure part way (the database refusing a
    // write) must not leave the rows after it claimed: they go back to
    // waiting, then the failure ends the pass.
    size_t next = 0;
    std::exception_ptr settling;
    try {
        for (; next < batch.size(); ++next) {
            const SyncPushMutationRequest& request = batch[next];
            const SyncPushMutationResult& answer = matched->at(request.clientMutationId);
            RowSettlement settlement = rowsById.at(request.clientMutationId);
            settlement.errorCode = answer.errorCode;
            settlement.errorMessage = answer.errorMessage;
            switch (answer.status) {
            case SyncPushMutationResultStatus::success: {
                // This success and those right after it settle in one worker
                // job, each in a transaction of its own: the watched queries
                // over the sync metadata (the sidebar's list) then run again
                // once per run of successes, not once per row.
                std::vector<ConfirmedRow> confirmed;
                for (size_t index = next; index < batch.size(); ++index) {
                    const QString& id = batch[index].clientMutationId;
                    const SyncPushMutationResult& each = matched->at(id);
                    if (each.status != SyncPushMutationResultStatus::success) {
                        break;
                    }
                    const RowSettlement& row = rowsById.at(id);
                    confirmed.push_back({row.row, row.accountId, each.resolvedRowVersion});
                }
                const auto settle = [context, confirmed = std::move(confirmed), movesTurnedAway](SqlConnection& c) {
                    return settleConfirmedRows(c, context, confirmed, movesTurnedAway);
                };
                const ConfirmedRun settled = co_await db->execute(settle);
                ensureAlive(alive);
                // Files go only once their rows' removal committed.
                if (settled.purged.hasAttachmentCleanup()) {
                    co_await purge->cleanupAttachmentFiles(settled.purged);
                    ensureAlive(alive);
                }
                result.successCount += settled.count;
                if (settled.failure) {
                    next += settled.count;
                    std::rethrow_exception(settled.failure);
                }
                next += settled.count - 1;
                break;
            }
            case SyncPushMutationResultStatus::retryableFailure: {
                // A time already past would send the row again at once, and a
                // run that pushes while rows remain would never end.
                const qint64 at = answer.retryAfterAt && *answer.retryAfterAt > now ? *answer.retryAfterAt : retryAt;
                if (request.entityType == SyncEntityType::conversation
                    && request.changedFields.contains("projectId")) {
                    movesTurnedAway.insert(request.entityId);
                }
                co_await scheduleRetry(db, context, std::move(settlement), at);
                ensureAlive(alive);
                ++result.retryableFailureCount;
                break;
            }
            case SyncPushMutationResultStatus::permanentFailure:
                if (answer.errorCode == kStaleRowVersion) {
                    StaleRowVersionResult stale{.row = settlement.row,
                                                .request = request,
                                                .accountId = settlement.accountId,
                                                .deviceDisplayName = deviceDisplayName,
                                                .remoteSnapshot = answer.remoteSnapshot,
                                                .resolvedRowVersion = answer.resolvedRowVersion};
                    const StaleRowVersionOutcome outcome =
                        co_await resolveStaleRowVersion(db, applyContext, stale, forkedConversations, purge, alive);
                    ensureAlive(alive);
                    if (outcome.resolved) {
                        if (outcome.forkedConversationId) {
                            forkedConversations.insert(*outcome.forkedConversationId);
                        }
                        ++result.autoHandledConflictCount;
                        break;
                    }
                    StaleWrite staged{std::move(settlement), request, answer.remoteSnapshot, answer.resolvedRowVersion};
                    co_await markStaleWriteConflict(db, context, std::move(staged));
                } else {
                    co_await markPermanentFailure(db, context, std::move(settlement));
                }
                ensureAlive(alive);
                ++result.permanentFailureCount;
                break;
            }
        }
    } catch (const OperationCancelledError&) {
        throw;
    } catch (...) {
        settling = std::current_exception();
    }
    if (settling) {
        std::vector<RowSettlement> unsettled;
        for (size_t index = next; index < batchRows.size(); ++index) {
            const PendingMutation& row = batchRows[index];
            unsettled.push_back({row, rowsById.at(row.clientMutationId).accountId,
                                 QStringLiteral("local_settlement_failed"), errorText(settling)});
        }
        co_await scheduleRetries(db, context, std::move(unsettled), retryAt, alive);
        std::rethrow_exception(settling);
    }
    co_return result;
}

}  // namespace corvane
