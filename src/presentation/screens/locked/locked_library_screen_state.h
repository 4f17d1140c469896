// The screen shown in place of the workspace while this library belongs to
// a cloud account and nobody is signed in: the library stays on disk but
// hidden until the user signs in with its account or discards it and starts
// with an empty one. Its two actions never overlap.
#pragma once

#include "core/utils/lifetime_guard.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

Q_MOC_INCLUDE("presentation/screens/account/sync_account_screen_state.h")
Q_MOC_INCLUDE("presentation/screens/legal/legal_documents_screen_state.h")
Q_MOC_INCLUDE("presentation/widgets/app_toast_controller.h")
Q_MOC_INCLUDE("presentation/widgets/workspace_dialog_host.h")

namespace corvane {

class AppToastController;
class AuthSessionManager;
class Clock;
class LegalDocumentsScreenState;
class LibraryAccessController;
class LibrarySyncBindingController;
class LocalLegalAcceptanceController;
class LocalWholeDatabaseWipeService;
class SyncAccountScreenState;
class SyncDeviceIdProvider;
class TimerFactory;
class WorkspaceDialogHost;
struct SyncOrchestratorRequest;
struct SyncOrchestratorRunResult;

struct LockedLibraryScreenServices {
    LibraryAccessController* access = nullptr;
    AuthSessionManager* session = nullptr;
    // Empties the library (content and sync rows) and keeps the session.
    LocalWholeDatabaseWipeService* wipe = nullptr;
    // Shows the account page in login mode; completes when it closes. When
    // empty, the screen's own account page opens (built when session and
    // binding are given), with a legal page of its own for the terms.
    std::function<QCoro::Task<>()> openAccount{};
    LibrarySyncBindingController* binding = nullptr;
    LocalLegalAcceptanceController* localLegal = nullptr;
    SyncDeviceIdProvider* deviceIds = nullptr;
    // The first sync after a sign-in.
    std::function<QCoro::Task<SyncOrchestratorRunResult>(SyncOrchestratorRequest)> runSync{};
    const Clock* clock = nullptr;
    TimerFactory* timers = nullptr;
    // The process-wide toasts when null.
    AppToastController* toasts = nullptr;
};

class LockedLibraryScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application shell")
    // "Library account: " and the masked bound address; empty when the
    // binding has no usable address (the facts box is then left out).
    Q_PROPERTY(QString libraryAccountLine READ libraryAccountLine NOTIFY accessChanged)
    // The library is open to another account: signing in signs that one out first.
    Q_PROPERTY(bool signOutFirst READ signOutFirst NOTIFY accessChanged)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY busyChanged)
    Q_PROPERTY(bool resetting READ resetting NOTIFY busyChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Where the discard question opens.
    Q_PROPERTY(corvane::WorkspaceDialogHost* dialogs READ dialogs CONSTANT)
    Q_PROPERTY(corvane::AppToastController* toasts READ toasts CONSTANT)
    // The screen's own account and legal pages (null without session and binding).
    Q_PROPERTY(corvane::SyncAccountScreenState* account READ account CONSTANT)
    Q_PROPERTY(corvane::LegalDocumentsScreenState* legalDocuments READ legalDocuments CONSTANT)

public:
    // The services must outlive the screen.
    explicit LockedLibraryScreenState(LockedLibraryScreenServices services, QObject* parent = nullptr);
    ~LockedLibraryScreenState() override;

    QString libraryAccountLine() const;
    bool signOutFirst() const;
    bool signingOut() const { return signingOut_; }
    bool resetting() const { return resetting_; }
    bool busy() const { return signingOut_ || resetting_; }
    WorkspaceDialogHost* dialogs() const { return dialogs_.get(); }
    AppToastController* toasts() const { return services_.toasts; }
    SyncAccountScreenState* account() const { return account_.get(); }
    LegalDocumentsScreenState* legalDocuments() const { return legalDocuments_.get(); }

    // The primary button and the discard button; nothing while either runs.
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void discard();
    // Their awaitable forms (tests await them).
    QCoro::Task<> runSignIn();
    QCoro::Task<> runDiscard();

    // Work still running ends without touching the screen.
    void dispose();

signals:
    void accessChanged();
    void busyChanged();

private:
    QCoro::Task<> signOutAndOpenAccount();
    void setFlags(bool signingOut, bool resetting);

    LockedLibraryScreenServices services_;
    std::unique_ptr<WorkspaceDialogHost> dialogs_;
    std::unique_ptr<LegalDocumentsScreenState> legalDocuments_;
    std::unique_ptr<SyncAccountScreenState> account_;
    bool signingOut_ = false;
    bool resetting_ = false;
    LifetimeGuard guard_;
};

}  // namespace corvane
