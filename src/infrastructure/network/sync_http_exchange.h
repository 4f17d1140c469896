// One request of the sync API with its token rules, shared by the sync
// clients: the bearer token from the client's source, one refresh and an
// identical resend when the server refuses a token that was sent, every
// attempt bounded on its own, and a failed status turned into the typed
// sync error its body names or the client's generic error.
#pragma once

#include "infrastructure/network/json_http_client.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace corvane {

class SyncAccessTokenProvider;

// A sync answer whose status is not a success and whose body names no known
// sync error: "<what> failed with HTTP <status> at <address>".
class SyncHttpStatusError : public std::runtime_error {
public:
    SyncHttpStatusError(const QString& prefix, int statusCode, QUrl uri);
    int statusCode() const { return statusCode_; }
    const QUrl& uri() const { return uri_; }

private:
    int statusCode_;
    QUrl uri_;
};

// A sync client built with an address it cannot use; what() is the message,
// the parameter and the address are kept beside it.
class SyncClientAddressError : public std::invalid_argument {
public:
    SyncClientAddressError(const QString& message, QString parameterName, QUrl address);
    const QString& parameterName() const { return parameterName_; }
    const QUrl& address() const { return address_; }

private:
    QString parameterName_;
    QUrl address_;
};

// Throws SyncClientAddressError unless the address is http(s) with a host.
void requireSyncClientAddress(const QUrl& address, const QString& parameterName, const QString& message);

// Sync answers can carry a page of full snapshots with long prompt texts, far
// past what an account answer needs.
inline constexpr qint64 kSyncMaxResponseBytes = 64LL * 1024 * 1024;

// A duration as "H:MM:SS.ffffff" (10 s is "0:00:10.000000").
QString syncDurationText(qint64 ms);

struct SyncHttpExchange {
    HttpMethod method = HttpMethod::post;
    QUrl url{};
    std::optional<QByteArray> body{};
    // Whether 403, like 401, counts as a refused token.
    bool refreshOnForbidden = false;
    // Exactly 200 when false; any 2xx when true.
    bool anySuccessStatus = false;
    qint64 timeoutMs = kDefaultHttpTimeoutMs;
    // "sync push request timed out after " and the like; when empty, the
    // transport's own time-out error passes through.
    QString timeoutPrefix{};
    // "sync push failed with HTTP " and the like.
    QString statusErrorPrefix{};
    // The address the time-out and generic errors name.
    QUrl namedAddress{};
    qint64 maxResponseBytes = kSyncMaxResponseBytes;
};

// The body of a successful answer. Throws the typed sync errors,
// SyncHttpStatusError, HttpTimeoutError and the other transport failures.
// The client and the token source must outlive the call.
QCoro::Task<QByteArray> sendSyncExchange(JsonHttpClient* http, SyncAccessTokenProvider* tokens,
                                         SyncHttpExchange exchange);

}  // namespace corvane
