#include "application/sync_orchestration/library_access_controller.h"

#include "application/sync_orchestration/auth_session_manager.h"
#include "core/utils/detached_task.h"
#include "infrastructure/database/app_database.h"

#include <QtCore/QPointer>
#include <QtCore/QPromise>
#include <qcoro/qcorofuture.h>

namespace corvane {

LibrarySyncBindingController::LibrarySyncBindingController(LibrarySyncBindingRepository& repository,
                                                           AuthSessionManager& session, QObject* parent)
    : QObject(parent), repository_(repository)
{
    Q_UNUSED(session);
    restore();
}

QFuture<void> LibrarySyncBindingController::restore()
{
    if (!restoring_) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        restoring_ = promise->future();
        runDetached(read(promise), QStringLiteral("library binding restore"));
    }
    return *restoring_;
}

QCoro::Task<> LibrarySyncBindingController::read(std::shared_ptr<QPromise<void>> promise)
{
    QPointer<LibrarySyncBindingController> self(this);
    LibrarySyncBindingStatus status = LibrarySyncBindingStatus::unavailable;
    QString error;
    try {
        const std::optional<LibrarySyncBinding> binding = co_await repository_.readBinding();
        status = binding ? LibrarySyncBindingStatus::bound : LibrarySyncBindingStatus::unbound;
    } catch (const std::exception& failure) {
        error = QString::fromUtf8(failure.what());
    }
    // The scope may have gone while the database worked.
    if (self) {
        status_ = status;
        error_ = error;
        emit changed();
    }
    promise->finish();
}

LibraryAccessController::LibraryAccessController(LibrarySyncBindingController& binding,
                                                 AuthSessionManager& session, QObject* parent)
    : QObject(parent), binding_(binding), session_(session)
{
    runDetached(refresh(), QStringLiteral("library access refresh"));
}

QCoro::Task<> LibraryAccessController::refresh()
{
    QPointer<LibraryAccessController> self(this);
    publish({});
    // Both belong to the same scope as this controller: they outlive it.
    QPointer<AuthSessionManager> session(&session_);
    QPointer<LibrarySyncBindingController> binding(&binding_);
    co_await session->restore();
    if (!self || !binding) {
        co_return;
    }
    co_await binding->restore();
    if (!self || !binding) {
        co_return;
    }
    switch (binding->status()) {
    case LibrarySyncBindingStatus::bound:
        publish({LibraryAccessStatus::boundAvailable, {}});
        break;
    case LibrarySyncBindingStatus::unbound:
        publish({LibraryAccessStatus::unboundAvailable, {}});
        break;
    case LibrarySyncBindingStatus::loading:
    case LibrarySyncBindingStatus::unavailable:
        publish({LibraryAccessStatus::unavailable, binding->error()});
        break;
    }
}

void LibraryAccessController::publish(LibraryAccessState state)
{
    if (state.status == state_.status && state.error == state_.error) {
        return;
    }
    state_ = std::move(state);
    emit changed();
}

}  // namespace corvane
