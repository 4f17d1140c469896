/*
 * Keeps secrets in a map and fails calls on request. Each operation counts the call, then asks
 * throwIfScripted, then touches the map, so a failed call shows in the counters while the values
 * stay as they were. The functions at the end build errors to hand to failNext or failEveryCall.
 */
#include "support/in_memory_secure_value_store.h"

#include <algorithm>

namespace corvane::testing {

void InMemorySecureValueStore::failNext(Operation operation, std::exception_ptr error)
{
    scripted_.emplace_back(operation, std::move(error));
}

void InMemorySecureValueStore::throwIfScripted(Operation operation)
{
    // The standing error comes first and uses up no scripted one; those still wait once it is
    // cleared.
    if (failEveryCall_) {
        std::rethrow_exception(failEveryCall_);
    }
    // Takes the oldest entry for this operation: with a write and then a read queued, a read call
    // takes the second entry and leaves the write waiting.
    const auto found = std::find_if(scripted_.begin(), scripted_.end(),
                                    [operation](const auto& entry) { return entry.first == operation; });
    if (found != scripted_.end()) {
        // Held in a local because erase makes the iterator invalid.
        std::exception_ptr error = found->second;
        scripted_.erase(found);
        std::rethrow_exception(error);
    }
}

QCoro::Task<std::optional<QString>> InMemorySecureValueStore::read(QString key)
{
    ++reads;
    throwIfScripted(Operation::read);
    const auto found = values.find(key);
    if (found == values.end()) {
        co_return std::nullopt;
    }
    // Copied: QCoro's co_return moves from an lvalue.
    std::optional<QString> value = found->second;
    co_return value;
}

QCoro::Task<> InMemorySecureValueStore::write(QString key, QString value)
{
    ++writes;
    throwIfScripted(Operation::write);
    values[key] = value;
    co_return;
}

QCoro::Task<> InMemorySecureValueStore::deleteValue(QString key)
{
    ++deletes;
    throwIfScripted(Operation::deleteValue);
    // Deleting a key that is not there is no error.
    values.erase(key);
    co_return;
}

std::exception_ptr secureStorageUnavailable()
{
    return std::make_exception_ptr(
        SecureStorageUnavailableError(QStringLiteral("Cannot create an item in a locked collection"),
                                      QStringLiteral("AccessDenied")));
}

std::exception_ptr secureStorageFailure(const QString& message)
{
    return std::make_exception_ptr(SecureStorageError(message));
}

}  // namespace corvane::testing
