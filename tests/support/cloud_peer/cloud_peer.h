// A stand-in for the cloud service on 127.0.0.1 and a free port, speaking the
// account API as the client sees it, with per-account state that tests read
// (codes, tokens, refresh counts), a log of every request, and scripted
// faults per route (a given status, headers and raw bytes; late; dripped;
// cut off mid-body), refused connections, tokens revoked mid-run and a
// request meter. Plain QTcpServer: the faults need the socket itself.
#pragma once

#include "core/utils/clock.h"
#include "support/cloud_peer/cloud_peer_sync.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/network/json_http_client.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace corvane::testing {

struct PeerRequest {
    QByteArray method;
    QString path;
    // As sent, percent-encoded, without the "?".
    QString query;
    // In the order they arrived, names as sent.
    HttpHeaderList headers;
    QByteArray body;
    // On the peer's clock.
    qint64 receivedAtMs = 0;

    std::optional<QByteArray> header(const QByteArray& name) const;  // case-insensitive
};

// Answers the next `count` requests of a route in place of its handler.
struct PeerFault {
    int count = 1;
    int status = 500;
    HttpHeaderList headers{};
    QByteArray body{};
    // No content-length: the body ends when the connection closes.
    bool omitContentLength = false;
    // Wait this long (on the peer's timers) before answering.
    qint64 lateMs = 0;
    // After the status and headers, write the body `dripBytes` at a time,
    // one piece every `dripIntervalMs`.
    qint64 dripBytes = 0;
    qint64 dripIntervalMs = 0;
    // Close the connection once this many body bytes are written (the
    // content-length still announces the whole body).
    std::optional<qint64> cutAfterBodyBytes{};
    // Send the route's own answer (its state changes made on arrival) with
    // this fault's timing and cut, in place of status, headers and body.
    bool realAnswer = false;
};

// How error bodies are shaped; the client must read all three.
enum class PeerErrorShape {
    flat,    // {"error": code, "message": text}
    nested,  // {"error": {"code": code, "message": text}}
    list,    // {"errors": [{"code": code, "message": text}]}
};

struct PeerTokenRecord {
    QString token;
    QString accountId;
    QString deviceId;
    qint64 expiresAtMs = 0;
    bool revoked = false;
};

struct PeerAccount {
    QString userId;
    QString accountId;
    QString email;
    QString password;
    QString displayName;
    bool verified = false;
    QString verificationCode;
    qint64 verificationSentAtMs = 0;
    QString passwordResetCode;
    std::optional<QString> acceptedTermsVersion{};
    std::optional<QString> acceptedPrivacyVersion{};
    std::optional<qint64> acceptedAtMs{};
    // Client device ids that signed in, by server device id.
    std::map<QString, QString> devices{};
    std::vector<QString> deletionRequestIds{};
};

class CloudPeer : public QObject {
    Q_OBJECT
public:
    // Late and dripped answers and token expiry follow the given time, so a
    // test can share its fake timers and clock with the client under test.
    explicit CloudPeer(TimerFactory& timers = TimerFactory::system(), const Clock& clock = Clock::system(),
                       QObject* parent = nullptr);
    ~CloudPeer() override;

    // Listens on 127.0.0.1 and a free port; throws when it cannot.
    // On a free port unless one is given (a manual run keeps its build).
    void start(quint16 port = 0);
    quint16 port() const;
    QUrl baseUrl() const;
    QUrl url(const QString& path) const;
    // Push and pull addresses on this peer: points a storage scope here.
    SyncEndpointSettings endpointSettings() const;

    // Every request so far, in arrival order.
    const QList<PeerRequest>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    // Bytes of scripted bodies written so far (to see a drip under way).
    qint64 faultBodyBytesWritten() const { return faultBodyBytesWritten_; }

    // A path starting with "*" stands for every path ending with the rest
    // ("*/baseline": every restore's baseline).
    void scriptFault(const QByteArray& method, const QString& path, PeerFault fault);
    // Drops every scripted fault not yet used: the server is well again.
    void clearFaults() { faults_.clear(); }
    void setErrorShape(PeerErrorShape shape) { errorShape_ = shape; }

    // Refused connections: the listening socket closes (answers under way
    // finish) until listening resumes on the same port.
    void stopListening();
    void resumeListening();

    // The request meter: requests to one route (method and exact path) on the
    // peer's clock, kept apart from the request log and cleared on its own.
    // Keyed by the minute since the epoch (ms / 60 000).
    std::map<qint64, int> requestsPerMinute(const QByteArray& method, const QString& path) const;
    int requestCount(const QByteArray& method, const QString& path, qint64 sinceMs = 0) const;
    int busiestMinute(const QByteArray& method, const QString& path) const;
    // Every route seen, for a summary.
    std::vector<std::pair<QByteArray, QString>> meteredRoutes() const;
    void clearMeter() { meter_.clear(); }

    // Account state tests read and set.
    void setAccessTokenLifetimeMs(qint64 ms) { accessTokenLifetimeMs_ = ms; }
    // An account that can sign in at once (verified, current terms accepted).
    void addVerifiedAccount(const QString& email, const QString& password);
    const PeerAccount* account(const QString& email) const;
    QString verificationCode(const QString& email) const;
    QString passwordResetCode(const QString& email) const;
    int refreshCount() const { return refreshCount_; }
    // Every access and refresh token handed out, revoked ones included.
    QStringList issuedTokens() const;
    bool isAccessTokenValid(const QString& token) const;
    // Revokes every token of the account (as a password reset does).
    void revokeSessions(const QString& email);
    // When the next request to the route arrives, before it is handled: every
    // access token (as though all expired at once), or every token of every
    // account when `refreshTokensToo` (as a password reset elsewhere does).
    void revokeOnNextRequest(const QByteArray& method, const QString& path, bool refreshTokensToo);
    // Push and pull then answer 428 until the account accepts again.
    void withdrawLegalAcceptance(const QString& email);

    // The sync routes' state, by account id.
    CloudPeerSync& sync() { return sync_; }

private:
    struct Answer {
        int status = 200;
        HttpHeaderList headers{};
        QByteArray body{};
    };

    void acceptConnections();
    void readFrom(QTcpSocket* socket);
    void handle(QTcpSocket* socket, PeerRequest request);
    void writeAnswer(QTcpSocket* socket, const Answer& answer);
    void writeFault(QTcpSocket* socket, const PeerFault& fault);
    void dripNext(QTcpSocket* socket, PeerFault fault, qint64 offset);

    Answer route(const PeerRequest& request);
    Answer jsonAnswer(int status, const OrderedJson& body) const;
    Answer errorAnswer(int status, const QString& code, const QString& message,
                       std::optional<int> retryAfterSeconds = std::nullopt) const;
    OrderedJson sessionPayload(PeerAccount& account, const QString& clientDeviceId);
    PeerAccount* accountForAccessToken(const PeerRequest& request);
    bool hasCurrentLegalAcceptance(const PeerAccount& account) const;
    static std::optional<QString> legalPayloadProblem(const OrderedJson& payload);
    QString isoTime(qint64 ms) const;
    QString nextId(const char* prefix);
    QString nextCode();

    Answer registerAccount(const PeerRequest& request);
    Answer login(const PeerRequest& request);
    Answer refresh(const PeerRequest& request);
    Answer logout(const PeerRequest& request);
    Answer confirmEmailVerification(const PeerRequest& request);
    Answer resendEmailVerification(const PeerRequest& request);
    Answer requestPasswordReset(const PeerRequest& request);
    Answer confirmPasswordReset(const PeerRequest& request);
    Answer legalStatus(const PeerRequest& request);
    Answer legalAcceptance(const PeerRequest& request);
    Answer accountDeletionRequest(const PeerRequest& request);
    Answer syncPush(const PeerRequest& request);
    Answer syncPull(const PeerRequest& request);
    Answer syncState(const PeerRequest& request);
    // POST .../restore-reset/start, .../restore-reset/{id}/baseline and .../complete.
    Answer syncRestore(const PeerRequest& request);
    Answer syncAnswer(const PeerRequest& request, bool needsLegalAcceptance,
                      PeerSyncAnswer (CloudPeerSync::*handler)(const QString&, const QByteArray&));

    TimerFactory& timers_;
    const Clock& clock_;
    std::unique_ptr<QTcpServer> server_;
    // Kept while not listening, so the addresses stay the same.
    quint16 port_ = 0;
    QHash<QTcpSocket*, QByteArray> buffers_;
    QList<PeerRequest> requests_;
    std::map<std::pair<QByteArray, QString>, std::vector<PeerFault>> faults_;
    PeerErrorShape errorShape_ = PeerErrorShape::flat;
    qint64 faultBodyBytesWritten_ = 0;
    std::map<std::pair<QByteArray, QString>, std::vector<qint64>> meter_;
    // Route -> whether refresh tokens go too.
    std::map<std::pair<QByteArray, QString>, bool> revocations_;

    std::map<QString, PeerAccount> accounts_;  // by lower-case e-mail
    std::map<QString, PeerTokenRecord> accessTokens_;
    std::map<QString, PeerTokenRecord> refreshTokens_;
    qint64 accessTokenLifetimeMs_ = 15 * 60 * 1000;
    qint64 refreshTokenLifetimeMs_ = 30LL * 24 * 60 * 60 * 1000;
    int refreshCount_ = 0;
    quint64 serial_ = 0;
    CloudPeerSync sync_;
};

}  // namespace corvane::testing
