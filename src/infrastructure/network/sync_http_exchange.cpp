/*
 * Runs one sync request from token to judged answer. sendSyncExchange asks the provider for a
 * token, sends through sendAttempt, and after a refusal may refresh the token and send once more.
 * Whichever answer came last is then judged: its body is returned, or its error is thrown as a
 * typed sync error or a SyncHttpStatusError. The address check and the duration text support the
 * clients' setup and their time-out messages.
 */
#include "infrastructure/network/sync_http_exchange.h"

#include "infrastructure/network/sync_access_token_provider.h"
#include "infrastructure/network/sync_protocol_errors.h"

namespace corvane {

// The base class is initialised first, so uri is read for the text before it is moved into uri_.
SyncHttpStatusError::SyncHttpStatusError(const QString& prefix, int statusCode, QUrl uri)
    : std::runtime_error((prefix + QString::number(statusCode) + QStringLiteral(" at ") + uri.toString()).toStdString()),
      statusCode_(statusCode),
      uri_(std::move(uri))
{
}

SyncClientAddressError::SyncClientAddressError(const QString& message, QString parameterName, QUrl address)
    : std::invalid_argument(message.toStdString()),
      parameterName_(std::move(parameterName)),
      address_(std::move(address))
{
}

// Looser than the transport's own rule: plain http to any host passes here, but
// JsonHttpClient::send refuses it unless the host is loopback.
void requireSyncClientAddress(const QUrl& address, const QString& parameterName, const QString& message)
{
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) ||
        address.host().isEmpty()) {
        throw SyncClientAddressError(message, parameterName, address);
    }
}

QString syncDurationText(qint64 ms)
{
    // Counting in microseconds gives the six decimals, the last three of which are zero for whole
    // milliseconds. 3725042 ms becomes "1:02:05.042000". Hours are not wrapped into days.
    const qint64 micros = ms * 1000;
    const qint64 hours = micros / 3'600'000'000LL;
    const qint64 minutes = micros / 60'000'000LL % 60;
    const qint64 seconds = micros / 1'000'000LL % 60;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(micros % 1'000'000LL, 6, 10, QLatin1Char('0'));
}

namespace {

// Matches the transport's rule for leaving out the authorization header, so "not blank" means that
// a token was really sent.
bool isBlank(const std::optional<QString>& token)
{
    return !token || token->trimmed().isEmpty();
}

// One attempt; a time-out becomes the client's own message when it has one.
QCoro::Task<HttpResponse> sendAttempt(JsonHttpClient* http, HttpRequest request, QString timeoutPrefix,
                                      QUrl namedAddress)
{
    // Read now, because request is moved from before the catch block needs it.
    const qint64 timeoutMs = request.timeoutMs;
    try {
        co_return co_await http->send(std::move(request));
    } catch (const HttpTimeoutError& error) {
        if (timeoutPrefix.isEmpty()) {
            throw;
        }
        // The text names namedAddress, while url() still gives the address that was called.
        throw HttpTimeoutError(timeoutPrefix + syncDurationText(timeoutMs) + QStringLiteral(" at ") +
                                   namedAddress.toString(),
                               error.url(), timeoutMs);
    }
}

}  // namespace

QCoro::Task<QByteArray> sendSyncExchange(JsonHttpClient* http, SyncAccessTokenProvider* tokens,
                                         SyncHttpExchange exchange)
{
    // Having no token does not end the exchange; the request then goes out without an
    // authorization header.
    const std::optional<QString> token = co_await tokens->getAccessToken();
    HttpRequest request{.method = exchange.method,
                        .url = exchange.url,
                        .body = exchange.body,
                        .bearerToken = token,
                        .timeoutMs = exchange.timeoutMs,
                        .maxResponseBytes = exchange.maxResponseBytes};
    // Passes a copy, since the same request may be needed for the resend.
    HttpResponse response = co_await sendAttempt(http, request, exchange.timeoutPrefix, exchange.namedAddress);

    // Without refreshOnForbidden a 403 goes straight to the error mapping below.
    const bool refused = response.statusCode == 401 || (exchange.refreshOnForbidden && response.statusCode == 403);
    if (refused && !isBlank(token)) {
        const std::optional<QString> fresh = co_await tokens->refreshAccessToken();
        // If the refresh yields nothing, the first refusal stays in response and is judged below.
        if (!isBlank(fresh)) {
            request.bearerToken = fresh;
            // Gets a full time-out of its own. A second refusal is not refreshed again.
            response = co_await sendAttempt(http, std::move(request), exchange.timeoutPrefix, exchange.namedAddress);
        }
    }

    const bool succeeded = exchange.anySuccessStatus ? response.isSuccess() : response.statusCode == 200;
    if (succeeded) {
        co_return std::move(response.body);
    }
    // Also reached by a 2xx other than 200, such as 204, when anySuccessStatus is false.
    if (std::exception_ptr typed =
            syncProtocolExceptionFromResponseBody(response.body, exchange.namedAddress, response.statusCode)) {
        std::rethrow_exception(typed);
    }
    throw SyncHttpStatusError(exchange.statusErrorPrefix, response.statusCode, exchange.namedAddress);
}

}  // namespace corvane
