// The account client: the sentence every refusal becomes, and the requests it
// sends to the test peer over the real HTTP layer.
#include "application/services/legal_document_catalog.h"
#include "core/utils/detached_task.h"
#include "infrastructure/network/auth_api_client.h"
#include "infrastructure/network/json_http_client.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QTcpServer>

#include <functional>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using Op = AuthRequestOperation;

// Each row feeds a raw status and body to authApiExceptionFromResponse. A readable sentence from
// the server is kept; otherwise the text follows from the code, and failing that from the status
// and the operation. A technical text such as Unauthorized. is passed over when the code or status
// has a sentence of its own.
TEST(AuthApiErrorMessageTest, RefusalsBecomeOneSentence)
{
    struct Case {
        const char* name;
        // The same answer can read differently by operation: 404 at login speaks of a missing
        // account, while at logout it gets the generic sentence.
        Op operation;
        int status;
        QByteArray body;
        QString message;
        // Expected in normalised form: trimmed, lower case, with hyphens and dots turned into
        // underscores, so WEAK-PASSWORD becomes weak_password and session.expired becomes
        // session_expired. It is empty when the body holds nothing that looks like a code.
        std::optional<QString> code;
        // Whole seconds, or empty when the value is absent, zero or not a number. The text 90 is
        // read as 90 and 45.9 is cut to 45. The default lets rows without a wait leave the field
        // out.
        std::optional<int> retryAfter = std::nullopt;
    };
    // The error field may hold either a code or a sentence: RATE_LIMITED is taken as a code, a
    // phrase with spaces is shown as it stands, and Forbidden is taken as neither, leaving the
    // choice to the status. A code without a sentence of its own, such as conflict_x, is still
    // reported although the text comes from the status.
    const Case cases[] = {
        {"machine code in error", Op::login, 401, R"({"error":"invalid_credentials"})", "Incorrect email or password.",
         "invalid_credentials"},
        {"technical message, no code", Op::login, 401, R"({"message":"Unauthorized."})",
         "Incorrect email or password.", std::nullopt},
        {"nested code with a real sentence", Op::registerAccount, 400,
         R"({"error":{"code":"WEAK-PASSWORD","message":"The password must contain a digit."}})",
         "The password must contain a digit.", "weak_password"},
        {"list source with text retry", Op::emailVerificationResend, 429,
         R"({"errors":[{"code":"verification_resend_too_soon","retry_after_seconds":"90"}]})",
         "Please wait 1:30 before requesting another verification code.", "verification_resend_too_soon", 90},
        {"retry of zero is absent", Op::emailVerificationResend, 429,
         R"({"errors":[{"code":"verification_resend_too_soon","retry_after_seconds":0}]})",
         "Please wait before requesting another verification code.", "verification_resend_too_soon"},
        {"retry that is no number", Op::emailVerificationResend, 429,
         R"({"code":"verification_resend_too_soon","retryAfterSeconds":"soon"})",
         "Please wait before requesting another verification code.", "verification_resend_too_soon"},
        {"limit with seconds under a minute", Op::emailVerificationResend, 429,
         R"({"code":"verification_resend_limit_exceeded","retryAfterSeconds":45.9})",
         "Too many verification codes were requested. Try again in 45s.", "verification_resend_limit_exceeded", 45},
        {"sentence in error", Op::passwordResetConfirm, 400, R"({"error":"That code was typed wrong"})",
         "That code was typed wrong", std::nullopt},
        {"upper case with underscore is a code", Op::login, 429, R"({"error":"RATE_LIMITED"})",
         "Too many attempts. Please wait a moment and try again.", "rate_limited"},
        {"Forbidden is neither code nor sentence", Op::accountDeletionRequest, 403, R"({"error":"Forbidden"})",
         "We could not request account deletion for this account.", std::nullopt},
        {"unknown status, empty body", Op::login, 418, "", "We could not complete that request. Please try again.",
         std::nullopt},
        {"unknown status keeps a technical message", Op::login, 418, R"({"message":"Bad request!"})",
         "Bad request!", std::nullopt},
        {"HTTP status text is technical", Op::login, 503, R"({"message":"HTTP 503 Service Unavailable"})",
         "The server is unavailable right now.", std::nullopt},
        {"html body", Op::refresh, 502, "<html>Bad gateway</html>", "The server is unavailable right now.",
         std::nullopt},
        {"code normalised", Op::login, 401, R"({"errorCode":"  Invalid-Credentials "})",
         "Incorrect email or password.", "invalid_credentials"},
        {"code text wins over a technical message", Op::refresh, 401,
         R"({"error_code":"session.expired","detail":"status code 401"})",
         "Your session expired. Please sign in again.", "session_expired"},
        {"userMessage comes first", Op::login, 400,
         R"({"message":"ignored","userMessage":"Use your work address."})", "Use your work address.", std::nullopt},
        {"invalid_request depends on the operation (login)", Op::login, 400, R"({"error":"invalid_request"})",
         "Please review your email and password and try again.", "invalid_request"},
        {"invalid_request depends on the operation (other)", Op::passwordResetRequest, 400,
         R"({"error":"invalid_request"})", "Please review the information you entered and try again.",
         "invalid_request"},
        {"unknown code falls to the status", Op::registerAccount, 409, R"({"error":"conflict_x"})",
         "An account already exists for that email address. Try logging in instead.", "conflict_x"},
        {"423 for every operation", Op::legalStatus, 423, "{}",
         "Account deletion has been requested for this account. Normal sync access is disabled while the request "
         "is pending.",
         std::nullopt},
        {"428 for every operation", Op::refresh, 428, "",
         "Please accept the current Terms of Use and Privacy Policy before continuing.", std::nullopt},
        {"401 of the legal status", Op::legalStatus, 401, "", "Please sign in before continuing.", std::nullopt},
        {"404 of login only", Op::login, 404, "", "We couldn't find an account for that email address.",
         std::nullopt},
        {"404 elsewhere is generic", Op::logout, 404, "", "We could not complete that request. Please try again.",
         std::nullopt},
        {"400 of refresh", Op::refresh, 422, "[1,2]", "Your session expired. Please sign in again.", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthApiException error = authApiExceptionFromResponse(c.status, c.body, c.operation);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.statusCode(), c.status);
        EXPECT_EQ(error.retryAfterSeconds(), c.retryAfter);
    }
    // An unavailable server is something other than a refusal: 503 counts as unavailable, while
    // 429 comes from a server that is working and merely limits the caller.
    EXPECT_TRUE(authApiExceptionFromResponse(503, "", Op::login).isBackendUnavailable());
    EXPECT_FALSE(authApiExceptionFromResponse(429, "", Op::login).isBackendUnavailable());
    // From a minute upwards the wait is written as minutes and two-digit seconds: 605 is 10 times
    // 60 plus 5, hence 10:05 and not 10:5. Below a minute it is written like 45s, as in the table
    // above.
    EXPECT_EQ(formatRetryAfter(605), QStringLiteral("10:05"));
    EXPECT_EQ(AuthApiException(QStringLiteral("m"), 401, QStringLiteral("c")).toString(),
              QStringLiteral("AuthApiException(401, c, m, null)"));
}

TEST(AuthApiPayloadTest, SuccessBodiesAreReadStrictly)
{
    // A valid body that the broken cases below start from. It mixes both accepted expiry forms, a
    // number of seconds and ISO text with an offset, and shows that empty objects are enough for
    // user, account and device.
    const OrderedJson session = parseJson(QByteArrayLiteral(
        R"({"accessToken":" at ","refreshToken":"rt","accessTokenExpiresAt":1700000000,)"
        R"("refreshTokenExpiresAt":"2026-06-22T10:00:00+02:00","user":{},"account":{},"device":{}})"));
    const AuthSessionPayload payload = AuthSessionPayload::fromJson(session);
    EXPECT_EQ(payload.accessToken, QStringLiteral("at"));
    // The number is read as seconds and stored in milliseconds: 1700000000 times 1000. The token
    // before it loses its surrounding spaces.
    EXPECT_EQ(payload.accessTokenExpiresAt, 1'700'000'000'000);

    struct Case {
        const char* name;
        const char* key;
        // A null here is a marker for removing the key, not a value to send, so this table cannot
        // express a key that is present and null.
        OrderedJson value;
        const char* error;
    };
    // Nothing is converted to make a field fit: a number is no token, and a token of spaces is
    // empty once trimmed. The timestamp error quotes the value it met, whereas the others name the
    // key.
    const Case broken[] = {
        {"no device", "device", nullptr, "Expected \"device\" to be a JSON object."},
        {"token as a number", "accessToken", 12345, "Expected \"accessToken\" to be a non-empty string."},
        {"blank refresh token", "refreshToken", "  ", "Expected \"refreshToken\" to be a non-empty string."},
        {"expiry as a boolean", "accessTokenExpiresAt", true, "Unsupported timestamp value: true"},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.name);
        // Every row damages a fresh copy in one place, so the error can only come from that field
        // and no damage carries over to the next row.
        OrderedJson json = session;
        if (c.value.is_null()) {
            json.erase(c.key);
        } else {
            json[c.key] = c.value;
        }
        try {
            AuthSessionPayload::fromJson(json);
            ADD_FAILURE() << "accepted";
        } catch (const JsonFormatError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), QString::fromUtf8(c.error));
        }
    }
    // A fractional wait is cut, not rounded: 30.7 gives 30.
    EXPECT_EQ(PasswordResetPayload::fromJson(parseJson(QByteArrayLiteral(R"({"status":"ok","retryAfterSeconds":30.7})")))
                  .retryAfterSeconds,
              30);
    // Flags may arrive as text. Letter case and surrounding spaces are ignored, so True with a
    // leading space is read as true.
    EXPECT_TRUE(LegalDocumentStatusPayload::fromJson(
                    parseJson(QByteArrayLiteral(R"({"termsVersion":"t","privacyVersion":"p","termsDocumentHash":"a",)"
                                                R"("privacyDocumentHash":"b","acceptanceTextHash":"c",)"
                                                R"("accepted":"FALSE ","requiresAcceptance":" True"})")))
                    .requiresAcceptance);
}

// Joins the client to the peer over real sockets while time stands still: clock and timers are
// fakes shared by both sides, so a timeout happens only when a test advances them. The peer
// records each request, which lets the tests compare what was really sent.
class AuthApiClientTest : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, not of this list. The clock must stay
    // declared before the timers, and both timers and manager before the objects that are given
    // them.
    AuthApiClientTest() : timers(clock), peer(timers, clock), http(manager, timers)
    {
        peer.start();
        // The client is an optional because its addresses come from the settings of a peer that
        // has been started, which happens only in this body.
        client.emplace(http, *configuredAuthApiEndpoints(peer.endpointSettings()));
    }

    // Looks at the most recent request only, so it has to be read before another call is made. At
    // least one request must have been recorded, as back() on an empty list is undefined.
    OrderedJson lastBody() const { return parseJson(peer.requests().back().body); }

    // The exception a call ends with, or none when it succeeds.
    template<typename T>
    std::optional<AuthApiException> failureOf(QCoro::Task<T>&& task)
    {
        // A successful result is dropped. An exception of another type is not caught and fails the
        // test, so an unexpected kind of error cannot pass for a refusal.
        try {
            testing::await(std::move(task));
        } catch (const AuthApiException& error) {
            return error;
        }
        return std::nullopt;
    }

    testing::ManualClock clock;
    testing::FakeTimerFactory timers;
    testing::CloudPeer peer;
    QNetworkAccessManager manager;
    JsonHttpClient http;
    std::optional<HttpAuthApiClient> client;
};

TEST_F(AuthApiClientTest, SendsWhatEachOperationNeeds)
{
    const LegalAcceptancePayload acceptance = LegalDocumentCatalog::acceptancePayload(QStringLiteral("en-US"));
    // The display name is only spaces and must be left out, while the spaces around the password
    // belong to it and must be sent. Comparing the whole body also shows that no empty displayName
    // or legalAcceptance key is added and that the client supplies the platform itself.
    testing::await(client->registerAccount({.email = QStringLiteral("ada@example.com"),
                                            .password = QStringLiteral(" pass word "),
                                            .clientDeviceId = QStringLiteral("device-1"),
                                            .displayName = QStringLiteral("   ")}));
    EXPECT_EQ(lastBody(), parseJson(QByteArrayLiteral(R"({"email":"ada@example.com","password":" pass word ",)"
                                                      R"("clientDeviceId":"device-1","platform":"MACOS"})")));
    // Registration happens before there is a session, so no bearer token may be sent.
    EXPECT_EQ(peer.requests().back().header("authorization"), std::nullopt);

    // Stands in for the mail the user would receive. The confirmation is needed for the rest of
    // the test, because the peer refuses to sign in an address that is not verified.
    const QString code = peer.verificationCode(QStringLiteral("ada@example.com"));
    const EmailVerificationPayload verified =
        testing::await(client->confirmEmailVerification(code, QStringLiteral("ada@example.com")));
    EXPECT_EQ(verified.email, QStringLiteral("ada@example.com"));

    // Registering again with a name and the terms: both are sent, and the peer refuses the address.
    const auto duplicate = failureOf(client->registerAccount({.email = QStringLiteral("ada@example.com"),
                                                              .password = QStringLiteral("long enough password"),
                                                              .clientDeviceId = QStringLiteral("device-1"),
                                                              .displayName = QStringLiteral(" Ada "),
                                                              .legalAcceptance = acceptance.toJson()}));
    ASSERT_TRUE(duplicate);
    EXPECT_EQ(duplicate->statusCode(), 409);
    EXPECT_EQ(duplicate->code(), QStringLiteral("email_already_registered"));
    // The peer's own sentence reads like one, so it is shown as it stands.
    EXPECT_EQ(duplicate->message().toStdString(), "An account already exists for that email address.");
    // Unlike the password, the name is trimmed before it is sent.
    EXPECT_EQ(lastBody()["displayName"], "Ada");
    EXPECT_EQ(lastBody()["legalAcceptance"], acceptance.toJson());

    // The password keeps the same outer spaces as at registration. The request type is shared with
    // registration and can carry a display name, but signing in must not send it.
    const AuthSessionPayload session = testing::await(client->login(
        {.email = QStringLiteral("ada@example.com"), .password = QStringLiteral(" pass word "),
         .clientDeviceId = QStringLiteral("device-1"), .displayName = QStringLiteral("dropped")}));
    EXPECT_FALSE(lastBody().contains("displayName"));
    EXPECT_EQ(session.device["clientDeviceId"], "device-1");

    // The first call that needs a session: the access token travels as a bearer header. The JSON
    // content type is sent even though a GET has no body here.
    testing::await(client->legalStatus(session.accessToken));
    const testing::PeerRequest& get = peer.requests().back();
    EXPECT_EQ(get.method, QByteArray("GET"));
    EXPECT_EQ(get.header("content-type"), QByteArray("application/json"));
    EXPECT_EQ(get.header("authorization"), "Bearer " + session.accessToken.toUtf8());

    // The token goes into the header, not the body; the body holds only the platform and the
    // trimmed locale.
    testing::await(client->requestAccountDeletion(session.accessToken, {.locale = QStringLiteral(" de-CH ")}));
    EXPECT_EQ(lastBody(), parseJson(QByteArrayLiteral(R"({"platform":"MACOS","locale":"de-CH"})")));

    // The peer turns this down, yet it has recorded the request, and that is what is compared.
    // Code and address are trimmed, the new password is not.
    const auto badCode = failureOf(client->confirmPasswordReset(QStringLiteral(" 000000 "),
                                                                QStringLiteral(" ada@example.com "),
                                                                QStringLiteral(" new password ")));
    ASSERT_TRUE(badCode);
    EXPECT_EQ(lastBody(), parseJson(QByteArrayLiteral(
                              R"({"email":"ada@example.com","code":"000000","newPassword":" new password "})")));

    // Logout answers 204 with no body: a success.
    testing::await(client->logout(session.refreshToken));
    // Only the refresh token was handed to logout, but the access token of the same session has to
    // stop working too.
    EXPECT_FALSE(peer.isAccessTokenValid(session.accessToken));
}

TEST_F(AuthApiClientTest, ThePeersErrorShapesAllReadTheSame)
{
    // The peer adds Unauthorized. as its message in each shape. The client has to find the code
    // wherever it is nested and pass over that technical text, so the result is the same three
    // times.
    for (const auto shape : {testing::PeerErrorShape::flat, testing::PeerErrorShape::nested,
                             testing::PeerErrorShape::list}) {
        peer.setErrorShape(shape);
        const auto error = failureOf(client->login({.email = QStringLiteral("nobody@example.com"),
                                                    .password = QStringLiteral("x"),
                                                    .clientDeviceId = QStringLiteral("d")}));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), QStringLiteral("invalid_credentials"));
        EXPECT_EQ(error->message(), QStringLiteral("Incorrect email or password."));
    }
}

// Every account and terms route against the same hostile answers: each ends
// with one readable sentence, never the page or the bytes the server sent,
// and an unavailable server is told apart from a refusal.
TEST_F(AuthApiClientTest, EveryRouteMeetsHostileAnswersWithOneReadableSentence)
{
    const QString email = QStringLiteral("ada@example.com");
    const QString password = QStringLiteral("long enough password");
    const QString token = QStringLiteral("tok");
    const QString code = QStringLiteral("123456");
    // Arguments are built before each await: g++ 12 mishandles temporaries inside co_await.
    const OrderedJson acceptance = LegalDocumentCatalog::acceptancePayload(QStringLiteral("en-US")).toJson();
    // Method and path tell the peer which request to spoil; call makes that very request. It is a
    // function and not a ready task because a task runs only once, while each route is called
    // again for every fault.
    struct Route {
        QByteArray method;
        QString path;
        std::function<QCoro::Task<>()> call;
    };
    // The lambdas are coroutines that capture by reference. Such captures live in the lambda
    // object and not in the coroutine frame, so this list and the strings above must outlive each
    // await. The result types differ between calls, and wrapping them in a task without a value
    // gives them one signature.
    const std::vector<Route> routes = {
        {"POST", QStringLiteral("/api/v1/auth/register"),
         [&]() -> QCoro::Task<> {
             AuthRequestContext context{.email = email, .password = password, .clientDeviceId = token};
             co_await client->registerAccount(std::move(context));
         }},
        {"POST", QStringLiteral("/api/v1/auth/login"),
         [&]() -> QCoro::Task<> {
             AuthRequestContext context{.email = email, .password = password, .clientDeviceId = token};
             co_await client->login(std::move(context));
         }},
        {"POST", QStringLiteral("/api/v1/auth/refresh"), [&]() -> QCoro::Task<> { co_await client->refresh(token); }},
        {"POST", QStringLiteral("/api/v1/auth/logout"), [&]() -> QCoro::Task<> { co_await client->logout(token); }},
        {"POST", QStringLiteral("/api/v1/auth/email-verification/confirm"),
         [&]() -> QCoro::Task<> { co_await client->confirmEmailVerification(code, email); }},
        {"POST", QStringLiteral("/api/v1/auth/email-verification/resend"),
         [&]() -> QCoro::Task<> { co_await client->resendEmailVerification(email); }},
        {"POST", QStringLiteral("/api/v1/auth/password-reset/request"),
         [&]() -> QCoro::Task<> { co_await client->requestPasswordReset(email); }},
        {"POST", QStringLiteral("/api/v1/auth/password-reset/confirm"),
         [&]() -> QCoro::Task<> { co_await client->confirmPasswordReset(code, email, password); }},
        {"GET", QStringLiteral("/api/v1/legal/status"), [&]() -> QCoro::Task<> { co_await client->legalStatus(token); }},
        {"POST", QStringLiteral("/api/v1/legal/acceptance"),
         [&]() -> QCoro::Task<> { co_await client->acceptLegalDocuments(acceptance, token); }},
        {"POST", QStringLiteral("/api/v1/account/deletion-requests"),
         [&]() -> QCoro::Task<> {
             AccountDeletionRequestPayload payload;
             co_await client->requestAccountDeletion(token, std::move(payload));
         }},
    };
    const HttpHeaderList html{{"Content-Type", "text/html"}};
    // The page holds angle brackets and does not end in a full stop, so a message that repeats it
    // fails the checks below.
    const QByteArray page = "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>";
    struct Knob {
        const char* name;
        std::optional<testing::PeerFault> fault;  // none: nothing listens
        // What isBackendUnavailable should say: true for 502, 503 and a refused connection, false
        // for 429, where the server did answer.
        bool unavailable;
        // Marks the rows with status 200, where the trouble lies in the body. A call that does not
        // read the body may succeed there.
        bool successStatus;
    };
    const Knob knobs[] = {
        {"502 as an HTML page", testing::PeerFault{.status = 502, .headers = html, .body = page}, true, false},
        {"503 without a body", testing::PeerFault{.status = 503}, true, false},
        {"429 without a body", testing::PeerFault{.status = 429}, false, false},
        {"429 with a body", testing::PeerFault{.status = 429, .body = R"({"error":"rate_limited","retryAfterSeconds":30})"},
         false, false},
        {"invalid UTF-8 with 200", testing::PeerFault{.status = 200, .body = "{\"status\":\"\xff\xfe\"}"}, false, true},
        {"an HTML page with 200", testing::PeerFault{.status = 200, .headers = html, .body = page}, false, true},
        {"a refused connection", std::nullopt, true, false},
    };
    // Each fault is tried on each route, 7 times 11 calls. The trace names both, since the checks
    // are shared by all of them.
    for (const Knob& knob : knobs) {
        for (const Route& route : routes) {
            SCOPED_TRACE(std::string(knob.name) + " at " + route.path.toStdString());
            // The fault is scripted again for each route because the previous round cleared it.
            if (knob.fault) {
                peer.scriptFault(route.method, route.path, *knob.fault);
            } else {
                peer.stopListening();
            }
            // A refusal is an AuthApiException; a success body that cannot be
            // read ends with the reader's own sentence.
            std::optional<QString> failure;
            bool unavailable = false;
            // Only the first handler can ask whether the server is unavailable. A success body
            // that ends in the second one leaves the flag false, which is what those rows expect.
            try {
                testing::await(route.call());
            } catch (const AuthApiException& error) {
                failure = error.message();
                unavailable = error.isBackendUnavailable();
            } catch (const std::exception& error) {
                failure = QString::fromUtf8(error.what());
            }
            // Both are undone without asking which was used, and before the early continue below,
            // so no fault reaches the next route and the peer is listening again.
            peer.clearFaults();
            peer.resumeListening();
            if (!failure) {
                // Only signing out may take any success status as done.
                EXPECT_TRUE(knob.successStatus && route.path.endsWith(QLatin1String("/logout")));
                continue;
            }
            const QString message = *failure;
            EXPECT_FALSE(message.isEmpty());
            EXPECT_FALSE(message.contains(QLatin1Char('<'))) << message.toStdString();
            // Decoding invalid UTF-8 into a QString puts this character in place of the bad bytes,
            // so finding it means that raw bytes of the answer reached the message.
            EXPECT_FALSE(message.contains(QChar::ReplacementCharacter)) << message.toStdString();
            EXPECT_TRUE(message.endsWith(QLatin1Char('.'))) << message.toStdString();
            EXPECT_EQ(unavailable, knob.unavailable) << message.toStdString();
        }
    }
}

TEST_F(AuthApiClientTest, NoAnswerIsTheBackendBeingUnavailable)
{
    // The answer is held back for 60'000 ms, far beyond the 10'000 ms the test lets pass, so the
    // client must give up first.
    peer.scriptFault("POST", QStringLiteral("/api/v1/auth/refresh"), {.status = 200, .body = "{}", .lateMs = 60'000});
    std::optional<AuthApiException> timedOut;
    bool done = false;
    // Kept in a named variable because the coroutine reads its captures through this lambda
    // object, which therefore has to live until the call has ended. Setting done outside the try
    // block means it is also set after a success, and the later check of timedOut tells the two
    // apart.
    const auto run = [&]() -> QCoro::Task<> {
        try {
            co_await client->refresh(QStringLiteral("rt"));
        } catch (const AuthApiException& error) {
            timedOut = error;
        }
        done = true;
    };
    // Waiting with await here would block: the call ends only when time is advanced, and that is
    // done by the lines below.
    runDetached(run());
    // The request travels over a real socket, so the event loop has to run until the peer has it.
    // Advancing the clock before that could miss the timer that guards the request.
    ASSERT_TRUE(testing::processEventsUntil([&] { return peer.requests().size() == 1; }));
    timers.advance(10'000);
    // The timer fires in fake time, but the failure still has to pass through the event loop
    // before the coroutine resumes.
    ASSERT_TRUE(testing::processEventsUntil([&] { return done; }));
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->message(),
              QStringLiteral("The server took too long to respond. Please try again in a moment."));
    // No answer arrived, so there is no status to report. Being unavailable must therefore not
    // depend on a 5xx status alone.
    EXPECT_EQ(timedOut->statusCode(), std::nullopt);
    EXPECT_TRUE(timedOut->isBackendUnavailable());

    QTcpServer closed;
    // Port 0 lets the system choose a free port. Listening and then closing gives an address on
    // this computer where a connection is refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    SyncEndpointSettings settings = peer.endpointSettings();
    // The port is read while the server still listens, because serverPort() returns 0 once it is
    // closed. Only the port changes, so the path stays one the account addresses can be derived
    // from.
    settings.syncPushUrl.replace(QString::number(peer.port()), QString::number(closed.serverPort()));
    // The pull address still names the running peer, so it is removed and only the closed port is
    // left.
    settings.syncPullUrl.clear();
    closed.close();
    HttpAuthApiClient unreachable(http, *configuredAuthApiEndpoints(settings));
    const auto refused = failureOf(unreachable.logout(QStringLiteral("rt")));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), QStringLiteral("Unable to reach the server right now."));
    // There was no body to take a code from, so the client provides this one itself.
    EXPECT_EQ(refused->code(), QStringLiteral("backend_unavailable"));
}

}  // namespace
}  // namespace corvane
