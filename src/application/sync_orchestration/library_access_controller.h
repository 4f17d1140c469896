// Whether the library may be shown, and how: its binding to a cloud account
// and the resulting access state. Without an account service a library is
// never locked: an unbound library opens as unbound, a bound one as bound,
// and a library that cannot be read is unavailable with the reason.
#pragma once

#include "infrastructure/repositories/sync/library_sync_binding_repository.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class AppDatabase;
class AuthSessionManager;

enum class LibrarySyncBindingStatus { loading, unbound, bound, unavailable };

class LibrarySyncBindingController : public QObject {
    Q_OBJECT
public:
    LibrarySyncBindingController(LibrarySyncBindingRepository& repository, AuthSessionManager& session,
                                 QObject* parent = nullptr);

    LibrarySyncBindingStatus status() const { return status_; }
    // The reason while unavailable.
    const QString& error() const { return error_; }

    // One read of the binding; later callers join it.
    QFuture<void> restore();

signals:
    void changed();

private:
    QCoro::Task<> read(std::shared_ptr<QPromise<void>> promise);

    LibrarySyncBindingRepository& repository_;
    std::optional<QFuture<void>> restoring_;
    LibrarySyncBindingStatus status_ = LibrarySyncBindingStatus::loading;
    QString error_;
};

enum class LibraryAccessStatus {
    loading,
    unavailable,
    lockedSignedOut,
    unboundAvailable,
    boundAvailable,
    blockedAccountMismatch,
    blockedLegacyConflict,
};

struct LibraryAccessState {
    LibraryAccessStatus status = LibraryAccessStatus::loading;
    QString error;  // set while unavailable
};

class LibraryAccessController : public QObject {
    Q_OBJECT
public:
    // Starts a refresh at once.
    LibraryAccessController(LibrarySyncBindingController& binding, AuthSessionManager& session,
                            QObject* parent = nullptr);

    const LibraryAccessState& state() const { return state_; }

    // Restores the session and the binding, then publishes the access state.
    QCoro::Task<> refresh();

signals:
    void changed();

private:
    void publish(LibraryAccessState state);

    LibrarySyncBindingController& binding_;
    AuthSessionManager& session_;
    LibraryAccessState state_;
};

}  // namespace corvane
