/*
 * Checks how keyring failures are classified, how long an answer is waited for, and how the
 * platform store behaves with and without a Secret Service. The first two run in this process. The
 * others need a session bus of their own, so each PlatformSecureValueStore test prepares an
 * environment and starts this same binary again with one SecretServiceChild test selected. The
 * DISABLED_ prefix keeps those children out of a normal run, where nothing has prepared their
 * environment.
 */
#include "infrastructure/preferences/secure_value_store.h"

#include "infrastructure/preferences/persistent_auth_session_store.h"
#include "infrastructure/preferences/preferences_store.h"
#include "support/fake_time.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>
#include <qt6keychain/keychain.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLibrary>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

using namespace corvane;
using namespace corvane::testing;

// The error code alone does not settle the answer: OtherError with "Failed to unlock the keyring"
// counts as unavailable, while OtherError with "Unknown error" does not.
TEST(SecureStorageFailures, MapToUnavailableOrToAnError)
{
    struct Case {
        QKeychain::Error error;
        const char* message;
        bool unavailable;
    };
    const Case cases[] = {
        {QKeychain::NoBackendAvailable, "", true},
        {QKeychain::NotImplemented, "", true},
        {QKeychain::AccessDenied, "Cannot create an item in a locked collection", true},
        {QKeychain::AccessDeniedByUser, "The user dismissed the prompt", true},
        {QKeychain::OtherError, "Failed to unlock the keyring", true},
        {QKeychain::OtherError, "status -25308", true},
        // What libsecret says without a session bus, without a Secret Service
        // on it, and over a keyring that has no collection and cannot prompt.
        {QKeychain::OtherError, "Cannot autolaunch D-Bus without X11 $DISPLAY", true},
        {QKeychain::OtherError, "Could not connect: No such file or directory", true},
        {QKeychain::OtherError, "The name org.freedesktop.secrets was not provided by any .service files", true},
        {QKeychain::OtherError, "Object does not exist at path “/org/freedesktop/secrets/collection/login”",
         true},
        {QKeychain::OtherError, "Unknown error", false},
        {QKeychain::CouldNotDeleteEntry, "Could not delete", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSecureStorageUnavailableFailure(c.error, QString::fromUtf8(c.message)), c.unavailable)
            << c.error << " " << c.message;
    }
}

// Covers both sides of the 5000 ms limit: at 4999 ms the wait is still open, one more millisecond
// ends it with false, and an answer before the limit gives true. The fake clock spares the test
// the real five seconds.
TEST(SecureStorageBound, AnAnswerInTimeWinsAndSilenceCountsAsTooLate)
{
    ManualClock clock;
    FakeTimerFactory timers(clock);

    QPromise<void> silent;
    silent.start();
    QCoro::Task<bool> waiting = finishesWithin(silent.future(), &timers, 5000);
    bool tooLate = false;
    bool settled = false;
    // The coroutine reaches its captures through this closure, so the closure needs a name that
    // outlives the wait; a temporary lambda would be destroyed while the coroutine is suspended.
    auto observe = [&]() -> QCoro::Task<> {
        tooLate = !co_await std::move(waiting);
        settled = true;
    };
    QCoro::Task<> observing = observe();
    timers.advance(4999);
    // Lets a result that came too early be delivered, so that the next check would catch it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(settled);
    timers.advance(1);
    ASSERT_TRUE(processEventsUntil([&] { return settled; }));
    EXPECT_TRUE(tooLate);
    silent.finish();  // a late answer changes nothing

    QPromise<void> answering;
    answering.start();
    QCoro::Task<bool> inTime = finishesWithin(answering.future(), &timers, 5000);
    answering.finish();
    EXPECT_TRUE(await(std::move(inTime)));
    // The clock did not move during the second wait, so its timer would still be active here if
    // the answer had not cancelled it.
    EXPECT_EQ(timers.activeTimerCount(), 0);
}

// Over a Secret Service the test starts itself: a private session bus and a
// gnome-keyring-daemon whose login keyring is unlocked with a throwaway
// password, under a home folder of its own. The child below runs on that bus.
TEST(SecretServiceChild, DISABLED_RoundTrip)
{
    const QString key = QStringLiteral("auth.refresh_token");
    {
        // This store is gone before the next one reads, so refresh-1 has to come from the keyring
        // and not from the object that wrote it.
        PlatformSecureValueStore store;
        EXPECT_EQ(await(store.read(key)), std::nullopt);
        await(store.write(key, QStringLiteral("refresh-1")));
    }
    PlatformSecureValueStore reopened;
    EXPECT_EQ(await(reopened.read(key)), QStringLiteral("refresh-1"));

    // The session store over the real keyring, read back by a new one.
    QTemporaryDir dir;
    PreferencesStore preferences(dir.filePath(QStringLiteral("preferences.json")));
    const AuthStoredSession session{.refreshToken = QStringLiteral("refresh-2"),
                                    .user = {{"id", "u-1"}},
                                    .account = {{"id", "acct-1"}},
                                    .device = {{"clientDeviceId", "device-1"}}};
    {
        PlatformSecureValueStore secrets;
        // The temporary session store lives until the end of this full expression, so it is still
        // there while await runs its coroutine.
        await(PersistentAuthSessionStore(secrets, preferences).write(session));
    }
    PlatformSecureValueStore secrets;
    PersistentAuthSessionStore sessions(secrets, preferences);
    EXPECT_EQ(await(sessions.read()), session);
    await(sessions.clear());
    EXPECT_EQ(await(sessions.read()), std::nullopt);
    // The first part left refresh-1 under this key, so it is empty now only if the session store
    // uses the same key and clear() removes it.
    EXPECT_EQ(await(reopened.read(key)), std::nullopt);

    // The new-install reset's delete: the value goes, and a second delete is no error.
    await(reopened.write(key, QStringLiteral("refresh-3")));
    await(PlatformSecureValueStore().deleteValue(key));
    EXPECT_EQ(await(reopened.read(key)), std::nullopt);
    EXPECT_NO_THROW(await(reopened.deleteValue(key)));

    // No plaintext copy anywhere under the home folder.
    QProcess grep;
    // The trailing hyphen makes the search match refresh-1, refresh-2 and refresh-3 but not the
    // key name auth.refresh_token. With -l, grep prints the names of matching files.
    grep.start(QStringLiteral("grep"), {QStringLiteral("-r"), QStringLiteral("-l"), QStringLiteral("refresh-"),
                                        QString::fromLocal8Bit(qgetenv("KEYRING_HOME"))});
    ASSERT_TRUE(grep.waitForFinished());
    EXPECT_EQ(grep.readAllStandardOutput(), QByteArray());
}

// Run on a session bus address where nothing listens.
TEST(SecretServiceChild, DISABLED_NoBus)
{
    PlatformSecureValueStore store;
    EXPECT_THROW(await(store.write(QStringLiteral("auth.refresh_token"), QStringLiteral("refresh-nobus"))),
                 SecureStorageUnavailableError);
    EXPECT_THROW(await(store.read(QStringLiteral("auth.refresh_token"))), SecureStorageUnavailableError);
    EXPECT_THROW(await(store.deleteValue(QStringLiteral("auth.refresh_token"))), SecureStorageUnavailableError);
    // qtkeychain's plaintext fallback would have written a settings file.
    QProcess grep;
    grep.start(QStringLiteral("grep"), {QStringLiteral("-r"), QStringLiteral("-l"), QStringLiteral("refresh-nobus"),
                                        QString::fromLocal8Bit(qgetenv("HOME"))});
    ASSERT_TRUE(grep.waitForFinished());
    EXPECT_EQ(grep.readAllStandardOutput(), QByteArray());
}

TEST(PlatformSecureValueStore, WithoutASessionBusEveryCallIsUnavailableAndNothingIsWrittenInPlaintext)
{
    QTemporaryDir dir;
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder is new and nothing creates no-bus in it, so connecting fails. Only the child gets
    // this address; the parent's environment stays as it is.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter alone would not run the child, since GoogleTest skips names that start with
    // DISABLED_ unless the second flag is given.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SecretServiceChild.DISABLED_NoBus"),
                                                          QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 is not enough, because GoogleTest can also return it when the filter matches no
    // test, as after a rename of the child. The summary line shows that one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// Runs the round trip as a chain: dbus-run-session opens a private bus, the script starts the
// keyring daemon on it, and the script then becomes the test binary.
TEST(PlatformSecureValueStore, KeepsSecretsInARealSecretService)
{
    const QString busRunner = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (busRunner.isEmpty() || keyring.isEmpty()) {
        GTEST_SKIP() << "No Secret Service to start: dbus-run-session or gnome-keyring-daemon is not installed "
                        "(scripts/install-deps installs both).";
    }
    if (!QLibrary(QStringLiteral("secret-1"), 0).load()) {
        GTEST_SKIP() << "libsecret-1.so.0 is not installed, so qtkeychain has no Secret Service backend "
                        "(scripts/install-deps installs libsecret-1-0).";
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString script = home.filePath(QStringLiteral("with-keyring.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The exports come first so that the daemon and the test binary both work under
        // KEYRING_HOME. printf '%s' adds no newline to the password. With || exit 77 a failed
        // daemon start gets a code of its own instead of ending the script through set -e, and
        // exec makes the test's exit code the script's.
        file.write("set -e\n"
                   "export HOME=\"$KEYRING_HOME\" XDG_DATA_HOME=\"$KEYRING_HOME/data\" "
                   "XDG_CONFIG_HOME=\"$KEYRING_HOME/config\" XDG_RUNTIME_DIR=\"$KEYRING_HOME/run\"\n"
                   "mkdir -p \"$XDG_RUNTIME_DIR\" && chmod 700 \"$XDG_RUNTIME_DIR\"\n"
                   "printf '%s' throwaway-password | gnome-keyring-daemon --unlock --components=secrets "
                   ">\"$KEYRING_HOME/daemon.log\" 2>&1 || exit 77\n"
                   "exec \"$@\"\n");
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KEYRING_HOME"), home.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(busRunner, {QStringLiteral("--"), QStringLiteral("sh"), script, QCoreApplication::applicationFilePath(),
                            QStringLiteral("--gtest_filter=SecretServiceChild.DISABLED_RoundTrip"),
                            QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(120'000));
    const QByteArray output = child.readAll();
    // GoogleTest itself returns 0 or 1, so 77 points to the script's daemon line: the service did
    // not start, and no check has failed.
    if (child.exitCode() == 77) {
        QFile log(home.filePath(QStringLiteral("daemon.log")));
        log.open(QIODevice::ReadOnly);
        GTEST_SKIP() << "gnome-keyring-daemon could not start here: " << log.readAll().toStdString();
    }
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
