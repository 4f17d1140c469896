// The signed-in session through the real storage scope against the test peer:
// restore, sign-in, token hand-out and refresh, sign-out, and how the secret
// store's failures and hostile answers leave what is stored.
#include "account_fixture.h"

#include "core/utils/detached_task.h"
#include "infrastructure/preferences/persistent_auth_session_store.h"

#include <QtTest/QSignalSpy>

namespace corvane {
namespace {

// The first two are keys in the preferences, the third is in the secret store. The tests look at
// both places directly, since a session is split between them.
const QString kMetadataKey = QStringLiteral("auth.session_metadata");
const QString kClearedKey = QStringLiteral("auth.session_cleared");
const QString kTokenKey = QStringLiteral("auth.refresh_token");
const QString kLoginPath = QStringLiteral("/api/v1/auth/login");
const QString kRefreshPath = QStringLiteral("/api/v1/auth/refresh");

class AuthSessionManagerTest : public testing::AccountFixture {
protected:
    // Counts from the peer's request log, so refreshes answered by a scripted fault are included.
    // The log covers the whole test, so callers compare two readings.
    int refreshRequests() const
    {
        int count = 0;
        for (const auto& request : peer.requests()) {
            count += request.path == kRefreshPath ? 1 : 0;
        }
        return count;
    }
};

TEST_F(AuthSessionManagerTest, SignsInRefreshesAndSignsOutWithoutLeakingASecret)
{
    open();
    testing::await(session().restore());
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
    EXPECT_EQ(session().persistenceStatus(), AuthSessionPersistenceStatus::available);
    EXPECT_EQ(secrets.reads, 0) << "no session was ever stored: the keyring is not asked";

    // Collects the messages a user could be shown along the way; the loop at the end searches them
    // all for secrets.
    QStringList errors;
    peer.addVerifiedAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    errors << failureOf(session().login(QString::fromLatin1(kEmail), QStringLiteral("wrong password")));
    EXPECT_EQ(errors.back(), QStringLiteral("Incorrect email or password."));

    // Created after the failed login, so the single signal expected below belongs to the
    // successful sign-in alone.
    QSignalSpy changed(&session(), &AuthSessionManager::changed);
    const AuthRuntimeSession signedIn = signIn();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(session().status(), AuthSessionStatus::authenticated);
    EXPECT_EQ(session().userEmail(), QString::fromLatin1(kEmail));
    EXPECT_EQ(secrets.values[kTokenKey], signedIn.refreshToken);
    EXPECT_TRUE(preferences().getString(kMetadataKey));

    // A token well before its expiry is handed out without a request.
    const qsizetype before = peer.requests().size();
    EXPECT_EQ(testing::await(session().getAccessToken()), signedIn.accessToken);
    EXPECT_EQ(peer.requests().size(), before);

    // Close to its expiry it is refreshed; the rotated refresh token replaces the stored one.
    clock.advanceMs(15 * 60 * 1000 - 20'000);
    const std::optional<QString> refreshed = testing::await(session().getAccessToken());
    ASSERT_TRUE(refreshed);
    EXPECT_NE(refreshed, signedIn.accessToken);
    EXPECT_TRUE(peer.isAccessTokenValid(*refreshed));
    EXPECT_EQ(peer.refreshCount(), 1);
    EXPECT_NE(secrets.values[kTokenKey], signedIn.refreshToken);
    EXPECT_EQ(secrets.values[kTokenKey], session().currentSession()->refreshToken);

    // Whatever this call fails with joins the search; failureOf() gives an empty text if it
    // succeeds.
    errors << failureOf(session().requestAccountDeletion());
    testing::await(session().logout());
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
    EXPECT_FALSE(peer.isAccessTokenValid(*refreshed));
    EXPECT_TRUE(secrets.values.empty());
    EXPECT_FALSE(preferences().getString(kMetadataKey));
    errors << failureOf(session().legalStatus());
    EXPECT_EQ(errors.back(), QStringLiteral("Please sign in before continuing."));

    // A refused answer carrying the body back, and one cut short, are logged by the HTTP layer.
    peer.scriptFault("POST", kLoginPath, {.status = 500, .body = peer.requests().back().body});
    errors << failureOf(session().login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)));
    // Five bytes let through just {"acc of the body. The user sees the same sentence as for an
    // unreachable server, not a parse error.
    peer.scriptFault("POST", kLoginPath, {.status = 200, .body = "{\"accessToken\":\"abc\"}", .cutAfterBodyBytes = 5});
    errors << failureOf(session().login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)));
    EXPECT_EQ(errors.back(), QStringLiteral("Unable to reach the server right now."));

    // Waits for the failure to reach the log, because a search through a log that is still empty
    // would pass without testing anything.
    ASSERT_TRUE(testing::processEventsUntil([&] { return logText.contains(QStringLiteral("HTTP request failed")); }));
    QStringList secretsSeen = peer.issuedTokens();
    // The sign-in and the refresh each issue an access and a refresh token, 2 + 2 = 4. Fewer would
    // mean the search below has too little to look for.
    ASSERT_GE(secretsSeen.size(), 4);
    // "Bearer" would show up if an authorization header were written out, whichever token it
    // carried.
    secretsSeen << QString::fromLatin1(kPassword) << QStringLiteral("wrong password") << QStringLiteral("Bearer");
    for (const QString& text : errors + QStringList{logText}) {
        for (const QString& secret : secretsSeen) {
            EXPECT_FALSE(text.contains(secret)) << secret.toStdString() << " in " << text.toStdString();
        }
    }
}

TEST_F(AuthSessionManagerTest, ANewStartRefreshesFirstAndConcurrentCallersShareOneRefresh)
{
    open();
    const AuthRuntimeSession first = signIn();
    // Drops the first scope with its session in memory, so what restore() finds comes from the
    // preferences and the secret store.
    open();
    testing::await(session().restore());
    ASSERT_EQ(session().status(), AuthSessionStatus::authenticated);
    EXPECT_FALSE(session().currentSession()->accessToken) << "the access token is never stored";
    EXPECT_EQ(session().accountId(), first.accountId());

    std::optional<QString> a;
    std::optional<QString> b;
    int done = 0;
    // A coroutine lambda's captures live in the lambda object, not in the coroutine frame, so it
    // is a named local that outlasts both calls.
    const auto take = [&](std::optional<QString>* into) -> QCoro::Task<> {
        *into = co_await session().getAccessToken();
        ++done;
    };
    runDetached(take(&a));
    // No events are processed between the two calls, and the peer needs this thread's event loop
    // to answer, so the second caller asks while the first refresh is still open.
    runDetached(take(&b));
    ASSERT_TRUE(testing::processEventsUntil([&] { return done == 2; }));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(peer.refreshCount(), 1);
    EXPECT_TRUE(peer.isAccessTokenValid(*a));
}

TEST_F(AuthSessionManagerTest, TokensAreRefreshedThirtySecondsBeforeTheyExpire)
{
    // A 60 s life is twice the 30 s margin, which leaves room for cases on both sides of it.
    peer.setAccessTokenLifetimeMs(60'000);
    open();
    struct Case {
        const char* name;
        qint64 leftMs;
        bool refreshes;
    };
    // Exactly 30 s left already refreshes, so the limit itself belongs to the refreshing side.
    const Case cases[] = {{"31 s left", 31'000, false}, {"29 s left", 29'000, true}, {"30 s left", 30'000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AuthRuntimeSession signedIn = signIn();
        // Set from the token's own expiry. With a 60 s life, 31 s left puts the clock 29 s after
        // the sign-in, so each case moves time forward from the one before.
        clock.setMs(*signedIn.accessTokenExpiresAt - c.leftMs);
        const int before = peer.refreshCount();
        const std::optional<QString> token = testing::await(session().getAccessToken());
        EXPECT_EQ(peer.refreshCount() - before, c.refreshes ? 1 : 0);
        // The same token must come back exactly when no refresh was due; a changed token without a
        // refresh fails as well.
        EXPECT_EQ(token == signedIn.accessToken, !c.refreshes);
    }

    // A token without an expiry is never used as it stands.
    const QByteArray noExpiry = R"({"accessToken":"at-x","refreshToken":"rt-x","user":{},"account":{"id":"acc"},)"
                                R"("device":{}})";
    peer.scriptFault("POST", kLoginPath, {.status = 200, .body = noExpiry});
    // The refresh answer has no expiry either, so the new token is as short-lived as the first and
    // the second call must refresh again: two calls, two scripted answers.
    peer.scriptFault("POST", kRefreshPath, {.count = 2, .status = 200, .body = noExpiry});
    testing::await(session().login(QStringLiteral("x@example.com"), QStringLiteral("password")));
    const int before = refreshRequests();
    EXPECT_EQ(testing::await(session().getAccessToken()), QStringLiteral("at-x"));
    EXPECT_EQ(testing::await(session().getAccessToken()), QStringLiteral("at-x"));
    EXPECT_EQ(refreshRequests() - before, 2);
}

TEST_F(AuthSessionManagerTest, ARejectedRefreshSignsOutAndAnUnavailableServerKeepsTheSession)
{
    open();
    signIn();
    // An hour takes the access token past its expiry, so the next call cannot avoid the refresh
    // that the fault answers.
    clock.advanceMs(60 * 60 * 1000);
    peer.scriptFault("POST", kRefreshPath, {.status = 503, .body = "<html>down</html>"});
    // A server that is down gives the caller no token instead of an exception, while session and
    // stored secret stay for a later try.
    EXPECT_EQ(testing::await(session().getAccessToken()), std::nullopt);
    EXPECT_EQ(session().status(), AuthSessionStatus::authenticated);
    EXPECT_FALSE(secrets.values.empty());

    peer.revokeSessions(QString::fromLatin1(kEmail));
    QSignalSpy changed(&session(), &AuthSessionManager::changed);
    // Here the peer itself refuses the refresh token. That is final, so the session ends, the
    // secret is deleted and listeners hear of it once.
    EXPECT_EQ(testing::await(session().refreshAccessToken()), std::nullopt);
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(secrets.values.empty());
}

TEST_F(AuthSessionManagerTest, SecretStoreFailuresDecideWhatTheNextStartSees)
{
    using Op = testing::InMemorySecureValueStore::Operation;
    open();

    // Unavailable while signing in: signed in for this run only.
    secrets.failNext(Op::write, testing::secureStorageUnavailable());
    signIn();
    EXPECT_EQ(session().status(), AuthSessionStatus::authenticated);
    EXPECT_EQ(session().persistenceStatus(), AuthSessionPersistenceStatus::temporary);
    // The marker is set and no metadata is written, so the next start has no session to restore,
    // as the reopened scope then confirms.
    EXPECT_EQ(preferences().getBool(kClearedKey), true);
    EXPECT_FALSE(preferences().getString(kMetadataKey));
    open();
    testing::await(session().restore());
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);

    // Any other failure: signed out, with the sentence saying so.
    secrets.failNext(Op::write, testing::secureStorageFailure());
    // Only the start of the message is compared below, so text after that sentence may vary.
    const QString failed = failureOf(session().login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)));
    EXPECT_TRUE(failed.startsWith(QStringLiteral("You signed in, but the app could not securely save your session on "
                                                 "this computer.")))
        << failed.toStdString();
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
    EXPECT_TRUE(logText.contains(QStringLiteral("auth session persistence failed")));

    // Unavailable while signing out: signed out, the marker hides what may remain.
    signIn();
    secrets.failNext(Op::deleteValue, testing::secureStorageUnavailable());
    testing::await(session().logout());
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
    EXPECT_EQ(session().persistenceStatus(), AuthSessionPersistenceStatus::unavailable);
    EXPECT_EQ(preferences().getBool(kClearedKey), true);
    EXPECT_FALSE(secrets.values.empty()) << "the token could not be deleted";
    // The token is still in the store at this point; the new start must go by the marker and not
    // sign in with it.
    open();
    testing::await(session().restore());
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);

    // Another error while signing out: the session is dropped and logout fails with it.
    signIn();
    secrets.failNext(Op::deleteValue, testing::secureStorageFailure(QStringLiteral("The keyring broke.")));
    // Created after signIn(), so a signal counted here comes from the logout, even though that
    // logout throws.
    QSignalSpy changes(&session(), &AuthSessionManager::changed);
    EXPECT_EQ(failureOf(session().logout()), QStringLiteral("The keyring broke."));
    EXPECT_FALSE(session().hasRuntimeSession());
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
    EXPECT_GE(changes.count(), 1) << "listeners must hear that the session is gone";
    EXPECT_EQ(preferences().getBool(kClearedKey), true);
}

TEST_F(AuthSessionManagerTest, UnreadableStoredMetadataIsRemovedAtRestore)
{
    open();
    signIn();
    // Starts from metadata the app really wrote and breaks one field's type. The text is still
    // valid JSON, so it is the check of its shape that has to reject it.
    OrderedJson metadata = parseJson(*preferences().getString(kMetadataKey));
    metadata["account"] = "not an object";
    preferences().setString(kMetadataKey, QString::fromUtf8(dumpJson(metadata)));
    open();
    testing::await(session().restore());
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
    EXPECT_EQ(session().persistenceStatus(), AuthSessionPersistenceStatus::available);
    // The refresh token goes along with the metadata, so no secret is left behind without a
    // session that describes it.
    EXPECT_TRUE(secrets.values.empty());
    EXPECT_FALSE(preferences().getString(kMetadataKey));
}

TEST_F(AuthSessionManagerTest, WithoutACloudNothingIsSent)
{
    // Default settings must be passed explicitly, since open() without an argument points at the
    // peer.
    open(SyncEndpointSettings{});
    EXPECT_FALSE(session().hasApiClient());
    EXPECT_EQ(failureOf(session().registerAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword))),
              QStringLiteral("Sync auth is not configured."));
    EXPECT_EQ(failureOf(session().requestPasswordReset(QString::fromLatin1(kEmail))),
              QStringLiteral("Sync auth is not configured."));
    // Asking for a token without a cloud is not an error: it yields nothing, where the account
    // calls above throw.
    EXPECT_EQ(testing::await(session().getAccessToken()), std::nullopt);
    EXPECT_TRUE(peer.requests().isEmpty());
}

TEST_F(AuthSessionManagerTest, HostileAnswersToASignInStoreNothing)
{
    open();
    peer.addVerifiedAccount(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    // The smallest answer a sign-in accepts. The malformed cases below differ from it in one
    // place, so the expected message can be traced to that change.
    const QByteArray valid =
        R"({"accessToken":"at","refreshToken":"rt","user":{},"account":{"id":"a"},"device":{}})";
    // At one byte per 1000 ms these 100 bytes need 100 s, far more than the ten fake seconds the
    // loop below allows.
    const QByteArray dripped(100, ' ');
    struct Case {
        const char* name;
        testing::PeerFault fault;
        QString message;
        bool drip = false;
    };
    // Each message is matched as a part of the real one. A number is not turned into a token text,
    // an empty body counts as a missing accessToken, and the byte 0xFF can never occur in valid
    // UTF-8.
    const Case cases[] = {
        {"html 502", {.status = 502, .headers = {{"Content-Type", "text/html"}}, .body = "<html>Bad gateway</html>"},
         QStringLiteral("The server is unavailable right now.")},
        {"empty 200", {.status = 200}, QStringLiteral("Expected \"accessToken\" to be a non-empty string.")},
        {"200 without device", {.status = 200, .body = QByteArray(valid).replace(R"(,"device":{})", "")},
         QStringLiteral("Expected \"device\" to be a JSON object.")},
        {"tokens as numbers", {.status = 200, .body = QByteArray(valid).replace(R"("at")", "12345")},
         QStringLiteral("Expected \"accessToken\" to be a non-empty string.")},
        {"10 MB", {.status = 200, .body = QByteArray(10 * 1024 * 1024, ' ')}, QStringLiteral("is larger than")},
        {"invalid utf-8", {.status = 200, .body = QByteArray(valid).replace(R"("at")", "\"a\xff\"")},
         QStringLiteral("Expected \"accessToken\" to be a non-empty string.")},
        {"cut mid-body", {.status = 200, .body = valid, .cutAfterBodyBytes = 10},
         QStringLiteral("Unable to reach the server right now.")},
        {"dripped past the time-out", {.status = 200, .body = dripped, .dripBytes = 1, .dripIntervalMs = 1000},
         QStringLiteral("The server took too long to respond. Please try again in a moment."), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the wait for exactly one request, further down, refer to this case's login.
        peer.clearRequests();
        peer.scriptFault("POST", kLoginPath, c.fault);
        QString message;
        if (c.drip) {
            // A byte a second keeps the connection busy: only the total time-out ends it.
            bool done = false;
            // failureOf() would wait for the login to end, but it ends only when fake time moves.
            // So the login runs detached and this thread drives the clock.
            const auto run = [&]() -> QCoro::Task<> {
                try {
                    co_await session().login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
                } catch (const AuthApiException& error) {
                    message = error.message();
                }
                done = true;
            };
            runDetached(run());
            // Time moves only once the peer has the request, so the seconds count against a login
            // that is really under way.
            ASSERT_TRUE(testing::processEventsUntil([&] { return peer.requests().size() == 1; }));
            for (int second = 0; second < 10 && !done; ++second) {
                timers.advance(1000);
                // Gives the sockets up to 100 ms of real time per fake second. Running out is
                // expected while the answer drips, so the result is not checked.
                testing::processEventsUntil([&] { return done; }, 100);
            }
            ASSERT_TRUE(testing::processEventsUntil([&] { return done; }));
        } else {
            message = failureOf(session().login(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword)));
        }
        EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
        EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
        // The counter covers the whole test, so zero means that no case so far has written. The
        // successful sign-in therefore has to come after the loop.
        EXPECT_EQ(secrets.writes, 0);
        EXPECT_FALSE(preferences().getString(kMetadataKey));
    }
    // The page stays usable: the next sign-in works.
    signIn();
    EXPECT_EQ(session().status(), AuthSessionStatus::authenticated);
}

}  // namespace
}  // namespace corvane
