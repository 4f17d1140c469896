/*
 * Keeps an in-memory sync service per account and answers push, pull and state requests with a
 * status and a JSON body. A push is checked as a whole and then run mutation by mutation through
 * apply, which changes the entity, raises its row version and appends a commit; a pull pages
 * through those commits by id. Push and pull first compare protocol version, restore state and
 * generation, so a client of another generation is turned away before its data is looked at.
 * Results are remembered by client mutation id, which makes a resend harmless. Scripted push
 * faults and feed knobs distort replies on purpose, after the request has passed its checks.
 */
#include "support/cloud_peer/cloud_peer_sync.h"

#include "infrastructure/network/json_http_client.h"

#include <QtCore/QDateTime>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <algorithm>
#include <cmath>
#include <random>

namespace corvane::testing {

namespace {

// The order matters as well as the names: readMutation walks this array side by side with the
// received object, so a mutation with the right keys in another order is rejected.
const char* const kMutationKeys[] = {"clientMutationId", "accountId",     "deviceId",      "entityType",
                                     "entityId",         "operation",     "changedFields", "baseRowVersion",
                                     "dependencyMutationId", "localEnqueueSeq"};

// Starts from the two error fields and merges `extra` on top, so a caller can add fields such as
// currentGenerationId. The default `extra` is not an object and adds nothing.
PeerSyncAnswer syncError(int status, const char* code, const QString& message, OrderedJson extra = {})
{
    OrderedJson body = {{"errorCode", code}, {"errorMessage", toJsonString(message)}};
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            body[it.key()] = it.value();
        }
    }
    return {status, body};
}

PeerSyncAnswer badRequest(const QString& message)
{
    return syncError(400, "invalid_request", message);
}

// Gives a value just for a JSON object: bytes that fail the strict UTF-8 check, text that does not
// parse, and arrays or scalars all end as nullopt, which push and pull turn into a 400.
std::optional<OrderedJson> parseObject(const QByteArray& bytes)
{
    if (!decodeUtf8Strict(bytes)) {
        return std::nullopt;
    }
    auto json = tryParseJson(bytes);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    return json;
}

// A JSON integer, or a number with no fractional part.
std::optional<qint64> integerOf(const OrderedJson& value)
{
    if (value.is_number_integer()) {
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2.0 gives 2 and 2.5 gives none. The finite test is needed because infinity equals its
        // own floor and would otherwise reach the cast.
        if (std::isfinite(number) && std::floor(number) == number) {
            return static_cast<qint64>(number);
        }
    }
    return std::nullopt;
}

// Accepts integer milliseconds or ISO text, so 1500 and "1970-01-01T00:00:01.500Z" both give 1500.
// Text without an offset is read by Qt as local time. Anything else gives none, and apply then
// falls back to the clock.
std::optional<qint64> timestampOf(const OrderedJson& value)
{
    if (const auto ms = integerOf(value)) {
        return ms;
    }
    if (value.is_string()) {
        const QDateTime parsed = QDateTime::fromString(fromJsonString(value).trimmed(), Qt::ISODateWithMs);
        if (parsed.isValid()) {
            return parsed.toMSecsSinceEpoch();
        }
    }
    return std::nullopt;
}

// The keys of `object` are exactly `expected`, in that order.
bool hasKeysInOrder(const OrderedJson& object, std::initializer_list<const char*> expected)
{
    // Equal sizes are settled first so that the loop below can advance both iterators together
    // without running past the end of `expected`.
    if (object.size() != expected.size()) {
        return false;
    }
    auto key = expected.begin();
    for (auto it = object.begin(); it != object.end(); ++it, ++key) {
        if (it.key() != *key) {
            return false;
        }
    }
    return true;
}

// Reads a query the way a server that takes form encoding does ("+" is a space).
std::optional<QString> formQueryValue(const QString& query, const QString& name)
{
    // Pairs are split before decoding, so an encoded "%26" inside a value does not cut it in two.
    // The first pair with the name wins; a name without "=" gives an empty string, while an absent
    // name gives nullopt.
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const auto decode = [](QString text) {
            // The plus signs go first: "a+b%2Bc" becomes "a b%2Bc" and then "a b+c". Decoding
            // first would turn the encoded plus into a space too.
            text.replace(QLatin1Char('+'), QLatin1Char(' '));
            return QUrl::fromPercentEncoding(text.toUtf8());
        };
        if (decode(pair.left(equals < 0 ? pair.size() : equals)) == name) {
            return equals < 0 ? QString() : decode(pair.mid(equals + 1));
        }
    }
    return std::nullopt;
}

// Builds the result of one mutation, not of the whole request, which still answers 200.
// resolvedRowVersion and retryAfterAt start as null; apply and the push faults overwrite them
// where they have a value.
OrderedJson failure(const QString& clientMutationId, const char* status, const QString& code,
                    const QString& message)
{
    return {{"clientMutationId", toJsonString(clientMutationId)},
            {"status", status},
            {"resolvedRowVersion", nullptr},
            {"retryAfterAt", nullptr},
            {"errorCode", toJsonString(code)},
            {"errorMessage", toJsonString(message)}};
}

}  // namespace

// The clock is held by reference, so it must outlive this object.
CloudPeerSync::CloudPeerSync(const Clock& clock) : clock_(clock) {}

PeerSyncAccount& CloudPeerSync::account(const QString& accountId)
{
    // try_emplace leaves an existing account alone, so the random generation is made once, on
    // first use, and stays until something sets another. Map nodes do not move, so the returned
    // reference survives the adding of further accounts.
    auto [it, made] = accounts_.try_emplace(accountId);
    if (made) {
        it->second.generationId = QStringLiteral("gen-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    return it->second;
}

// Unlike account(), a lookup here does not create the account; an unknown id gives nullptr.
const PeerSyncAccount* CloudPeerSync::findAccount(const QString& accountId) const
{
    const auto it = accounts_.find(accountId);
    return it == accounts_.end() ? nullptr : &it->second;
}

// Also returns deleted entities, which stay in the map with deletedAtMs set; a caller that wants
// live ones must check that field.
const PeerSyncEntity* CloudPeerSync::entity(const QString& accountId, const QString& entityType,
                                            const QString& entityId) const
{
    const PeerSyncAccount* found = findAccount(accountId);
    if (!found) {
        return nullptr;
    }
    const auto it = found->entities.find({entityType, entityId});
    return it == found->entities.end() ? nullptr : &it->second;
}

void CloudPeerSync::setGenerationId(const QString& accountId, const QString& generationId)
{
    // Just the id changes: entities, commits and remembered results stay. A push or pull that
    // still sends the old id is answered 409 from then on.
    account(accountId).generationId = generationId;
}

// With ISO text switched on, 0 is written as "1970-01-01T00:00:00.000Z"; otherwise the
// milliseconds go out as a number.
OrderedJson CloudPeerSync::timestamp(qint64 ms) const
{
    if (isoTimestamps_) {
        return toJsonString(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs));
    }
    return ms;
}

OrderedJson CloudPeerSync::entitySnapshot(const PeerSyncEntity& entity) const
{
    // Works on a copy. apply keeps rowVersion and deletedAt out of the stored fields, so they are
    // stamped on here from the entity's own members, with null for a live entity.
    OrderedJson snapshot = entity.snapshot;
    snapshot["rowVersion"] = entity.rowVersion;
    snapshot["deletedAt"] = entity.deletedAtMs ? timestamp(*entity.deletedAtMs) : OrderedJson(nullptr);
    return snapshot;
}

// Uses the snapshot stored in the commit rather than the entity's present one, so an old change
// reads the same after later writes. The deletion time appears twice, in the change and inside its
// snapshot.
OrderedJson CloudPeerSync::changeJson(const PeerSyncCommit& commit) const
{
    OrderedJson snapshot = commit.snapshot;
    snapshot["rowVersion"] = commit.rowVersion;
    snapshot["deletedAt"] = commit.deletedAtMs ? timestamp(*commit.deletedAtMs) : OrderedJson(nullptr);
    return {{"commitId", commit.commitId},
            {"entityType", toJsonString(commit.entityType)},
            {"entityId", toJsonString(commit.entityId)},
            {"operation", toJsonString(commit.operation)},
            {"rowVersion", commit.rowVersion},
            {"deletedAt", commit.deletedAtMs ? timestamp(*commit.deletedAtMs) : OrderedJson(nullptr)},
            {"originClientDeviceId", toJsonString(commit.originClientDeviceId)},
            {"committedAt", timestamp(commit.committedAtMs)},
            {"snapshot", snapshot}};
}

// Runs one mutation in a fixed order: remembered answer, known operation, entity present, version
// current, then the write and its commit. A refusal returns before anything but the remembered
// results is changed.
OrderedJson CloudPeerSync::apply(PeerSyncAccount& account, const Mutation& mutation)
{
    // This comes before every other check, so a resent create gets its first success back instead
    // of being refused because the entity now exists. Refusals are remembered as well, and a
    // reused id gets the old answer even if its content differs.
    if (const auto first = account.resultsByMutationId.find(mutation.clientMutationId);
        first != account.resultsByMutationId.end()) {
        return first->second;
    }
    const auto remember = [&](OrderedJson result) {
        account.resultsByMutationId[mutation.clientMutationId] = result;
        return result;
    };
    const std::pair key{mutation.entityType, mutation.entityId};
    const auto existing = account.entities.find(key);
    const bool isCreate = mutation.operation == QLatin1String("create");
    const bool isDelete = mutation.operation == QLatin1String("deleteEntity");
    if (!isCreate && !isDelete && mutation.operation != QLatin1String("update") &&
        mutation.operation != QLatin1String("setDirectConversationStatus")) {
        return remember(failure(mutation.clientMutationId, "permanentFailure", QStringLiteral("unsupported_operation"),
                                QStringLiteral("The server does not accept ") + mutation.operation + '.'));
    }
    // Updates, status changes and deletes need an entity that was created before; a deleted one
    // still counts as found here and is refused by the next check.
    if (!isCreate && existing == account.entities.end()) {
        return remember(failure(mutation.clientMutationId, "permanentFailure", QStringLiteral("entity_not_found"),
                                QStringLiteral("The server holds no such entity.")));
    }
    // A create of an existing entity, or a write on a deleted one or on another
    // version than the current, is answered with what the server holds.
    if (existing != account.entities.end() &&
        (isCreate || existing->second.deletedAtMs || mutation.baseRowVersion != existing->second.rowVersion)) {
        OrderedJson result = failure(mutation.clientMutationId, "permanentFailure",
                                     QStringLiteral("stale_row_version"),
                                     QStringLiteral("The entity changed on the server since that version."));
        result["resolvedRowVersion"] = existing->second.rowVersion;
        result["remoteSnapshot"] = entitySnapshot(existing->second);
        return remember(result);
    }

    // After the checks above a missing key can just mean a create, so this inserts for creates and
    // finds the entity otherwise. The reference stays valid through the cascade below, and the
    // success answer reads the row version from it.
    PeerSyncEntity& entity = account.entities[key];
    if (isCreate) {
        entity.entityType = mutation.entityType;
        entity.entityId = mutation.entityId;
        entity.snapshot = {{"id", toJsonString(mutation.entityId)}};
    }
    // Fields are merged one by one, so keys the mutation leaves out keep their value. The three
    // skipped keys belong to the server: letting a client write them would let the snapshot
    // contradict the entity's id, version or deletion state.
    for (auto it = mutation.changedFields.begin(); it != mutation.changedFields.end(); ++it) {
        if (it.key() != "id" && it.key() != "rowVersion" && it.key() != "deletedAt") {
            entity.snapshot[it.key()] = it.value();
        }
    }
    // The client's own deletion time is kept when it can be read; if it is absent, null or
    // unreadable, the peer's clock supplies one.
    if (isDelete) {
        const auto fields = mutation.changedFields.find("deletedAt");
        const auto given = fields == mutation.changedFields.end() ? std::nullopt : timestampOf(*fields);
        entity.deletedAtMs = given.value_or(clock_.nowMs());
    }
    // A new entity goes from 0 to 1, so the first update must name base version 1 and leaves the
    // entity at 2. The commit below copies the version, so it has to be raised first.
    entity.rowVersion += 1;

    PeerSyncCommit commit;
    commit.commitId = ++account.lastCommitId;
    commit.entityType = entity.entityType;
    commit.entityId = entity.entityId;
    commit.operation = mutation.operation;
    commit.rowVersion = entity.rowVersion;
    commit.deletedAtMs = entity.deletedAtMs;
    commit.originClientDeviceId = mutation.deviceId;
    commit.committedAtMs = clock_.nowMs();
    commit.clientMutationId = mutation.clientMutationId;
    // A copy, taken after the merge, so later writes to the entity do not reach back into the
    // feed.
    commit.snapshot = entity.snapshot;
    account.commits.push_back(std::move(commit));
    // Runs after the parent's commit is stored, so the parent has the lower commit id, and after
    // its deletion time is set, because the children copy it.
    if (isDelete && cascadeDeletes_) {
        deleteChildren(account, entity, mutation.deviceId);
    }

    return remember({{"clientMutationId", toJsonString(mutation.clientMutationId)},
                     {"status", "success"},
                     {"resolvedRowVersion", entity.rowVersion},
                     {"retryAfterAt", nullptr},
                     {"errorCode", nullptr},
                     {"errorMessage", nullptr}});
}

// Deletes live children depth first: a project takes its conversations, and each conversation its
// dialogs. Deleting a project with two conversations of one dialog each as commit 10 gives
// conversation 11, its dialog 12, conversation 13 and its dialog 14. Other types have no child
// type, which ends the recursion.
void CloudPeerSync::deleteChildren(PeerSyncAccount& account, const PeerSyncEntity& parent, const QString& deviceId)
{
    const char* childType = parent.entityType == QLatin1String("project")        ? "conversation"
                            : parent.entityType == QLatin1String("conversation") ? "dialog"
                                                                                 : nullptr;
    if (!childType) {
        return;
    }
    const char* parentKey = parent.entityType == QLatin1String("project") ? "projectId" : "conversationId";
    const std::string parentId = parent.entityId.toStdString();
    // Pointers into the map stay valid because the cascade changes entities but adds or removes
    // none.
    std::vector<PeerSyncEntity*> children;
    for (auto& [key, child] : account.entities) {
        const auto link = child.snapshot.find(parentKey);
        // The link to the parent is an ordinary snapshot field, so it may be missing or not a
        // string; both are tested before it is read. Children already deleted are passed over and
        // keep their earlier deletion time without a second commit.
        if (key.first == QLatin1String(childType) && !child.deletedAtMs && link != child.snapshot.end()
            && link->is_string() && link->get<std::string>() == parentId) {
            children.push_back(&child);
        }
    }
    for (PeerSyncEntity* child : children) {
        child->deletedAtMs = parent.deletedAtMs;
        child->rowVersion += 1;
        PeerSyncCommit commit;
        commit.commitId = ++account.lastCommitId;
        commit.entityType = child->entityType;
        commit.entityId = child->entityId;
        commit.operation = QStringLiteral("deleteEntity");
        commit.rowVersion = child->rowVersion;
        commit.deletedAtMs = child->deletedAtMs;
        commit.originClientDeviceId = deviceId;
        commit.committedAtMs = clock_.nowMs();
        // The serial is shared with the "remote-" and "unsent-" ids and goes up on each use, so
        // generated ids do not repeat within this object.
        commit.clientMutationId = QStringLiteral("cascade-%1").arg(++serial_);
        commit.snapshot = child->snapshot;
        account.commits.push_back(std::move(commit));
        deleteChildren(account, *child, deviceId);
    }
}

// Goes through the same apply as a push, but skips the request checks: generation, running restore
// and scripted faults have no effect here.
OrderedJson CloudPeerSync::applyAsDevice(const QString& accountId, PeerRemoteMutation remote)
{
    PeerSyncAccount& target = account(accountId);
    std::optional<qint64> base = remote.baseRowVersion;
    // Filling in the current version lets a test write without tracking versions. A version given
    // by the caller is left as it is, so a stale write can still be staged. An unknown entity
    // leaves the base empty and apply answers entity_not_found.
    if (!base && remote.operation != QLatin1String("create")) {
        const auto it = target.entities.find({remote.entityType, remote.entityId});
        if (it != target.entities.end()) {
            base = it->second.rowVersion;
        }
    }
    const QString mutationId = remote.clientMutationId.isEmpty()
                                   ? QStringLiteral("remote-%1").arg(++serial_)
                                   : remote.clientMutationId;
    return apply(target, {.clientMutationId = mutationId,
                          .accountId = accountId,
                          .deviceId = remote.deviceId,
                          .entityType = remote.entityType,
                          .entityId = remote.entityId,
                          .operation = remote.operation,
                          .changedFields = remote.changedFields,
                          .baseRowVersion = base});
}

// Returns the 409 to send, or nullopt when the generation matches. A missing, non-string or blank
// id asks for a generation; a different one asks for a reset of the local library. Both name the
// current generation.
std::optional<PeerSyncAnswer> CloudPeerSync::generationProblem(const PeerSyncAccount& account,
                                                               const OrderedJson& requestBody) const
{
    const auto given = requestBody.find("syncGenerationId");
    const QString generation = given != requestBody.end() && given->is_string() ? fromJsonString(*given).trimmed()
                                                                                : QString();
    if (generation.isEmpty()) {
        return syncError(409, "sync_generation_required", QStringLiteral("A sync generation is required."),
                         {{"currentGenerationId", toJsonString(account.generationId)}});
    }
    if (generation != account.generationId) {
        return syncError(409, "sync_generation_mismatch",
                         QStringLiteral("The library on the server was replaced; reset the local library."),
                         {{"currentGenerationId", toJsonString(account.generationId)},
                          {"requiredAction", "reset_local_library"}});
    }
    return std::nullopt;
}

std::optional<CloudPeerSync::Mutation> CloudPeerSync::readMutation(const OrderedJson& item)
{
    // The size is compared first so that the walk over kMutationKeys cannot pass its end. Once all
    // keys have matched, the lookups by key further down are sure to find their entry.
    if (!item.is_object() || item.size() != std::size(kMutationKeys)) {
        return std::nullopt;
    }
    auto expected = std::begin(kMutationKeys);
    for (auto it = item.begin(); it != item.end(); ++it, ++expected) {
        if (it.key() != *expected) {
            return std::nullopt;
        }
    }
    // A value that is not a string becomes empty text. For the mutation id, entity type and entity
    // id that makes the item malformed; an empty operation passes here and is refused by apply as
    // unsupported.
    const auto text = [&item](const char* key) {
        return item[key].is_string() ? fromJsonString(item[key]) : QString();
    };
    Mutation mutation{.clientMutationId = text("clientMutationId"),
                      .accountId = text("accountId"),
                      .deviceId = text("deviceId"),
                      .entityType = text("entityType"),
                      .entityId = text("entityId"),
                      .operation = text("operation"),
                      .changedFields = item["changedFields"],
                      .baseRowVersion = integerOf(item["baseRowVersion"])};
    // integerOf gives none both for null and for a wrong type, so the raw value is looked at
    // again: a null base version is allowed, while a base such as "3" is not. The dependency id
    // and enqueue number are type-checked here but not carried into the mutation.
    const bool wellTyped = !mutation.clientMutationId.trimmed().isEmpty() && !mutation.entityId.isEmpty() &&
                           !mutation.entityType.isEmpty() && mutation.changedFields.is_object() &&
                           (item["baseRowVersion"].is_null() || mutation.baseRowVersion) &&
                           (item["dependencyMutationId"].is_null() || item["dependencyMutationId"].is_string()) &&
                           integerOf(item["localEnqueueSeq"]).has_value();
    if (!wellTyped) {
        return std::nullopt;
    }
    return mutation;
}

// Records the entity as it stands, so the caller must already have raised the row version and set
// any deletion time. Taking the next id and appending at the end keeps the commits in the
// ascending order that the search in pull depends on.
void CloudPeerSync::appendCommit(PeerSyncAccount& account, const PeerSyncEntity& entity, const QString& operation,
                                 const QString& deviceId, const QString& clientMutationId)
{
    PeerSyncCommit commit;
    commit.commitId = ++account.lastCommitId;
    commit.entityType = entity.entityType;
    commit.entityId = entity.entityId;
    commit.operation = operation;
    commit.rowVersion = entity.rowVersion;
    commit.deletedAtMs = entity.deletedAtMs;
    commit.originClientDeviceId = deviceId;
    commit.committedAtMs = clock_.nowMs();
    commit.clientMutationId = clientMutationId;
    commit.snapshot = entity.snapshot;
    account.commits.push_back(std::move(commit));
}

PeerSyncAnswer CloudPeerSync::push(const QString& accountId, const QByteArray& bytes)
{
    const auto body = parseObject(bytes);
    if (!body) {
        return badRequest(QStringLiteral("The push body must be a JSON object."));
    }
    if (!hasKeysInOrder(*body, {"syncProtocolVersion", "syncGenerationId", "mutations"})) {
        return badRequest(QStringLiteral("The push body must hold syncProtocolVersion, syncGenerationId and "
                                         "mutations, in this order."));
    }
    // An absent integer also compares unequal to 2, so a version sent as text gets the same 426,
    // while 2.0 is accepted.
    if (integerOf((*body)["syncProtocolVersion"]) != 2) {
        return syncError(426, "client_update_required", QStringLiteral("Only sync protocol version 2 is served."),
                         {{"requiredAction", "client_update_required"}});
    }
    PeerSyncAccount& target = account(accountId);
    // Checked before the generation, so while a restore is running the client hears about the
    // restore even if its generation is out of date.
    if (target.restore.isInProgress()) {
        return restoreInProgressAnswer(target);
    }
    if (auto problem = generationProblem(target, *body)) {
        return *problem;
    }
    const OrderedJson& list = (*body)["mutations"];
    if (!list.is_array()) {
        return badRequest(QStringLiteral("mutations must be a list."));
    }
    // All mutations are read before the first is applied, so one malformed item or one foreign
    // account id refuses the whole request and leaves the entities and the feed untouched.
    std::vector<Mutation> mutations;
    for (const OrderedJson& item : list) {
        std::optional<Mutation> read = readMutation(item);
        if (!read) {
            return badRequest(QStringLiteral("Each mutation must be an object with the ten mutation keys, each of"
                                             " its type."));
        }
        Mutation mutation = std::move(*read);
        if (mutation.accountId != accountId) {
            return syncError(403, "auth_context_mismatch",
                             QStringLiteral("A mutation names another account than the access token."));
        }
        mutations.push_back(std::move(mutation));
    }

    // Faults are used up in the order they were scripted, one per request. A request refused above
    // does not use one up, but a request that passes does, even if the fault's entity is not in
    // it. The fault is copied because its last use erases it from the list: with requests at 2 the
    // first push leaves 1 and the second removes it.
    std::optional<PeerPushResultFault> fault;
    if (!pushFaults_.empty()) {
        fault = pushFaults_.front();
        if (--pushFaults_.front().requests <= 0) {
            pushFaults_.erase(pushFaults_.begin());
        }
    }
    OrderedJson results = OrderedJson::array();
    for (const Mutation& mutation : mutations) {
        const bool hit = fault && (!fault->entityId || *fault->entityId == mutation.entityId);
        using Kind = PeerPushResultFault::Kind;
        // These two kinds skip apply, so nothing is written and no answer is remembered; the same
        // mutation id is judged normally once the fault is gone.
        if (hit && (fault->kind == Kind::retryable || fault->kind == Kind::permanent)) {
            OrderedJson result =
                failure(mutation.clientMutationId, fault->kind == Kind::retryable ? "retryableFailure" : "permanentFailure",
                        fault->errorCode, fault->errorMessage);
            // The absolute time wins over the delay. With the clock at 1000 and a delay of 500,
            // the answer says 1500, as a plain number whatever the timestamp setting.
            if (fault->retryAfterAt) {
                result["retryAfterAt"] = *fault->retryAfterAt;
            } else if (fault->retryAfterMs) {
                result["retryAfterAt"] = clock_.nowMs() + *fault->retryAfterMs;
            }
            if (fault->resolvedRowVersion) {
                result["resolvedRowVersion"] = *fault->resolvedRowVersion;
            }
            if (fault->remoteSnapshot) {
                result["remoteSnapshot"] = *fault->remoteSnapshot;
            }
            results.push_back(result);
            continue;
        }
        // The remaining kinds change the reply and not the write: when the result is left out, it
        // is still remembered, so a resend receives it without a second commit.
        OrderedJson result = apply(target, mutation);
        if (hit && fault->kind == Kind::missing) {
            continue;
        }
        results.push_back(result);
        if (hit && fault->kind == Kind::duplicate) {
            results.push_back(result);
        }
        if (hit && fault->kind == Kind::extra) {
            OrderedJson stranger = result;
            stranger["clientMutationId"] = toJsonString(QStringLiteral("unsent-%1").arg(++serial_));
            results.push_back(stranger);
        }
    }
    return {200, {{"results", results}}};
}

PeerSyncAnswer CloudPeerSync::pull(const QString& accountId, const QByteArray& bytes)
{
    const auto body = parseObject(bytes);
    if (!body) {
        return badRequest(QStringLiteral("The pull body must be a JSON object."));
    }
    // The form without a generation is let through here so that generationProblem can answer it
    // with 409 sync_generation_required rather than a plain 400.
    if (!hasKeysInOrder(*body, {"afterCommitId", "limit", "syncProtocolVersion", "syncGenerationId"}) &&
        !hasKeysInOrder(*body, {"afterCommitId", "limit", "syncProtocolVersion"})) {
        return badRequest(QStringLiteral("The pull body must hold afterCommitId, limit, syncProtocolVersion and "
                                         "syncGenerationId, in this order."));
    }
    if (integerOf((*body)["syncProtocolVersion"]) != 2) {
        return syncError(426, "client_update_required", QStringLiteral("Only sync protocol version 2 is served."),
                         {{"requiredAction", "client_update_required"}});
    }
    PeerSyncAccount& target = account(accountId);
    if (target.restore.isInProgress()) {
        return restoreInProgressAnswer(target);
    }
    if (auto problem = generationProblem(target, *body)) {
        return *problem;
    }
    const auto after = integerOf((*body)["afterCommitId"]);
    const auto limit = integerOf((*body)["limit"]);
    if (!after || *after < 0 || !limit || *limit < 1 || *limit > 1000) {
        return badRequest(QStringLiteral("afterCommitId must be 0 or more and limit 1 to 1000."));
    }
    // nextCommitId repeats the position asked for, so the client makes no progress, yet is told to
    // go on. Just pulls that passed the checks count down.
    if (feedKnobs_.emptyPagesSayingMore > 0) {
        --feedKnobs_.emptyPagesSayingMore;
        return {200, {{"changes", OrderedJson::array()}, {"nextCommitId", *after}, {"hasMore", true}}};
    }
    // Asking after 10 with regressBy 3 gives 7, so the page starts at commit 8. The lower bound of
    // 0 keeps a large step back at the start of the feed.
    const qint64 from = std::max<qint64>(0, *after - feedKnobs_.regressBy);
    // Commits are kept in id order.
    auto first = std::upper_bound(target.commits.begin(), target.commits.end(), from,
                                  [](qint64 id, const PeerSyncCommit& commit) { return id < commit.commitId; });
    auto end = target.commits.end();
    // Cuts the range at the position asked for: after 10 with a step back of 3, the page can hold
    // 8, 9 and 10 but not 11.
    if (feedKnobs_.nothingNew) {
        end = std::upper_bound(first, end, *after,
                               [](qint64 id, const PeerSyncCommit& commit) { return id < commit.commitId; });
    }
    std::vector<const PeerSyncCommit*> page;
    // Starting from the requested position and taking the maximum keeps a page of old commits from
    // moving the client backwards: after 10, a page of 8 and 9 still answers 10, and a page of 8
    // to 12 answers 12.
    qint64 next = *after;
    for (auto it = first; it != end && static_cast<qint64>(page.size()) < *limit; ++it) {
        page.push_back(&*it);
        next = std::max(next, it->commitId);
    }
    // Compares the whole remaining range with the limit, so five commits left under a limit of 5
    // say false and six say true.
    const bool hasMore = feedKnobs_.nothingNew || std::distance(first, end) > *limit;
    // Doubling happens after the limit and next position are settled, so a page may hold twice the
    // limit without changing where the client continues.
    if (feedKnobs_.repeated) {
        const std::vector<const PeerSyncCommit*> once = page;
        page.clear();
        for (const PeerSyncCommit* commit : once) {
            page.push_back(commit);
            page.push_back(commit);
        }
    }
    if (feedKnobs_.shuffled) {
        // The seed goes up by one per shuffled page, so pages differ from each other while the
        // same sequence of pulls gives the same orders again. Shuffling after doubling can also
        // separate the two copies of a change.
        std::mt19937 random(shuffleSeed_++);
        std::shuffle(page.begin(), page.end(), random);
    }
    OrderedJson changes = OrderedJson::array();
    for (const PeerSyncCommit* commit : page) {
        changes.push_back(changeJson(*commit));
    }
    return {200, {{"changes", changes}, {"nextCommitId", next}, {"hasMore", hasMore}}};
}

// Answers 200 even for an old generation or during a restore: it reports both in the body, where
// push and pull would refuse. Asking about an unknown account creates it.
PeerSyncAnswer CloudPeerSync::state(const QString& accountId, const QString& query)
{
    PeerSyncAccount& target = account(accountId);
    const auto client = formQueryValue(query, QStringLiteral("clientGenerationId"));
    std::map<QString, qint64> counts{{QStringLiteral("project"), 0},
                                     {QStringLiteral("conversation"), 0},
                                     {QStringLiteral("dialog"), 0},
                                     {QStringLiteral("snippet"), 0}};
    // Set by a live entity of any type, while the counts cover just the four listed ones. If all
    // entities are deleted, isPristine is true although hasCloudHistory is true as well.
    bool anyLive = false;
    for (const auto& [key, entity] : target.entities) {
        if (!entity.deletedAtMs) {
            anyLive = true;
            if (auto it = counts.find(entity.entityType); it != counts.end()) {
                ++it->second;
            }
        }
    }
    // A client that sends no generation, or an empty one, is not treated as stale and gets "none"
    // as the required action.
    const bool stale = client && !client->isEmpty() && *client != target.generationId;
    return {200,
            {{"syncProtocolVersion", 2},
             {"activeGenerationId", toJsonString(target.generationId)},
             {"latestCommitId", target.commits.empty() ? OrderedJson(nullptr) : OrderedJson(target.lastCommitId)},
             {"isPristine", !anyLive},
             {"hasCloudHistory", !target.commits.empty()},
             {"visibleCounts",
              {{"projects", counts[QStringLiteral("project")]},
               {"conversations", counts[QStringLiteral("conversation")]},
               {"dialogs", counts[QStringLiteral("dialog")]},
               {"snippets", counts[QStringLiteral("snippet")]}}},
             {"restore",
              {{"status", toJsonString(target.restore.status)},
               {"restoreId", target.restore.restoreId ? OrderedJson(toJsonString(*target.restore.restoreId))
                                                      : OrderedJson(nullptr)},
               {"initiatingDeviceId", target.restore.initiatingDeviceId
                                          ? OrderedJson(toJsonString(*target.restore.initiatingDeviceId))
                                          : OrderedJson(nullptr)}}},
             {"requiredAction", stale ? "reset_local_library" : "none"}}};
}

}  // namespace corvane::testing
