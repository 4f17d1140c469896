/*
 * Sends one page request of the sync pull as an HTTP POST with a JSON body and turns the reply
 * into a SyncPullResponse. The constructor checks the address once, pullChanges describes the
 * exchange, and pullFrom sends it and reads the reply in a background job.
 */
#include "infrastructure/network/sync_pull_client.h"

#include "core/utils/background_job.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_http_exchange.h"

namespace corvane {

HttpSyncPullTransport::HttpSyncPullTransport(JsonHttpClient& http, QUrl pullUri, SyncAccessTokenProvider& tokens,
                                             qint64 requestTimeoutMs)
    : http_(&http), pullUri_(std::move(pullUri)), tokens_(&tokens), requestTimeoutMs_(requestTimeoutMs)
{
    // Checks the member, because the parameter has already been moved from.
    requireSyncClientAddress(pullUri_, QStringLiteral("pullUri"),
                             QStringLiteral("sync pull URI must be an absolute http(s) URL."));
}

namespace {

// A free coroutine that holds the exchange by value: its frame refers to the client and the token
// provider, not to the transport object.
QCoro::Task<SyncPullResponse> pullFrom(JsonHttpClient* http, SyncAccessTokenProvider* tokens,
                                       SyncHttpExchange exchange)
{
    QByteArray body = co_await sendSyncExchange(http, tokens, std::move(exchange));
    // A page of full snapshots takes milliseconds to read: off the UI thread,
    // with the same errors for a malformed body.
    auto read = [body = std::move(body)] { return SyncPullResponse::fromJson(decodeJsonBody(body)); };
    co_return co_await runBackgroundJob(std::move(read));
}

}  // namespace

QCoro::Task<SyncPullResponse> HttpSyncPullTransport::pullChanges(SyncPullRequest request)
{
    // The request is written as JSON before the task is made, so the task needs neither the
    // request nor this object afterwards.
    return pullFrom(http_, tokens_,
                    {.method = HttpMethod::post,
                     .url = pullUri_,
                     .body = dumpJson(request.toJson()),
                     .refreshOnForbidden = true,
                     .timeoutMs = requestTimeoutMs_,
                     .timeoutPrefix = QStringLiteral("sync pull request timed out after "),
                     .statusErrorPrefix = QStringLiteral("sync pull failed with HTTP "),
                     .namedAddress = pullUri_});
}

}  // namespace corvane
