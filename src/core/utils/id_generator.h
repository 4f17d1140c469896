// The maker of entity ids: random version-4 UUIDs, lower-case, 36 characters.
#pragma once

#include <QtCore/QString>

#include <stdexcept>

namespace corvane {

// An operation that a variant of an interface deliberately does not offer.
class UnsupportedOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class IdGenerator {
public:
    virtual ~IdGenerator() = default;
    // A fresh UUID from the system's cryptographically secure random source.
    virtual QString newId();
};

// For code that must only read (the sync engine's snapshot applier): any
// attempt to make an id is a fault and throws UnsupportedOperationError.
class RefusingIdGenerator final : public IdGenerator {
public:
    QString newId() override;
};

}  // namespace corvane
