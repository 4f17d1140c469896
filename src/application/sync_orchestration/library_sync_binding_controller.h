// Which cloud account this library belongs to. The binding lives in the
// library's own database, so it travels with the library: a library that
// synced with one account refuses another. Libraries from before bindings
// existed are recognised by the accounts that ever synced in them.
#pragma once

#include "core/utils/clock.h"
#include "core/utils/lifetime_guard.h"
#include "core/utils/single_flight.h"
#include "infrastructure/repositories/sync/library_sync_binding_repository.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class AuthSessionManager;

enum class LibrarySyncBindingStatus { loading, unbound, bound, legacyConflict };

// The current session against the binding; sync runs only when matching.
enum class LibrarySyncCompatibility { loading, signedOut, unboundWillBind, matching, mismatch, legacyConflict };

class LibrarySyncBindingController : public QObject {
    Q_OBJECT
public:
    // Both collaborators must outlive the controller. Nothing is read until
    // restore() is called.
    LibrarySyncBindingController(LibrarySyncBindingRepository& repository, AuthSessionManager& session,
                                 const Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~LibrarySyncBindingController() override;

    LibrarySyncBindingStatus status() const { return status_; }
    const std::optional<LibrarySyncBinding>& binding() const { return binding_; }
    const QStringList& historicalAccountIds() const { return historicalAccountIds_; }

    // Reads the binding once: joins a running read, reads only while loading.
    // Errors reach the caller and leave the status as it was.
    QCoro::Task<> restore();
    // Reads it again (the wipes, the orchestrator and the binding sheet call it).
    QCoro::Task<> recheck();
    // Binds an unbound library to the signed-in account (one bind at a time).
    QCoro::Task<> ensureBoundToCurrentSessionIfNeeded();

    // No I/O.
    LibrarySyncCompatibility compatibilityForCurrentSession() const;
    bool isSyncAllowedForCurrentSession() const
    {
        return compatibilityForCurrentSession() == LibrarySyncCompatibility::matching;
    }

    void dispose();

signals:
    void changed();

private:
    QCoro::Task<> restoreState();
    QCoro::Task<> bindToCurrentSession();
    QCoro::Task<> joinRestore();
    void notify();

    LibrarySyncBindingRepository& repository_;
    AuthSessionManager& session_;
    const Clock& clock_;
    LibrarySyncBindingStatus status_ = LibrarySyncBindingStatus::loading;
    std::optional<LibrarySyncBinding> binding_;
    QStringList historicalAccountIds_;
    SingleFlight<void> restoreFlight_;
    SingleFlight<void> bindFlight_;
    bool disposed_ = false;
    LifetimeGuard guard_;
};

}  // namespace corvane
