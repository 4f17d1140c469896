// The one way the app speaks JSON over HTTP to the cloud service. Every
// client (account, sync, restore) sends through here, so the rules that keep
// a bearer token or a password safe hold in one place: no redirects, no plain
// http beyond this computer, a total time-out per attempt, a size limit, and
// nothing of a request's headers or body in a log line or an error text.
#pragma once

#include "core/utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>
#include <utility>

class QNetworkAccessManager;

namespace corvane {

class AppLogger;
class TimerFactory;

enum class HttpMethod { get, post };

using HttpHeaderList = QList<std::pair<QByteArray, QByteArray>>;

// Large enough for any account or sync page the service sends; a larger
// answer is refused before it is held in memory.
inline constexpr qint64 kDefaultMaxResponseBytes = 4 * 1024 * 1024;
inline constexpr qint64 kDefaultHttpTimeoutMs = 10'000;

struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    QUrl url{};
    // JSON text; a request with a body also sends "content-type".
    std::optional<QByteArray> body{};
    // Sent as "authorization: Bearer <trimmed>" when not blank after trimming.
    std::optional<QString> bearerToken{};
    // The account client sends "content-type" on its GET as well.
    bool contentTypeWithoutBody = false;
    // Bounds the whole attempt: connecting, sending and reading the answer.
    qint64 timeoutMs = kDefaultHttpTimeoutMs;
    qint64 maxResponseBytes = kDefaultMaxResponseBytes;
};

// Any answer with a status line, whatever the status (a 3xx included: the
// API uses no redirects, so one is never followed and callers judge it as the
// error status it is).
struct HttpResponse {
    int statusCode = 0;
    HttpHeaderList headers{};
    // The raw bytes as received, for the callers' error mapping.
    QByteArray body{};

    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
    std::optional<QByteArray> header(const QByteArray& name) const;  // case-insensitive
};

// Base of the failures where no usable answer came. what() is a sentence that
// names at most the scheme, host, port and path of the address.
class HttpError : public std::runtime_error {
public:
    HttpError(const QString& message, QUrl url);
    const QUrl& url() const { return url_; }

private:
    QUrl url_;
};

// Unreachable host, refused or dropped connection (also a body cut short).
class HttpConnectionError : public HttpError {
public:
    using HttpError::HttpError;
};

// The attempt did not finish within its time-out.
class HttpTimeoutError : public HttpError {
public:
    HttpTimeoutError(const QString& message, QUrl url, qint64 timeoutMs);
    qint64 timeoutMs() const { return timeoutMs_; }

private:
    qint64 timeoutMs_;
};

// The answer grew past the request's size limit.
class HttpResponseTooLargeError : public HttpError {
public:
    using HttpError::HttpError;
};

// Plain http to a host other than this computer, or not an http(s) address:
// refused before anything is sent.
class HttpInsecureAddressError : public HttpError {
public:
    using HttpError::HttpError;
};

// Any other transport failure (TLS, protocol, proxy).
class HttpTransportError : public HttpError {
public:
    using HttpError::HttpError;
};

// 127.0.0.0/8, ::1 and "localhost" (any case).
bool isLoopbackHost(const QString& host);
// https with a host, or http with a loopback host.
bool isPermittedApiAddress(const QUrl& url);
// Scheme, host, port and path only: no user info, query or fragment.
QString displayedAddress(const QUrl& url);

// Strict UTF-8: none for malformed input (QString::fromUtf8 would silently
// replace it). A leading U+FEFF is kept as part of the text.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);
// Strict UTF-8, then JSON; throws JsonFormatError for either failure.
OrderedJson decodeJsonBody(const QByteArray& body);

class JsonHttpClient {
public:
    // The manager must outlive the client; its redirect policy is set to
    // manual here. Failures are logged (address and kind only) to the logger.
    JsonHttpClient(QNetworkAccessManager& manager, TimerFactory& timers, AppLogger* logger = nullptr);

    // Sends one attempt. Returns every answer that has a status line; throws
    // the HttpError kinds above when none came.
    QCoro::Task<HttpResponse> send(HttpRequest request);

private:
    QNetworkAccessManager& manager_;
    TimerFactory& timers_;
    AppLogger* logger_;
};

}  // namespace corvane
