/*
 * Backs the sync benchmarks with a token source, repeatable test text and two ways of talking to
 * the peer. signIn() goes through the app's own HTTP client and yields the token that
 * FixedTokenProvider and postJson() then carry. Text comes from the caller's random engine, so the
 * same seed and the same order of calls give the same prompts.
 */
#include "sync_bench_support.h"

#include "bench_support.h"
#include "core/utils/json.h"
#include "infrastructure/network/json_http_client.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

#include <iterator>

namespace corvane::bench {

QCoro::Task<std::optional<QString>> FixedTokenProvider::getAccessToken()
{
    std::optional<QString> copy = token_;
    co_return copy;
}

// Hands back the token getAccessToken() gives, so a refresh cannot replace one that has expired.
QCoro::Task<std::optional<QString>> FixedTokenProvider::refreshAccessToken()
{
    std::optional<QString> copy = token_;
    co_return copy;
}

QString paragraph(std::mt19937& random, int words)
{
    static const char* const vocabulary[] = {
        "refactor", "the",    "parser",  "so",     "that",  "errors", "carry", "their", "line",  "and",
        "column",   "add",    "tests",   "for",    "empty", "input",  "keep",  "public", "api",  "stable",
        "explain",  "why",    "in",      "commit", "use",   "ordered", "json", "never",  "block", "ui"};
    QString text;
    // Both ends of the distribution are included, hence the - 1: 30 words give indexes 0 to 29.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(vocabulary)) - 1);
    for (int i = 0; i < words; ++i) {
        text += QString::fromLatin1(vocabulary[pick(random)]);
        // The words at i = 11, 23, 35 close a line. A text of 120 words ends in a full stop and a
        // line break, one of 5 words in a space.
        text += i % 12 == 11 ? QStringLiteral(".\n") : QStringLiteral(" ");
    }
    return text;
}

OrderedJson promptCreateFields(const QString& taskId, std::mt19937& random, qint64 at)
{
    return {{"conversationId", toJsonString(taskId)},
            {"status", "OPEN"},
            {"draftText", toJsonString(paragraph(random, 120))},
            {"sortOrder", 1},
            {"createdAt", at},
            {"updatedAt", at},
            {"completedAt", nullptr},
            {"reopenedAt", nullptr}};
}

QString signIn(JsonHttpClient& http, const QUrl& loginUrl, const char* email)
{
    const HttpResponse answer = wait(
        http.send({.method = HttpMethod::post,
                   .url = loginUrl,
                   .body = dumpJson({{"email", email},
                                     {"password", toJsonString(kPeerPassword)},
                                     {"clientDeviceId", "device-bench"}})}),
        "signing in");
    return fromJsonString(decodeJsonBody(answer.body)["accessToken"]);
}

// The URL, token and body are taken by value because the coroutine's frame must own them across
// the co_await; the manager is only pointed to and must outlive the exchange.
QCoro::Task<QByteArray> postJson(QNetworkAccessManager* manager, QUrl url, QString token, QByteArray body)
{
    QNetworkRequest request(url);
    request.setRawHeader("accept", "application/json");
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = manager->post(request, body);
    co_await reply;
    const QByteArray answer = reply->readAll();
    // The manager would otherwise keep the reply until its own end. Deletion is deferred because
    // this code may be resumed from the reply's own signal.
    reply->deleteLater();
    co_return answer;
}

}  // namespace corvane::bench
