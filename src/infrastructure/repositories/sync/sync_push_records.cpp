/*
 * Turns outbox rows into the JSON body of a push and reads the elements of the server's reply
 * back. An outbox row goes through fromOutboxRow, which parses its stored fields and has
 * normalizedPushChangedFields clean them. syncPushRequestBody then calls toJson on each request
 * and wraps the list with the protocol version and generation. SyncPushMutationResult::fromJson
 * handles the way back, one reply element at a time. Nothing is shared between calls, and stored
 * fields or a reply element that are not an object end in a JsonFormatError instead of a
 * half-filled record.
 */
#include "infrastructure/repositories/sync/sync_push_records.h"

#include "infrastructure/repositories/sync/sync_json_fields.h"

#include <array>

namespace corvane {

namespace {

constexpr const char* kDefaultProjectId = "project_no_project";
constexpr qsizetype kMaxDeviceNameUnits = 255;

constexpr std::array<const char*, 6> kConflictKeys = {
    "conflictGroupId",        "conflictOriginConversationId", "conflictSourceDeviceId",
    "conflictSourceDeviceName", "conflictCreatedAt",           "conflictReason",
};

// A default-constructed OrderedJson is JSON null, so a none still puts its key on the wire.
OrderedJson textOrNull(const std::optional<QString>& text)
{
    return text ? OrderedJson(toJsonString(*text)) : OrderedJson();
}

OrderedJson integerOrNull(const std::optional<qint64>& value)
{
    return value ? OrderedJson(*value) : OrderedJson();
}

}  // namespace

// Trimming comes before both checks, so a name of blanks alone becomes none and outer blanks do
// not use up the length limit.
std::optional<QString> normalizeConflictSourceDeviceName(const QString& name)
{
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // A name of 300 units is cut to 255, at indexes 0 to 254. If index 254 holds a high surrogate,
    // its partner sits at 255 and would be lost, so the cut moves to 254 units.
    if (trimmed.size() > kMaxDeviceNameUnits) {
        // Never keep half of a surrogate pair at the cut.
        const qsizetype cut = trimmed.at(kMaxDeviceNameUnits - 1).isHighSurrogate() ? kMaxDeviceNameUnits - 1
                                                                                      : kMaxDeviceNameUnits;
        trimmed.truncate(cut);
    }
    return trimmed;
}

// Edits its own copy of the fields, which must be a JSON object; fromOutboxRow checks that before
// calling. The device name is cleaned before the conflict test, because a blank name turns to null
// there and then no longer counts as conflict metadata.
OrderedJson normalizedPushChangedFields(SyncEntityType entityType, PendingMutationOperation operation,
                                        OrderedJson fields)
{
    if (entityType != SyncEntityType::conversation) {
        return fields;
    }
    const auto project = fields.find("projectId");
    // The type is tested before the text is read, so a projectId that is already null or not a
    // string passes through unchanged.
    if (project != fields.end() && project->is_string() && project->get<std::string>() == kDefaultProjectId) {
        *project = nullptr;
    }
    const auto device = fields.find("conflictSourceDeviceName");
    if (device != fields.end()) {
        *device = device->is_string() ? textOrNull(normalizeConflictSourceDeviceName(fromJsonString(*device)))
                                      : OrderedJson();
    }
    // One non-null key is enough to keep the whole group. A create with conflictReason set and the
    // other five null keeps all six as they are, while a create with six nulls loses them all, as
    // does any other operation.
    bool carriesConflict = false;
    for (const char* key : kConflictKeys) {
        const auto it = fields.find(key);
        carriesConflict = carriesConflict || (it != fields.end() && !it->is_null());
    }
    // Only a conflict copy's create carries its conflict metadata.
    if (!(operation == PendingMutationOperation::create && carriesConflict)) {
        for (const char* key : kConflictKeys) {
            fields.erase(key);
        }
    }
    return fields;
}

// The row's own account and device win, and the arguments fill in only where the row holds none.
// The fields are parsed and checked before anything is copied, so a bad row throws without
// yielding a request.
SyncPushMutationRequest SyncPushMutationRequest::fromOutboxRow(const PendingMutation& row, const QString& accountId,
                                                               const QString& deviceId)
{
    OrderedJson fields = parseJson(row.changedFieldsJson);
    if (!fields.is_object()) {
        throw JsonFormatError("pending_mutations.changed_fields_json must decode to a JSON object.");
    }
    SyncPushMutationRequest request;
    request.clientMutationId = row.clientMutationId;
    request.accountId = row.accountId.value_or(accountId);
    request.deviceId = row.deviceId.value_or(deviceId);
    request.entityType = row.entityType;
    request.entityId = row.entityId;
    request.operation = row.operation;
    request.changedFields = normalizedPushChangedFields(row.entityType, row.operation, std::move(fields));
    request.baseRowVersion = row.baseRowVersion;
    request.dependencyMutationId = row.dependencyMutationId;
    request.localEnqueueSeq = row.localEnqueueSeq;
    return request;
}

// Keys are written in the order of these assignments, so moving a line changes the message.
// changedFields goes out as it stands: the cleaning happens in fromOutboxRow, and a request filled
// in another way must bring cleaned fields.
OrderedJson SyncPushMutationRequest::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["clientMutationId"] = toJsonString(clientMutationId);
    json["accountId"] = toJsonString(accountId);
    json["deviceId"] = toJsonString(deviceId);
    json["entityType"] = toJsonString(toName(entityType));
    json["entityId"] = toJsonString(entityId);
    json["operation"] = toJsonString(toName(operation));
    json["changedFields"] = changedFields;
    json["baseRowVersion"] = integerOrNull(baseRowVersion);
    json["dependencyMutationId"] = textOrNull(dependencyMutationId);
    json["localEnqueueSeq"] = localEnqueueSeq;
    return json;
}

OrderedJson syncPushRequestBody(const QString& syncGenerationId, const std::vector<SyncPushMutationRequest>& mutations)
{
    OrderedJson body = OrderedJson::object();
    body["syncProtocolVersion"] = kSyncProtocolVersion;
    body["syncGenerationId"] = toJsonString(syncGenerationId);
    // Starting from an array makes an empty batch go out as [] and not as null. The mutations keep
    // the order of the vector.
    OrderedJson list = OrderedJson::array();
    for (const SyncPushMutationRequest& mutation : mutations) {
        list.push_back(mutation.toJson());
    }
    body["mutations"] = std::move(list);
    return body;
}

SyncPushMutationResult SyncPushMutationResult::fromJson(const OrderedJson& value)
{
    if (!value.is_object()) {
        throw JsonFormatError("sync push response results must contain JSON objects.");
    }
    const SyncJsonFields fields(value, "sync push field ");
    SyncPushMutationResult result;
    const QString status = fields.text("status");
    if (status == QLatin1String("success")) {
        result.status = SyncPushMutationResultStatus::success;
    } else if (status == QLatin1String("retryableFailure")) {
        result.status = SyncPushMutationResultStatus::retryableFailure;
    } else if (status == QLatin1String("permanentFailure")) {
        result.status = SyncPushMutationResultStatus::permanentFailure;
    } else {
        // result.status starts out as success, so without this throw an unknown status would be
        // taken for a successful push.
        throw JsonFormatError("Unsupported sync push result status: " + status.toStdString());
    }
    result.clientMutationId = fields.text("clientMutationId");
    result.resolvedRowVersion = fields.integerOrNull("resolvedRowVersion");
    result.retryAfterAt = fields.integerOrNull("retryAfterAt");
    result.errorCode = fields.textOrNull("errorCode");
    result.errorMessage = fields.textOrNull("errorMessage");
    // Anything but an object is no snapshot, and no reason to drop the reply.
    const OrderedJson& snapshot = fields.value("remoteSnapshot");
    if (snapshot.is_object()) {
        result.remoteSnapshot = snapshot;
    }
    return result;
}

}  // namespace corvane
