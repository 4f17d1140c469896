// What a pull puts on the wire and reads back: one page request, the page of
// changes the server answers with, and the transport that carries it.
#pragma once

#include "core/utils/json.h"
#include "infrastructure/database/local_sync_types.h"

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace corvane {

// One change of one entity in the server's commit feed.
struct SyncPullChange {
    qint64 commitId = 0;
    // None when the server names a type this client does not know.
    std::optional<SyncEntityType> entityType{};
    QString entityId{};
    // Kept, not interpreted: a change is a deletion when deletedAt is set.
    QString operation{};
    qint64 rowVersion = 0;
    std::optional<qint64> deletedAt{};
    OrderedJson snapshot = OrderedJson::object();
    QString entityTypeName{};
    // The device whose push made the commit; none when the server names none.
    std::optional<QString> originClientDeviceId{};

    // Made from a server snapshot (a stale push answer); the type name
    // defaults to the type's own.
    static SyncPullChange make(qint64 commitId, SyncEntityType entityType, QString entityId, QString operation,
                               qint64 rowVersion, std::optional<qint64> deletedAt, OrderedJson snapshot,
                               std::optional<QString> entityTypeName = std::nullopt);

    // Throws JsonFormatError ("sync pull change entries must be objects.",
    // "sync pull field \"commitId\" must be an integer.", ...).
    static SyncPullChange fromJson(const OrderedJson& value);

    bool operator==(const SyncPullChange&) const = default;
};

struct SyncPullRequest {
    qint64 afterCommitId = 0;
    qint64 limit = 0;
    std::optional<QString> syncGenerationId{};

    // "afterCommitId", "limit", "syncProtocolVersion": 2, then
    // "syncGenerationId" unless it is none.
    OrderedJson toJson() const;

    bool operator==(const SyncPullRequest&) const = default;
};

struct SyncPullResponse {
    std::vector<SyncPullChange> changes{};
    qint64 nextCommitId = 0;
    bool hasMore = false;

    // The changes in the order received; the first bad one fails the page.
    static SyncPullResponse fromJson(const OrderedJson& value);

    bool operator==(const SyncPullResponse&) const = default;
};

// Carries one page request. Raises the typed sync errors, JsonFormatError for
// a malformed reply, and any other failure of the request.
class SyncPullTransport {
public:
    virtual ~SyncPullTransport() = default;
    virtual QCoro::Task<SyncPullResponse> pullChanges(SyncPullRequest request) = 0;
};

}  // namespace corvane
