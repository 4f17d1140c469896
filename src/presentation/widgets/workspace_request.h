// What a dialog and a menu have in common: an opener hands one to its host
// and awaits how it closed. It closes once, with a value or with nothing;
// later closes do nothing.
#pragma once

#include "core/utils/lifetime_guard.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace corvane {

class WorkspaceRequest : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

public:
    ~WorkspaceRequest() override;

    bool isFinished() const { return finished_; }
    // The barrier or Escape: closed without an answer.
    Q_INVOKABLE void dismiss();
    void finish(std::optional<QVariant> value);

    QFuture<std::optional<QVariant>> result() const { return promise_->future(); }

signals:
    void finished();

protected:
    WorkspaceRequest();

    // Ends when the request closes: work still running for it (a save, a
    // search) no longer closes it or shows a toast.
    LifetimeGuard guard_;

private:
    bool finished_ = false;
    std::shared_ptr<QPromise<std::optional<QVariant>>> promise_;
};

}  // namespace corvane
