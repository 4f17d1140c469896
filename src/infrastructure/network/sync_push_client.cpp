/*
 * Sends a batch of mutations as one HTTP POST and reads the reply into one result per entry of its
 * "results" list. The constructor checks the address, pushMutationsForGeneration builds the whole
 * exchange, and pushTo awaits the reply and passes it to syncPushResultsFromJson.
 */
#include "infrastructure/network/sync_push_client.h"

#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_http_exchange.h"

namespace corvane {

// Reads all or nothing: an exception from one entry drops the results read before it. An empty
// list is a valid reply and gives an empty vector.
std::vector<SyncPushMutationResult> syncPushResultsFromJson(const OrderedJson& value)
{
    if (!value.is_object()) {
        throw JsonFormatError("sync push response must be a JSON object.");
    }
    const auto results = value.find("results");
    // The test for a missing key must come first, since the end iterator cannot be dereferenced.
    if (results == value.end() || !results->is_array()) {
        throw JsonFormatError("sync push response must contain a \"results\" list.");
    }
    std::vector<SyncPushMutationResult> read;
    read.reserve(results->size());
    for (const OrderedJson& result : *results) {
        read.push_back(SyncPushMutationResult::fromJson(result));
    }
    return read;
}

HttpSyncPushTransport::HttpSyncPushTransport(JsonHttpClient& http, QUrl pushUri, SyncAccessTokenProvider& tokens,
                                             qint64 requestTimeoutMs)
    : http_(&http), pushUri_(std::move(pushUri)), tokens_(&tokens), requestTimeoutMs_(requestTimeoutMs)
{
    requireSyncClientAddress(pushUri_, QStringLiteral("pushUri"),
                             QStringLiteral("sync push URI must be an absolute http(s) URL."));
}

namespace {

// Takes the exchange by value, so it stays alive in the coroutine's frame while the request is
// under way.
QCoro::Task<std::vector<SyncPushMutationResult>> pushTo(JsonHttpClient* http, SyncAccessTokenProvider* tokens,
                                                        SyncHttpExchange exchange)
{
    const QByteArray body = co_await sendSyncExchange(http, tokens, std::move(exchange));
    co_return syncPushResultsFromJson(decodeJsonBody(body));
}

}  // namespace

QCoro::Task<std::vector<SyncPushMutationResult>> HttpSyncPushTransport::pushMutationsForGeneration(
    std::vector<SyncPushMutationRequest> mutations, QString syncGenerationId)
{
    // This method is no coroutine: generation and mutations become body text during the call, so
    // an error in writing them reaches the caller directly and not through the task.
    return pushTo(http_, tokens_,
                  {.method = HttpMethod::post,
                   .url = pushUri_,
                   .body = dumpJson(syncPushRequestBody(syncGenerationId, mutations)),
                   .refreshOnForbidden = true,
                   .timeoutMs = requestTimeoutMs_,
                   .timeoutPrefix = QStringLiteral("sync push request timed out after "),
                   .statusErrorPrefix = QStringLiteral("sync push failed with HTTP "),
                   .namedAddress = pushUri_});
}

}  // namespace corvane
