// The one decision a sync run left for the person: choose which library to
// keep, or recover from a cloud generation this library no longer follows.
// Every caller of a run hands its result here; only the workspace reads the
// pending decision. A decision made for another account or binding than the
// current one is dropped as soon as either changes.
#pragma once

#include "application/sync_orchestration/sync_orchestrator.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>

#include <optional>

namespace corvane {

enum class SyncResolutionStateReason { sourceChoice, syncRecovery };

struct SyncResolutionState {
    SyncResolutionStateReason reason = SyncResolutionStateReason::sourceChoice;
    QString accountId{};
    std::optional<QString> userEmail{};
    std::optional<QString> boundAccountId{};
    std::optional<LocalLibrarySyncContentSummary> localContent{};
    std::optional<SyncStateBootstrapResponse> syncState{};
    QDateTime firstDetectedAt{};
    QDateTime updatedAt{};
};

class SyncResolutionStateController : public QObject {
    Q_OBJECT
public:
    // Both must outlive the controller.
    SyncResolutionStateController(AuthSessionManager& session, LibrarySyncBindingController& binding,
                                  const Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~SyncResolutionStateController() override;

    const std::optional<SyncResolutionState>& pendingState() const { return pending_; }

    void applyRunResult(const SyncOrchestratorRequest& request, const SyncOrchestratorRunResult& result);
    void clear();
    void clearForCurrentContext();
    void dispose();

signals:
    void changed();

private:
    void publish(const SyncOrchestratorRunResult& result);
    bool matchesCurrentContext(const SyncResolutionState& state) const;
    void handleContextChanged();

    AuthSessionManager& session_;
    LibrarySyncBindingController& binding_;
    const Clock& clock_;
    std::optional<SyncResolutionState> pending_;
    bool disposed_ = false;
};

}  // namespace corvane
