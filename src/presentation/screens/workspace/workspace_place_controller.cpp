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

}  // namespace corvane
