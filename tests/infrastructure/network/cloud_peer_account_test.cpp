// The account routes of the test cloud peer, spoken to through the real HTTP
// layer: later clients rely on the peer keeping its accounts and tokens the
// way the service does.
#include "application/services/legal_document_catalog.h"
#include "infrastructure/network/api_endpoints.h"
#include "infrastructure/network/json_http_client.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <QtNetwork/QNetworkAccessManager>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::CloudPeer;

// Speaks to the peer through the plain HTTP client rather than the account client, so that the
// tests see the bare status numbers and bodies before they are turned into sentences.
class CloudPeerAccountTest : public ::testing::Test {
protected:
    // Construction follows the order of declaration below: the clock comes before the timers that
    // use it, and both come before the peer. The addresses are read in the body because the peer
    // has to be started first.
    CloudPeerAccountTest() : timers(clock), peer(timers, clock), client(manager, timers)
    {
        peer.start();
        endpoints = *configuredAuthApiEndpoints(peer.endpointSettings());
    }

    // Status and decoded body (an empty object for an empty body).
    std::pair<int, OrderedJson> send(HttpRequest request)
    {
        const HttpResponse response = testing::await(client.send(std::move(request)));
        // A refusal such as 401 or 409 comes back as an ordinary response, so it can be compared
        // like a success. An empty body, as sign-out gives with its 204, is not passed to the
        // decoder.
        return {response.statusCode,
                response.body.isEmpty() ? OrderedJson::object() : decodeJsonBody(response.body)};
    }
    std::pair<int, OrderedJson> call(const QUrl& url, const OrderedJson& body,
                                     std::optional<QString> token = std::nullopt)
    {
        // Without a token the request carries no bearer header, which is how the tests reach
        // routes as a stranger.
        return send({.method = HttpMethod::post, .url = url, .body = dumpJson(body), .bearerToken = token});
    }
    std::pair<int, OrderedJson> get(const QUrl& url, const QString& token)
    {
        return send({.method = HttpMethod::get, .url = url, .bearerToken = token});
    }

    testing::ManualClock clock;
    testing::FakeTimerFactory timers;
    CloudPeer peer;
    QNetworkAccessManager manager;
    JsonHttpClient client;
    AuthApiEndpoints endpoints;
};

TEST_F(CloudPeerAccountTest, RegisterVerifySignInRefreshAndSignOut)
{
    // The same object serves each sign-in below. Registration works on a copy, so the acceptance
    // of the terms is not sent when signing in.
    const OrderedJson credentials = {{"email", "ada@example.com"}, {"password", "analytical engine"},
                                     {"clientDeviceId", "device-1"}, {"platform", "MACOS"}};
    OrderedJson registration = credentials;
    registration["legalAcceptance"] = LegalDocumentCatalog::acceptancePayload(QStringLiteral("en-US")).toJson();
    // The same registration twice: the first creates the account, the second meets an address
    // already taken.
    EXPECT_EQ(call(endpoints.registerUri, registration).first, 201);
    EXPECT_EQ(call(endpoints.registerUri, registration).first, 409);

    // The password is right, so the refusal is 403 with its own code and not the 401 of wrong
    // credentials.
    const auto unverified = call(endpoints.login, credentials);
    EXPECT_EQ(unverified.first, 403);
    EXPECT_EQ(unverified.second["error"], "email_not_verified");
    const QUrl confirm = endpoints.emailVerificationConfirm;
    // Seven characters can never match the code, which is checked to have six just below, so this
    // attempt fails whatever code the peer drew.
    EXPECT_EQ(call(confirm, OrderedJson{{"email", "ada@example.com"}, {"code", "000000x"}}).first, 400);
    const QString code = peer.verificationCode(QStringLiteral("ada@example.com"));
    ASSERT_EQ(code.size(), 6);
    EXPECT_EQ(call(confirm, OrderedJson{{"email", "ada@example.com"}, {"code", toJsonString(code)}}).first, 200);

    auto [status, session] = call(endpoints.login, credentials);
    ASSERT_EQ(status, 200);
    for (const char* key : {"accessToken", "refreshToken", "user", "account", "device"}) {
        EXPECT_TRUE(session.contains(key)) << key;
    }
    const QString access = fromJsonString(session["accessToken"]);
    // Registration already carried the acceptance, so a new session has nothing left to accept.
    const auto legal = get(endpoints.legalStatus, access);
    EXPECT_EQ(legal.first, 200);
    EXPECT_EQ(legal.second["requiresAcceptance"], false);
    EXPECT_EQ(legal.second["termsDocumentHash"], LegalDocumentCatalog::kTermsDocumentHash);

    // Refresh rotates; the old refresh token used again ends every session.
    const QString firstRefresh = fromJsonString(session["refreshToken"]);
    const auto rotated = call(endpoints.refresh, OrderedJson{{"refreshToken", toJsonString(firstRefresh)}});
    ASSERT_EQ(rotated.first, 200);
    // Counts the exchange that succeeded.
    EXPECT_EQ(peer.refreshCount(), 1);
    const QString secondAccess = fromJsonString(rotated.second["accessToken"]);
    EXPECT_TRUE(peer.isAccessTokenValid(secondAccess));
    // A refresh token is good for one exchange. Showing the first one again is refused and also
    // ends the session that grew out of it: the second access token was valid a moment ago and now
    // is not.
    EXPECT_EQ(call(endpoints.refresh, OrderedJson{{"refreshToken", toJsonString(firstRefresh)}}).first, 401);
    EXPECT_FALSE(peer.isAccessTokenValid(secondAccess));

    // A new sign-in, then sign-out revokes that device's tokens.
    const auto again = call(endpoints.login, credentials);
    const QString thirdAccess = fromJsonString(again.second["accessToken"]);
    // Only the refresh token is sent, yet the access token from the same sign-in is refused
    // afterwards.
    EXPECT_EQ(call(endpoints.logout, OrderedJson{{"refreshToken", again.second["refreshToken"]}}).first, 204);
    EXPECT_EQ(get(endpoints.legalStatus, thirdAccess).first, 401);
    // Three pairs of access and refresh token: the first sign-in, the one successful refresh and
    // the second sign-in. The refused calls must not have issued one.
    EXPECT_EQ(peer.issuedTokens().size(), 6);
}

TEST_F(CloudPeerAccountTest, AccessTokensExpireOnThePeersClock)
{
    // Creates the account directly in the peer, so registration and the mailed code can be
    // skipped.
    peer.addVerifiedAccount(QStringLiteral("bo@example.com"), QStringLiteral("password123"));
    peer.setAccessTokenLifetimeMs(60'000);
    const auto session = call(endpoints.login, OrderedJson{{"email", "bo@example.com"}, {"password", "password123"},
                                                {"clientDeviceId", "d"}, {"platform", "MACOS"}});
    const QString access = fromJsonString(session.second["accessToken"]);
    EXPECT_EQ(get(endpoints.legalStatus, access).first, 200);
    // Moves the clock by exactly the lifetime. The token is already refused at 60'000 ms, so the
    // last valid moment lies before the limit and not on it.
    clock.advanceMs(60'000);
    EXPECT_EQ(get(endpoints.legalStatus, access).first, 401);
}

TEST_F(CloudPeerAccountTest, LegalAcceptanceIsCheckedAgainstTheCatalog)
{
    peer.addVerifiedAccount(QStringLiteral("cy@example.com"), QStringLiteral("password123"));
    const auto session = call(endpoints.login, OrderedJson{{"email", "cy@example.com"}, {"password", "password123"},
                                                {"clientDeviceId", "d"}, {"platform", "MACOS"}});
    const QString access = fromJsonString(session.second["accessToken"]);
    OrderedJson stale = LegalDocumentCatalog::acceptancePayload(QStringLiteral("en-US")).toJson();
    // Only this hash is changed and the rest stays as the catalog gives it, so the 400 can come
    // from nothing else.
    stale["privacyDocumentHash"] = std::string(64, '0');
    EXPECT_EQ(call(endpoints.legalAcceptance, stale, access).first, 400);
    // An empty locale is accepted, so agreement rests on the documents and not on the language.
    // The same payload without a token is then refused with 401, which shows that the session is
    // checked as well.
    EXPECT_EQ(call(endpoints.legalAcceptance, LegalDocumentCatalog::acceptancePayload({}).toJson(), access).first,
              200);
    EXPECT_EQ(call(endpoints.legalAcceptance, LegalDocumentCatalog::acceptancePayload({}).toJson()).first, 401);
    const OrderedJson deletion = {{"platform", "MACOS"}, {"locale", "en-US"}};
    // The answer is 202, accepted but not carried out. The account still exists afterwards and
    // holds the id of one request.
    EXPECT_EQ(call(endpoints.accountDeletionRequests, deletion, access).first, 202);
    EXPECT_EQ(peer.account(QStringLiteral("cy@example.com"))->deletionRequestIds.size(), 1u);
}

TEST_F(CloudPeerAccountTest, ErrorBodiesComeInThreeShapes)
{
    // No such account was created, and the peer answers with the same code as for a wrong
    // password, invalid_credentials.
    const OrderedJson wrong = {{"email", "nobody@example.com"}, {"password", "x"}};
    const std::pair<testing::PeerErrorShape, const char*> shapes[] = {
        {testing::PeerErrorShape::flat, R"({"error":"invalid_credentials","message":"Unauthorized."})"},
        {testing::PeerErrorShape::nested, R"({"error":{"code":"invalid_credentials","message":"Unauthorized."}})"},
        {testing::PeerErrorShape::list, R"({"errors":[{"code":"invalid_credentials","message":"Unauthorized."}]})"},
    };
    for (const auto& [shape, body] : shapes) {
        peer.setErrorShape(shape);
        const auto [status, json] = call(endpoints.login, wrong);
        EXPECT_EQ(status, 401);
        // Comparing the written text also fixes the order of the keys, which OrderedJson keeps as
        // received. Code and message stay the same in each shape; only the nesting differs.
        EXPECT_EQ(dumpJson(json), QByteArray(body));
    }
}

}  // namespace
}  // namespace corvane
