// A change-set member: absent (not written) or present with a value. For a
// nullable column T is std::optional<...>, so "present and NULL" is a third
// state distinct from "absent".
#pragma once

#include <QtCore/QString>

#include <optional>
#include <utility>

namespace corvane {

template<typename T>
class Value {
public:
    Value() = default;  // absent
    Value(T value) : value_(std::move(value)) {}  // NOLINT: present, implicit on purpose

    static Value absent() { return Value(); }

    bool present() const { return value_.has_value(); }
    const T& value() const { return *value_; }

    bool operator==(const Value& other) const = default;

private:
    std::optional<T> value_;
};

}  // namespace corvane
