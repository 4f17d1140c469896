// The library's binding to an account, the access state the gate follows,
// the guarded sync credentials and the wipes' account side, through the real
// storage scope against the test peer.
#include "account_fixture.h"

#include "application/services/local_data_wipe_service.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "application/sync_orchestration/sync_credential_providers.h"
#include "infrastructure/preferences/sync_device_id_provider.h"
#include "infrastructure/repositories/sync/sync_state_repository.h"

#include <QtTest/QSignalSpy>

namespace corvane {
namespace {

// These tests check which account a library belongs to and what that allows. The binding row in
// storage, the account's sync history and the signed-in session together decide the binding
// status, and the access state follows from that status and the session. Asking the sync token
// provider for a token is what writes the binding of a new library, so several tests make that
// call just for its effect. The storage scope has to be opened before anything else, and access
// changes arrive through the event loop, so they are waited for instead of read at once.
const QString kBob = QStringLiteral("bob@example.com");

class LibraryAccessTest : public testing::AccountFixture {
protected:
    // Both accessors look the controller up in the current storage scope on each call, so they
    // stay correct after a test resets and reopens the storage. A reference kept across a reset
    // would dangle.
    LibraryAccessController& access() { return storage->libraryAccessController(); }
    LibrarySyncBindingController& binding() { return storage->librarySyncBindingController(); }

    // Waits for the access state the gate would follow to settle on `status`.
    void expectAccess(LibraryAccessStatus status)
    {
        // The check is not fatal: if the status never settles, the failure prints the status
        // reached and the test goes on.
        EXPECT_TRUE(testing::processEventsUntil([&] { return access().state().status == status; }))
            << "status " << static_cast<int>(access().state().status);
    }
    QString accountIdOf(const QString& email)
    {
        // Creating the account only when it is absent lets a test learn an id before the sign-in
        // and get the same id afterwards.
        if (!peer.account(email)) {
            peer.addVerifiedAccount(email, QString::fromLatin1(kPassword));
        }
        return peer.account(email)->accountId;
    }
    void addHistory(const QString& accountId)
    {
        // A finished bootstrap is sync progress: the account synced here.
        testing::await(storage->syncStateRepository().upsertSyncState(
            {.accountId = accountId, .bootstrapState = SyncBootstrapState::ready}));
    }
    // Writes the row directly, without a session or a token request. The time of 1 is only a
    // filler, since no test that binds this way reads it back.
    void bindTo(const QString& accountId, const QString& email)
    {
        testing::await(storage->librarySyncBindingRepository().upsertBinding(
            {.accountId = accountId, .boundAt = 1, .userEmail = email}));
    }
};

TEST_F(LibraryAccessTest, ANewLibraryBindsToTheFirstAccountThatAsksForAToken)
{
    open();
    expectAccess(LibraryAccessStatus::unboundAvailable);
    EXPECT_EQ(binding().status(), LibrarySyncBindingStatus::unbound);
    EXPECT_EQ(binding().compatibilityForCurrentSession(), LibrarySyncCompatibility::signedOut);
    // Signed out, both providers answer with nothing and do so without contacting the peer, which
    // the empty request list confirms.
    EXPECT_EQ(testing::await(storage->syncAccessTokenProvider().getAccessToken()), std::nullopt);
    EXPECT_EQ(testing::await(storage->syncPushContextProvider().getCurrentContext()), std::nullopt);
    EXPECT_TRUE(peer.requests().isEmpty());

    const AuthRuntimeSession signedIn = signIn();
    // Signing in does not bind by itself; the library only reports that it will bind.
    EXPECT_EQ(binding().compatibilityForCurrentSession(), LibrarySyncCompatibility::unboundWillBind);
    // Moving the clock after the sign-in separates the two moments, so the check on boundAt below
    // proves that the time of the token request is stored, not that of the sign-in.
    clock.advanceMs(5000);
    const qint64 bindTime = clock.nowMs();
    EXPECT_EQ(testing::await(storage->syncAccessTokenProvider().getAccessToken()), signedIn.accessToken);
    const std::optional<LibrarySyncBinding> row = testing::await(storage->librarySyncBindingRepository().readBinding());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->accountId, *signedIn.accountId());
    EXPECT_EQ(row->userEmail, QString::fromLatin1(kEmail));
    EXPECT_EQ(row->userId, signedIn.userId());
    EXPECT_EQ(row->boundAt, bindTime);
    EXPECT_EQ(binding().compatibilityForCurrentSession(), LibrarySyncCompatibility::matching);
    expectAccess(LibraryAccessStatus::boundAvailable);

    const std::optional<SyncPushContext> context =
        testing::await(storage->syncPushContextProvider().getCurrentContext());
    ASSERT_TRUE(context);
    EXPECT_EQ(context->accountId, *signedIn.accountId());
    EXPECT_EQ(context->deviceId, *signedIn.clientDeviceId());
}

TEST_F(LibraryAccessTest, ALibraryBoundToOneAccountLocksAndRefusesAnother)
{
    open();
    const QString ada = accountIdOf(QString::fromLatin1(kEmail));
    bindTo(ada, QString::fromLatin1(kEmail));
    expectAccess(LibraryAccessStatus::lockedSignedOut);
    EXPECT_EQ(access().state().boundEmail, QString::fromLatin1(kEmail));
    EXPECT_EQ(access().state().boundAccountId, ada);

    signIn();
    expectAccess(LibraryAccessStatus::boundAvailable);
    EXPECT_EQ(access().state().sessionEmail, QString::fromLatin1(kEmail));
    // The binding outlives the session: logging out locks the library again instead of making it
    // available to the next account.
    testing::await(session().logout());
    expectAccess(LibraryAccessStatus::lockedSignedOut);

    signIn(kBob);
    expectAccess(LibraryAccessStatus::blockedAccountMismatch);
    EXPECT_EQ(access().state().sessionAccountId, accountIdOf(kBob));
    EXPECT_EQ(binding().compatibilityForCurrentSession(), LibrarySyncCompatibility::mismatch);
    // Counted after the sign-in, whose own requests must not be included. An unchanged count shows
    // that the other account is refused locally, before a token refresh could reach the server.
    const qsizetype before = peer.requests().size();
    EXPECT_EQ(testing::await(storage->syncAccessTokenProvider().refreshAccessToken()), std::nullopt);
    EXPECT_EQ(testing::await(storage->syncPushContextProvider().getCurrentContext()), std::nullopt);
    EXPECT_EQ(peer.requests().size(), before);
}

// Covers libraries with sync progress but possibly no binding row. A single account in the history
// becomes the binding, even when someone else is signed in: with history {ada} and Bob signed in,
// the library is bound to Ada and blocks Bob. Two accounts in the history, or a history that
// disagrees with an existing row, are a conflict that is left unresolved.
TEST_F(LibraryAccessTest, SyncHistoryDecidesTheBindingOfOlderLibraries)
{
    const QString ada = accountIdOf(QString::fromLatin1(kEmail));
    const QString bob = accountIdOf(kBob);
    struct Case {
        const char* name;
        QStringList history;
        // When empty, no binding row is written before the sign-in, so a row found later was made
        // by the code under test.
        std::optional<QString> boundTo;
        LibrarySyncBindingStatus status;
        LibraryAccessStatus access;
        LibrarySyncCompatibility compatibility;
    };
    const Case cases[] = {
        {"history of another account binds to it", {ada}, std::nullopt, LibrarySyncBindingStatus::bound,
         LibraryAccessStatus::blockedAccountMismatch, LibrarySyncCompatibility::mismatch},
        {"two accounts without a binding", {ada, bob}, std::nullopt, LibrarySyncBindingStatus::legacyConflict,
         LibraryAccessStatus::blockedLegacyConflict, LibrarySyncCompatibility::legacyConflict},
        {"a binding and another account's history", {bob}, ada, LibrarySyncBindingStatus::legacyConflict,
         LibraryAccessStatus::blockedLegacyConflict, LibrarySyncCompatibility::legacyConflict},
        {"history of the signed-in account", {bob}, std::nullopt, LibrarySyncBindingStatus::bound,
         LibraryAccessStatus::boundAvailable, LibrarySyncCompatibility::matching},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty library, and the storage is released before its directory is
        // removed. Rows left behind would change the outcome: Ada's history from the first case
        // would turn the last one, {bob}, into a conflict of two accounts.
        storage.reset();
        QDir(libraryPath()).removeRecursively();
        QDir().mkpath(libraryPath());
        open();
        for (const QString& id : c.history) {
            addHistory(id);
        }
        if (c.boundTo) {
            bindTo(*c.boundTo, kBob);
        }
        signIn(kBob);
        expectAccess(c.access);
        EXPECT_EQ(binding().status(), c.status);
        EXPECT_EQ(binding().compatibilityForCurrentSession(), c.compatibility);
        const std::optional<LibrarySyncBinding> row =
            testing::await(storage->librarySyncBindingRepository().readBinding());
        // Only the cases bound through history alone are checked here. They have exactly one
        // history entry, so front() is the account that must have been chosen.
        if (c.status == LibrarySyncBindingStatus::bound && !c.boundTo) {
            ASSERT_TRUE(row);
            EXPECT_EQ(row->accountId, c.history.front());
            // Names and address come from the session only when it is that account.
            const bool own = c.history.front() == bob;
            EXPECT_EQ(row->userEmail.has_value(), own);
            EXPECT_EQ(row->userId.has_value(), own);
        }
        // With two candidates and no row, neither account may be presented as the owner.
        if (c.access == LibraryAccessStatus::blockedLegacyConflict && !c.boundTo) {
            EXPECT_EQ(access().state().boundAccountId, std::nullopt);
        }
        // Ends the session so that the next case starts signed out with its new library.
        testing::await(session().logout());
    }
}

TEST_F(LibraryAccessTest, ARecheckShowsLoadingOnlyFromALockedLibrary)
{
    open();
    const QString ada = accountIdOf(QString::fromLatin1(kEmail));
    bindTo(ada, QString::fromLatin1(kEmail));
    expectAccess(LibraryAccessStatus::lockedSignedOut);

    std::vector<LibraryAccessStatus> seen;
    // Connected only after the state has settled, so the list holds just the changes that the
    // recheck causes. The whole sequence is compared, so an extra or repeated signal fails too.
    QObject::connect(&access(), &LibraryAccessController::changed,
                     [&] { seen.push_back(access().state().status); });
    testing::await(access().recheck());
    EXPECT_EQ(seen, (std::vector{LibraryAccessStatus::loading, LibraryAccessStatus::lockedSignedOut}));

    signIn();
    expectAccess(LibraryAccessStatus::boundAvailable);
    // Drops the changes recorded during the sign-in, which would otherwise hide whether the
    // recheck emitted any.
    seen.clear();
    testing::await(access().recheck());
    EXPECT_TRUE(seen.empty()) << "the workspace stays open";

    // A binding that changes under the controller is seen by the next recheck.
    testing::await(storage->librarySyncBindingRepository().upsertBinding({.accountId = QStringLiteral("other")}));
    // Only the binding controller is asked to recheck; the access state has to follow it
    // unprompted. Ada is still signed in while the row now names another account, hence the
    // mismatch.
    testing::await(binding().recheck());
    expectAccess(LibraryAccessStatus::blockedAccountMismatch);
}

TEST_F(LibraryAccessTest, TheDevicesDisplayNameComesFromTheSessionsDeviceRecord)
{
    struct Case {
        const char* name;
        const char* device;
        std::optional<QString> displayName;  // none: the installation's device id
    };
    // The first case expects the blanks around the name to be trimmed, the second expects
    // displayName "b" to win over deviceName "c", and the last has neither name nor id, so both
    // fall back to the installation's id.
    const Case cases[] = {
        {"name with blanks", R"({"name":"  Ada's laptop  ","clientDeviceId":"device-x"})", "Ada's laptop"},
        {"display name first", R"({"deviceName":"c","displayName":"b","clientDeviceId":"device-x"})", "b"},
        {"empty device", "{}", std::nullopt},
    };
    // The expiry is in seconds while the clock counts milliseconds. At 1,000,000 ms this gives
    // 1,000 + 86,400 = 87,400, a day ahead, so the token is still current when the context is
    // read.
    const qint64 farAway = clock.nowMs() / 1000 + 24 * 3600;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // The first arg() fills %1 with the expiry and the second fills %2 with the device object.
        // All cases share one account id, so a binding left by an earlier case still matches.
        const QByteArray body = QStringLiteral(R"({"accessToken":"at","refreshToken":"rt","accessTokenExpiresAt":%1,)"
                                               R"("user":{"email":"x@example.com"},"account":{"id":"acc-1"},)"
                                               R"("device":%2})")
                                    .arg(farAway)
                                    .arg(QString::fromLatin1(c.device))
                                    .toUtf8();
        // A scripted reply with status 200 replaces the peer's own login answer, which allows any
        // shape of device record and needs no such account on the peer.
        peer.scriptFault("POST", QStringLiteral("/api/v1/auth/login"), {.status = 200, .body = body});
        testing::await(session().login(QStringLiteral("x@example.com"), QStringLiteral("password")));
        const std::optional<SyncPushContext> context =
            testing::await(storage->syncPushContextProvider().getCurrentContext());
        ASSERT_TRUE(context);
        EXPECT_EQ(context->accountId, QStringLiteral("acc-1"));
        const QString installation = *testing::await(storage->syncDeviceIdProvider().getDeviceId());
        EXPECT_EQ(context->deviceId, c.displayName ? QStringLiteral("device-x") : installation);
        EXPECT_EQ(context->deviceDisplayName, c.displayName.value_or(installation));
    }
}

TEST_F(LibraryAccessTest, TheAccountWipeSignsOutForgetsTheDeviceAndRereadsTheBinding)
{
    open();
    const AuthRuntimeSession signedIn = signIn();
    // Called to create the binding, so that the wipe has a row to remove.
    ASSERT_TRUE(testing::await(storage->syncAccessTokenProvider().getAccessToken()));
    addHistory(*signedIn.accountId());
    expectAccess(LibraryAccessStatus::boundAvailable);
    // Without this precondition, the later check that the device id is gone could pass because it
    // had never been stored.
    ASSERT_TRUE(preferences().getString(QString::fromLatin1(SharedPreferencesSyncDeviceIdProvider::kPreferenceKey)));

    // Keeping the session: the sync rows go, the session and device id stay.
    testing::await(storage->localWholeDatabaseWipeService().wipe(true));
    EXPECT_EQ(session().status(), AuthSessionStatus::authenticated);
    // Read without waiting: the wipe must have reread the binding by the time it completes.
    EXPECT_EQ(binding().status(), LibrarySyncBindingStatus::unbound);
    EXPECT_TRUE(preferences().getString(QString::fromLatin1(SharedPreferencesSyncDeviceIdProvider::kPreferenceKey)));
    expectAccess(LibraryAccessStatus::unboundAvailable);

    // The kept session binds the emptied library again, which gives the second wipe exactly one
    // binding to count.
    ASSERT_TRUE(testing::await(storage->syncAccessTokenProvider().getAccessToken()));
    EXPECT_EQ(binding().status(), LibrarySyncBindingStatus::bound);
    const LocalSyncAccountDataWipeResult wiped = testing::await(storage->localSyncAccountDataWipeService().wipe());
    EXPECT_EQ(wiped.librarySyncBindings, 1);
    EXPECT_EQ(session().status(), AuthSessionStatus::signedOut);
    EXPECT_TRUE(secrets.values.empty());
    EXPECT_FALSE(preferences().getString(QString::fromLatin1(SharedPreferencesSyncDeviceIdProvider::kPreferenceKey)));
    EXPECT_EQ(binding().status(), LibrarySyncBindingStatus::unbound);
    // An unbound library is available whether or not someone is signed in, so both wipes end in
    // the same access state although only the second one signs out.
    expectAccess(LibraryAccessStatus::unboundAvailable);
    EXPECT_TRUE(peer.isAccessTokenValid(*signedIn.accessToken)) << "the wipe does not ask the server";
}

}  // namespace
}  // namespace corvane
