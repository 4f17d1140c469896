// Text values kept in the system's secret store (Secret Service through
// qtkeychain on Linux), under the account of the sync session.
#pragma once

#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace corvane {

// The secret store failed.
class SecureStorageError : public std::runtime_error {
public:
    explicit SecureStorageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The secret store is not there or cannot be unlocked (no Secret Service,
// a locked keyring): callers fall back instead of failing.
class SecureStorageUnavailableError : public SecureStorageError {
public:
    using SecureStorageError::SecureStorageError;
};

class SecureValueStore {
public:
    virtual ~SecureValueStore() = default;
    // Deletes the value; a missing value is not an error.
    virtual QCoro::Task<> deleteValue(QString key) = 0;
};

// The store of the sync session: service "Corvane Sync Session".
class KeychainSecureValueStore final : public SecureValueStore {
public:
    static constexpr const char* kServiceName = "Corvane Sync Session";
    QCoro::Task<> deleteValue(QString key) override;
};

}  // namespace corvane
