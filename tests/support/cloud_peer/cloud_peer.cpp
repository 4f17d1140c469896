/*
 * Runs an in-process HTTP/1.1 server on the loopback address that plays the account, legal and
 * sync service for tests. Bytes from each socket are gathered until one request is complete. It is
 * then stamped with the injected clock, counted and logged, and answered either by a scripted
 * fault or by the handler its route names. Handlers share in-memory accounts and token records,
 * and hand sync bodies to a separate sync object once the caller's token has been checked. Faults
 * and revocations are keyed by method and path, and take effect on requests that arrive after they
 * are set.
 */
#include "support/cloud_peer/cloud_peer.h"

#include "application/services/legal_document_catalog.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUuid>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <stdexcept>

namespace corvane::testing {

namespace {

// Counted from the last code sent, and registration counts as a send, so a resend straight after
// registering is refused too.
constexpr qint64 kResendCooldownMs = 60'000;

// A status not listed still gets a phrase, so a scripted fault may use any number and the status
// line keeps its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// A negative length leaves "Content-Length" out: the body ends with the connection.
QByteArray statusAndHeaders(int status, const HttpHeaderList& headers, qint64 contentLength)
{
    // The headers are written as given, without escaping or checks for duplicates, so a scripted
    // fault can send whatever header values a test needs.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
    }
    if (contentLength >= 0) {
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    }
    // Each connection carries a single request, so the client is told not to reuse it. The blank
    // line ends the head, and body bytes may follow directly.
    head += "Connection: close\r\n\r\n";
    return head;
}

// A missing key and a value that is not a string give the same empty result, so callers treat a
// wrong type as an absent field.
std::optional<QString> textField(const OrderedJson& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string()) {
        return std::nullopt;
    }
    return fromJsonString(*it);
}

std::optional<OrderedJson> jsonObject(const QByteArray& bytes)
{
    // The strict check comes before parsing, so a body with malformed UTF-8 is refused as a whole
    // and no handler sees a partly decoded string.
    if (!decodeUtf8Strict(bytes)) {
        return std::nullopt;
    }
    auto json = tryParseJson(bytes);
    // Valid JSON of another kind, such as an array or a bare number, is refused here, so handlers
    // can look up keys without checking the type again.
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    return json;
}

}  // namespace

// Names are compared without regard to case, as HTTP requires. When a header is repeated, the
// value that arrived first is returned.
std::optional<QByteArray> PeerRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

// Nothing listens until start() is called, so accounts, faults and revocations can be set up
// before the first request can arrive.
CloudPeer::CloudPeer(TimerFactory& timers, const Clock& clock, QObject* parent)
    : QObject(parent), timers_(timers), clock_(clock), server_(std::make_unique<QTcpServer>()), sync_(clock)
{
    connect(server_.get(), &QTcpServer::newConnection, this, &CloudPeer::acceptConnections);
}

// Defined here, where QTcpServer is a complete type, because the unique_ptr member needs that to
// delete the server.
CloudPeer::~CloudPeer() = default;

// Port 0 lets the system choose a free port. Throws when the port cannot be bound, in which case
// the stored port is left as it was.
void CloudPeer::start(quint16 port)
{
    if (!server_->listen(QHostAddress::LocalHost, port)) {
        throw std::runtime_error("The cloud peer could not listen: " + server_->errorString().toStdString());
    }
    // The real port is kept rather than the requested one. The URLs are built from it, and
    // resumeListening() binds it again after an outage.
    port_ = server_->serverPort();
}

quint16 CloudPeer::port() const
{
    return port_;
}

QUrl CloudPeer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl CloudPeer::url(const QString& path) const
{
    QUrl result = baseUrl();
    result.setPath(path);
    return result;
}

// Call this after start(), since the URLs carry the port that was bound then.
SyncEndpointSettings CloudPeer::endpointSettings() const
{
    return {.syncPushUrl = url(QStringLiteral("/api/v1/sync/push")).toString(),
            .syncPullUrl = url(QStringLiteral("/api/v1/sync/pull")).toString(),
            .authSessionKeyNamespace = {}};
}

void CloudPeer::scriptFault(const QByteArray& method, const QString& path, PeerFault fault)
{
    faults_[{method, path}].push_back(std::move(fault));
}

// Only new connections are turned away. Sockets already accepted belong to the peer, not to the
// server, so answers in progress carry on.
void CloudPeer::stopListening()
{
    server_->close();
}

// Binds the same port as before, so URLs handed out earlier work again. Does nothing if the server
// is still listening, and throws like start() if the port has been taken meanwhile.
void CloudPeer::resumeListening()
{
    if (!server_->isListening()) {
        start(port_);
    }
}

std::map<qint64, int> CloudPeer::requestsPerMinute(const QByteArray& method, const QString& path) const
{
    std::map<qint64, int> minutes;
    if (auto it = meter_.find({method, path}); it != meter_.end()) {
        for (qint64 at : it->second) {
            // Minutes are fixed slices of the clock, not a sliding window: a request at 59,999 ms
            // falls in minute 0 and one at 60,000 ms in minute 1. Minutes without requests have no
            // entry.
            ++minutes[at / 60'000];
        }
    }
    return minutes;
}

// Counts requests received at sinceMs or later, the bound itself included. Faulted requests count
// as well, because handle() meters before it looks for a fault.
int CloudPeer::requestCount(const QByteArray& method, const QString& path, qint64 sinceMs) const
{
    const auto it = meter_.find({method, path});
    if (it == meter_.end()) {
        return 0;
    }
    return int(std::count_if(it->second.begin(), it->second.end(), [sinceMs](qint64 at) { return at >= sinceMs; }));
}

// Gives the highest count in one clock minute, or 0 for a route never called. A burst across a
// boundary is split: ten requests at 59,000 ms and ten at 61,000 ms give 10, not 20.
int CloudPeer::busiestMinute(const QByteArray& method, const QString& path) const
{
    int most = 0;
    for (const auto& [minute, count] : requestsPerMinute(method, path)) {
        most = std::max(most, count);
    }
    return most;
}

// Lists each route once, however often it was called. Paths that were answered with 404 appear
// too, since metering happens before routing.
std::vector<std::pair<QByteArray, QString>> CloudPeer::meteredRoutes() const
{
    std::vector<std::pair<QByteArray, QString>> routes;
    for (const auto& [route, times] : meter_) {
        routes.push_back(route);
    }
    return routes;
}

// Arms a single revocation that handle() uses up on the next matching request. It hits the tokens
// of every account, not just the caller's. Arming the same route again before then replaces the
// earlier choice about refresh tokens.
void CloudPeer::revokeOnNextRequest(const QByteArray& method, const QString& path, bool refreshTokensToo)
{
    revocations_[{method, path}] = refreshTokensToo;
}

void CloudPeer::acceptConnections()
{
    // Several connections may be waiting when the signal arrives, so the queue is drained rather
    // than taking one socket per signal.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // The server owns the sockets it hands out. Taking them over ties their life to the peer
        // instead, and the disconnect handler below deletes them sooner.
        socket->setParent(this);
        buffers_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Removing the entry does nothing if the request was already complete, because
            // readFrom() has dropped it by then. Deletion is deferred because the socket is still
            // emitting its signal.
            buffers_.remove(socket);
            socket->deleteLater();
        });
    }
}

// Called whenever bytes arrive, which may be any slice of a request. It parses the buffer from the
// start each time and returns without side effects on the rest of the peer until the head and the
// whole body are present.
void CloudPeer::readFrom(QTcpSocket* socket)
{
    auto it = buffers_.find(socket);
    if (it == buffers_.end()) {
        // The buffer is gone once a request has been taken, so anything the client sends
        // afterwards is read and thrown away rather than treated as a second request.
        socket->readAll();
        return;
    }
    QByteArray& buffer = *it;
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        return;
    }
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    // value() gives an empty array for a missing part, so a malformed request line leads to an
    // empty method or path and a 404 instead of an out-of-range access. trimmed() also removes the
    // '\r' left by splitting at '\n'.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    PeerRequest request;
    request.method = requestLine.value(0);
    const QByteArray target = requestLine.value(1);
    const qsizetype queryStart = target.indexOf('?');
    // The query is cut off so that routes, faults and counts are keyed by the bare path. Percent
    // escapes stay as sent, which syncRestore() relies on.
    request.path = QString::fromLatin1(queryStart < 0 ? target : target.left(queryStart));
    request.query = queryStart < 0 ? QString() : QString::fromLatin1(target.mid(queryStart + 1));
    qint64 contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            contentLength = value.toLongLong();
        }
    }
    // The 4 is the blank line "\r\n\r\n" after the head. With the head ending at 40 and a length
    // of 10, the request is complete at 54 bytes. A request without Content-Length counts as
    // having no body.
    if (buffer.size() < headEnd + 4 + contentLength) {
        return;
    }
    // The body must be copied out before the next line, as erasing the entry destroys the buffer
    // it is read from.
    request.body = buffer.mid(headEnd + 4, contentLength);
    buffers_.erase(it);  // one request per connection: every answer closes it
    handle(socket, std::move(request));
}

// The order of steps matters: the request is stamped and metered, pending revocations fire, the
// request is logged, and only then is an answer chosen. So a faulted request is counted too, and a
// revocation already applies to the request that triggers it.
void CloudPeer::handle(QTcpSocket* socket, PeerRequest request)
{
    request.receivedAtMs = clock_.nowMs();
    meter_[{request.method, request.path}].push_back(request.receivedAtMs);
    if (auto revocation = revocations_.find({request.method, request.path}); revocation != revocations_.end()) {
        const bool refreshTokensToo = revocation->second;
        // Erased before use so that it fires once. The flag was copied out first because the entry
        // is gone after this line.
        revocations_.erase(revocation);
        for (auto& [token, record] : accessTokens_) {
            // Records are marked, not removed, so refresh() can tell a revoked token from one that
            // was never issued.
            record.revoked = true;
        }
        if (refreshTokensToo) {
            for (auto& [token, record] : refreshTokens_) {
                record.revoked = true;
            }
        }
    }
    requests_.append(request);
    auto scripted = faults_.find({request.method, request.path});
    // A queue for the exact path wins. Wildcards are tried only when that queue is missing or used
    // up, and the first one with the same method, a matching ending and faults left is taken. An
    // emptied queue stays in the map, which is why emptiness is checked as well.
    if (scripted == faults_.end() || scripted->second.empty()) {
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->first.first == request.method && it->first.second.startsWith(QLatin1Char('*'))
                && request.path.endsWith(it->first.second.mid(1)) && !it->second.empty()) {
                scripted = it;
                break;
            }
        }
    }
    if (scripted != faults_.end() && !scripted->second.empty()) {
        // Works on a copy because the queue entry may be erased just below, and a delayed answer
        // needs the fault long after that.
        PeerFault fault = scripted->second.front();
        // The count is how many requests the fault answers: with 3, the third use brings it to 0
        // and the next fault in the queue takes over. A count of 1 or less gives a single use.
        if (--scripted->second.front().count <= 0) {
            scripted->second.erase(scripted->second.begin());
        }
        if (fault.realAnswer) {
            // The handler runs now even if the answer is delayed or cut short. Its effects, such
            // as a rotated refresh token or a pushed change, therefore stand although the client
            // may never read the reply.
            Answer answer = route(request);
            fault.status = answer.status;
            fault.headers = std::move(answer.headers);
            fault.body = std::move(answer.body);
        }
        if (fault.lateMs > 0) {
            std::unique_ptr<AppTimer> timer = timers_.createTimer(true);
            AppTimer* raw = timer.release();
            // Ownership passes from the smart pointer to the socket, so a client that hangs up
            // takes the pending timer with it.
            raw->setParent(socket);
            QPointer<QTcpSocket> guard(socket);
            connect(raw, &AppTimer::timeout, this, [this, guard, fault] {
                if (guard) {
                    writeFault(guard, fault);
                }
            });
            raw->start(fault.lateMs);
            return;
        }
        writeFault(socket, fault);
        return;
    }
    writeAnswer(socket, route(request));
}

void CloudPeer::writeAnswer(QTcpSocket* socket, const Answer& answer)
{
    socket->write(statusAndHeaders(answer.status, answer.headers, answer.body.size()));
    socket->write(answer.body);
    // Qt sends what is still queued before it closes, so the answer is not cut off by
    // disconnecting right after the write.
    socket->disconnectFromHost();
}

void CloudPeer::writeFault(QTcpSocket* socket, const PeerFault& fault)
{
    // The announced length is that of the full body even when the fault cuts it. With 1,000 bytes
    // cut after 400, the client is promised 1,000 and gets 400, which looks to it like a broken
    // transfer. With the length left out, the close marks the end.
    socket->write(statusAndHeaders(fault.status, fault.headers, fault.omitContentLength ? -1 : fault.body.size()));
    if (fault.dripBytes > 0) {
        dripNext(socket, fault, 0);
        return;
    }
    // A cut point beyond the end of the body is limited to its size, so the whole body is sent and
    // the byte counter stays true.
    const qint64 end = fault.cutAfterBodyBytes ? std::min<qint64>(*fault.cutAfterBodyBytes, fault.body.size())
                                               : fault.body.size();
    socket->write(fault.body.left(end));
    faultBodyBytesWritten_ += end;
    socket->disconnectFromHost();
}

// Sends one piece and sets a timer that calls this method again from the new offset. With a body
// of 10 and pieces of 4 it sends 4, 4 and 2 bytes, then closes. The fault is taken by value
// because each timer keeps its own copy between pieces.
void CloudPeer::dripNext(QTcpSocket* socket, PeerFault fault, qint64 offset)
{
    const qint64 end = fault.cutAfterBodyBytes ? std::min<qint64>(*fault.cutAfterBodyBytes, fault.body.size())
                                               : fault.body.size();
    const qint64 piece = std::min(fault.dripBytes, end - offset);
    socket->write(fault.body.mid(offset, piece));
    // Pushes the piece out at once, so that the client gets it now rather than joined to a later
    // one.
    socket->flush();
    faultBodyBytesWritten_ += piece;
    offset += piece;
    if (offset >= end) {
        socket->disconnectFromHost();
        return;
    }
    std::unique_ptr<AppTimer> timer = timers_.createTimer(true);
    AppTimer* raw = timer.release();
    raw->setParent(socket);
    QPointer<QTcpSocket> guard(socket);
    connect(raw, &AppTimer::timeout, this, [this, guard, fault, offset, raw] {
        // Every piece uses a new timer. Without this they would pile up on the socket until the
        // connection ended.
        raw->deleteLater();
        // The client may have gone away between pieces. The drip then stops, and the bytes not
        // sent are left out of the counter.
        if (guard && guard->state() == QAbstractSocket::ConnectedState) {
            dripNext(guard, fault, offset);
        }
    });
    raw->start(fault.dripIntervalMs);
}

// Looks up the method and path together, so a known path with the wrong method gets 404 as well,
// not 405.
CloudPeer::Answer CloudPeer::route(const PeerRequest& request)
{
    using Handler = Answer (CloudPeer::*)(const PeerRequest&);
    static const std::map<std::pair<QByteArray, QString>, Handler> routes{
        {{"POST", QStringLiteral("/api/v1/auth/register")}, &CloudPeer::registerAccount},
        {{"POST", QStringLiteral("/api/v1/auth/login")}, &CloudPeer::login},
        {{"POST", QStringLiteral("/api/v1/auth/refresh")}, &CloudPeer::refresh},
        {{"POST", QStringLiteral("/api/v1/auth/logout")}, &CloudPeer::logout},
        {{"POST", QStringLiteral("/api/v1/auth/email-verification/confirm")}, &CloudPeer::confirmEmailVerification},
        {{"POST", QStringLiteral("/api/v1/auth/email-verification/resend")}, &CloudPeer::resendEmailVerification},
        {{"POST", QStringLiteral("/api/v1/auth/password-reset/request")}, &CloudPeer::requestPasswordReset},
        {{"POST", QStringLiteral("/api/v1/auth/password-reset/confirm")}, &CloudPeer::confirmPasswordReset},
        {{"GET", QStringLiteral("/api/v1/legal/status")}, &CloudPeer::legalStatus},
        {{"POST", QStringLiteral("/api/v1/legal/acceptance")}, &CloudPeer::legalAcceptance},
        {{"POST", QStringLiteral("/api/v1/account/deletion-requests")}, &CloudPeer::accountDeletionRequest},
        {{"POST", QStringLiteral("/api/v1/sync/push")}, &CloudPeer::syncPush},
        {{"POST", QStringLiteral("/api/v1/sync/pull")}, &CloudPeer::syncPull},
        {{"GET", QStringLiteral("/api/v1/sync/state")}, &CloudPeer::syncState},
    };
    // Restore paths hold an id, so they cannot be keys in the exact table. They are matched by
    // prefix first, and syncRestore() takes the rest apart.
    if (request.method == "POST" && request.path.startsWith(QStringLiteral("/api/v1/sync/restore-reset/"))) {
        return syncRestore(request);
    }
    const auto it = routes.find({request.method, request.path});
    if (it == routes.end()) {
        return errorAnswer(404, QStringLiteral("not_found"), QStringLiteral("There is no such endpoint."));
    }
    return (this->*(it->second))(request);
}

CloudPeer::Answer CloudPeer::jsonAnswer(int status, const OrderedJson& body) const
{
    return {.status = status, .headers = {{"Content-Type", "application/json"}}, .body = dumpJson(body)};
}

// Writes the same error in the shape the test has selected, so that a client can be tried against
// each. Account and legal handlers answer this way, while the sync handlers keep their own
// errorCode and errorMessage fields whatever the shape.
CloudPeer::Answer CloudPeer::errorAnswer(int status, const QString& code, const QString& message,
                                         std::optional<int> retryAfterSeconds) const
{
    OrderedJson error = OrderedJson::object();
    switch (errorShape_) {
    case PeerErrorShape::flat:
        error["error"] = toJsonString(code);
        error["message"] = toJsonString(message);
        if (retryAfterSeconds) {
            error["retryAfterSeconds"] = *retryAfterSeconds;
        }
        break;
    case PeerErrorShape::nested: {
        OrderedJson inner = {{"code", toJsonString(code)}, {"message", toJsonString(message)}};
        if (retryAfterSeconds) {
            inner["retryAfterSeconds"] = *retryAfterSeconds;
        }
        error["error"] = inner;
        break;
    }
    case PeerErrorShape::list: {
        OrderedJson inner = {{"code", toJsonString(code)}, {"message", toJsonString(message)}};
        if (retryAfterSeconds) {
            // This shape also differs in the name and type of the delay: 30 seconds are sent as
            // the string "30" under a snake_case key, where the other shapes send a number.
            inner["retry_after_seconds"] = std::to_string(*retryAfterSeconds);
        }
        error["errors"] = OrderedJson::array({inner});
        break;
    }
    }
    return jsonAnswer(status, error);
}

// Always UTC with milliseconds: 0 becomes "1970-01-01T00:00:00.000Z".
QString CloudPeer::isoTime(qint64 ms) const
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString CloudPeer::nextId(const char* prefix)
{
    ++serial_;
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString CloudPeer::nextCode()
{
    // The upper bound is excluded, so codes run from 100000 to 999999 and have six digits without
    // a leading zero.
    return QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
}

// Creates an account that can log in and sync at once, skipping the verification code and legal
// steps. An account already stored under the address is replaced and the new one has other ids, so
// tokens of the old one no longer lead to an account.
void CloudPeer::addVerifiedAccount(const QString& email, const QString& password)
{
    PeerAccount account;
    account.userId = nextId("user-");
    account.accountId = nextId("account-");
    account.email = email;
    account.password = password;
    account.verified = true;
    account.acceptedTermsVersion = QString::fromLatin1(LegalDocumentCatalog::kTermsVersion);
    account.acceptedPrivacyVersion = QString::fromLatin1(LegalDocumentCatalog::kPrivacyVersion);
    account.acceptedAtMs = clock_.nowMs();
    // Accounts are keyed by the trimmed, lower-case address, and every lookup must normalise the
    // same way. The address as typed is kept in the record for answers.
    accounts_[email.trimmed().toLower()] = account;
}

const PeerAccount* CloudPeer::account(const QString& email) const
{
    const auto it = accounts_.find(email.trimmed().toLower());
    return it == accounts_.end() ? nullptr : &it->second;
}

// Stands in for reading the mail. The result is empty for an unknown address and once the code has
// been used.
QString CloudPeer::verificationCode(const QString& email) const
{
    const PeerAccount* found = account(email);
    return found ? found->verificationCode : QString();
}

QString CloudPeer::passwordResetCode(const QString& email) const
{
    const PeerAccount* found = account(email);
    return found ? found->passwordResetCode : QString();
}

// Includes revoked and expired tokens, as records are never removed. Access tokens come first,
// then refresh tokens.
QStringList CloudPeer::issuedTokens() const
{
    QStringList tokens;
    for (const auto& [token, record] : accessTokens_) {
        tokens.append(token);
    }
    for (const auto& [token, record] : refreshTokens_) {
        tokens.append(token);
    }
    return tokens;
}

bool CloudPeer::isAccessTokenValid(const QString& token) const
{
    const auto it = accessTokens_.find(token);
    // A token ends at its expiry instant: one that expires at 5,000 ms is valid at 4,999 and no
    // longer at 5,000.
    return it != accessTokens_.end() && !it->second.revoked && it->second.expiresAtMs > clock_.nowMs();
}

// Ends all sessions of one account on every device by marking both its access and refresh tokens.
// An unknown address is ignored.
void CloudPeer::revokeSessions(const QString& email)
{
    const PeerAccount* found = account(email);
    if (!found) {
        return;
    }
    for (auto* tokens : {&accessTokens_, &refreshTokens_}) {
        for (auto& [token, record] : *tokens) {
            if (record.accountId == found->accountId) {
                record.revoked = true;
            }
        }
    }
}

// Leaves the sessions alone, so the account stays signed in but its next push, pull or restore is
// answered with 428 until it accepts again.
void CloudPeer::withdrawLegalAcceptance(const QString& email)
{
    const auto found = accounts_.find(email.trimmed().toLower());
    if (found != accounts_.end()) {
        found->second.acceptedTermsVersion.reset();
        found->second.acceptedPrivacyVersion.reset();
        found->second.acceptedAtMs.reset();
    }
}

bool CloudPeer::hasCurrentLegalAcceptance(const PeerAccount& account) const
{
    // An acceptance that was never given is an empty optional and equals no version, so it counts
    // as not accepted.
    return account.acceptedTermsVersion == QLatin1String(LegalDocumentCatalog::kTermsVersion) &&
           account.acceptedPrivacyVersion == QLatin1String(LegalDocumentCatalog::kPrivacyVersion);
}

// Returns nothing when the payload matches, otherwise a message naming the first field that
// differs. Registration and the acceptance endpoint share it, so both demand the same five values.
std::optional<QString> CloudPeer::legalPayloadProblem(const OrderedJson& payload)
{
    if (!payload.is_object()) {
        return QStringLiteral("The legal acceptance must be an object.");
    }
    const std::pair<const char*, const char*> expected[] = {
        {"termsVersion", LegalDocumentCatalog::kTermsVersion},
        {"privacyVersion", LegalDocumentCatalog::kPrivacyVersion},
        {"termsDocumentHash", LegalDocumentCatalog::kTermsDocumentHash},
        {"privacyDocumentHash", LegalDocumentCatalog::kPrivacyDocumentHash},
        {"acceptanceTextHash", LegalDocumentCatalog::kAcceptanceTextHash},
    };
    for (const auto& [key, value] : expected) {
        // A missing or non-string field comes back empty and differs from any expected value, so
        // it is reported like a wrong one.
        if (textField(payload, key) != QString::fromLatin1(value)) {
            return QStringLiteral("The accepted %1 does not match the current documents.").arg(QLatin1String(key));
        }
    }
    return std::nullopt;
}

// Issues a new access and refresh token for one device and builds the body that login and refresh
// share. Tokens issued earlier are not touched here, so ending them is up to the caller.
OrderedJson CloudPeer::sessionPayload(PeerAccount& account, const QString& clientDeviceId)
{
    QString deviceId;
    for (const auto& [id, client] : account.devices) {
        // A client id seen before keeps its device id, so signing in again on the same device does
        // not register a second one.
        if (client == clientDeviceId) {
            deviceId = id;
        }
    }
    if (deviceId.isEmpty()) {
        deviceId = nextId("device-");
        account.devices[deviceId] = clientDeviceId;
    }
    const qint64 now = clock_.nowMs();
    const PeerTokenRecord access{nextId("at-"), account.accountId, deviceId, now + accessTokenLifetimeMs_, false};
    const PeerTokenRecord refresh{nextId("rt-"), account.accountId, deviceId, now + refreshTokenLifetimeMs_, false};
    accessTokens_[access.token] = access;
    refreshTokens_[refresh.token] = refresh;
    return {
        {"accessToken", toJsonString(access.token)},
        {"refreshToken", toJsonString(refresh.token)},
        {"accessTokenExpiresAt", toJsonString(isoTime(access.expiresAtMs))},
        {"refreshTokenExpiresAt", toJsonString(isoTime(refresh.expiresAtMs))},
        {"user",
         {{"id", toJsonString(account.userId)},
          {"email", toJsonString(account.email)},
          {"displayName", toJsonString(account.displayName)}}},
        {"account", {{"id", toJsonString(account.accountId)}}},
        {"device",
         {{"id", toJsonString(deviceId)}, {"clientDeviceId", toJsonString(clientDeviceId)}, {"platform", "MACOS"}}},
    };
}

// Returns null for a missing or differently formed header, for an unknown, revoked or expired
// token, and when the account is gone. Callers answer all of these with the same 401.
PeerAccount* CloudPeer::accountForAccessToken(const PeerRequest& request)
{
    const QByteArray header = request.header("authorization").value_or(QByteArray());
    if (!header.startsWith("Bearer ")) {
        return nullptr;
    }
    // Skips the seven characters of "Bearer ". The scheme is matched with its exact case.
    const QString token = QString::fromUtf8(header.mid(7));
    if (!isAccessTokenValid(token)) {
        return nullptr;
    }
    // at() cannot throw here, because the validity check above has already found the token.
    const QString accountId = accessTokens_.at(token).accountId;
    for (auto& [email, account] : accounts_) {
        if (account.accountId == accountId) {
            return &account;
        }
    }
    return nullptr;
}

// The first failing check decides the answer: body, address, password, duplicate, then legal
// acceptance. Nothing is stored until all have passed, so a refused registration leaves the
// address free. No tokens are issued, as the address must be verified before login.
CloudPeer::Answer CloudPeer::registerAccount(const PeerRequest& request)
{
    const auto body = jsonObject(request.body);
    if (!body) {
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("Bad request."));
    }
    const QString email = textField(*body, "email").value_or(QString()).trimmed();
    const QString password = textField(*body, "password").value_or(QString());
    if (!email.contains(QLatin1Char('@'))) {
        return errorAnswer(422, QStringLiteral("invalid_email"), QStringLiteral("Enter a valid email address."));
    }
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    if (password.size() < 8 || password.size() > 128) {
        return errorAnswer(422, QStringLiteral("password_validation_failed"),
                           QStringLiteral("The password must be 8 to 128 characters long."));
    }
    if (account(email)) {
        return errorAnswer(409, QStringLiteral("email_already_registered"),
                           QStringLiteral("An account already exists for that email address."));
    }
    PeerAccount created;
    // Acceptance may be left out, and the account then meets 428 at its first sync. If the key is
    // present it must match in full, so even a null value is refused.
    if (const auto legal = body->find("legalAcceptance"); legal != body->end()) {
        if (const auto problem = legalPayloadProblem(*legal)) {
            return errorAnswer(400, QStringLiteral("legal_document_mismatch"), *problem);
        }
        created.acceptedTermsVersion = QString::fromLatin1(LegalDocumentCatalog::kTermsVersion);
        created.acceptedPrivacyVersion = QString::fromLatin1(LegalDocumentCatalog::kPrivacyVersion);
        created.acceptedAtMs = clock_.nowMs();
    }
    created.userId = nextId("user-");
    created.accountId = nextId("account-");
    created.email = email;
    created.password = password;
    created.displayName = textField(*body, "displayName").value_or(QString()).trimmed();
    created.verificationCode = nextCode();
    created.verificationSentAtMs = clock_.nowMs();
    accounts_[email.toLower()] = created;
    return jsonAnswer(201, {{"status", "verification_required"}, {"email", toJsonString(email)}});
}

CloudPeer::Answer CloudPeer::login(const PeerRequest& request)
{
    const auto body = jsonObject(request.body);
    if (!body) {
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("Bad request."));
    }
    const auto found = accounts_.find(textField(*body, "email").value_or(QString()).trimmed().toLower());
    // A missing password gives an empty optional, which differs from every stored password, so it
    // fails like a wrong one. Unknown addresses get the same answer.
    if (found == accounts_.end() || found->second.password != textField(*body, "password")) {
        return errorAnswer(401, QStringLiteral("invalid_credentials"), QStringLiteral("Unauthorized."));
    }
    PeerAccount& account = found->second;
    // Checked only after the password, so the state of an account is told just to a caller who
    // knows its credentials.
    if (!account.verified) {
        return errorAnswer(403, QStringLiteral("email_not_verified"), QStringLiteral("Forbidden."));
    }
    if (!account.deletionRequestIds.empty()) {
        return errorAnswer(423, QStringLiteral("account_deletion_requested"), QStringLiteral("Locked."));
    }
    return jsonAnswer(200, sessionPayload(account, textField(*body, "clientDeviceId").value_or(QString())));
}

// Exchanges a refresh token for a new pair, and each token works once. Expiry is tested before
// revocation, so a rotated token used again after it has expired gets a plain 401 and leaves the
// other sessions alone.
CloudPeer::Answer CloudPeer::refresh(const PeerRequest& request)
{
    const auto body = jsonObject(request.body);
    const QString token = body ? textField(*body, "refreshToken").value_or(QString()) : QString();
    const auto found = refreshTokens_.find(token);
    if (found == refreshTokens_.end() || found->second.expiresAtMs <= clock_.nowMs()) {
        return errorAnswer(401, QStringLiteral("invalid_refresh_token"), QStringLiteral("Unauthorized."));
    }
    if (found->second.revoked) {
        // A rotated token used again means it leaked: end every session of the account.
        for (auto& [email, account] : accounts_) {
            if (account.accountId == found->second.accountId) {
                revokeSessions(email);
            }
        }
        return errorAnswer(401, QStringLiteral("invalid_refresh_token"), QStringLiteral("Unauthorized."));
    }
    // The old token is marked rather than deleted, as its later reuse is what triggers the branch
    // above.
    found->second.revoked = true;
    ++refreshCount_;
    for (auto& [email, account] : accounts_) {
        if (account.accountId == found->second.accountId) {
            // Passing on the client id stored for the device makes sessionPayload() find the same
            // device id again, so refreshing stays on one device.
            return jsonAnswer(200, sessionPayload(account, account.devices[found->second.deviceId]));
        }
    }
    return errorAnswer(401, QStringLiteral("invalid_refresh_token"), QStringLiteral("Unauthorized."));
}

// Needs only the refresh token, not a valid access token, and answers 204 even if the token is
// unknown. Sessions on the account's other devices go on.
CloudPeer::Answer CloudPeer::logout(const PeerRequest& request)
{
    const auto body = jsonObject(request.body);
    const QString token = body ? textField(*body, "refreshToken").value_or(QString()) : QString();
    const auto found = refreshTokens_.find(token);
    if (found != refreshTokens_.end()) {
        found->second.revoked = true;
        for (auto& [access, record] : accessTokens_) {
            if (record.accountId == found->second.accountId && record.deviceId == found->second.deviceId) {
                record.revoked = true;
            }
        }
    }
    return {.status = 204};
}

CloudPeer::Answer CloudPeer::confirmEmailVerification(const PeerRequest& request)
{
    const auto body = jsonObject(request.body);
    if (!body) {
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("Bad request."));
    }
    const auto found = accounts_.find(textField(*body, "email").value_or(QString()).trimmed().toLower());
    // The empty check is needed because an absent code also reads as empty: without it, a request
    // with no code would match an account that has none pending.
    if (found == accounts_.end() || found->second.verificationCode.isEmpty() ||
        found->second.verificationCode != textField(*body, "code").value_or(QString()).trimmed()) {
        return errorAnswer(400, QStringLiteral("invalid_verification_code"),
                           QStringLiteral("The verification code is not valid."));
    }
    found->second.verified = true;
    // Makes the code good for one use, so confirming a second time gives 400.
    found->second.verificationCode.clear();
    return jsonAnswer(200, {{"status", "verified"}, {"email", toJsonString(found->second.email)}});
}

// Sends a new code, which replaces the old one. An unknown or already verified address gets the
// same 200 but no code is made.
CloudPeer::Answer CloudPeer::resendEmailVerification(const PeerRequest& request)
{
    const auto body = jsonObject(request.body);
    if (!body) {
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("Bad request."));
    }
    const QString email = textField(*body, "email").value_or(QString()).trimmed();
    const auto found = accounts_.find(email.toLower());
    if (found != accounts_.end() && !found->second.verified) {
        const qint64 waited = clock_.nowMs() - found->second.verificationSentAtMs;
        if (waited < kResendCooldownMs) {
            // Rounded up, so that a client waiting the stated time is not refused again: 1,001 ms
            // left gives 2 seconds, and a full 60,000 gives 60.
            const int seconds = static_cast<int>((kResendCooldownMs - waited + 999) / 1000);
            return errorAnswer(429, QStringLiteral("verification_resend_too_soon"),
                               QStringLiteral("Please wait before requesting another code."), seconds);
        }
        found->second.verificationCode = nextCode();
        found->second.verificationSentAtMs = clock_.nowMs();
    }
    return jsonAnswer(200, {{"status", "sent"}, {"email", toJsonString(email)}});
}

CloudPeer::Answer CloudPeer::requestPasswordReset(const PeerRequest& request)
{
    const auto body = jsonObject(request.body);
    if (!body) {
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("Bad request."));
    }
    // The same answer for unknown addresses, so the endpoint tells nobody who has an account.
    const auto found = accounts_.find(textField(*body, "email").value_or(QString()).trimmed().toLower());
    if (found != accounts_.end()) {
        // Overwrites any earlier code, so only the latest one can be confirmed.
        found->second.passwordResetCode = nextCode();
    }
    return jsonAnswer(202, {{"status", "requested"}, {"retryAfterSeconds", 60}});
}

CloudPeer::Answer CloudPeer::confirmPasswordReset(const PeerRequest& request)
{
    const auto body = jsonObject(request.body);
    if (!body) {
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("Bad request."));
    }
    const auto found = accounts_.find(textField(*body, "email").value_or(QString()).trimmed().toLower());
    // As with verification, an empty stored code means that none is pending and must not match an
    // absent one.
    if (found == accounts_.end() || found->second.passwordResetCode.isEmpty() ||
        found->second.passwordResetCode != textField(*body, "code").value_or(QString()).trimmed()) {
        return errorAnswer(400, QStringLiteral("invalid_password_reset_code"),
                           QStringLiteral("The password reset code is not valid."));
    }
    const QString password = textField(*body, "newPassword").value_or(QString());
    // Tested after the code but before the code is cleared, so a client whose new password is
    // refused can try again with the same code.
    if (password.size() < 8 || password.size() > 128) {
        return errorAnswer(422, QStringLiteral("password_validation_failed"),
                           QStringLiteral("The password must be 8 to 128 characters long."));
    }
    found->second.password = password;
    found->second.passwordResetCode.clear();
    // Signs the account out everywhere, so each device has to log in with the new password.
    revokeSessions(found->second.email);
    return jsonAnswer(200, {{"status", "reset"}});
}

// Needs a valid token but no acceptance, so a client stopped by a 428 can still learn which
// versions and hashes to send to the acceptance endpoint.
CloudPeer::Answer CloudPeer::legalStatus(const PeerRequest& request)
{
    const PeerAccount* account = accountForAccessToken(request);
    if (!account) {
        return errorAnswer(401, QStringLiteral("invalid_access_token"), QStringLiteral("Unauthorized."));
    }
    const bool accepted = hasCurrentLegalAcceptance(*account);
    return jsonAnswer(
        200, {{"termsVersion", LegalDocumentCatalog::kTermsVersion},
              {"privacyVersion", LegalDocumentCatalog::kPrivacyVersion},
              {"termsDocumentHash", LegalDocumentCatalog::kTermsDocumentHash},
              {"privacyDocumentHash", LegalDocumentCatalog::kPrivacyDocumentHash},
              {"acceptanceTextHash", LegalDocumentCatalog::kAcceptanceTextHash},
              {"accepted", accepted},
              {"requiresAcceptance", !accepted},
              {"acceptedAt", account->acceptedAtMs ? OrderedJson(toJsonString(isoTime(*account->acceptedAtMs)))
                                                   : OrderedJson(nullptr)}});
}

CloudPeer::Answer CloudPeer::legalAcceptance(const PeerRequest& request)
{
    PeerAccount* account = accountForAccessToken(request);
    if (!account) {
        return errorAnswer(401, QStringLiteral("invalid_access_token"), QStringLiteral("Unauthorized."));
    }
    const auto body = jsonObject(request.body);
    if (!body) {
        return errorAnswer(400, QStringLiteral("invalid_request"), QStringLiteral("Bad request."));
    }
    if (const auto problem = legalPayloadProblem(*body)) {
        return errorAnswer(400, QStringLiteral("legal_document_mismatch"), *problem);
    }
    // The catalog's values are stored instead of the payload's. They are equal here, since the
    // check above compared them.
    account->acceptedTermsVersion = QString::fromLatin1(LegalDocumentCatalog::kTermsVersion);
    account->acceptedPrivacyVersion = QString::fromLatin1(LegalDocumentCatalog::kPrivacyVersion);
    account->acceptedAtMs = clock_.nowMs();
    return jsonAnswer(200, {{"status", "accepted"},
                            {"termsVersion", LegalDocumentCatalog::kTermsVersion},
                            {"privacyVersion", LegalDocumentCatalog::kPrivacyVersion},
                            {"acceptedAt", toJsonString(isoTime(*account->acceptedAtMs))}});
}

// Each call adds another request id, and one is enough for login to answer 423 from then on.
// Tokens already issued keep working until they expire or are revoked.
CloudPeer::Answer CloudPeer::accountDeletionRequest(const PeerRequest& request)
{
    PeerAccount* account = accountForAccessToken(request);
    if (!account) {
        return errorAnswer(401, QStringLiteral("invalid_access_token"), QStringLiteral("Unauthorized."));
    }
    const QString requestId = nextId("deletion-");
    account->deletionRequestIds.push_back(requestId);
    const qint64 now = clock_.nowMs();
    // The due time is 30 days ahead, or 2,592,000,000 ms. That is more than a 32-bit int can hold,
    // so the product has to start with a long long.
    return jsonAnswer(202, {{"status", "pending"},
                            {"requestId", toJsonString(requestId)},
                            {"requestedAt", toJsonString(isoTime(now))},
                            {"dueAt", toJsonString(isoTime(now + 30LL * 24 * 60 * 60 * 1000))}});
}

// The common gate for sync calls: token first (401), then acceptance if asked for (428), and only
// then the given member function of the sync object. It receives the account id, so data is kept
// per account and not per device.
CloudPeer::Answer CloudPeer::syncAnswer(const PeerRequest& request, bool needsLegalAcceptance,
                                        PeerSyncAnswer (CloudPeerSync::*handler)(const QString&, const QByteArray&))
{
    const PeerAccount* account = accountForAccessToken(request);
    if (!account) {
        return jsonAnswer(401, {{"errorCode", "invalid_access_token"}, {"errorMessage", "Unauthorized."}});
    }
    if (needsLegalAcceptance && !hasCurrentLegalAcceptance(*account)) {
        return jsonAnswer(428, {{"errorCode", "legal_acceptance_required"},
                                {"errorMessage", "Accept the current Terms of Use and Privacy Policy to sync."}});
    }
    const PeerSyncAnswer answer = (sync_.*handler)(account->accountId, request.body);
    return jsonAnswer(answer.status, answer.body);
}

CloudPeer::Answer CloudPeer::syncPush(const PeerRequest& request)
{
    return syncAnswer(request, true, &CloudPeerSync::push);
}

CloudPeer::Answer CloudPeer::syncPull(const PeerRequest& request)
{
    return syncAnswer(request, true, &CloudPeerSync::pull);
}

// Handles ".../start", ".../<id>/baseline" and ".../<id>/complete". It repeats the checks of
// syncAnswer() because two of its three calls need the restore id as well, which does not fit that
// handler signature.
CloudPeer::Answer CloudPeer::syncRestore(const PeerRequest& request)
{
    const PeerAccount* account = accountForAccessToken(request);
    if (!account) {
        return jsonAnswer(401, {{"errorCode", "invalid_access_token"}, {"errorMessage", "Unauthorized."}});
    }
    if (!hasCurrentLegalAcceptance(*account)) {
        return jsonAnswer(428, {{"errorCode", "legal_acceptance_required"},
                                {"errorMessage", "Accept the current Terms of Use and Privacy Policy to sync."}});
    }
    const QStringList rest =
        request.path.mid(QStringLiteral("/api/v1/sync/restore-reset/").size()).split(QLatin1Char('/'));
    // Stays the answer unless one of the forms below matches. "start/" with a trailing slash
    // splits into two parts and so ends in 404.
    PeerSyncAnswer answer{404, {{"errorCode", "not_found"}, {"errorMessage", "There is no such endpoint."}}};
    if (rest == QStringList{QStringLiteral("start")}) {
        answer = sync_.startRestore(account->accountId, request.body);
    } else if (rest.size() == 2 && (rest[1] == QLatin1String("baseline") || rest[1] == QLatin1String("complete"))) {
        // Decoded only after the split, so an id with an escaped slash stays one part: "a%2Fb"
        // becomes "a/b" here instead of two path segments.
        const QString restoreId = QUrl::fromPercentEncoding(rest[0].toLatin1());
        answer = rest[1] == QLatin1String("baseline") ? sync_.uploadBaseline(account->accountId, restoreId, request.body)
                                                      : sync_.completeRestore(account->accountId, restoreId, request.body);
    }
    return jsonAnswer(answer.status, answer.body);
}

// Asks for a token but not for acceptance, so the state can be read where push and pull would
// answer 428. It passes the query string rather than a body and therefore does not go through
// syncAnswer().
CloudPeer::Answer CloudPeer::syncState(const PeerRequest& request)
{
    const PeerAccount* account = accountForAccessToken(request);
    if (!account) {
        return jsonAnswer(401, {{"errorCode", "invalid_access_token"}, {"errorMessage", "Unauthorized."}});
    }
    const PeerSyncAnswer answer = sync_.state(account->accountId, request.query);
    return jsonAnswer(answer.status, answer.body);
}

}  // namespace corvane::testing
