// The shared machinery of the service scopes: a member is built the first
// time it is asked for, and the members that were built are released in the
// reverse order of their creation when the scope goes away.
#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <stdexcept>
#include <vector>

namespace corvane {

// A lookup on a scope that has already been torn down: a fault of the caller,
// which must not keep a scope's services past the scope.
class ScopeTornDownError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class ScopeMembers {
public:
    explicit ScopeMembers(QString scopeName) : scopeName_(std::move(scopeName)) {}
    // Releases what is still held.
    ~ScopeMembers() { tearDown(); }
    ScopeMembers(const ScopeMembers&) = delete;
    ScopeMembers& operator=(const ScopeMembers&) = delete;

    // The member held in `slot`, built by `make` on first use. `make` may look
    // up the members it needs; those are then built (and released) before this
    // one. `release` runs just before the member is destroyed (close, dispose).
    template<typename T, typename Make>
    T& get(std::unique_ptr<T>& slot, Make&& make, std::type_identity_t<std::function<void(T&)>> release = {})
    {
        if (slot) {
            return *slot;
        }
        checkUsable();
        Building building(*this, &slot);
        std::unique_ptr<T> made = make();
        checkUsable();  // `make` may not tear its own scope down, but a nested lookup may have failed it
        slot = std::move(made);
        teardowns_.push_back([&slot, release = std::move(release)] {
            if (slot && release) {
                release(*slot);
            }
            slot.reset();
        });
        return *slot;
    }

    // An optional member: `make` gives null when its condition fails; the
    // answer (present or absent) is kept for the life of the scope.
    template<typename T, typename Make>
    T* getOptional(std::unique_ptr<T>& slot, bool& decided, Make&& make)
    {
        if (decided) {
            return slot.get();
        }
        checkUsable();
        Building building(*this, &slot);
        std::unique_ptr<T> made = make();
        checkUsable();
        slot = std::move(made);
        decided = true;
        teardowns_.push_back([&slot] { slot.reset(); });
        return slot.get();
    }

    // Releases every built member, the newest first. Later lookups throw.
    void tearDown()
    {
        tornDown_ = true;
        while (!teardowns_.empty()) {
            auto teardown = std::move(teardowns_.back());
            teardowns_.pop_back();
            teardown();
        }
    }

    bool isTornDown() const { return tornDown_; }
    std::size_t builtCount() const { return teardowns_.size(); }

private:
    // Marks a slot as under construction, so that a member that (through its
    // dependencies) asks for itself fails instead of recursing forever.
    struct Building {
        Building(ScopeMembers& members, const void* slot) : members_(members), slot_(slot)
        {
            for (const void* other : members_.building_) {
                if (other == slot) {
                    throw std::logic_error("A member of the " + members_.scopeName_.toStdString()
                                           + " scope depends on itself");
                }
            }
            members_.building_.push_back(slot);
        }
        ~Building() { members_.building_.pop_back(); }
        ScopeMembers& members_;
        const void* slot_;
    };

    void checkUsable() const
    {
        if (tornDown_) {
            throw ScopeTornDownError("The " + scopeName_.toStdString() + " scope has been torn down");
        }
    }

    QString scopeName_;
    std::vector<std::function<void()>> teardowns_;
    std::vector<const void*> building_;
    bool tornDown_ = false;
};

}  // namespace corvane
