// A child signs in, refreshes and signs out against the peer and is killed
// with SIGKILL at one step (around each secret-store write and delete): the
// next start is signed in with a token that works, or cleanly signed out.
#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/preferences/secure_value_store.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/test_helpers.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace corvane {
namespace {

using testing::await;

// Parent and child run the same test binary, so these constants make the child's login match the
// account the parent adds to the peer before starting it.
const QString kEmail = QStringLiteral("crash@example.com");
const QString kPassword = QStringLiteral("crash test password");

// Secrets in a file, so what the killed child stored is there for the next
// start; it dies right before or after the chosen write or delete.
class FileSecureValueStore final : public SecureValueStore {
public:
    // The child passes a point to die at. The parent passes a default-constructed killAt, which
    // equals none of the points, so its store never raises the signal.
    FileSecureValueStore(QString path, QString killAt) : path_(std::move(path)), killAt_(std::move(killAt)) {}

    // Each call reads the file again instead of caching, so the answer is what a killed process
    // left on disk.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        const OrderedJson values = load();
        if (!values.contains(toJsonString(key))) {
            co_return std::nullopt;
        }
        co_return fromJsonString(values[toJsonString(key)]);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // Counted up before the first kill point, so numbering starts at 1 and runs across all
        // keys. "before write 1" dies with nothing saved, "after write 1" with the value already
        // in the file.
        ++writes_;
        killIf(QStringLiteral("before write %1").arg(writes_));
        OrderedJson values = load();
        values[toJsonString(key)] = toJsonString(value);
        save(values);
        killIf(QStringLiteral("after write %1").arg(writes_));
        co_return;
    }
    QCoro::Task<> deleteValue(QString key) override
    {
        killIf(QStringLiteral("before delete"));
        OrderedJson values = load();
        values.erase(toJsonString(key));
        save(values);
        killIf(QStringLiteral("after delete"));
        co_return;
    }

private:
    OrderedJson load() const
    {
        QFile file(path_);
        // No file exists until the first write, so a file that cannot be opened reads as an empty
        // store.
        return file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : OrderedJson::object();
    }
    void save(const OrderedJson& values) const
    {
        QSaveFile file(path_);
        file.open(QIODevice::WriteOnly);
        file.write(dumpJson(values));
        // QSaveFile writes to a temporary file and puts it in place of the old one here; without
        // commit() the changes would be discarded.
        file.commit();
    }
    void killIf(const QString& point) const
    {
        if (point == killAt_) {
            // SIGKILL cannot be caught: no destructor, buffer flush or pending event runs, so just
            // what was already written out survives.
            std::raise(SIGKILL);
        }
    }

    QString path_;
    QString killAt_;
    int writes_ = 0;
};

SyncEndpointSettings peerSettings(quint16 port)
{
    return {.syncPushUrl = QStringLiteral("http://127.0.0.1:%1/api/v1/sync/push").arg(port)};
}

// Run only as the child of the test below.
TEST(AuthSessionCrashChild, DISABLED_SignInRefreshSignOutUntilKilled)
{
    const QString root = qEnvironmentVariable("CORVANE_CRASH_ROOT");
    // Without the parent's variables the paths would start at the file system root, so a run by
    // hand stops here.
    ASSERT_FALSE(root.isEmpty());
    FileSecureValueStore secrets(root + QStringLiteral("/secrets.json"), qEnvironmentVariable("CORVANE_CRASH_AT"));
    AppScope app(root + QStringLiteral("/preferences.json"));
    app.setSecureValueStore(secrets);
    StorageScope storage(app, AppStorageLayout(root + QStringLiteral("/library")), 0, nullptr,
                         peerSettings(static_cast<quint16>(qEnvironmentVariableIntValue("CORVANE_CRASH_PORT"))));
    AuthSessionManager& session = storage.authSessionManager();
    await(session.restore());
    await(session.login(kEmail, kPassword));
    // Refreshes directly, because getAccessToken() would hand out the fresh login token without a
    // request and the second write would not happen here.
    ASSERT_TRUE(await(session.refreshAccessToken()));
    await(session.logout());
    std::raise(SIGKILL);  // the parent expects a kill; reaching here is the last case
}

TEST(AuthSessionCrashTest, TheNextStartIsSignedInWithAWorkingTokenOrCleanlySignedOut)
{
    struct Case {
        const char* killAt;
        bool signedIn;  // what the next start must find
    };
    // After "before delete" the secret is still in the file, yet the start must be signed out: the
    // sign-out has to be on record before the secret is touched. "at the end" matches no kill
    // point, so that child runs through to its own final raise.
    const Case cases[] = {
        {"before write 1", false}, {"after write 1", false},  {"before write 2", false},
        {"after write 2", true},   {"before delete", false},  {"after delete", false},
        {"at the end", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.killAt);
        // Peer and folder are new for each case, so no token or file from an earlier kill can
        // decide a later result.
        testing::CloudPeer peer;
        peer.start();
        peer.addVerifiedAccount(kEmail, kPassword);
        QTemporaryDir dir;
        const QString root = dir.path();
        QDir().mkpath(root + QStringLiteral("/library"));

        QProcess child;
        // setProcessEnvironment() replaces the whole environment, so the child's variables are
        // added to a copy of the parent's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("CORVANE_CRASH_ROOT"), root);
        environment.insert(QStringLiteral("CORVANE_CRASH_AT"), QString::fromLatin1(c.killAt));
        environment.insert(QStringLiteral("CORVANE_CRASH_PORT"), QString::number(peer.port()));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=AuthSessionCrashChild.*"),
                     QStringLiteral("--gtest_also_run_disabled_tests")});
        // The peer answers on this thread's event loop while the child runs.
        ASSERT_TRUE(testing::processEventsUntil([&] { return child.state() == QProcess::NotRunning; }, 60'000));
        // A failed assertion in the child ends in a normal exit, which is told apart from the kill
        // here; the merged output then says what failed.
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();

        FileSecureValueStore secrets(root + QStringLiteral("/secrets.json"), {});
        AppScope app(root + QStringLiteral("/preferences.json"));
        app.setSecureValueStore(secrets);
        StorageScope storage(app, AppStorageLayout(root + QStringLiteral("/library")), 1, nullptr,
                             peerSettings(peer.port()));
        AuthSessionManager& session = storage.authSessionManager();
        ASSERT_NO_THROW(await(session.restore()));
        // A restored session has no access token, so this call has to refresh with the stored
        // refresh token. That exposes a stored token the peer no longer accepts, which is why the
        // status is checked only afterwards.
        const std::optional<QString> token = await(session.getAccessToken());
        if (c.signedIn) {
            ASSERT_TRUE(token);
            EXPECT_TRUE(peer.isAccessTokenValid(*token));
            EXPECT_EQ(session.accountId(), peer.account(kEmail)->accountId);
            EXPECT_EQ(session.status(), AuthSessionStatus::authenticated);
        } else {
            EXPECT_EQ(token, std::nullopt);
            EXPECT_EQ(session.status(), AuthSessionStatus::signedOut);
            EXPECT_FALSE(session.hasRuntimeSession());
        }
    }
}

}  // namespace
}  // namespace corvane
