/*
 * Builds the texts of the library binding sheet and runs its lifecycle and its two actions. The
 * wording is chosen afresh at each read from the binding's compatibility with the current session,
 * and a change in either service is passed on so that the view reads again. Callers of show() wait
 * on one shared promise, which close() finishes. An action takes a token from the guard of the
 * current opening before it waits and touches the sheet afterwards only if that token still holds;
 * close() replaces the guard, which cuts off late results.
 */
#include "presentation/screens/account/library_binding_resolution_sheet_state.h"

#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/library_sync_binding_controller.h"
#include "core/utils/detached_task.h"
#include "core/utils/masked_email.h"
#include "infrastructure/network/auth_api_client.h"
#include "presentation/widgets/app_toast_controller.h"

#include <QtCore/QDateTime>
#include <qcoro/qcorofuture.h>

namespace corvane {

namespace {

// A missing value and one of only whitespace count the same, so such an account name or id gives
// no line with an empty value.
bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

// Both pointers lead to string literals, so a Summary can be returned by value and read at any
// time without owning memory.
struct Summary {
    const char* title;
    const char* body;
};

// Picks the title and body together so that they cannot describe different states. hasBinding
// matters only when signed out, where a bound library must be told apart from one that was never
// linked.
Summary summaryFor(LibrarySyncCompatibility compatibility, bool hasBinding)
{
    switch (compatibility) {
    case LibrarySyncCompatibility::mismatch:
        return {"This local library is already bound to another sync account",
                "Sync is disabled for safety so Corvane does not mix data from different accounts. Choose the "
                "correct account first. No local data has been deleted or changed."};
    case LibrarySyncCompatibility::legacyConflict:
        return {"This local library contains conflicting sync-account history",
                "Corvane found mismatched historical account evidence in this library, so sync is disabled for "
                "safety. Choose the correct account first. No local data has been deleted or changed."};
    case LibrarySyncCompatibility::signedOut:
        if (hasBinding) {
            return {"This device is signed out, but the library binding is unchanged",
                    "The local library still belongs to its existing sync account. Sync stays disabled until this "
                    "device signs into the matching account again. No local data has been deleted or changed."};
        }
        return {"You can keep using this library locally",
                "Sync is off because this device is signed out. You can continue working locally and sign into the "
                "correct account later. No local data has been deleted or changed."};
    case LibrarySyncCompatibility::loading:
        return {"Checking this local library again",
                "Corvane is re-reading the library binding and historical account evidence. Local data stays "
                "untouched while this status refresh runs."};
    case LibrarySyncCompatibility::matching:
        return {"This library and account are compatible now",
                "Corvane no longer sees a guarded mismatch for this library/account combination. No local data has "
                "been deleted or changed."};
    case LibrarySyncCompatibility::unboundWillBind:
        return {"This library is not bound yet",
                "The current signed-in account can bind this local library on the next sync pass. No local data has "
                "been deleted or changed."};
    }
    // The switch names its cases without a default, so compilers can warn when a new state is
    // added. A value outside the cases ends up here with empty text rather than a null pointer.
    return {"", ""};
}

}  // namespace

// Builds the lines in a fixed order: binding, session, history. The account page splits each line
// at its first ": " into label and value, so a fact with a label must keep that separator, while a
// plain sentence must not contain it.
QStringList libraryBindingFactLines(const LibrarySyncBindingController& binding, const AuthSessionManager& session,
                                    bool includeCurrentSessionStatus)
{
    const std::optional<LibrarySyncBinding>& record = binding.binding();
    QStringList lines;
    lines << QStringLiteral("Binding status: ") +
                 libraryBindingStatusLabel(binding.compatibilityForCurrentSession(), record.has_value());
    if (record) {
        // The masked form is the only one shown. When masking yields nothing, a general sentence
        // takes its place, so the reader still learns that the library is bound.
        if (const std::optional<QString> masked = maskedEmail(record->userEmail)) {
            lines << QStringLiteral("Bound email: ") + *masked;
        } else {
            lines << QStringLiteral("This library belongs to another sync account.");
        }
        if (!isBlank(record->accountName)) {
            lines << QStringLiteral("Bound account name: ") + *record->accountName;
        }
        // boundAt counts milliseconds since the epoch and is shown in the zone of this computer,
        // without a zone mark.
        lines << QStringLiteral("Bound at: ") +
                     QDateTime::fromMSecsSinceEpoch(record->boundAt).toLocalTime().toString(
                         QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    if (includeCurrentSessionStatus) {
        lines << (session.hasRuntimeSession() ? QStringLiteral("Current session: authenticated")
                                              : QStringLiteral("Current session: signed out"));
    }
    // This does not depend on hasRuntimeSession(): an email known to the session manager is listed
    // in its masked form. The account id serves only as evidence that some account is there and is
    // not printed.
    if (const std::optional<QString> masked = maskedEmail(session.userEmail())) {
        lines << QStringLiteral("Current session email: ") + *masked;
    } else if (!isBlank(session.accountId())) {
        lines << QStringLiteral("Current session: signed in with another account.");
    }
    const qsizetype historical = binding.historicalAccountIds().size();
    // No line appears for an empty history. One id gives "1 account detected", three give "3
    // accounts detected".
    if (historical > 0) {
        lines << QStringLiteral("Historical sync account history: %1 %2 detected")
                     .arg(historical)
                     .arg(historical == 1 ? QStringLiteral("account") : QStringLiteral("accounts"));
    }
    return lines;
}

// Short label for the first fact line. As in summaryFor(), hasBinding changes the result only for
// the signed-out state.
QString libraryBindingStatusLabel(LibrarySyncCompatibility compatibility, bool hasBinding)
{
    switch (compatibility) {
    case LibrarySyncCompatibility::loading:
        return QStringLiteral("checking local library");
    case LibrarySyncCompatibility::signedOut:
        return hasBinding ? QStringLiteral("bound while signed out") : QStringLiteral("unbound and signed out");
    case LibrarySyncCompatibility::unboundWillBind:
        return QStringLiteral("unbound, ready to link");
    case LibrarySyncCompatibility::matching:
        return QStringLiteral("bound and matching");
    case LibrarySyncCompatibility::mismatch:
        return QStringLiteral("account mismatch");
    case LibrarySyncCompatibility::legacyConflict:
        return QStringLiteral("guarded legacy conflict");
    }
    return {};
}

QString libraryBindingDetailLine(LibrarySyncCompatibility compatibility, bool hasBinding)
{
    switch (compatibility) {
    case LibrarySyncCompatibility::loading:
        return QStringLiteral("Checking this local library for an explicit or historical sync-account binding.");
    case LibrarySyncCompatibility::signedOut:
        return hasBinding ? QStringLiteral("Sync stays disabled until this device signs back into the matching account.")
                          : QStringLiteral("Sign in to enable sync for this library.");
    case LibrarySyncCompatibility::unboundWillBind:
        return QStringLiteral(
            "Corvane will prepare this local library for sync with the current signed-in account.");
    case LibrarySyncCompatibility::matching:
        return QStringLiteral("This library and the current signed-in account are compatible for sync.");
    case LibrarySyncCompatibility::mismatch:
        return QStringLiteral("This local library is already bound to another sync account. Sync is disabled for "
                              "safety. Sign out or switch to the correct library/account.");
    case LibrarySyncCompatibility::legacyConflict:
        return QStringLiteral("Corvane found conflicting historical sync-account state in this library. Sync is "
                              "disabled for safety until that library state is resolved in a later step.");
    }
    return {};
}

// Both services' signals are joined into one changed(), since title, body and facts depend on the
// session and the binding together. The pointers are used here without a null check, so both must
// be set.
LibraryBindingResolutionSheetState::LibraryBindingResolutionSheetState(LibraryBindingResolutionSheetServices services,
                                                                       QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    connect(services_.session, &AuthSessionManager::changed, this, &LibraryBindingResolutionSheetState::changed);
    connect(services_.binding, &LibrarySyncBindingController::changed, this,
            &LibraryBindingResolutionSheetState::changed);
}

LibraryBindingResolutionSheetState::~LibraryBindingResolutionSheetState()
{
    // Closing here finishes the promise, so a caller still waiting in show() is released instead
    // of waiting on a sheet that no longer exists.
    dispose();
}

QString LibraryBindingResolutionSheetState::title() const
{
    return QString::fromUtf8(summaryFor(services_.binding->compatibilityForCurrentSession(),
                                        services_.binding->binding().has_value())
                                 .title);
}

QString LibraryBindingResolutionSheetState::body() const
{
    return QString::fromUtf8(summaryFor(services_.binding->compatibilityForCurrentSession(),
                                        services_.binding->binding().has_value())
                                 .body);
}

QString LibraryBindingResolutionSheetState::facts() const
{
    // The sheet stands alone, so it asks for the extra line that says whether a session is held.
    return libraryBindingFactLines(*services_.binding, *services_.session, true).join(QLatin1Char('\n'));
}

bool LibraryBindingResolutionSheetState::hasSession() const
{
    return services_.session->hasRuntimeSession();
}

QCoro::Task<> LibraryBindingResolutionSheetState::show()
{
    if (disposed_) {
        co_return;
    }
    // closed_ is null exactly while nobody can be waiting. A second show() during the same opening
    // finds the promise and joins it, so one close releases both callers.
    if (!closed_) {
        closed_ = std::make_shared<QPromise<void>>();
        closed_->start();
    }
    // The future is taken before shownChanged is emitted. A handler of that signal may call
    // close(), which empties closed_; the local future is then already finished and the wait below
    // ends at once.
    QFuture<void> closing = closed_->future();
    if (!shown_) {
        shown_ = true;
        emit shownChanged();
    }
    co_await closing;
}

void LibraryBindingResolutionSheetState::open()
{
    runDetached(show(), QStringLiteral("library binding sheet"));
}

void LibraryBindingResolutionSheetState::close()
{
    // An action still running ends without effect (its token is gone), and a
    // reopened sheet starts with every button enabled.
    opening_ = std::make_unique<LifetimeGuard>();
    // The action that was cut off will not reset this itself, because it returns as soon as it
    // sees its dead token.
    setRunning(Action::none);
    // Taking the old value while clearing it lets close() be called again, or on a sheet never
    // shown, without a second signal.
    if (std::exchange(shown_, false)) {
        emit shownChanged();
    }
    // closed_ is emptied before the promise finishes, so a waiter that reopens the sheet gets a
    // new promise and not the finished one.
    if (std::shared_ptr<QPromise<void>> waiting = std::exchange(closed_, nullptr)) {
        waiting->finish();
    }
}

void LibraryBindingResolutionSheetState::signOut()
{
    runDetached(runSignOut(), QStringLiteral("library binding sheet sign-out"));
}

void LibraryBindingResolutionSheetState::recheck()
{
    runDetached(runRecheck(), QStringLiteral("library binding sheet recheck"));
}

// Runs the page's sign-out if one was given, else the session manager's logout, and reports the
// outcome as a toast. The sheet stays open, so its texts follow the new session state.
QCoro::Task<> LibraryBindingResolutionSheetState::runSignOut()
{
    if (!shown_ || busy() || !hasSession()) {
        co_return;
    }
    // The token belongs to this opening. If the sheet is closed and opened again during the wait,
    // it is dead even though shown_ is true again.
    const LifetimeToken alive = opening_->token();
    // Everything needed after or during the wait is copied into locals, because the sheet may be
    // destroyed before the coroutine resumes.
    AppToastController* toasts = services_.toasts ? services_.toasts : &AppToastController::instance();
    std::function<QCoro::Task<>()> work = services_.signOut;
    AuthSessionManager* session = services_.session;
    if (!work) {
        work = [session] { return session->logout(); };
    }
    setRunning(Action::signOut);
    QString failure;
    bool failed = false;
    try {
        co_await work();
    } catch (const std::exception&) {
        failed = true;
        failure = failureMessage(std::current_exception(), QString());
    }
    // This must come before any use of a member. It also drops the toast when the sheet was closed
    // meanwhile.
    if (!alive) {
        co_return;
    }
    setRunning(Action::none);
    if (failed) {
        toasts->show(failure, AppToastController::defaultDurationMs, AppToastTone::Error);
    } else {
        toasts->show(QStringLiteral("Logged out."), AppToastController::defaultDurationMs, AppToastTone::Success);
    }
}

// Unlike a sign-out, a recheck needs no session, so it can run while signed out. Success shows no
// toast; the binding's changed signal refreshes the texts.
QCoro::Task<> LibraryBindingResolutionSheetState::runRecheck()
{
    if (!shown_ || busy()) {
        co_return;
    }
    const LifetimeToken alive = opening_->token();
    LibrarySyncBindingController* binding = services_.binding;
    setRunning(Action::recheck);
    try {
        co_await binding->recheck();
    } catch (...) {
        // The buttons are released before the error travels on to the caller, but only if this
        // opening still exists.
        if (alive) {
            setRunning(Action::none);
        }
        throw;
    }
    if (alive) {
        setRunning(Action::none);
    }
}

void LibraryBindingResolutionSheetState::dispose()
{
    if (disposed_) {
        return;
    }
    // close() runs first so that waiters are released; from then on the flag makes show() return
    // at once.
    close();
    disposed_ = true;
}

void LibraryBindingResolutionSheetState::setRunning(Action action)
{
    // The guard keeps runningChanged silent when nothing changes, as when close() runs with no
    // action under way.
    if (running_ == action) {
        return;
    }
    running_ = action;
    emit runningChanged();
}

}  // namespace corvane
