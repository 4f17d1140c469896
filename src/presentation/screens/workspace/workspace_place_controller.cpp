#include "presentation/screens/workspace/workspace_place_controller.h"

namespace corvane {

WorkspacePlaceController::WorkspacePlaceController(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name))
{
}

void WorkspacePlaceController::setSearchFieldFocused(bool value)
{
    if (searchFieldFocused_ != value) {
        searchFieldFocused_ = value;
        emit focusChanged();
    }
}

void WorkspacePlaceController::attach()
{
    if (attached_) {
        return;
    }
    attached_ = true;
    emit attachedChanged();
    auto kept = std::move(kept_);
    kept_.clear();
    for (const auto& [command, argument] : kept) {
        emit commandRequested(command, argument);
    }
}

void WorkspacePlaceController::detach()
{
    if (!attached_) {
        return;
    }
    attached_ = false;
    searchFieldFocused_ = false;
    emit attachedChanged();
    emit focusChanged();
}

void WorkspacePlaceController::request(Command command, const QVariant& argument)
{
    if (attached_) {
        emit commandRequested(command, argument);
    }
}

void WorkspacePlaceController::requestKept(Command command, const QVariant& argument)
{
    if (attached_) {
        emit commandRequested(command, argument);
        return;
    }
    // Only the newest request of a kind matters once a view arrives.
    std::erase_if(kept_, [&](const auto& entry) { return entry.first == command; });
    kept_.emplace_back(command, argument);
}

}  // namespace corvane
