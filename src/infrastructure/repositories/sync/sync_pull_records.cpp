/*
 * Converts between the sync pull exchange and its records: a request is written to JSON, and a
 * reply is parsed into a list of changes plus the position to continue from. Parsing is all or
 * nothing, since an exception from one malformed change leaves SyncPullResponse::fromJson without
 * a result.
 */
#include "infrastructure/repositories/sync/sync_pull_records.h"

#include "infrastructure/repositories/sync/sync_json_fields.h"
#include "infrastructure/repositories/sync/sync_push_records.h"

namespace corvane {

namespace {

constexpr const char* kFieldPrefix = "sync pull field ";

// Turns an unknown name into none, so a change of a type this client does not know still parses;
// its name stays readable in entityTypeName.
std::optional<SyncEntityType> entityTypeNamed(const QString& name)
{
    try {
        return enumFromName<SyncEntityType>(name);
    } catch (const InvalidEnumNameError&) {
        return std::nullopt;
    }
}

}  // namespace

// Without an explicit name, entityTypeName is taken from the type, so both fields agree as they do
// after parsing a known type.
SyncPullChange SyncPullChange::make(qint64 commitId, SyncEntityType entityType, QString entityId, QString operation,
                                    qint64 rowVersion, std::optional<qint64> deletedAt, OrderedJson snapshot,
                                    std::optional<QString> entityTypeName)
{
    return {.commitId = commitId,
            .entityType = entityType,
            .entityId = std::move(entityId),
            .operation = std::move(operation),
            .rowVersion = rowVersion,
            .deletedAt = deletedAt,
            .snapshot = std::move(snapshot),
            .entityTypeName = entityTypeName.value_or(toName(entityType))};
}

SyncPullChange SyncPullChange::fromJson(const OrderedJson& value)
{
    if (!value.is_object()) {
        throw JsonFormatError("sync pull change entries must be objects.");
    }
    const SyncJsonFields fields(value, kFieldPrefix);
    SyncPullChange change;
    change.entityTypeName = fields.text("entityType");
    const OrderedJson& snapshot = fields.value("snapshot");
    // A missing snapshot reads as null and fails here too, so even a delete has to carry an
    // object.
    if (!snapshot.is_object()) {
        fields.fail("snapshot", " must be a map.");
    }
    change.snapshot = snapshot;
    change.commitId = fields.integer("commitId");
    change.entityType = entityTypeNamed(change.entityTypeName);
    change.entityId = fields.text("entityId");
    change.operation = fields.text("operation");
    change.rowVersion = fields.integer("rowVersion");
    change.deletedAt = fields.timestampOrNull("deletedAt");
    change.originClientDeviceId = fields.textOrNull("originClientDeviceId");
    // Checked but not kept: the call is there for its exception, and without it a change with a
    // missing or malformed committedAt would be accepted.
    fields.timestamp("committedAt");
    return change;
}

OrderedJson SyncPullRequest::toJson() const
{
    OrderedJson json = {{"afterCommitId", afterCommitId}, {"limit", limit}, {"syncProtocolVersion", kSyncProtocolVersion}};
    // Without a generation the key is left out altogether and not sent as null.
    if (syncGenerationId) {
        json["syncGenerationId"] = toJsonString(*syncGenerationId);
    }
    return json;
}

SyncPullResponse SyncPullResponse::fromJson(const OrderedJson& value)
{
    if (!value.is_object()) {
        throw JsonFormatError("sync pull response must be a JSON object.");
    }
    const SyncJsonFields fields(value, kFieldPrefix);
    const OrderedJson& changes = fields.value("changes");
    if (!changes.is_array()) {
        throw JsonFormatError("sync pull response must contain a \"changes\" list.");
    }
    SyncPullResponse response;
    response.changes.reserve(changes.size());
    for (const OrderedJson& change : changes) {
        response.changes.push_back(SyncPullChange::fromJson(change));
    }
    response.nextCommitId = fields.integer("nextCommitId");
    response.hasMore = fields.boolean("hasMore");
    return response;
}

}  // namespace corvane
