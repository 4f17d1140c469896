// Text values kept in the system's secret store (Secret Service through
// qtkeychain on Linux), under the account of the sync session.
#pragma once

#include "core/utils/clock.h"

#include <QtCore/QFuture>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace corvane {

// The secret store failed. The code names the platform's error kind
// ("OtherError", "CouldNotDeleteEntry", ...); the message is the platform's.
class SecureStorageError : public std::runtime_error {
public:
    SecureStorageError(const QString& message, QString code = QStringLiteral("OtherError"))
        : std::runtime_error(message.toStdString()), code_(std::move(code))
    {
    }
    const QString& code() const { return code_; }

private:
    QString code_;
};

// The secret store is not there, cannot be unlocked or does not answer:
// callers fall back to keeping the secret in memory instead of failing.
class SecureStorageUnavailableError : public SecureStorageError {
public:
    using SecureStorageError::SecureStorageError;
};

class SecureValueStore {
public:
    virtual ~SecureValueStore() = default;
    // None when the store holds no value under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Deletes the value; a missing value is not an error.
    virtual QCoro::Task<> deleteValue(QString key) = 0;
};

struct PlatformSecureValueStoreOptions {
    // An unlock prompt left open or a D-Bus activation that never answers
    // would otherwise hold whoever waits (the access gate, the window).
    qint64 timeoutMs = 5000;
};

// The store of the sync session: service "Corvane Sync Session", never a
// plaintext fallback. Each call is bounded by the options' time-out; no
// answer in time counts as unavailable.
class PlatformSecureValueStore final : public SecureValueStore {
public:
    static constexpr const char* kServiceName = "Corvane Sync Session";

    explicit PlatformSecureValueStore(TimerFactory& timers = TimerFactory::system(),
                                      PlatformSecureValueStoreOptions options = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> deleteValue(QString key) override;

private:
    TimerFactory* timers_;
    PlatformSecureValueStoreOptions options_;
    // Shared with the calls, so a time-out is logged once per store even
    // when the store goes while a call waits.
    std::shared_ptr<bool> timeoutLogged_ = std::make_shared<bool>(false);
};

// Whether a failure of the platform's store (a qtkeychain error code and its
// message) means the store cannot be used at all: no backend, not
// implemented, access denied (a locked collection), an unlock prompt the
// person dismissed, a keyring that failed to unlock, and no session bus, no
// Secret Service on it or no collection to write to.
bool isSecureStorageUnavailableFailure(int keychainError, const QString& message);

// True when `done` finishes within `timeoutMs` on the given timers, false
// when the time-out fires first (the work is left to finish on its own).
QCoro::Task<bool> finishesWithin(QFuture<void> done, TimerFactory* timers, qint64 timeoutMs);

}  // namespace corvane
