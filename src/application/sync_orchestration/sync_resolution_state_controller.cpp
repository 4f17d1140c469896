/*
 * Keeps at most one waiting sync decision in pending_ and tells listeners through changed() when
 * it is set or dropped. Run results come in through applyRunResult; signals from the session and
 * the binding come in through handleContextChanged, which drops a decision that no longer fits the
 * signed-in account. matchesCurrentContext is the shared test for that fit. After dispose()
 * neither path changes the state.
 */
#include "application/sync_orchestration/sync_resolution_state_controller.h"

#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/library_sync_binding_controller.h"

namespace corvane {

namespace {

std::optional<QString> normalized(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return text->trimmed();
}

}  // namespace

SyncResolutionStateController::SyncResolutionStateController(AuthSessionManager& session,
                                                             LibrarySyncBindingController& binding, const Clock& clock,
                                                             QObject* parent)
    : QObject(parent), session_(session), binding_(binding), clock_(clock)
{
    connect(&session_, &AuthSessionManager::changed, this, &SyncResolutionStateController::handleContextChanged);
    connect(&binding_, &LibrarySyncBindingController::changed, this,
            &SyncResolutionStateController::handleContextChanged);
}

SyncResolutionStateController::~SyncResolutionStateController() = default;

// A needed decision is published, a missing configuration or an account mismatch clears whatever
// waits, and a success clears only a decision that belongs to the current context.
void SyncResolutionStateController::applyRunResult(const SyncOrchestratorRequest& request,
                                                   const SyncOrchestratorRunResult& result)
{
    if (disposed_) {
        return;
    }
    using D = SyncOrchestratorResultDisposition;
    switch (result.disposition) {
    case D::needsSourceChoice:
    case D::needsSyncRecovery:
        publish(result);
        return;
    case D::blockedNotConfigured:
    case D::blockedAccountMismatch:
        clear();
        return;
    default:
        break;
    }
    // The orchestrator answers both choices with noOp, which would clear the decision further
    // down; returning here leaves it waiting.
    const bool offlineChoice = request.trigger == SyncOrchestratorTrigger::resolutionAction
                               && (request.resolutionAction == SyncOrchestratorResolutionAction::keepWorkingOffline
                                   || request.resolutionAction == SyncOrchestratorResolutionAction::exportBackup);
    if (offlineChoice) {
        return;
    }
    switch (result.disposition) {
    case D::synced:
    case D::noOp:
    case D::promotedLocalLibrary:
    case D::pulledCloudLibrary:
        clearForCurrentContext();
        return;
    default:
        // Blocked for legal or restore reasons, or failed: the decision still waits.
        return;
    }
}

void SyncResolutionStateController::publish(const SyncOrchestratorRunResult& result)
{
    const std::optional<QString> accountId = normalized(session_.accountId());
    if (!accountId) {
        clear();
        return;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock_.nowMs(), Qt::UTC);
    SyncResolutionState state{
        .reason = result.disposition == SyncOrchestratorResultDisposition::needsSourceChoice
                      ? SyncResolutionStateReason::sourceChoice
                      : SyncResolutionStateReason::syncRecovery,
        .accountId = *accountId,
        .userEmail = normalized(session_.userEmail()),
        .boundAccountId = normalized(binding_.binding() ? std::optional<QString>(binding_.binding()->accountId)
                                                        : std::nullopt),
        .localContent = result.localContent,
        .syncState = result.syncState,
        .firstDetectedAt = now,
        .updatedAt = now,
    };
    // Meeting the same context again keeps the first time: found at 1000 ms and again at 5000 ms
    // gives firstDetectedAt 1000 and updatedAt 5000. A decision from another context is replaced,
    // with both times new.
    if (pending_ && matchesCurrentContext(*pending_)) {
        state.firstDetectedAt = pending_->firstDetectedAt;
    }
    pending_ = std::move(state);
    emit changed();
}

bool SyncResolutionStateController::matchesCurrentContext(const SyncResolutionState& state) const
{
    const std::optional<QString> accountId = normalized(session_.accountId());
    if (!accountId || *accountId != state.accountId) {
        return false;
    }
    const LibrarySyncCompatibility compatibility = binding_.compatibilityForCurrentSession();
    if (compatibility == LibrarySyncCompatibility::mismatch || compatibility == LibrarySyncCompatibility::legacyConflict
        || compatibility == LibrarySyncCompatibility::signedOut) {
        return false;
    }
    const std::optional<QString> bound =
        normalized(binding_.binding() ? std::optional<QString>(binding_.binding()->accountId) : std::nullopt);
    // A missing side counts as a match: a decision recorded without a binding still fits once the
    // library is bound to "a1", while "a1" against "a2" does not.
    return !(state.boundAccountId && bound && *state.boundAccountId != *bound);
}

void SyncResolutionStateController::clear()
{
    if (disposed_ || !pending_) {
        return;
    }
    // Emptied before the signal, so a listener that looks at the state finds it gone. Nothing is
    // emitted when nothing was waiting.
    pending_.reset();
    emit changed();
}

void SyncResolutionStateController::clearForCurrentContext()
{
    if (pending_ && matchesCurrentContext(*pending_)) {
        clear();
    }
}

void SyncResolutionStateController::handleContextChanged()
{
    // A signal alone does not drop the decision; only a context that no longer matches does.
    if (!disposed_ && pending_ && !matchesCurrentContext(*pending_)) {
        clear();
    }
}

void SyncResolutionStateController::dispose()
{
    disconnect(&session_, nullptr, this, nullptr);
    disconnect(&binding_, nullptr, this, nullptr);
    // The flag covers direct calls, which the disconnects do not stop. The decision stays in
    // pending_ and changed() is not emitted.
    disposed_ = true;
}

}  // namespace corvane
