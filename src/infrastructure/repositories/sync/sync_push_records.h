// What a push puts on the wire and reads back: one outbox row as a mutation
// object, the request body, one result per mutation, the counts of a pass,
// and the transport that carries a batch. The key order of every object is
// part of the protocol, so they are built as ordered JSON.
#pragma once

#include "core/utils/json.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/local_sync_types.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvane {

inline constexpr int kSyncProtocolVersion = 2;

// One outbox row as sent ("clientMutationId" ... "localEnqueueSeq").
struct SyncPushMutationRequest {
    QString clientMutationId{};
    QString accountId{};
    QString deviceId{};
    SyncEntityType entityType = SyncEntityType::project;
    QString entityId{};
    PendingMutationOperation operation = PendingMutationOperation::create;
    OrderedJson changedFields = OrderedJson::object();
    std::optional<qint64> baseRowVersion{};
    std::optional<QString> dependencyMutationId{};
    qint64 localEnqueueSeq = 0;

    // The row's account and device, else the given ones (those of the push);
    // the stored fields normalised as a push sends them. Throws
    // JsonFormatError when the stored fields are not a JSON object.
    static SyncPushMutationRequest fromOutboxRow(const PendingMutation& row, const QString& accountId,
                                                 const QString& deviceId);

    // Exactly the ten keys in order; a none is written as null.
    OrderedJson toJson() const;

    bool operator==(const SyncPushMutationRequest&) const = default;
};

// The changed fields of a row as a push sends them: only conversations
// change ("project_no_project" becomes null; conflict metadata only in the
// create of a conflict copy, its device name normalised).
OrderedJson normalizedPushChangedFields(SyncEntityType entityType, PendingMutationOperation operation,
                                        OrderedJson fields);

// A conflict copy's source device name as stored and sent: trimmed, empty
// becomes none, cut to 255 UTF-16 units without splitting a surrogate pair.
std::optional<QString> normalizeConflictSourceDeviceName(const QString& name);

// {"syncProtocolVersion": 2, "syncGenerationId": ..., "mutations": [...]}.
OrderedJson syncPushRequestBody(const QString& syncGenerationId,
                                const std::vector<SyncPushMutationRequest>& mutations);

enum class SyncPushMutationResultStatus { success, retryableFailure, permanentFailure };

// One element of the reply's "results".
struct SyncPushMutationResult {
    SyncPushMutationResultStatus status = SyncPushMutationResultStatus::success;
    QString clientMutationId{};
    std::optional<qint64> resolvedRowVersion{};
    std::optional<qint64> retryAfterAt{};
    std::optional<QString> errorCode{};
    std::optional<QString> errorMessage{};
    // Always a JSON object when present.
    std::optional<OrderedJson> remoteSnapshot{};

    // Throws JsonFormatError with the reply's reading messages
    // ("sync push field \"status\" must be a string.", ...).
    static SyncPushMutationResult fromJson(const OrderedJson& value);

    bool operator==(const SyncPushMutationResult&) const = default;
};

// The counts of one push pass; all zero means nothing was pushed.
struct LocalSyncPushResult {
    qint64 readyCount = 0;
    qint64 sentCount = 0;
    qint64 successCount = 0;
    qint64 autoHandledConflictCount = 0;
    qint64 retryableFailureCount = 0;
    qint64 permanentFailureCount = 0;
    qint64 unsupportedCount = 0;

    bool isEmpty() const { return *this == LocalSyncPushResult{}; }
    bool operator==(const LocalSyncPushResult&) const = default;
};

// Carries one batch to the server. Raises the typed sync errors of
// sync_protocol_errors.h, JsonFormatError for a malformed reply, and any
// other failure of the request.
class SyncPushTransport {
public:
    virtual ~SyncPushTransport() = default;
    // The results in the reply's order (not matched to the batch here).
    virtual QCoro::Task<std::vector<SyncPushMutationResult>> pushMutationsForGeneration(
        std::vector<SyncPushMutationRequest> mutations, QString syncGenerationId) = 0;
};

}  // namespace corvane
