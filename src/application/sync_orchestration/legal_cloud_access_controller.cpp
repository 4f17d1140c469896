/*
 * Decides whether cloud calls may go ahead, from a remembered answer, the server's legal status,
 * or an agreement given locally that can still be sent. An unforced check that finds nothing
 * usable in memory joins a shared run, which restores the session, asks for the status and, if
 * acceptance is wanted, tries to replay the local agreement. Those outcomes, an explicit
 * acceptance and a refused sync request all pass through setResult(), which stores the result and
 * signals only a difference. The account and deadline of an allowed answer are kept apart from the
 * result, so an allowed result without them is asked again.
 */
#include "application/sync_orchestration/legal_cloud_access_controller.h"

#include "application/services/local_legal_acceptance_controller.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "infrastructure/network/sync_protocol_errors.h"

#include <qcoro/qcorofuture.h>

namespace corvane {

namespace {

// The text can only be read from an exception_ptr by rethrowing it. AuthApiException is caught
// first so that its own message() is used. A null error leaves errorMessage empty.
LegalCloudAccessResult resultWith(LegalCloudAccessDisposition disposition, std::exception_ptr error)
{
    LegalCloudAccessResult result{.disposition = disposition, .error = error};
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const AuthApiException& failure) {
            result.errorMessage = failure.message();
        } catch (const std::exception& failure) {
            result.errorMessage = QString::fromUtf8(failure.what());
        } catch (...) {
            result.errorMessage = QStringLiteral("Unknown error");
        }
    }
    return result;
}

}  // namespace

// Two failed requests hold different exception objects even when they failed the same way, so the
// pointers are compared only for presence and the text decides. This keeps a repeated failure from
// signalling again.
bool LegalCloudAccessResult::sameAs(const LegalCloudAccessResult& other) const
{
    return disposition == other.disposition && static_cast<bool>(error) == static_cast<bool>(other.error)
        && errorMessage == other.errorMessage;
}

LegalCloudAccessController::LegalCloudAccessController(LocalLegalAcceptanceController& localAcceptance,
                                                       AuthSessionManager& session, const Clock& clock,
                                                       QObject* parent)
    : QObject(parent), localAcceptance_(localAcceptance), session_(session), clock_(clock)
{
}

LegalCloudAccessController::~LegalCloudAccessController()
{
    guard_.end();
}

void LegalCloudAccessController::dispose()
{
    disposed_ = true;
    guard_.end();
}

QCoro::Task<LegalCloudAccessResult> LegalCloudAccessController::checkCloudAccess(bool forceRefresh)
{
    // An allowed answer expires, but acceptanceRequired has no deadline: it answers unforced calls
    // until something such as a forced check or acceptCurrentLegalDocuments() replaces it.
    // statusUnavailable never answers from memory, so the next call asks again.
    if (!forceRefresh
        && (hasFreshAllowedCache() || result_.disposition == LegalCloudAccessDisposition::acceptanceRequired)) {
        LegalCloudAccessResult current = result_;  // a copy: co_return moves from a named value
        co_return current;
    }
    const std::function<QCoro::Task<LegalCloudAccessResult>()> start = [this] { return runCheck(); };
    QFuture<LegalCloudAccessResult> flight = checkFlight_.run(start);
    LegalCloudAccessResult result = co_await flight;
    co_return result;
}

QCoro::Task<LegalCloudAccessResult> LegalCloudAccessController::runCheck()
{
    const LifetimeToken alive = guard_.token();
    std::exception_ptr failure;
    try {
        co_await session_.restore();
        if (!alive) {
            co_return LegalCloudAccessResult{};
        }
        // With no client or session there is nobody to ask, and the default result, allowed
        // without an error, is stored. The cache is cleared so that this answer is not reused once
        // somebody signs in.
        if (!session_.hasApiClient() || !session_.hasRuntimeSession()) {
            clearAllowedCache();
            co_return setResult({});
        }
        const LegalDocumentStatusPayload status = co_await session_.legalStatus();
        if (!alive) {
            co_return LegalCloudAccessResult{};
        }
        if (!status.requiresAcceptance) {
            localAcceptance_.markSent(session_.currentLegalAcceptancePayload());
            co_return setAllowedResult();
        }
        std::optional<LegalCloudAccessResult> replayed = co_await replayLocalAcceptance();
        if (!alive) {
            co_return LegalCloudAccessResult{};
        }
        if (replayed) {
            co_return *replayed;
        }
        // Reached only when no local record matched. The cache may still hold a deadline here, but
        // hasFreshAllowedCache() also requires an allowed result, so it cannot hide this one.
        co_return setResult({.disposition = LegalCloudAccessDisposition::acceptanceRequired});
    } catch (...) {
        failure = std::current_exception();
    }
    // The failed call may have thrown after the controller was disposed of or destroyed, so the
    // token is tested before any member is touched.
    if (!alive) {
        co_return LegalCloudAccessResult{};
    }
    clearAllowedCache();
    co_return setResult(resultWith(LegalCloudAccessDisposition::statusUnavailable, failure));
}

QCoro::Task<std::optional<LegalCloudAccessResult>> LegalCloudAccessController::replayLocalAcceptance()
{
    const LifetimeToken alive = guard_.token();
    // Taken before the wait, so that markSent() gets the same payload that currentRecord()
    // matched, even if the session's current one changes meanwhile.
    const LegalAcceptancePayload payload = session_.currentLegalAcceptancePayload();
    if (!localAcceptance_.currentRecord(payload)) {
        co_return std::nullopt;
    }
    std::exception_ptr failure;
    bool backendUnavailable = false;
    try {
        co_await session_.acceptCurrentLegalDocuments();
    } catch (const AuthApiException& error) {
        failure = std::current_exception();
        backendUnavailable = error.isBackendUnavailable();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return std::nullopt;
    }
    if (!failure) {
        localAcceptance_.markSent(payload);
        std::optional<LegalCloudAccessResult> allowed = setAllowedResult();
        co_return allowed;
    }
    clearAllowedCache();
    // An unavailable backend has not judged the agreement. The local record stays, and since
    // statusUnavailable is not remembered, the next check can send it again.
    if (backendUnavailable) {
        std::optional<LegalCloudAccessResult> unavailable =
            setResult(resultWith(LegalCloudAccessDisposition::statusUnavailable, failure));
        co_return unavailable;
    }
    // The server refused this agreement: the person is asked again next time.
    localAcceptance_.clear();
    std::optional<LegalCloudAccessResult> required =
        setResult(resultWith(LegalCloudAccessDisposition::acceptanceRequired, failure));
    co_return required;
}

// Unlike the replay, a failure here never clears the local record and always becomes
// statusUnavailable. It also runs outside checkFlight_, so it does not join a check in progress.
QCoro::Task<LegalCloudAccessResult> LegalCloudAccessController::acceptCurrentLegalDocuments()
{
    const LifetimeToken alive = guard_.token();
    const LegalAcceptancePayload payload = session_.currentLegalAcceptancePayload();
    std::exception_ptr failure;
    try {
        co_await session_.acceptCurrentLegalDocuments();
        if (alive) {
            localAcceptance_.markSent(payload);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return LegalCloudAccessResult{};
    }
    if (failure) {
        clearAllowedCache();
        co_return setResult(resultWith(LegalCloudAccessDisposition::statusUnavailable, failure));
    }
    co_return setAllowedResult();
}

// The error is copied into its own exception_ptr because the stored result can outlive the
// caller's exception.
void LegalCloudAccessController::markAcceptanceRequired(const SyncLegalAcceptanceRequiredException& error)
{
    clearAllowedCache();
    setResult(resultWith(LegalCloudAccessDisposition::acceptanceRequired,
                         std::make_exception_ptr(SyncLegalAcceptanceRequiredException(error))));
}

LegalCloudAccessResult LegalCloudAccessController::setAllowedResult()
{
    // Without an account id there is nothing to tie the cache to, so the result is allowed but the
    // next check asks the server again. With one, an answer at 1,000 ms gets the deadline
    // 86,401,000 and is already stale at exactly that time.
    if (const std::optional<QString> accountId = session_.accountId()) {
        cachedAccountId_ = accountId;
        allowedUntilMs_ = clock_.nowMs() + kAllowedCacheLifetimeMs;
    } else {
        clearAllowedCache();
    }
    return setResult({});
}

// Returns the stored result, not the argument: for an equal result the earlier error object is
// kept, and after dispose() the last stored value comes back unchanged.
LegalCloudAccessResult LegalCloudAccessController::setResult(LegalCloudAccessResult result)
{
    if (!disposed_ && !result.sameAs(result_)) {
        result_ = std::move(result);
        emit changed();
    }
    return result_;
}

// A change of account makes the cache useless before its deadline. accountId is tested on its own
// because two empty optionals compare equal, which would otherwise let a missing account match a
// cleared cache.
bool LegalCloudAccessController::hasFreshAllowedCache() const
{
    const std::optional<QString> accountId = session_.accountId();
    return result_.disposition == LegalCloudAccessDisposition::allowed && accountId && accountId == cachedAccountId_
        && allowedUntilMs_ && clock_.nowMs() < *allowedUntilMs_;
}

void LegalCloudAccessController::clearAllowedCache()
{
    cachedAccountId_.reset();
    allowedUntilMs_.reset();
}

}  // namespace corvane
