/*
 * Makes one HTTP attempt as a coroutine and ends it as an HttpResponse or as one of the HttpError
 * kinds. send checks the address, starts the request on the shared manager and suspends on a
 * ReplyWatch. Meanwhile lambdas on the reply and on a timer collect the body, or set a flag and
 * abort. Once resumed, it judges the outcome in a fixed order: reply gone, timed out, too large,
 * network error, then the answer itself. The free functions beside it hold the address rules and
 * the strict decoding of bodies.
 */
#include "infrastructure/network/json_http_client.h"

#include "core/utils/app_logger.h"
#include "core/utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QStringDecoder>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace corvane {

namespace {

const QString kCategory = QStringLiteral("network");

// Settles once a reply has finished or is gone (its manager was destroyed with
// the scope), so an awaiting coroutine is never left waiting for ever. The
// awaiting coroutine resumes from the event loop, never inside the reply's or
// the timer's signal, since it deletes both when it ends.
class ReplyWatch : public QObject {
    Q_OBJECT
public:
    explicit ReplyWatch(QNetworkReply* reply)
    {
        connect(reply, &QNetworkReply::finished, this, &ReplyWatch::settle);
        connect(reply, &QObject::destroyed, this, &ReplyWatch::settle);
    }
    bool settled() const { return settled_; }

signals:
    void done();

private:
    void settle()
    {
        // The first signal wins. A reply that finishes and is destroyed later would otherwise emit
        // done twice.
        if (!settled_) {
            settled_ = true;
            // settled_ is already true while done still waits in the event queue, so a time-out
            // firing in between can tell that the reply has ended.
            QMetaObject::invokeMethod(this, &ReplyWatch::done, Qt::QueuedConnection);
        }
    }
    bool settled_ = false;
};

enum class FailureKind { connection, transport };

// Splits errors into "could not reach the server" and the rest. The default also takes TLS
// failures, cancelled requests and NoError, the last of which matters when a reply ends without a
// status line.
FailureKind failureKindOf(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return FailureKind::connection;
    default:
        return FailureKind::transport;
    }
}

// Meant for errors that failureKindOf calls connection. The default words the ones without a
// sentence of their own, such as time-outs reported by the network and temporary failures.
QString connectionReason(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return QStringLiteral("the connection was refused");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return QStringLiteral("the connection was closed before the answer was complete");
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return QStringLiteral("the host was not found");
    default:
        return QStringLiteral("the network is unavailable");
    }
}

// Network-level errors (connection, proxy, TLS, a malformed answer) mean the
// answer is unusable even when a status line had arrived; the others are how
// Qt names statuses (400 is "invalid operation"), which the caller judges.
bool isStatusOnlyError(QNetworkReply::NetworkError error)
{
    // Qt numbers its network and proxy errors from 1 to 199. A TLS handshake failure (6) therefore
    // gives false, while NoError (0) and "content not found" for a 404 (203) give true. The two
    // protocol errors lie above that range and have to be named.
    const int code = static_cast<int>(error);
    return !(code >= 1 && code <= 199) && error != QNetworkReply::ProtocolUnknownError &&
           error != QNetworkReply::ProtocolFailure;
}

QByteArray methodName(HttpMethod method)
{
    return method == HttpMethod::post ? QByteArrayLiteral("POST") : QByteArrayLiteral("GET");
}

}  // namespace

std::optional<QByteArray> HttpResponse::header(const QByteArray& name) const
{
    // The first match wins when a header is repeated. A header that is present but empty gives an
    // empty value, not none.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

// The message is stored as UTF-8 for what(). The url is kept whole, whereas send builds its
// messages from displayedAddress.
HttpError::HttpError(const QString& message, QUrl url)
    : std::runtime_error(message.toStdString()), url_(std::move(url))
{
}

HttpTimeoutError::HttpTimeoutError(const QString& message, QUrl url, qint64 timeoutMs)
    : HttpError(message, std::move(url)), timeoutMs_(timeoutMs)
{
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool isPermittedApiAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QStringLiteral("https") || (scheme == QStringLiteral("http") && isLoopbackHost(url.host()));
}

QString displayedAddress(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes)
{
    // Stateless makes a sequence cut off at the end of the input an error. A stateful decoder
    // would hold it back and wait for more bytes.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // decode returns a lazy proxy and the conversion runs when it becomes a QString. The type must
    // stay spelled out, or hasError would be asked before anything was decoded.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

OrderedJson decodeJsonBody(const QByteArray& body)
{
    // The decoded text is dropped, since this is only a check; the parser gets the original bytes.
    if (!decodeUtf8Strict(body)) {
        throw JsonFormatError("The answer is not valid UTF-8 text.");
    }
    return parseJson(body);
}

JsonHttpClient::JsonHttpClient(QNetworkAccessManager& manager, TimerFactory& timers, AppLogger* logger)
    : manager_(manager), timers_(timers), logger_(logger)
{
    manager_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

// The request is taken by value so that the coroutine frame owns it. The lambdas below refer to it
// after the caller's expression has ended.
QCoro::Task<HttpResponse> JsonHttpClient::send(HttpRequest request)
{
    const QString address = displayedAddress(request.url);
    AppLogger& logger = logger_ != nullptr ? *logger_ : AppLogger::instance();
    const auto logFailure = [&logger, &request, &address](const QString& kind) {
        logger.warning(QStringLiteral("HTTP request failed"), kCategory,
                       {{QStringLiteral("method"), QString::fromLatin1(methodName(request.method))},
                        {QStringLiteral("address"), address},
                        {QStringLiteral("failure"), kind}});
    };

    // Comes before any request is built. As this is a coroutine, the caller sees the exception
    // when it awaits the task, not at the call.
    if (!isPermittedApiAddress(request.url)) {
        logFailure(QStringLiteral("refused address"));
        throw HttpInsecureAddressError(
            QStringLiteral("Refusing to send to %1: use an https address (plain http is allowed only to this "
                           "computer: 127.0.0.1, ::1 or localhost).")
                .arg(address),
            request.url);
    }

    QNetworkRequest networkRequest(request.url);
    // Set on the request as well, so the rule holds even if the shared manager's policy is changed
    // after construction.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setRawHeader("accept", "application/json");
    if (request.body || request.contentTypeWithoutBody) {
        networkRequest.setRawHeader("content-type", "application/json");
    }
    if (request.bearerToken) {
        const QString token = request.bearerToken->trimmed();
        if (!token.isEmpty()) {
            networkRequest.setRawHeader("authorization", "Bearer " + token.toUtf8());
        }
    }

    // The manager owns the reply and may be destroyed during the wait. QPointer then turns null
    // instead of dangling.
    QPointer<QNetworkReply> reply = request.method == HttpMethod::post
                                        ? manager_.post(networkRequest, request.body.value_or(QByteArray()))
                                        : manager_.get(networkRequest);
    // Also the context object of the lambdas below. They capture locals of this frame, and
    // destroying the watch cuts their connections, so a reply still awaiting deletion cannot call
    // into a frame that has ended.
    ReplyWatch watch(reply);
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;

    const auto abortTooLarge = [&] {
        // The flag must be set before abort, which finishes the reply with a "cancelled" error.
        // Without it the outcome would be reported as a transport failure.
        tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &watch, [&] {
        // Refuses an answer by its announced length, before its body is read. An answer without a
        // length is caught by the count in readyRead.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > request.maxResponseBytes) {
            abortTooLarge();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &watch, [&] {
        if (tooLarge || timedOut) {
            return;
        }
        // Checked before reading, so body never grows past the limit. With a limit of 100 and 90
        // bytes held, 10 more are accepted and 11 abort the request.
        if (body.size() + reply->bytesAvailable() > request.maxResponseBytes) {
            abortTooLarge();
            return;
        }
        body += reply->readAll();
    });
    std::unique_ptr<AppTimer> timer = timers_.createTimer(true);
    QObject::connect(timer.get(), &AppTimer::timeout, &watch, [&] {
        // An answer that finished just before the time-out is kept, even though the coroutine has
        // not resumed yet.
        if (reply && !watch.settled()) {
            timedOut = true;
            reply->abort();
        }
    });
    // Started once and not restarted by progress, so a server that trickles bytes cannot stretch
    // the attempt.
    timer->start(request.timeoutMs);

    // If the reply has not settled here, done has not been queued either, so the wait cannot miss
    // it.
    if (!watch.settled()) {
        co_await qCoro(&watch, &ReplyWatch::done);
    }
    timer->stop();

    // Must be the first check, because the steps below use the reply.
    if (!reply) {
        throw HttpConnectionError(QStringLiteral("The request to %1 ended because the connection was closed.")
                                      .arg(address),
                                  request.url);
    }
    // Releases the reply on each way out from here, whether by return or by throw.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(),
                                                                         [](QNetworkReply* r) { r->deleteLater(); });
    // Both flags are judged before reply->error(), which after an abort would only say that the
    // request was cancelled.
    if (timedOut) {
        logFailure(QStringLiteral("timed out"));
        throw HttpTimeoutError(QStringLiteral("The request to %1 did not finish within %2 ms.")
                                   .arg(address)
                                   .arg(request.timeoutMs),
                               request.url, request.timeoutMs);
    }
    if (tooLarge) {
        logFailure(QStringLiteral("answer too large"));
        throw HttpResponseTooLargeError(QStringLiteral("The answer from %1 is larger than %2 bytes.")
                                            .arg(address)
                                            .arg(request.maxResponseBytes),
                                        request.url);
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 has a valid status and a status-only error, so it goes on to be returned. A 200 whose
    // connection dropped midway has a status too, but fails here as a connection error.
    if (!isStatusOnlyError(error) || !status.isValid()) {
        if (failureKindOf(error) == FailureKind::connection) {
            logFailure(QStringLiteral("connection"));
            throw HttpConnectionError(
                QStringLiteral("Could not reach %1: %2.").arg(address, connectionReason(error)), request.url);
        }
        logFailure(QStringLiteral("transport"));
        throw HttpTransportError(QStringLiteral("The request to %1 failed (network error %2).")
                                     .arg(address)
                                     .arg(static_cast<int>(error)),
                                 request.url);
    }
    // Bytes may have arrived after the last readyRead was handled, so the remainder is read here
    // under the same limit.
    const QByteArray rest = reply->readAll();
    if (body.size() + rest.size() > request.maxResponseBytes) {
        logFailure(QStringLiteral("answer too large"));
        throw HttpResponseTooLargeError(QStringLiteral("The answer from %1 is larger than %2 bytes.")
                                            .arg(address)
                                            .arg(request.maxResponseBytes),
                                        request.url);
    }
    body += rest;

    HttpResponse response;
    response.statusCode = status.toInt();
    // Repeated headers stay separate entries in the order Qt lists them.
    for (const auto& pair : reply->rawHeaderPairs()) {
        response.headers.append(pair);
    }
    response.body = std::move(body);
    co_return response;
}

}  // namespace corvane

#include "json_http_client.moc"
