// The peer's restore half: a restore per account (start, baseline slices,
// completion), answered the way the client relies on a real service to.
#include "support/cloud_peer/cloud_peer_sync.h"

#include <QtCore/QUuid>

#include <cmath>

namespace corvane::testing {

namespace {

// The two arrays are read by the same index in completeRestore, so their order must match: the key
// "projects" in a start's expectedCounts is checked against baseline entities of type "project".
const char* const kCountKeys[] = {"projects", "conversations", "dialogs", "snippets"};
const char* const kCountTypes[] = {"project", "conversation", "dialog", "snippet"};

// Puts extra members beside the code and message at the top level of the body. The default extra
// is a JSON null, not an object, so nothing is added; a member named like an existing one would
// replace it.
PeerSyncAnswer restoreError(int status, const char* code, const QString& message, OrderedJson extra = {})
{
    OrderedJson body = {{"errorCode", code}, {"errorMessage", toJsonString(message)}};
    if (extra.is_object()) {
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            body[it.key()] = it.value();
        }
    }
    return {status, body};
}

PeerSyncAnswer invalid(const QString& message)
{
    return restoreError(400, "invalid_request", message);
}

// Gives nothing both for bytes that do not parse and for valid JSON of another kind, such as a
// list, so callers can look up keys straight away.
std::optional<OrderedJson> objectOf(const QByteArray& bytes)
{
    auto json = tryParseJson(bytes);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    return json;
}

// A missing key and a value that is not a string both come back as an empty string, so one
// isEmpty() check in the caller covers absent, mistyped and blank.
QString textOf(const OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? fromJsonString(*it) : QString();
}

// The key has to be present even when there is no value to give: an explicit null passes, leaving
// the key out does not.
bool textOrNull(const OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && (it->is_string() || it->is_null());
}

QString freshId(const char* prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace

bool PeerRestoreState::isInProgress() const
{
    // Any other status counts as in progress, so a new status value would block fresh starts and
    // let slices and completion through.
    return status != QLatin1String("NONE") && status != QLatin1String("COMPLETED");
}

PeerSyncAnswer CloudPeerSync::restoreInProgressAnswer(const PeerSyncAccount& account) const
{
    // The restoreId goes out as a JSON null, not an empty string, when the account's restore has
    // no id.
    return restoreError(409, "restore_in_progress", QStringLiteral("A restore of this library is in progress."),
                        {{"requiredAction", "wait_or_reset"},
                         {"restoreId", account.restore.restoreId ? OrderedJson(toJsonString(*account.restore.restoreId))
                                                                 : OrderedJson(nullptr)}});
}

OrderedJson CloudPeerSync::startAnswerBody(const PeerRestoreState& restore, bool baselineUploadRequired,
                                           const QString& status) const
{
    return {{"restoreId", toJsonString(restore.restoreId.value_or(QString()))},
            {"syncGenerationId", toJsonString(restore.pendingGenerationId)},
            {"status", toJsonString(status)},
            {"baselineUploadRequired", baselineUploadRequired}};
}

PeerSyncAnswer CloudPeerSync::startRestore(const QString& accountId, const QByteArray& bytes)
{
    const auto body = objectOf(bytes);
    if (!body) {
        return invalid(QStringLiteral("The restore start body must be a JSON object."));
    }
    // Trimmed before the empty check, so an id of spaces is refused. The trimmed device id is what
    // gets stored, which is why restoreRequestProblem trims the one it compares.
    const QString clientRestoreId = textOf(*body, "clientRestoreId").trimmed();
    const QString deviceId = textOf(*body, "deviceId").trimmed();
    const auto counts = body->find("expectedCounts");
    if (clientRestoreId.isEmpty() || deviceId.isEmpty() || counts == body->end() || !counts->is_object()
        || !textOrNull(*body, "backupFingerprint") || !textOrNull(*body, "backupCreatedAt")) {
        return invalid(QStringLiteral("A restore start needs clientRestoreId, deviceId, expectedCounts,"
                                      " backupFingerprint and backupCreatedAt."));
    }
    std::map<QString, qint64> expected;
    for (auto it = counts->begin(); it != counts->end(); ++it) {
        // A count written as 3.0 is a floating-point number in JSON terms and is refused; 3 is
        // accepted.
        if (!it.value().is_number_integer()) {
            return invalid(QStringLiteral("Expected counts must be integers."));
        }
        expected[QString::fromStdString(it.key())] = it.value().get<qint64>();
    }
    PeerSyncAccount& target = account(accountId);
    // Counts well-formed starts, including repeats and those refused below with 409; a malformed
    // body has already returned.
    ++restoreStartCount_;
    // The same restore asked again: the same answer, whatever became of it.
    if (const auto done = target.completedRestores.find(clientRestoreId); done != target.completedRestores.end()) {
        // The answer is built from the stored record, so it names the restore id and generation of
        // that restore, even if the account has since moved to a later generation.
        return {restoreKnobs_.successStatus, startAnswerBody(done->second, false, QStringLiteral("COMPLETED"))};
    }
    if (target.restore.isInProgress()) {
        // Both ids must match for a start to count as a retry. Another device, or the same device
        // with a new clientRestoreId, gets the 409.
        const bool same = target.restore.clientRestoreId == clientRestoreId
                          && target.restore.initiatingDeviceId == deviceId;
        if (!same || restoreKnobs_.refuseRepeatedStart) {
            return restoreInProgressAnswer(target);
        }
        // A retry keeps the restore id, the pending generation and the slices already uploaded.
        // The startStatus knob changes what the answer says, while the stored status stays as it
        // was.
        return {restoreKnobs_.successStatus, startAnswerBody(target.restore, true, restoreKnobs_.startStatus)};
    }
    PeerRestoreState restore;
    restore.status = QStringLiteral("STARTED");
    restore.restoreId = freshId("restore-");
    restore.initiatingDeviceId = deviceId;
    restore.clientRestoreId = clientRestoreId;
    restore.pendingGenerationId = freshId("gen-");
    restore.expectedCounts = std::move(expected);
    // Entities and commits stay untouched on this path. The record also goes into
    // completedRestores, so a repeated start finds it there instead of opening a second restore.
    if (restoreKnobs_.noBaselineNeeded) {
        // The server already holds this library: it only moves to a new generation.
        restore.status = QStringLiteral("COMPLETED");
        target.generationId = restore.pendingGenerationId;
        target.restore = restore;
        target.completedRestores[clientRestoreId] = restore;
        return {restoreKnobs_.successStatus, startAnswerBody(restore, false, QStringLiteral("COMPLETED"))};
    }
    // Replaces the account's previous restore record, which at this point is not in progress.
    // generationId stays unchanged until completeRestore adopts the pending one.
    target.restore = std::move(restore);
    return {restoreKnobs_.successStatus, startAnswerBody(target.restore, true, restoreKnobs_.startStatus)};
}

std::optional<PeerSyncAnswer> CloudPeerSync::restoreRequestProblem(const PeerSyncAccount& account,
                                                                   const QString& restoreId,
                                                                   const OrderedJson& body) const
{
    // Shared by the slice and completion calls. The order decides the answer: an unknown or
    // finished restore gives 404 before device or generation are looked at, and a wrong device is
    // told of the running restore before its generation is compared.
    if (!account.restore.isInProgress() || account.restore.restoreId != restoreId) {
        return restoreError(404, "restore_not_found", QStringLiteral("There is no such restore in progress."));
    }
    if (textOf(body, "deviceId").trimmed() != account.restore.initiatingDeviceId.value_or(QString())) {
        return restoreInProgressAnswer(account);
    }
    if (textOf(body, "syncGenerationId").trimmed() != account.restore.pendingGenerationId) {
        return restoreError(409, "sync_generation_mismatch", QStringLiteral("That is not this restore's generation."),
                            {{"currentGenerationId", toJsonString(account.restore.pendingGenerationId)}});
    }
    return std::nullopt;
}

PeerSyncAnswer CloudPeerSync::uploadBaseline(const QString& accountId, const QString& restoreId,
                                             const QByteArray& bytes)
{
    const auto body = objectOf(bytes);
    // The contains() check has to come first: operator[] on a const JSON object requires the key
    // to exist.
    if (!body || !body->contains("mutations") || !(*body)["mutations"].is_array()) {
        return invalid(QStringLiteral("A baseline body holds syncGenerationId, deviceId and a mutations list."));
    }
    PeerSyncAccount& target = account(accountId);
    if (auto problem = restoreRequestProblem(target, restoreId, *body)) {
        return *problem;
    }
    const OrderedJson& list = (*body)["mutations"];
    // 100 mutations pass and 101 are refused. An empty list is accepted and yields an empty
    // results list.
    if (list.size() > 100) {
        return invalid(QStringLiteral("A baseline slice holds at most 100 mutations."));
    }
    // The whole slice is read and checked before anything is stored, so one unreadable item or
    // foreign account id refuses the slice and leaves the baseline as it was.
    std::vector<Mutation> mutations;
    for (const OrderedJson& item : list) {
        std::optional<Mutation> mutation = readMutation(item);
        if (!mutation) {
            return invalid(QStringLiteral("Each baseline mutation must be an object with the ten mutation keys."));
        }
        if (mutation->accountId != accountId) {
            return restoreError(403, "auth_context_mismatch",
                                QStringLiteral("A mutation names another account than the access token."));
        }
        mutations.push_back(std::move(*mutation));
    }
    PeerRestoreState& restore = target.restore;
    ++restore.baselineRequests;
    OrderedJson results = OrderedJson::array();
    for (const Mutation& mutation : mutations) {
        OrderedJson result;
        // A mutation id that already succeeded in this restore gets its stored result back and the
        // entity is not touched, so a client can resend a slice after losing the answer.
        if (const auto seen = restore.baselineResults.find(mutation.clientMutationId);
            seen != restore.baselineResults.end()) {
            result = seen->second;
        } else if (mutation.operation != QLatin1String("create")) {
            // This fails one mutation, not the slice: the rest are still applied and the HTTP
            // status is the success one. The failure is not remembered, so the same id is judged
            // afresh when sent again.
            result = {{"clientMutationId", toJsonString(mutation.clientMutationId)},
                      {"status", "permanentFailure"},
                      {"resolvedRowVersion", nullptr},
                      {"retryAfterAt", nullptr},
                      {"errorCode", "baseline_requires_create"},
                      {"errorMessage", "A baseline holds creates only."}};
        } else {
            // Sent again in the same restore: the newer values win.
            PeerSyncEntity& entity = restore.baseline[{mutation.entityType, mutation.entityId}];
            entity.entityType = mutation.entityType;
            entity.entityId = mutation.entityId;
            entity.rowVersion = 1;
            entity.deletedAtMs.reset();
            // The snapshot is started over, so a field that an earlier create of this entity set
            // and this one omits does not linger.
            entity.snapshot = {{"id", toJsonString(mutation.entityId)}};
            for (auto it = mutation.changedFields.begin(); it != mutation.changedFields.end(); ++it) {
                entity.snapshot[it.key()] = it.value();
            }
            // The server stamps what the baseline leaves out (a project sends only its name).
            for (const char* stamp : {"createdAt", "updatedAt"}) {
                // Runs after the fields are copied, so a createdAt sent by the client is kept and
                // a missing one takes the peer's clock.
                if (!entity.snapshot.contains(stamp)) {
                    entity.snapshot[stamp] = clock_.nowMs();
                }
            }
            entity.originDeviceId = mutation.deviceId;
            result = {{"clientMutationId", toJsonString(mutation.clientMutationId)},
                      {"status", "success"},
                      {"resolvedRowVersion", 1},
                      {"retryAfterAt", nullptr},
                      {"errorCode", nullptr},
                      {"errorMessage", nullptr}};
            restore.baselineResults[mutation.clientMutationId] = result;
        }
        // The entity and its result are already stored when the result is left out of the answer.
        // The knob clears itself, so a resend of that mutation gets the stored result.
        if (restoreKnobs_.dropResultForEntityId && *restoreKnobs_.dropResultForEntityId == mutation.entityId) {
            restoreKnobs_.dropResultForEntityId.reset();
            continue;
        }
        results.push_back(result);
    }
    return {restoreKnobs_.successStatus, {{"results", results}}};
}

PeerSyncAnswer CloudPeerSync::completeRestore(const QString& accountId, const QString& restoreId,
                                              const QByteArray& bytes)
{
    const auto body = objectOf(bytes);
    if (!body) {
        return invalid(QStringLiteral("A completion body holds syncGenerationId and deviceId."));
    }
    PeerSyncAccount& target = account(accountId);
    // Looked up by the server's restore id, since a completion does not carry the client's. This
    // must precede restoreRequestProblem, which would answer 404 for a restore no longer in
    // progress.
    for (const auto& [clientId, done] : target.completedRestores) {
        if (done.restoreId == restoreId) {
            return {restoreKnobs_.successStatus,
                    {{"status", "COMPLETED"}, {"syncGenerationId", toJsonString(done.pendingGenerationId)}}};
        }
    }
    if (auto problem = restoreRequestProblem(target, restoreId, *body)) {
        return *problem;
    }
    PeerRestoreState& restore = target.restore;
    for (size_t i = 0; i < std::size(kCountKeys); ++i) {
        const auto expected = restore.expectedCounts.find(QString::fromLatin1(kCountKeys[i]));
        // A kind the start gave no count for is not checked.
        if (expected == restore.expectedCounts.end()) {
            continue;
        }
        qint64 sent = 0;
        for (const auto& [key, entity] : restore.baseline) {
            // Counts distinct entities, not mutations: two creates of the same project id under
            // different mutation ids add one.
            sent += key.first == QLatin1String(kCountTypes[i]) ? 1 : 0;
        }
        // With "projects": 2 expected and one project uploaded, the answer is 409 and the restore
        // stays in progress, so the client can send the missing slice and complete again.
        if (sent != expected->second) {
            return restoreError(409, "restore_baseline_incomplete",
                                QStringLiteral("The baseline holds %1 %2, not %3.")
                                    .arg(sent)
                                    .arg(QLatin1String(kCountKeys[i]))
                                    .arg(expected->second));
        }
    }
    // The library is the baseline now, under the new generation; clients of
    // the old one are told to reset.
    target.generationId = restore.pendingGenerationId;
    // Nothing before this point changes the account, so a refused completion leaves the old
    // library, its commits and its generation in place.
    target.entities.clear();
    target.commits.clear();
    target.resultsByMutationId = restore.baselineResults;
    for (auto& [key, entity] : restore.baseline) {
        target.entities[key] = entity;
    }
    // The commit log was emptied above and is rebuilt with one create per restored entity,
    // credited to the device that uploaded it.
    for (const auto& [key, entity] : target.entities) {
        appendCommit(target, entity, QStringLiteral("create"), entity.originDeviceId, QString());
    }
    restore.status = QStringLiteral("COMPLETED");
    // Cleared after the entities were copied out and before the record is saved, so
    // completedRestores does not hold a second copy of the library.
    restore.baseline.clear();
    target.completedRestores[restore.clientRestoreId] = restore;
    return {restoreKnobs_.successStatus,
            {{"status", "COMPLETED"}, {"syncGenerationId", toJsonString(restore.pendingGenerationId)}}};
}

// Puts the account in the state another device's finished restore would leave, without any
// uploads: new generation, live entities kept at row version 1, deleted ones dropped, and a fresh
// commit log.
QString CloudPeerSync::resetAsAnotherDevice(const QString& accountId, const QString& deviceId)
{
    PeerSyncAccount& target = account(accountId);
    target.generationId = freshId("gen-");
    std::map<std::pair<QString, QString>, PeerSyncEntity> kept;
    for (auto& [key, entity] : target.entities) {
        if (!entity.deletedAtMs) {
            PeerSyncEntity copy = entity;
            copy.rowVersion = 1;
            copy.originDeviceId = deviceId;
            kept[key] = copy;
        }
    }
    target.entities = std::move(kept);
    target.commits.clear();
    target.resultsByMutationId.clear();
    for (const auto& [key, entity] : target.entities) {
        appendCommit(target, entity, QStringLiteral("create"), deviceId, QString());
    }
    // Overwrites even a restore in progress. Its client then gets 404 on the next slice or
    // completion, because the new record is already COMPLETED.
    target.restore = PeerRestoreState{};
    target.restore.status = QStringLiteral("COMPLETED");
    target.restore.restoreId = freshId("restore-");
    target.restore.initiatingDeviceId = deviceId;
    target.restore.pendingGenerationId = target.generationId;
    return target.generationId;
}

}  // namespace corvane::testing
