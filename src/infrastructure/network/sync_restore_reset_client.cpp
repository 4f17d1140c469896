/*
 * Carries out the start, baseline and complete requests of a restore as JSON POSTs that share one
 * sending function. Each public method builds its body during the call, then hands it with copies
 * of the address and time limit to a coroutine that sends it and reads the reply. The start reply
 * supplies the restore id and the generation id that the two later calls take as arguments. The id
 * goes into their address, the generation into their body; this client keeps neither between
 * calls.
 */
#include "infrastructure/network/sync_restore_reset_client.h"

#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_http_exchange.h"
#include "infrastructure/repositories/sync/sync_json_fields.h"

namespace corvane {

namespace {

// Goes before the quoted key in error texts, as in: restore reset field "restoreId" must be a
// string.
constexpr const char* kFieldPrefix = "restore reset field ";

// A text that is not blank after trimming, kept as sent.
QString requiredText(const OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || fromJsonString(*it).trimmed().isEmpty()) {
        // A missing key, a value of another type and a blank text share this message. The call has
        // to throw, because for a missing key the return below would dereference the end iterator.
        SyncJsonFields(object, kFieldPrefix).fail(key, " must be a string.");
    }
    return fromJsonString(*it);
}

// An absent text is written as an explicit null, so its key still appears in the body.
OrderedJson textOrNull(const std::optional<QString>& text)
{
    return text ? OrderedJson(toJsonString(*text)) : OrderedJson(nullptr);
}

// Not a coroutine itself: it copies the address into both fields and writes the body as text
// before handing back the exchange's task. With refreshOnForbidden off, a 403 does not lead to a
// token refresh.
QCoro::Task<QByteArray> send(JsonHttpClient* http, SyncAccessTokenProvider* session, QUrl url, OrderedJson body,
                             qint64 timeoutMs)
{
    // A time-out passes through as the transport's own error.
    return sendSyncExchange(http, session,
                            {.method = HttpMethod::post,
                             .url = url,
                             .body = dumpJson(body),
                             .refreshOnForbidden = false,
                             .anySuccessStatus = true,
                             .timeoutMs = timeoutMs,
                             .timeoutPrefix = QString(),
                             .statusErrorPrefix = QStringLiteral("restore reset request failed with HTTP "),
                             .namedAddress = url});
}

// All arguments except the two pointers are held by value, so the task does not depend on the
// client object while it waits.
QCoro::Task<RestoreResetStartResponse> startAt(JsonHttpClient* http, SyncAccessTokenProvider* session, QUrl url,
                                               OrderedJson body, qint64 timeoutMs)
{
    const QByteArray answer = co_await send(http, session, std::move(url), std::move(body), timeoutMs);
    co_return RestoreResetStartResponse::fromJson(decodeJsonBody(answer));
}

// The address is made inside the task, so a bad id fails the call, not its caller.
QCoro::Task<std::vector<SyncPushMutationResult>> baselineAt(JsonHttpClient* http, SyncAccessTokenProvider* session,
                                                            QUrl startUri, QString restoreId, OrderedJson body,
                                                            qint64 timeoutMs)
{
    QUrl url = restoreResetChildUri(startUri, restoreId, QStringLiteral("baseline"));
    const QByteArray answer = co_await send(http, session, std::move(url), std::move(body), timeoutMs);
    co_return restoreBaselineResultsFromJson(decodeJsonBody(answer));
}

QCoro::Task<RestoreResetCompleteResponse> completeAt(JsonHttpClient* http, SyncAccessTokenProvider* session,
                                                     QUrl startUri, QString restoreId, OrderedJson body,
                                                     qint64 timeoutMs)
{
    // Differs from the baseline address in its last segment alone, so both requests name the same
    // restore.
    QUrl url = restoreResetChildUri(startUri, restoreId, QStringLiteral("complete"));
    const QByteArray answer = co_await send(http, session, std::move(url), std::move(body), timeoutMs);
    co_return RestoreResetCompleteResponse::fromJson(decodeJsonBody(answer));
}

}  // namespace

// Fields are checked in the order below, so a reply with several bad fields is reported by the
// first of them.
RestoreResetStartResponse RestoreResetStartResponse::fromJson(const OrderedJson& value)
{
    if (!value.is_object()) {
        throw JsonFormatError("restore reset start response must be a JSON object.");
    }
    RestoreResetStartResponse response;
    response.restoreId = requiredText(value, "restoreId");
    response.syncGenerationId = requiredText(value, "syncGenerationId");
    response.status = requiredText(value, "status");
    const auto required = value.find("baselineUploadRequired");
    // A number or a text such as "true" is refused, not converted.
    if (required == value.end() || !required->is_boolean()) {
        throw JsonFormatError("restore reset field \"baselineUploadRequired\" must be a boolean.");
    }
    response.baselineUploadRequired = required->get<bool>();
    return response;
}

RestoreResetCompleteResponse RestoreResetCompleteResponse::fromJson(const OrderedJson& value)
{
    if (!value.is_object()) {
        throw JsonFormatError("restore reset complete response must be a JSON object.");
    }
    // The status must be present and not blank, but its value is dropped: the response has no
    // field for it.
    requiredText(value, "status");
    return {.syncGenerationId = requiredText(value, "syncGenerationId")};
}

// With a start path of "/sync/restore/start", the id "a/b" and the child "baseline", the result
// has the path "/sync/restore/a%2Fb/baseline".
QUrl restoreResetChildUri(const QUrl& startUri, const QString& restoreId, const QString& child)
{
    // Percent-encoding leaves dots as they are, so "." and ".." would act as steps in the path,
    // and an empty id would leave an empty segment.
    if (restoreId.isEmpty() || restoreId == QLatin1String(".") || restoreId == QLatin1String("..")) {
        throw RestoreResetIdError("restore id must be one path segment other than \"\", \".\" and \"..\".");
    }
    // Splitting the encoded form keeps an escaped slash inside its segment. Empty parts are
    // dropped, so "/restore//start/" gives "restore" and "start".
    QStringList segments = startUri.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A path that does not end in "start" is kept whole: "/restore" with the id "r1" becomes
    // "/restore/r1/baseline".
    if (!segments.isEmpty() && segments.last() == QLatin1String("start")) {
        segments.removeLast();
    }
    // Every reserved character encoded, "/" included: the id stays one segment.
    segments << QString::fromLatin1(QUrl::toPercentEncoding(restoreId)) << child;
    // Copying the start address keeps its scheme, host, port and any query; the path alone is
    // replaced.
    QUrl url = startUri;
    // The segments are already encoded. The default mode of setPath would take "%" as plain text
    // and turn "%2F" into "%252F".
    url.setPath(QLatin1Char('/') + segments.join(QLatin1Char('/')), QUrl::StrictMode);
    return url;
}

// Entries keep the order of the reply. If one of them throws, the whole read fails and no partial
// list is returned.
std::vector<SyncPushMutationResult> restoreBaselineResultsFromJson(const OrderedJson& value)
{
    if (!value.is_object()) {
        throw JsonFormatError("restore baseline response must be a JSON object.");
    }
    const auto results = value.find("results");
    if (results == value.end() || !results->is_array()) {
        throw JsonFormatError("restore baseline response must contain a \"results\" list.");
    }
    std::vector<SyncPushMutationResult> read;
    read.reserve(results->size());
    for (const OrderedJson& result : *results) {
        read.push_back(SyncPushMutationResult::fromJson(result));
    }
    return read;
}

HttpSyncRestoreResetClient::HttpSyncRestoreResetClient(JsonHttpClient& http, QUrl startUri,
                                                       SyncAccessTokenProvider& session, qint64 timeoutMs)
    : http_(&http), startUri_(std::move(startUri)), session_(&session), timeoutMs_(timeoutMs)
{
    requireSyncClientAddress(startUri_, QStringLiteral("startUri"),
                             QStringLiteral("restore reset URI must be an absolute http(s) URL."));
}

QCoro::Task<RestoreResetStartResponse> HttpSyncRestoreResetClient::startRestore(RestoreResetStartRequest request)
{
    // Starts as an object so that an empty list of counts is sent as {} and not as null.
    OrderedJson counts = OrderedJson::object();
    for (const auto& [key, count] : request.expectedCounts) {
        // Assigning by key means that a repeated key keeps its last count: "projects" with 3 and
        // then 5 is sent as 5.
        counts[toJsonString(key)] = count;
    }
    // A braced list becomes a JSON object when each entry is a pair that starts with a text; an
    // entry of another shape would turn the whole body into an array.
    OrderedJson body = {{"clientRestoreId", toJsonString(request.clientRestoreId)},
                        {"deviceId", toJsonString(request.deviceId)},
                        {"expectedCounts", counts},
                        {"backupFingerprint", textOrNull(request.backupFingerprint)},
                        {"backupCreatedAt", textOrNull(request.backupCreatedAt)}};
    return startAt(http_, session_, startUri_, std::move(body), timeoutMs_);
}

QCoro::Task<std::vector<SyncPushMutationResult>> HttpSyncRestoreResetClient::uploadBaseline(
    QString restoreId, QString syncGenerationId, QString deviceId, std::vector<SyncPushMutationRequest> mutations)
{
    // Starts as an array so that an upload without mutations sends [] and not null.
    OrderedJson list = OrderedJson::array();
    for (const SyncPushMutationRequest& mutation : mutations) {
        list.push_back(mutation.toJson());
    }
    OrderedJson body = {{"syncGenerationId", toJsonString(syncGenerationId)},
                        {"deviceId", toJsonString(deviceId)},
                        {"mutations", std::move(list)}};
    // The restore id is not part of the body; baselineAt puts it into the address.
    return baselineAt(http_, session_, startUri_, std::move(restoreId), std::move(body), timeoutMs_);
}

QCoro::Task<RestoreResetCompleteResponse> HttpSyncRestoreResetClient::completeRestore(QString restoreId,
                                                                                      QString syncGenerationId,
                                                                                      QString deviceId)
{
    OrderedJson body = {{"syncGenerationId", toJsonString(syncGenerationId)}, {"deviceId", toJsonString(deviceId)}};
    return completeAt(http_, session_, startUri_, std::move(restoreId), std::move(body), timeoutMs_);
}

}  // namespace corvane
