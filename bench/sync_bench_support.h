// What the sync benchmarks share: a token provider that always hands out
// the one token the peer gave, the realistic text of their tasks and
// prompts, the peer's sign-in, and their floors' plain HTTP exchange.
#pragma once

#include "core/utils/json.h"
#include "infrastructure/network/sync_access_token_provider.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <qcoro/qcorotask.h>

#include <optional>
#include <random>

class QNetworkAccessManager;

namespace corvane {
class JsonHttpClient;
}

namespace corvane::bench {

// The password of every benchmark account on the peer.
inline const QString kPeerPassword = QStringLiteral("bench-password");

class FixedTokenProvider final : public SyncAccessTokenProvider {
public:
    explicit FixedTokenProvider(QString token) : token_(std::move(token)) {}
    QCoro::Task<std::optional<QString>> getAccessToken() override;
    QCoro::Task<std::optional<QString>> refreshAccessToken() override;

private:
    QString token_;
};

// `words` words of a developer's prose, a sentence break every twelve.
QString paragraph(std::mt19937& random, int words);

// The fields of a new prompt of `taskId` with 120 words of text, created and
// updated at `at`: what a device sends when it creates one.
OrderedJson promptCreateFields(const QString& taskId, std::mt19937& random, qint64 at);

// Signs the account in on the peer as "device-bench"; its access token.
QString signIn(JsonHttpClient& http, const QUrl& loginUrl, const char* email);

// One JSON POST with the bearer token, as the sync clients send it, and the
// reply's body: the floors' exchange, without the client's layers.
QCoro::Task<QByteArray> postJson(QNetworkAccessManager* manager, QUrl url, QString token, QByteArray body);

}  // namespace corvane::bench
