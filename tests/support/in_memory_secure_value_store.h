// A secret store in memory for tests: it counts each call and can be told
// to fail a call the way the platform's store would.
#pragma once

#include "infrastructure/preferences/secure_value_store.h"

#include <deque>
#include <exception>
#include <map>

namespace corvane::testing {

class InMemorySecureValueStore final : public SecureValueStore {
public:
    enum class Operation { read, write, deleteValue };

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> deleteValue(QString key) override;

    // The next call of the operation throws the error and changes nothing.
    void failNext(Operation operation, std::exception_ptr error);
    // Every call throws the error until it is cleared with nullptr (a
    // keyring that is missing or locked for a while).
    void failEveryCall(std::exception_ptr error) { failEveryCall_ = std::move(error); }

    std::map<QString, QString> values;
    int reads = 0;
    int writes = 0;
    int deletes = 0;

private:
    void throwIfScripted(Operation operation);

    std::deque<std::pair<Operation, std::exception_ptr>> scripted_;
    std::exception_ptr failEveryCall_;
};

// The errors the platform store raises.
std::exception_ptr secureStorageUnavailable();
std::exception_ptr secureStorageFailure(const QString& message = QStringLiteral("The keyring broke."));

}  // namespace corvane::testing
