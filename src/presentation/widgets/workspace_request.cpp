/*
 * Completes an opener's future once, through finish(), whichever of choice, dismissal or
 * destruction comes first.
 */
#include "presentation/widgets/workspace_request.h"

namespace corvane {

WorkspaceRequest::WorkspaceRequest() : promise_(std::make_shared<QPromise<std::optional<QVariant>>>())
{
    promise_->start();
}

WorkspaceRequest::~WorkspaceRequest()
{
    // Destroying an open request still completes its future, so its opener wakes.
    finish(std::nullopt);
}

void WorkspaceRequest::dismiss()
{
    finish(std::nullopt);
}

void WorkspaceRequest::finish(std::optional<QVariant> value)
{
    if (finished_) {
        return;
    }
    finished_ = true;
    guard_.end();
    promise_->addResult(std::move(value));
    promise_->finish();
    emit finished();
}

}  // namespace corvane
