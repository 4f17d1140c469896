// A flag that one side raises to tell long work on another thread to stop;
// the work checks it between steps. Shared, so either side may outlive the other.
#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>

namespace corvane {

class CancellationFlag {
public:
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> cancelled_{false};
};

using CancellationToken = std::shared_ptr<CancellationFlag>;

inline CancellationToken makeCancellationToken()
{
    return std::make_shared<CancellationFlag>();
}

// Thrown by work that stopped because its token was cancelled. Nobody shows
// it: whoever cancelled has already moved on.
class OperationCancelledError : public std::runtime_error {
public:
    OperationCancelledError() : std::runtime_error("Operation cancelled") {}
};

}  // namespace corvane
