/*
 * Keeps track of which account the library belongs to, from the stored binding and the account ids
 * of its history. restore() loads this once and recheck() loads it anew, both through one shared
 * run of restoreState(). ensureBoundToCurrentSessionIfNeeded() loads first and, only if the
 * library is unbound, stores a binding for the signed-in account. Each binding written is read
 * back, so memory holds what the repository returns. compatibilityForCurrentSession() compares the
 * session with the result without waiting.
 */
#include "application/sync_orchestration/library_sync_binding_controller.h"

#include "application/sync_orchestration/auth_session_manager.h"

#include <qcoro/qcorofuture.h>

namespace corvane {

LibrarySyncBindingController::LibrarySyncBindingController(LibrarySyncBindingRepository& repository,
                                                           AuthSessionManager& session, const Clock& clock,
                                                           QObject* parent)
    : QObject(parent), repository_(repository), session_(session), clock_(clock)
{
}

LibrarySyncBindingController::~LibrarySyncBindingController()
{
    guard_.end();
}

void LibrarySyncBindingController::dispose()
{
    disposed_ = true;
    guard_.end();
}

void LibrarySyncBindingController::notify()
{
    if (!disposed_) {
        emit changed();
    }
}

QCoro::Task<> LibrarySyncBindingController::joinRestore()
{
    const std::function<QCoro::Task<>()> start = [this] { return restoreState(); };
    QFuture<void> flight = restoreFlight_.run(start);
    co_await flight;
}

QCoro::Task<> LibrarySyncBindingController::restore()
{
    // A finished load is not repeated, but a running one is waited for. If a load throws, status_
    // is still loading, so the next call tries again.
    if (disposed_ || (!restoreFlight_.isRunning() && status_ != LibrarySyncBindingStatus::loading)) {
        co_return;
    }
    co_await joinRestore();
}

QCoro::Task<> LibrarySyncBindingController::recheck()
{
    if (disposed_) {
        co_return;
    }
    // Announced before the load so that listeners stop relying on the old verdict. A listener may
    // call restore() from this signal and start the load itself; joinRestore() then joins that
    // run. If a load is already under way, there is no extra signal.
    if (!restoreFlight_.isRunning() && status_ != LibrarySyncBindingStatus::loading) {
        status_ = LibrarySyncBindingStatus::loading;
        notify();
    }
    co_await joinRestore();
}

QCoro::Task<> LibrarySyncBindingController::restoreState()
{
    const LifetimeToken alive = guard_.token();
    LibrarySyncBindingRepository& repository = repository_;
    // The session comes first because the single-account case below compares its account id and
    // may copy its name and email.
    co_await session_.restore();
    if (!alive) {
        co_return;
    }
    std::optional<LibrarySyncBinding> binding = co_await repository.readBinding();
    if (!alive) {
        co_return;
    }
    const QStringList historical = co_await repository.listHistoricalAccountIds();
    if (!alive) {
        co_return;
    }
    historicalAccountIds_ = historical;
    if (binding) {
        // Any differing id in the history is a conflict: bound to "a1", a history of "a1" and " a1
        // " is fine, while "a1" and "b2" gives legacyConflict. An empty history leaves it bound.
        // The binding is kept even in a conflict, so its account can still be shown.
        const QString bound = binding->accountId.trimmed();
        bool conflict = false;
        for (const QString& id : historical) {
            conflict = conflict || id.trimmed() != bound;
        }
        binding_ = std::move(binding);
        status_ = conflict ? LibrarySyncBindingStatus::legacyConflict : LibrarySyncBindingStatus::bound;
    } else if (historical.isEmpty()) {
        binding_.reset();
        status_ = LibrarySyncBindingStatus::unbound;
    } else if (historical.size() == 1) {
        // A library from before bindings, synced by one account: it belongs to that account.
        const QString accountId = historical.front();
        // Personal details are copied only if the session is that very account. With history "a1"
        // and a session of "b2", the binding names "a1" and leaves the name, email and user id
        // empty instead of storing those of "b2".
        const bool sessionIsThatAccount = session_.accountId() == accountId;
        LibrarySyncBindingUpsert upsert{
            .accountId = accountId,
            .accountName = sessionIsThatAccount ? session_.accountName() : std::nullopt,
            .boundAt = clock_.nowMs(),
            .userEmail = sessionIsThatAccount ? session_.userEmail() : std::nullopt,
            .userId = sessionIsThatAccount && session_.currentSession() ? session_.currentSession()->userId()
                                                                        : std::nullopt,
        };
        co_await repository.upsertBinding(std::move(upsert));
        if (!alive) {
            co_return;
        }
        std::optional<LibrarySyncBinding> written = co_await repository.readBinding();
        if (!alive) {
            co_return;
        }
        binding_ = std::move(written);
        status_ = LibrarySyncBindingStatus::bound;
    } else {
        // Several historical ids and no binding: nothing tells which account owns the library, so
        // none is chosen or written.
        binding_.reset();
        status_ = LibrarySyncBindingStatus::legacyConflict;
    }
    // Signalled once, after binding_ and status_ agree, since listeners read both.
    notify();
}

QCoro::Task<> LibrarySyncBindingController::ensureBoundToCurrentSessionIfNeeded()
{
    const LifetimeToken alive = guard_.token();
    co_await restore();
    // Only a completed load can show that the library is unbound. An existing binding or a
    // conflict is never overwritten from here.
    if (!alive || status_ != LibrarySyncBindingStatus::unbound) {
        co_return;
    }
    const std::function<QCoro::Task<>()> start = [this] { return bindToCurrentSession(); };
    QFuture<void> flight = bindFlight_.run(start);
    co_await flight;
}

QCoro::Task<> LibrarySyncBindingController::bindToCurrentSession()
{
    const LifetimeToken alive = guard_.token();
    LibrarySyncBindingRepository& repository = repository_;
    co_await session_.restore();
    // Tested again because the status may have changed during the wait, for example through a
    // recheck().
    if (!alive || status_ != LibrarySyncBindingStatus::unbound) {
        co_return;
    }
    const std::optional<QString> accountId = session_.accountId();
    // With nobody signed in the library stays unbound without a signal, and a later call can still
    // bind it.
    if (!accountId) {
        co_return;
    }
    const std::optional<AuthRuntimeSession>& session = session_.currentSession();
    LibrarySyncBindingUpsert upsert{
        .accountId = *accountId,
        .accountName = session_.accountName(),
        .boundAt = clock_.nowMs(),
        .userEmail = session_.userEmail(),
        .userId = session ? session->userId() : std::nullopt,
    };
    co_await repository.upsertBinding(std::move(upsert));
    if (!alive) {
        co_return;
    }
    std::optional<LibrarySyncBinding> written = co_await repository.readBinding();
    if (!alive) {
        co_return;
    }
    // Set only after the write and the read back succeed. If either throws, the status stays as it
    // was and a later call can try again.
    binding_ = std::move(written);
    status_ = LibrarySyncBindingStatus::bound;
    notify();
}

LibrarySyncCompatibility LibrarySyncBindingController::compatibilityForCurrentSession() const
{
    // Loading and conflict are ruled out before binding_ is looked at, because in both it may hold
    // a value: the one from before a recheck, or the one that conflicts with the history.
    if (status_ == LibrarySyncBindingStatus::loading) {
        return LibrarySyncCompatibility::loading;
    }
    if (status_ == LibrarySyncBindingStatus::legacyConflict) {
        return LibrarySyncCompatibility::legacyConflict;
    }
    const std::optional<QString> sessionAccountId = session_.accountId();
    if (!binding_) {
        return sessionAccountId ? LibrarySyncCompatibility::unboundWillBind : LibrarySyncCompatibility::signedOut;
    }
    if (!sessionAccountId) {
        return LibrarySyncCompatibility::signedOut;
    }
    return *sessionAccountId == binding_->accountId ? LibrarySyncCompatibility::matching
                                                    : LibrarySyncCompatibility::mismatch;
}

}  // namespace corvane
