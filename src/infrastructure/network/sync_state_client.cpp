/*
 * Asks the server for the account's sync state with a GET and reads the JSON reply into nested
 * value types. fetchState adds the client's generation id to the query when there is one, and
 * fetchStateFrom awaits the reply and passes it to SyncStateBootstrapResponse::fromJson. That
 * function checks the top level and leaves the counts and the restore part to their own fromJson,
 * so an exception in any part fails the whole read.
 */
#include "infrastructure/network/sync_state_client.h"

#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_http_exchange.h"
#include "infrastructure/repositories/sync/sync_json_fields.h"

namespace corvane {

namespace {

constexpr const char* kFieldPrefix = "sync state field ";

// Called before the fields are read, so that a value of the wrong kind is reported by a message
// naming that part of the reply.
void requireObject(const OrderedJson& value, const char* message)
{
    if (!value.is_object()) {
        throw JsonFormatError(message);
    }
}

}  // namespace

SyncVisibleEntityCounts SyncVisibleEntityCounts::fromJson(const OrderedJson& value)
{
    requireObject(value, "sync visible counts must be a JSON object.");
    // The nested parts use the same prefix as the top level, so a bad "projects" is reported as a
    // sync state field without naming "visibleCounts".
    const SyncJsonFields fields(value, kFieldPrefix);
    return {.projects = fields.integer("projects"),
            .conversations = fields.integer("conversations"),
            .dialogs = fields.integer("dialogs"),
            .snippets = fields.integer("snippets")};
}

// Any status other than the two finished ones counts as in progress, an unknown or empty one too.
// For example, " completed " becomes "COMPLETED" and gives false, while "UPLOADING" gives true.
bool SyncStateRestoreInfo::isInProgress() const
{
    const QString normalized = status.trimmed().toUpper();
    return normalized != QStringLiteral("NONE") && normalized != QStringLiteral("COMPLETED");
}

SyncStateRestoreInfo SyncStateRestoreInfo::fromJson(const OrderedJson& value)
{
    requireObject(value, "sync restore state must be a JSON object.");
    const SyncJsonFields fields(value, kFieldPrefix);
    return {.status = fields.text("status"),
            .restoreId = fields.textOrNull("restoreId"),
            .initiatingDeviceId = fields.textOrNull("initiatingDeviceId")};
}

SyncStateBootstrapResponse SyncStateBootstrapResponse::fromJson(const OrderedJson& value)
{
    requireObject(value, "sync state response must be a JSON object.");
    const SyncJsonFields fields(value, kFieldPrefix);
    // Called for its check alone: the version is not stored or compared with a supported one.
    fields.integer("syncProtocolVersion");
    SyncStateBootstrapResponse response;
    response.activeGenerationId = fields.text("activeGenerationId");
    response.latestCommitId = fields.integerOrNull("latestCommitId");
    response.isPristine = fields.boolean("isPristine");
    response.hasCloudHistory = fields.boolean("hasCloudHistory");
    response.visibleCounts = SyncVisibleEntityCounts::fromJson(fields.value("visibleCounts"));
    response.restore = SyncStateRestoreInfo::fromJson(fields.value("restore"));
    response.requiredAction = fields.text("requiredAction");
    return response;
}

HttpSyncStateBootstrapClient::HttpSyncStateBootstrapClient(JsonHttpClient& http, QUrl stateUri,
                                                           SyncAccessTokenProvider& session, qint64 timeoutMs)
    : http_(&http), stateUri_(std::move(stateUri)), session_(&session), timeoutMs_(timeoutMs)
{
    // Checks the member, as the parameter has been moved from.
    requireSyncClientAddress(stateUri_, QStringLiteral("stateUri"),
                             QStringLiteral("sync state URI must be an absolute http(s) URL."));
}

namespace {

QCoro::Task<SyncStateBootstrapResponse> fetchStateFrom(JsonHttpClient* http, SyncAccessTokenProvider* session,
                                                       SyncHttpExchange exchange)
{
    const QByteArray body = co_await sendSyncExchange(http, session, std::move(exchange));
    co_return SyncStateBootstrapResponse::fromJson(decodeJsonBody(body));
}

}  // namespace

QCoro::Task<SyncStateBootstrapResponse> HttpSyncStateBootstrapClient::fetchState(
    std::optional<QString> clientGenerationId)
{
    // Works on a copy, so the id of one call does not stay in the address for the next.
    QUrl url = stateUri_;
    // An absent id and a blank one are treated alike: the address goes out unchanged.
    const QString generation = clientGenerationId.value_or(QString()).trimmed();
    if (!generation.isEmpty()) {
        // Every reserved character encoded: a server reading form encoding
        // takes a bare "+" for a space.
        QString query = url.query(QUrl::FullyEncoded);
        // An existing query is kept: "a=1" with the id "g+1" becomes
        // "a=1&clientGenerationId=g%2B1".
        if (!query.isEmpty()) {
            query += QLatin1Char('&');
        }
        query += QStringLiteral("clientGenerationId=") + QString::fromLatin1(QUrl::toPercentEncoding(generation));
        // The text is fully encoded by now, so it is parsed strictly, with no repair of stray
        // characters.
        url.setQuery(query, QUrl::StrictMode);
    }
    // namedAddress is the configured address without the added id. Fields not set here, such as
    // the body, keep the defaults of SyncHttpExchange.
    return fetchStateFrom(http_, session_,
                          {.method = HttpMethod::get,
                           .url = std::move(url),
                           .timeoutMs = timeoutMs_,
                           .timeoutPrefix = QStringLiteral("sync state request timed out after "),
                           .statusErrorPrefix = QStringLiteral("sync state failed with HTTP "),
                           .namedAddress = stateUri_});
}

}  // namespace corvane
