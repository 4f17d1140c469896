// Whether the library may be shown, and how: the signed-in session against
// the library's binding. The access gate follows this state to show the
// workspace, the locked-library screen or the start-up error.
#pragma once

#include "application/sync_orchestration/library_sync_binding_controller.h"
#include "core/utils/lifetime_guard.h"

#include <QtCore/QFuture>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class AuthSessionManager;

enum class LibraryAccessStatus {
    loading,
    unboundAvailable,
    boundAvailable,
    lockedSignedOut,
    blockedAccountMismatch,
    blockedLegacyConflict,
    unavailable,
};

struct LibraryAccessState {
    LibraryAccessStatus status = LibraryAccessStatus::loading;
    std::optional<QString> boundAccountId{};
    std::optional<QString> boundEmail{};
    std::optional<QString> sessionAccountId{};
    std::optional<QString> sessionEmail{};
    QString error{};  // what made the state unavailable

    friend bool operator==(const LibraryAccessState&, const LibraryAccessState&) = default;
};

class LibraryAccessController : public QObject {
    Q_OBJECT
public:
    // Follows both collaborators' changes (which must outlive it). Nothing is
    // evaluated until refresh() is called.
    LibraryAccessController(LibrarySyncBindingController& binding, AuthSessionManager& session,
                            QObject* parent = nullptr);
    ~LibraryAccessController() override;

    const LibraryAccessState& state() const { return state_; }

    // Re-evaluates; a call while an evaluation runs folds into one more run
    // after it. With showLoadingState, a locked or unavailable library shows
    // loading meanwhile (any other state stays, so the workspace stays open).
    QCoro::Task<> refresh(bool showLoadingState = false);
    QCoro::Task<> recheck() { return refresh(true); }

    void dispose();

signals:
    void changed();

private:
    QCoro::Task<> runEvaluations(std::shared_ptr<QPromise<void>> promise);
    QCoro::Task<> evaluate();
    void applyCurrentState();
    void setState(LibraryAccessState state);
    void refreshOnChange();

    LibrarySyncBindingController& binding_;
    AuthSessionManager& session_;
    LibraryAccessState state_;
    std::optional<QFuture<void>> running_;
    bool runAgain_ = false;
    bool disposed_ = false;
    LifetimeGuard guard_;
};

}  // namespace corvane
