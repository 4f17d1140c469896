// What an outbox row must wait for, in three states: absent (not given: a
// rewrite keeps what the row has), none (given as "no dependency"), or the
// client mutation id of another row.
#pragma once

#include <QtCore/QString>

#include <optional>
#include <utility>

namespace corvane {

class MutationDependency {
public:
    MutationDependency() = default;  // absent
    // None (nullopt) or an id; implicit so that an optional id reads as a given dependency.
    MutationDependency(std::optional<QString> id) : given_(true), id_(std::move(id)) {}  // NOLINT
    // A bare nullopt could mean absent or none: say which with absent() or none().
    MutationDependency(std::nullopt_t) = delete;

    static MutationDependency absent() { return {}; }
    static MutationDependency none() { return MutationDependency(std::optional<QString>()); }
    static MutationDependency on(QString id) { return MutationDependency(std::optional<QString>(std::move(id))); }

    bool isGiven() const { return given_; }
    // The id waited for; nullopt when absent or none.
    const std::optional<QString>& id() const { return id_; }

    bool operator==(const MutationDependency& other) const = default;

private:
    bool given_ = false;
    std::optional<QString> id_;
};

}  // namespace corvane
