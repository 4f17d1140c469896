/*
 * Runs a push or a pull behind a common gate and turns the gate's answers and two known protocol
 * errors into dispositions; other exceptions reach the caller. Each push call does its own work,
 * while pull calls that overlap share one flight, which repeats until nobody joined during the
 * last round. The disabled variants answer at once without touching the network.
 */
#include "application/sync_orchestration/foreground_sync_coordinators.h"

#include "application/services/local_sync_push_service.h"
#include "application/sync_orchestration/legal_cloud_access_controller.h"
#include "application/sync_orchestration/sync_credential_providers.h"
#include "core/utils/cancellation.h"
#include "core/utils/detached_task.h"
#include "core/utils/lifetime_guard.h"
#include "infrastructure/network/sync_protocol_errors.h"

#include <QtCore/QPromise>
#include <qcoro/qcorofuture.h>

namespace corvane {

namespace {

// To be read in order: no context, then legalBlock, then missingToken. The token flag is also
// false when an earlier check stopped the gate, so alone it does not mean that a token exists.
struct GateAnswer {
    std::optional<SyncPushContext> context;
    // Set when the check ended the step.
    std::optional<LegalCloudAccessDisposition> legalBlock;
    bool missingToken = false;
};

bool usableContext(const std::optional<SyncPushContext>& context)
{
    // An id of blanks only counts as missing. The display name of the device is not required.
    return context && !context->accountId.trimmed().isEmpty() && !context->deviceId.trimmed().isEmpty();
}

// The three checks both coordinators make, in their order; stops at the first that fails.
QCoro::Task<GateAnswer> passGate(ForegroundSyncGate gate, LifetimeToken alive)
{
    GateAnswer answer;
    answer.context = co_await gate.context->getCurrentContext();
    // A coordinator that ended during a wait has no outcome to report, so the step is cancelled
    // with an exception instead of a disposition.
    if (!alive) {
        throw OperationCancelledError();
    }
    if (!usableContext(answer.context)) {
        // Blank ids are made to look like no context at all, so callers only have to test whether
        // one is present.
        answer.context.reset();
        co_return answer;
    }
    const LegalCloudAccessResult legal = co_await gate.legal->checkCloudAccess(false);
    if (!alive) {
        throw OperationCancelledError();
    }
    if (legal.disposition != LegalCloudAccessDisposition::allowed) {
        answer.legalBlock = legal.disposition;
        co_return answer;
    }
    // The transport asks for the token again; this only spares a request that cannot succeed.
    const std::optional<QString> token = co_await gate.tokens->getAccessToken();
    if (!alive) {
        throw OperationCancelledError();
    }
    answer.missingToken = !token || token->trimmed().isEmpty();
    co_return answer;
}

}  // namespace

LocalSyncForegroundPushCoordinator::LocalSyncForegroundPushCoordinator(LocalSyncPushService& push,
                                                                       ForegroundSyncGate gate)
    : push_(push), gate_(gate)
{
}

QCoro::Task<ForegroundSyncPushOutcome> LocalSyncForegroundPushCoordinator::pushNowIfConfigured(bool ignoreRetryAfter)
{
    using D = ForegroundSyncPushDisposition;
    const LifetimeToken alive = guard_.token();
    const GateAnswer gate = co_await passGate(gate_, alive);
    if (!gate.context) {
        co_return ForegroundSyncPushOutcome{.disposition = D::skippedMissingContext};
    }
    if (gate.legalBlock) {
        // Only acceptanceRequired keeps its meaning. Whatever else is not allowed is reported as
        // an unavailable legal status.
        co_return ForegroundSyncPushOutcome{.disposition = *gate.legalBlock
                                                                   == LegalCloudAccessDisposition::acceptanceRequired
                                                               ? D::blockedLegalAcceptanceRequired
                                                               : D::blockedLegalStatusUnavailable};
    }
    if (gate.missingToken) {
        co_return ForegroundSyncPushOutcome{.disposition = D::skippedMissingToken};
    }
    try {
        const LocalSyncPushResult result = co_await push_.pushReadyMutations(
            gate.context->accountId, gate.context->deviceId, gate.context->deviceDisplayName, ignoreRetryAfter);
        co_return ForegroundSyncPushOutcome{.disposition = D::pushed, .result = result};
    } catch (const SyncLegalAcceptanceRequiredException& error) {
        // The server can demand acceptance although the gate passed a moment ago. The controller
        // is told only while the coordinator exists, because gate_ is a member; the outcome
        // follows at the end of the method.
        if (alive) {
            gate_.legal->markAcceptanceRequired(error);
        }
    } catch (const SyncGenerationMismatchException&) {
        co_return ForegroundSyncPushOutcome{.disposition = D::blockedGenerationMismatch};
    }
    // Reached only from the legal handler above, since the other paths have returned or thrown.
    co_return ForegroundSyncPushOutcome{.disposition = D::blockedLegalAcceptanceRequired};
}

// State of the shared pull, held by shared pointer so that the loop and the waiting callers can
// still use it after the coordinator is destroyed.
struct LocalForegroundSyncPullCoordinator::Flight {
    std::optional<QFuture<ForegroundSyncPullOutcome>> running;
    // Which pull `running` is, so a finished one forgets only itself.
    quint64 serial = 0;
    bool runAgain = false;
    LifetimeGuard guard;
};

LocalForegroundSyncPullCoordinator::LocalForegroundSyncPullCoordinator(LocalSyncPullService& pull,
                                                                       ForegroundSyncGate gate)
    : pull_(pull), gate_(gate), flight_(std::make_shared<Flight>())
{
}

LocalForegroundSyncPullCoordinator::~LocalForegroundSyncPullCoordinator()
{
    // The loop notices this after its current pull and cancels, which also wakes the callers
    // waiting on the promise.
    flight_->guard.end();
}

namespace {

// Pulls again while callers arrived during the pull just made; the last
// outcome (or error) is everyone's.
QCoro::Task<> drivePullLoop(std::function<QCoro::Task<ForegroundSyncPullOutcome>()> pullOnce,
                            std::shared_ptr<QPromise<ForegroundSyncPullOutcome>> promise, std::shared_ptr<bool> runAgain,
                            LifetimeToken alive)
{
    try {
        std::optional<ForegroundSyncPullOutcome> last;
        do {
            *runAgain = false;
            // The flag is lowered before the pull, so a caller arriving during it raises it again.
            // If A starts and B and C join during the first pull, one more pull follows, not two,
            // and all three get its outcome.
            last = co_await pullOnce();
            // pullOnce uses the coordinator, so the loop must not go round again once that is
            // gone.
            if (!alive) {
                throw OperationCancelledError();
            }
        } while (*runAgain);
        promise->addResult(*last);
    } catch (...) {
        // An error ends the loop even if another round was asked for, and everyone who joined
        // receives it.
        promise->setException(std::current_exception());
    }
    promise->finish();
}

}  // namespace

QCoro::Task<ForegroundSyncPullOutcome> LocalForegroundSyncPullCoordinator::pullNowIfConfigured(SyncPullTrigger trigger)
{
    Q_UNUSED(trigger);
    std::shared_ptr<Flight> flight = flight_;
    // A finished future can remain here until its starter resumes and removes it. Joining it would
    // return an old result, so a new flight starts instead.
    if (flight->running && !flight->running->isFinished()) {
        flight->runAgain = true;
        QFuture<ForegroundSyncPullOutcome> joined = *flight->running;
        co_return co_await joined;
    }
    auto promise = std::make_shared<QPromise<ForegroundSyncPullOutcome>>();
    promise->start();
    const QFuture<ForegroundSyncPullOutcome> future = promise->future();
    // Stored before the loop is launched, because a QCoro task runs at once up to its first
    // suspension and a call made in that stretch should already join.
    flight->running = future;
    const quint64 serial = ++flight->serial;
    // The flag lives in the flight; the loop reads it through a view that outlives nothing.
    auto runAgain = std::shared_ptr<bool>(flight, &flight->runAgain);
    std::function<QCoro::Task<ForegroundSyncPullOutcome>()> once = [this] { return pullOnce(); };
    runDetached(drivePullLoop(std::move(once), promise, runAgain, flight->guard.token()),
                QStringLiteral("foreground pull"));
    try {
        QFuture<ForegroundSyncPullOutcome> mine = future;
        ForegroundSyncPullOutcome outcome = co_await mine;
        // If pull 2 began before the starter of pull 1 resumed, the serial is 2 and not 1, and the
        // newer flight stays registered.
        if (flight->serial == serial) {
            flight->running.reset();
        }
        co_return outcome;
    } catch (...) {
        // A failed pull is forgotten too, so the next call starts afresh.
        if (flight->serial == serial) {
            flight->running.reset();
        }
        throw;
    }
}

// One round of the loop. The gate is passed anew each time, so a sign-out or a changed legal
// status between two rounds takes effect in the next one.
QCoro::Task<ForegroundSyncPullOutcome> LocalForegroundSyncPullCoordinator::pullOnce()
{
    using D = ForegroundSyncPullDisposition;
    const LifetimeToken alive = flight_->guard.token();
    const GateAnswer gate = co_await passGate(gate_, alive);
    if (!gate.context) {
        co_return ForegroundSyncPullOutcome{.disposition = D::skippedMissingContext};
    }
    if (gate.legalBlock) {
        co_return ForegroundSyncPullOutcome{.disposition = *gate.legalBlock
                                                                   == LegalCloudAccessDisposition::acceptanceRequired
                                                               ? D::blockedLegalAcceptanceRequired
                                                               : D::blockedLegalStatusUnavailable};
    }
    if (gate.missingToken) {
        co_return ForegroundSyncPullOutcome{.disposition = D::skippedMissingToken};
    }
    try {
        const LocalSyncPullResult result = co_await pull_.pullChanges(gate.context->accountId, kPageLimit,
                                                                      gate.context->deviceId,
                                                                      gate.context->deviceDisplayName);
        co_return ForegroundSyncPullOutcome{.disposition = D::pulled, .result = result};
    } catch (const SyncLegalAcceptanceRequiredException& error) {
        // Handled as in the push: the controller is informed and the method falls through to its
        // last return.
        if (alive) {
            gate_.legal->markAcceptanceRequired(error);
        }
    } catch (const SyncGenerationMismatchException&) {
        co_return ForegroundSyncPullOutcome{.disposition = D::blockedGenerationMismatch};
    }
    co_return ForegroundSyncPullOutcome{.disposition = D::blockedLegalAcceptanceRequired};
}

QCoro::Task<ForegroundSyncPushOutcome> DisabledForegroundSyncPushCoordinator::pushNowIfConfigured(bool ignoreRetryAfter)
{
    Q_UNUSED(ignoreRetryAfter);
    // Looks to callers like a missing context, whereas the disabled pull below reports
    // skippedNotConfigured.
    co_return ForegroundSyncPushOutcome{.disposition = ForegroundSyncPushDisposition::skippedMissingContext};
}

QCoro::Task<ForegroundSyncPullOutcome> DisabledForegroundSyncPullCoordinator::pullNowIfConfigured(SyncPullTrigger trigger)
{
    Q_UNUSED(trigger);
    co_return ForegroundSyncPullOutcome{.disposition = ForegroundSyncPullDisposition::skippedNotConfigured};
}

}  // namespace corvane
