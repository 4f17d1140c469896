// The HTTP layer against the test cloud peer over real loopback HTTP, with
// the peer's faults and the client's time-out on one fake clock.
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "infrastructure/network/json_http_client.h"
#include "infrastructure/network/sync_protocol_errors.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QTcpServer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corvane {
namespace {

using testing::CloudPeer;
using testing::PeerFault;
using testing::processEventsUntil;

// Shared by the detached coroutine that fills it and the test that polls it. Once `done` is true,
// exactly one of `response` and `error` is set.
struct Pending {
    bool done = false;
    std::optional<HttpResponse> response;
    std::exception_ptr error;
};

// The request and the shared pointer are taken by value because references could dangle once the
// coroutine suspends. Sharing `pending` also keeps it alive if a test returns early. The client is
// a bare pointer and has to outlive the request.
QCoro::Task<> sendInto(JsonHttpClient* client, HttpRequest request, std::shared_ptr<Pending> pending)
{
    try {
        HttpResponse response = co_await client->send(std::move(request));
        pending->response = std::move(response);
    } catch (...) {
        // Caught here because nobody awaits a detached task, so an exception could not reach the
        // test any other way.
        pending->error = std::current_exception();
    }
    // Set last on both paths, so a test that sees it can read the outcome.
    pending->done = true;
}

// Which kind of HttpError a failed send raised, by name.
QString errorKind(const std::exception_ptr& error)
{
    // The clauses are tried from top to bottom, so the general HttpTransportError must stay below
    // the specific ones and receives only what they leave. The pointer must not be null, as
    // rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const HttpTimeoutError&) {
        return QStringLiteral("timeout");
    } catch (const HttpConnectionError&) {
        return QStringLiteral("connection");
    } catch (const HttpResponseTooLargeError&) {
        return QStringLiteral("too large");
    } catch (const HttpInsecureAddressError&) {
        return QStringLiteral("insecure");
    } catch (const HttpTransportError&) {
        return QStringLiteral("transport");
    } catch (const std::exception& other) {
        return QStringLiteral("other: ") + QString::fromUtf8(other.what());
    }
}

// Gives the message a user or a log could see. Something thrown that is not a std::exception would
// pass through.
QString errorText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// The peer's delays and the client's time-out run on the same fake timers, so advancing `timers`
// decides which fires first without real waiting. Requests still cross real sockets, so the tests
// alternate between advancing time and processing events.
class JsonHttpClientTest : public ::testing::Test {
protected:
    JsonHttpClientTest()
        : timers(clock),
          peer(timers, clock),
          logger([] { return nullptr; }, clock, [this](const QString& text) { logText += text + '\n'; }),
          client(manager, timers, &logger)
    {
        peer.start();
    }

    // Returns without waiting for the answer, which lets a test move the fake time while the
    // request is under way.
    std::shared_ptr<Pending> start(HttpRequest request)
    {
        auto pending = std::make_shared<Pending>();
        runDetached(sendInto(&client, std::move(request), pending));
        return pending;
    }

    // For requests that finish without the fake time moving. If the wait runs out, the failure is
    // recorded and the unfinished `pending` is still returned, so callers check its contents.
    std::shared_ptr<Pending> sendAndWait(HttpRequest request)
    {
        auto pending = start(std::move(request));
        EXPECT_TRUE(processEventsUntil([&] { return pending->done; }, 20000));
        return pending;
    }

    // Only builds the request. The caller sends it and may change it first, as the log test does.
    HttpRequest post(const QString& path, QByteArray body = "{}")
    {
        return {.method = HttpMethod::post, .url = peer.url(path), .body = std::move(body)};
    }

    testing::ManualClock clock;
    testing::FakeTimerFactory timers;
    CloudPeer peer;
    // Declared before the logger whose sink appends to it, so it is still there when the logger is
    // destroyed.
    QString logText;
    AppLogger logger;
    QNetworkAccessManager manager;
    JsonHttpClient client;
};

TEST_F(JsonHttpClientTest, SendsTheApiHeadersAndTheBodyAsGiven)
{
    // An empty optional means that the header must be absent altogether, not merely blank.
    struct Case {
        const char* name;
        HttpRequest request;
        std::optional<QByteArray> contentType;
        std::optional<QByteArray> authorization;
    };
    const QUrl url = peer.url(QStringLiteral("/api/v1/legal/status"));
    // The token is trimmed (" tok-1 " leaves as "Bearer tok-1"), and one made only of blanks sends
    // no authorization header. A GET gets a content type only when contentTypeWithoutBody asks for
    // it.
    const Case cases[] = {
        {"post with token", {.method = HttpMethod::post, .url = url, .body = "{\"a\":1}", .bearerToken = " tok-1 "},
         "application/json", "Bearer tok-1"},
        {"get without token", {.method = HttpMethod::get, .url = url}, std::nullopt, std::nullopt},
        {"get with content type", {.method = HttpMethod::get, .url = url, .contentTypeWithoutBody = true},
         "application/json", std::nullopt},
        {"blank token", {.method = HttpMethod::get, .url = url, .bearerToken = "   "}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peer keeps every request it received, so clearing makes front() the one from this
        // case.
        peer.clearRequests();
        const auto pending = sendAndWait(c.request);
        ASSERT_TRUE(pending->response) << errorText(pending->error).toStdString();
        ASSERT_EQ(peer.requests().size(), 1);
        const auto& seen = peer.requests().front();
        EXPECT_EQ(seen.method, c.request.method == HttpMethod::post ? QByteArray("POST") : QByteArray("GET"));
        EXPECT_EQ(seen.header("accept"), QByteArray("application/json"));
        EXPECT_EQ(seen.header("content-type"), c.contentType);
        EXPECT_EQ(seen.header("authorization"), c.authorization);
        EXPECT_EQ(seen.body, c.request.body.value_or(QByteArray()));
    }
}

// Each case scripts one faulty answer. Any complete answer, whatever its status, comes back as a
// response. Only a transfer that is cut, too large or too slow raises an error.
TEST_F(JsonHttpClientTest, HostileAnswers)
{
    const QString path = QStringLiteral("/api/v1/auth/login");
    const QByteArray tenMegabytes(10 * 1024 * 1024, 'x');
    const QByteArray dripped(100, ' ');
    struct Case {
        const char* name;
        PeerFault fault;
        // Moves the fake time on once the request reached the peer.
        std::function<void()> drive;
        QString expectedError;  // empty: an answer is expected
        int expectedStatus = 0;
    };
    // The peer writes through the event loop, so events have to run until the expected bytes have
    // gone out.
    const auto waitForBytes = [this](qint64 bytes) {
        return processEventsUntil([&] { return peer.faultBodyBytesWritten() >= bytes; });
    };
    // An empty `drive` means the case ends without moving the time. The invalid UTF-8 is expected
    // as an ordinary 200, because sending does not decode the body.
    const Case cases[] = {
        {"html 502", {.status = 502, .headers = {{"Content-Type", "text/html"}}, .body = "<html>Bad gateway</html>"},
         {}, {}, 502},
        {"empty 200", {.status = 200}, {}, {}, 200},
        {"400 with an error body", {.status = 400, .body = "{\"error\":\"invalid_request\"}"}, {}, {}, 400},
        {"invalid utf-8", {.status = 200, .body = "{\"accessToken\":\"\xff\xfe\"}"}, {}, {}, 200},
        {"10 MB announced", {.status = 200, .body = tenMegabytes}, {}, QStringLiteral("too large")},
        {"10 MB unannounced", {.status = 200, .body = tenMegabytes, .omitContentLength = true}, {},
         QStringLiteral("too large")},
        {"cut mid-body", {.status = 200, .body = "{\"accessToken\":\"abcdefgh\"}", .cutAfterBodyBytes = 10}, {},
         QStringLiteral("connection")},
        {"redirect", {.status = 302, .headers = {{"Location", "http://127.0.0.1:1/api/v1/auth/login"}}}, {}, {}, 302},
        {"late past the time-out", {.status = 200, .body = "{}", .lateMs = 60'000},
         [this] { timers.advance(10'000); }, QStringLiteral("timeout")},
        {"dripped past the time-out",
         {.status = 200, .body = dripped, .dripBytes = 1, .dripIntervalMs = 1000},
         [&] {
             // A byte a second keeps the connection busy: only a total time-out ends it.
             const qint64 before = peer.faultBodyBytesWritten();
             // Nine steps of 1000 ms, each with a byte arriving, and a tenth outside the loop
             // reach 10'000 ms. The 100 bytes would take far longer, so the answer cannot complete
             // first.
             for (int second = 1; second < 10; ++second) {
                 timers.advance(1000);
                 // Waiting for each byte proves that the connection was active in that second. A
                 // failure leaves only this lambda, and the case then goes on to wait for the
                 // result.
                 ASSERT_TRUE(waitForBytes(before + second));
             }
             timers.advance(1000);
         },
         QStringLiteral("timeout")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peer.clearRequests();
        // Scripted before the request starts, so the fault is in place when it arrives.
        peer.scriptFault("POST", path, c.fault);
        const auto pending = start(post(path));
        // Without this wait the clock could move before the peer has a request whose answer it can
        // delay.
        ASSERT_TRUE(processEventsUntil([&] { return peer.requests().size() == 1; }));
        if (c.drive) {
            c.drive();
        }
        ASSERT_TRUE(processEventsUntil([&] { return pending->done; }, 20000));
        if (c.expectedError.isEmpty()) {
            ASSERT_TRUE(pending->response) << errorText(pending->error).toStdString();
            EXPECT_EQ(pending->response->statusCode, c.expectedStatus);
            // The bytes must come through unchanged, even when they are not valid text or JSON.
            EXPECT_EQ(pending->response->body, c.fault.body);
        } else {
            ASSERT_TRUE(pending->error);
            EXPECT_EQ(errorKind(pending->error), c.expectedError) << errorText(pending->error).toStdString();
        }
        EXPECT_EQ(peer.requests().size(), 1) << "nothing is resent or followed";
    }
}

// Bad JSON and bad UTF-8 both have to raise JsonFormatError, so a caller needs to handle only one
// kind of failure.
TEST_F(JsonHttpClientTest, AnswerBodiesAreDecodedStrictly)
{
    struct Case {
        const char* name;
        QByteArray body;
        bool decodes;
    };
    // The last three bodies would be well-formed JSON but for the bytes inside the string, so it
    // is the strict UTF-8 check that rejects them. A decoder that substitutes a replacement
    // character would let them pass.
    const Case cases[] = {
        {"object", "{\"a\":\"\xc3\xa9\"}", true},
        {"empty", "", false},
        {"html", "<html>Bad gateway</html>", false},
        {"invalid utf-8 inside a string", "{\"a\":\"\xff\"}", false},
        {"overlong encoding", "{\"a\":\"\xc0\xaf\"}", false},
        {"lone surrogate", "{\"a\":\"\xed\xa0\x80\"}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.decodes) {
            EXPECT_NO_THROW(decodeJsonBody(c.body));
        } else {
            EXPECT_THROW(decodeJsonBody(c.body), JsonFormatError);
        }
    }
    // A leading byte order mark is kept as U+FEFF, not dropped. The literal is split because "a"
    // is a hex digit and would otherwise be read as part of the \xbf escape.
    EXPECT_EQ(decodeUtf8Strict("\xef\xbb\xbf" "a"), QString(QChar(0xFEFF)) + QLatin1Char('a'));
    // 0x80 can only continue a character, and none is open after "a". The failure shows as an
    // empty result, not as an exception.
    EXPECT_FALSE(decodeUtf8Strict("a\x80"));
}

TEST_F(JsonHttpClientTest, ConnectionFailuresAreToldApart)
{
    // Listening on port 0 lets the system choose a free port. Closing it again leaves an address
    // where nothing answers.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read before close(), after which the server no longer reports a port.
    const quint16 port = closed.serverPort();
    closed.close();

    const auto refused = sendAndWait({.method = HttpMethod::get,
                                      .url = QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/legal/status").arg(port))});
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(errorKind(refused->error), QStringLiteral("connection"));
}

TEST_F(JsonHttpClientTest, PlainHttpLeavesOnlyForThisComputer)
{
    struct Case {
        const char* url;
        bool permitted;
    };
    // The whole 127.x.x.x range and any casing of localhost count as this computer, but the host
    // is compared in full, so localhost.example.com is not accepted. The scheme matters as well:
    // ftp is refused even for loopback, and https still needs a host.
    const Case cases[] = {
        {"https://api.example.com/api/v1/sync/push", true},
        {"http://127.0.0.1:8080/api", true},
        {"http://127.9.8.7/api", true},
        {"http://[::1]:8080/api", true},
        {"http://LocalHost/api", true},
        {"http://example.com/api", false},
        {"http://localhost.example.com/api", false},
        {"http://128.0.0.1/api", false},
        {"http://0.0.0.0/api", false},
        {"http://10.0.0.2/api", false},
        {"ftp://127.0.0.1/api", false},
        {"https:///api", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(isPermittedApiAddress(QUrl(QString::fromLatin1(c.url))), c.permitted);
    }

    // Refused before anything leaves: the token never reaches that host.
    const auto refused = sendAndWait({.method = HttpMethod::post,
                                      .url = QUrl(QStringLiteral("http://example.com/api/v1/auth/login")),
                                      .body = "{\"password\":\"hunter2hunter2\"}",
                                      .bearerToken = QStringLiteral("secret-token")});
    ASSERT_TRUE(refused->error);
    EXPECT_EQ(errorKind(refused->error), QStringLiteral("insecure"));
    EXPECT_TRUE(errorText(refused->error).contains(QStringLiteral("https")));
}

// Runs the secrets through four peer answers and one refused address, then searches every error
// text and the whole log for them.
TEST_F(JsonHttpClientTest, NoTokenOrPasswordReachesTheLogOrAnErrorText)
{
    const QString token = QStringLiteral("at-secret-0123456789");
    const QString password = QStringLiteral("correct horse battery");
    const QByteArray body = "{\"email\":\"a@example.com\",\"password\":\"" + password.toUtf8() + "\"}";
    const QString path = QStringLiteral("/api/v1/auth/login");
    // Faults for the same path are used up in the order scripted, one per request: cut, late, too
    // large, then a 401 that echoes the password in its body.
    peer.scriptFault("POST", path, {.status = 200, .body = "{\"a\":\"bcdefgh\"}", .cutAfterBodyBytes = 4});
    peer.scriptFault("POST", path, {.status = 200, .body = "{}", .lateMs = 60'000});
    peer.scriptFault("POST", path, {.status = 200, .body = QByteArray(5 * 1024 * 1024, 'x')});
    peer.scriptFault("POST", path, {.status = 401, .body = body});

    QStringList errorTexts;
    for (int attempt = 0; attempt < 4; ++attempt) {
        HttpRequest request = post(path, body);
        request.bearerToken = token;
        // Credentials in the URL are another way for the password to reach a message that quotes
        // the address.
        request.url.setUserName(QStringLiteral("user"));
        request.url.setPassword(password);
        const auto pending = start(std::move(request));
        // Requests are not cleared between attempts here, so the expected count grows by one each
        // time.
        ASSERT_TRUE(processEventsUntil([&] { return peer.requests().size() == attempt + 1; }));
        // Attempt 1 meets the answer that is 60'000 ms late, so only this one needs the fake time
        // moved to reach the time-out.
        if (attempt == 1) {
            timers.advance(10'000);
        }
        ASSERT_TRUE(processEventsUntil([&] { return pending->done; }, 20000));
        // The 401 is an answer and adds no text, so the loop collects three. The refused address
        // below makes the fourth.
        if (pending->error) {
            errorTexts << errorText(pending->error);
        }
    }
    const auto refused = sendAndWait({.method = HttpMethod::post,
                                      .url = QUrl(QStringLiteral("http://example.com/api/v1/auth/login")),
                                      .body = body,
                                      .bearerToken = token});
    errorTexts << errorText(refused->error);

    ASSERT_EQ(errorTexts.size(), 4);
    // These counts come before the search because a missing text or an empty log would pass it
    // without proving anything.
    ASSERT_TRUE(processEventsUntil([&] { return logText.count(QStringLiteral("HTTP request failed")) == 4; }));
    // The collected log is searched as a fifth text, under the same rules as the errors.
    for (const QString& text : errorTexts + QStringList{logText}) {
        EXPECT_FALSE(text.contains(token)) << text.toStdString();
        EXPECT_FALSE(text.contains(password)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Bearer"))) << text.toStdString();
    }
}

}  // namespace
}  // namespace corvane
