// The one way work that outlives its object (a coroutine past an await, a
// queued call, a progress callback) knows whether it may still touch it:
// the object ends its guard when it is disposed or destroyed, whichever
// comes first, and the work checks the token it took before each step.
#pragma once

#include <memory>

namespace corvane {

class LifetimeToken {
public:
    LifetimeToken() = default;
    // True while the object that handed out the token may be touched.
    explicit operator bool() const { return alive_ && *alive_; }

private:
    friend class LifetimeGuard;
    explicit LifetimeToken(std::shared_ptr<const bool> alive) : alive_(std::move(alive)) {}
    std::shared_ptr<const bool> alive_;
};

class LifetimeGuard {
public:
    LifetimeGuard() = default;
    LifetimeGuard(const LifetimeGuard&) = delete;
    LifetimeGuard& operator=(const LifetimeGuard&) = delete;
    ~LifetimeGuard() { end(); }

    LifetimeToken token() const { return LifetimeToken(alive_); }
    bool alive() const { return *alive_; }
    // Every token turns false; later calls do nothing.
    void end() { *alive_ = false; }

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane
