/*
 * Combines the session and the library's binding into one access state and works it out again
 * whenever either signals a change. One series of evaluations runs at a time: each restores the
 * session, then the binding, and maps both to a status. Requests made meanwhile set a flag for
 * another pass and wait on the same future. setState() is the only writer, so listeners hear of
 * real differences only.
 */
#include "application/sync_orchestration/library_access_controller.h"

#include "application/sync_orchestration/auth_session_manager.h"
#include "core/utils/detached_task.h"

#include <QtCore/QPromise>
#include <qcoro/qcorofuture.h>

namespace corvane {

namespace {

// Blank text counts as absent: "  " gives none and " a1 " gives "a1". An empty account id
// therefore means neither bound nor signed in.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text->trimmed();
}

}  // namespace

LibraryAccessController::LibraryAccessController(LibrarySyncBindingController& binding,
                                                 AuthSessionManager& session, QObject* parent)
    : QObject(parent), binding_(binding), session_(session)
{
    connect(&session_, &AuthSessionManager::changed, this, &LibraryAccessController::refreshOnChange);
    connect(&binding_, &LibrarySyncBindingController::changed, this, &LibraryAccessController::refreshOnChange);
}

LibraryAccessController::~LibraryAccessController()
{
    guard_.end();
}

void LibraryAccessController::dispose()
{
    disposed_ = true;
    guard_.end();
    disconnect(&session_, nullptr, this, nullptr);
    disconnect(&binding_, nullptr, this, nullptr);
}

// Restoring the binding inside an evaluation can signal a change and land here. refresh() then
// finds the run unfinished and only asks for another pass, so evaluations do not nest.
void LibraryAccessController::refreshOnChange()
{
    runDetached(refresh(false), QStringLiteral("library access refresh"));
}

QCoro::Task<> LibraryAccessController::refresh(bool showLoadingState)
{
    if (disposed_) {
        co_return;
    }
    if (showLoadingState
        && (state_.status == LibraryAccessStatus::unavailable || state_.status == LibraryAccessStatus::lockedSignedOut)) {
        setState({});
    }
    if (running_ && !running_->isFinished()) {
        runAgain_ = true;
        // A local copy is awaited because running_ may be replaced, or destroyed with the
        // controller, before the wait ends.
        QFuture<void> running = *running_;
        co_await running;
        co_return;
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Must be set before the evaluation starts: a signal raised during its first steps re-enters
    // refresh(), which has to see an unfinished run or it would start a second one.
    running_ = promise->future();
    QFuture<void> running = *running_;
    runDetached(runEvaluations(promise), QStringLiteral("library access evaluation"));
    co_await running;
}

QCoro::Task<> LibraryAccessController::runEvaluations(std::shared_ptr<QPromise<void>> promise)
{
    const LifetimeToken alive = guard_.token();
    // The flag is cleared before the pass, so a change during the pass still earns another one.
    // alive is tested first because runAgain_ must not be read once the controller is gone. The
    // promise is shared rather than a member, so waiters are released in that case too.
    do {
        runAgain_ = false;
        co_await evaluate();
    } while (alive && runAgain_);
    promise->finish();
}

QCoro::Task<> LibraryAccessController::evaluate()
{
    const LifetimeToken alive = guard_.token();
    QString failure;
    try {
        co_await session_.restore();
        if (!alive) {
            co_return;
        }
        co_await binding_.restore();
        if (!alive) {
            co_return;
        }
        applyCurrentState();
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (alive) {
        setState({.status = LibraryAccessStatus::unavailable, .error = failure});
    }
}

void LibraryAccessController::applyCurrentState()
{
    const LibrarySyncBindingStatus bindingStatus = binding_.status();
    // While either side is still loading, the default state also drops the account details of the
    // previous one.
    if (bindingStatus == LibrarySyncBindingStatus::loading || session_.status() == AuthSessionStatus::restoring) {
        setState({});
        return;
    }
    const std::optional<LibrarySyncBinding>& binding = binding_.binding();
    const std::optional<QString> boundAccountId =
        binding ? trimmedOrNone(binding->accountId) : std::optional<QString>();
    const std::optional<QString> boundEmail = binding ? trimmedOrNone(binding->userEmail) : std::nullopt;
    const std::optional<QString> sessionAccountId = trimmedOrNone(session_.accountId());
    const std::optional<QString> sessionEmail = trimmedOrNone(session_.userEmail());
    // Tested before the accounts are compared, because a conflict can come with a binding: bound
    // to "a1" with history "a1" and "b2" would otherwise show as boundAvailable to a session of
    // "a1".
    if (bindingStatus == LibrarySyncBindingStatus::legacyConflict) {
        setState({LibraryAccessStatus::blockedLegacyConflict, boundAccountId, boundEmail, sessionAccountId,
                  sessionEmail});
    } else if (!boundAccountId) {
        // Holds whether or not somebody is signed in; the session's details are left out of the
        // state.
        setState({.status = LibraryAccessStatus::unboundAvailable});
    } else if (!sessionAccountId) {
        setState({LibraryAccessStatus::lockedSignedOut, boundAccountId, boundEmail});
    } else if (*sessionAccountId == *boundAccountId) {
        setState({LibraryAccessStatus::boundAvailable, boundAccountId, boundEmail, sessionAccountId, sessionEmail});
    } else {
        setState({LibraryAccessStatus::blockedAccountMismatch, boundAccountId, boundEmail, sessionAccountId,
                  sessionEmail});
    }
}

void LibraryAccessController::setState(LibraryAccessState state)
{
    if (disposed_ || state == state_) {
        return;
    }
    state_ = std::move(state);
    emit changed();
}

}  // namespace corvane
