// A real storage scope over a library in a temporary folder, pointed at the
// test cloud peer, with an in-memory secret store, fake time and a logger
// whose output the test reads. open() again is the next start of the app.
#pragma once

#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "core/utils/app_logger.h"
#include "infrastructure/preferences/preferences_store.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/in_memory_secure_value_store.h"
#include "support/test_helpers.h"

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace corvane::testing {

class AccountFixture : public ::testing::Test {
protected:
    static constexpr const char* kEmail = "ada@example.com";
    static constexpr const char* kPassword = "analytical engine 1843";

    AccountFixture()
        : timers(clock),
          peer(timers, clock),
          logger([] { return nullptr; }, clock, [this](const QString& text) { logText += text + '\n'; })
    {
        peer.start();
        app = std::make_unique<AppScope>(dir.filePath(QStringLiteral("preferences.json")));
        app->setTimeSources(clock, timers);
        app->setSecureValueStore(secrets);
        app->setLogger(logger);
        QDir().mkpath(libraryPath());
    }
    ~AccountFixture() override { storage.reset(); }

    QString libraryPath() const { return dir.filePath(QStringLiteral("library")); }

    // A new storage scope on the same library and preferences (the previous one goes first).
    StorageScope& open(std::optional<SyncEndpointSettings> settings = std::nullopt)
    {
        storage.reset();
        storage = std::make_unique<StorageScope>(*app, AppStorageLayout(libraryPath()), generation++, nullptr,
                                                 settings.value_or(peer.endpointSettings()));
        return *storage;
    }
    AuthSessionManager& session() { return storage->authSessionManager(); }
    PreferencesStore& preferences() { return app->preferences(); }

    AuthRuntimeSession signIn(const QString& email = QString::fromLatin1(kEmail),
                              const QString& password = QString::fromLatin1(kPassword))
    {
        if (!peer.account(email)) {
            peer.addVerifiedAccount(email, password);
        }
        return await(session().login(email, password));
    }

    // The message of the exception a task ends with; empty when it succeeds.
    template<typename T>
    QString failureOf(QCoro::Task<T>&& task)
    {
        try {
            await(std::move(task));
        } catch (const AuthApiException& error) {
            return error.message();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

    ManualClock clock;
    FakeTimerFactory timers;
    CloudPeer peer;
    QTemporaryDir dir;
    InMemorySecureValueStore secrets;
    QString logText;
    AppLogger logger;
    std::unique_ptr<AppScope> app;
    std::unique_ptr<StorageScope> storage;
    int generation = 0;
};

}  // namespace corvane::testing
