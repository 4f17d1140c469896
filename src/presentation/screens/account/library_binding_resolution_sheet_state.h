// The sheet that explains why this library and the signed-in account do not
// go together, with the facts of both, and offers only actions that change no
// local data: sign the current account out, read the binding again, or close
// and keep working locally. It follows the session and the binding and says
// what the situation is now, also while it stays open after an action.
#pragma once

#include "core/utils/lifetime_guard.h"

#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>

namespace corvane {

class AppToastController;
class AuthSessionManager;
class LibrarySyncBindingController;
enum class LibrarySyncCompatibility;

// The lines both the page's binding card and this sheet list; the sheet adds
// whether a session is held. Addresses are masked.
QStringList libraryBindingFactLines(const LibrarySyncBindingController& binding, const AuthSessionManager& session,
                                    bool includeCurrentSessionStatus = false);
// "bound and matching", "account mismatch", ...
QString libraryBindingStatusLabel(LibrarySyncCompatibility compatibility, bool hasBinding);
// The muted sentence under the binding card's facts.
QString libraryBindingDetailLine(LibrarySyncCompatibility compatibility, bool hasBinding);

struct LibraryBindingResolutionSheetServices {
    AuthSessionManager* session = nullptr;
    LibrarySyncBindingController* binding = nullptr;
    // The page's own sign-out; the session manager's logout when empty.
    std::function<QCoro::Task<>()> signOut{};
    // The process-wide toasts when null.
    AppToastController* toasts = nullptr;
};

class LibraryBindingResolutionSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sync account page")
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    // The fact lines joined by line breaks.
    Q_PROPERTY(QString facts READ facts NOTIFY changed)
    // The sign-out button shows only while a session is held.
    Q_PROPERTY(bool hasSession READ hasSession NOTIFY changed)
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY runningChanged)
    Q_PROPERTY(bool rechecking READ rechecking NOTIFY runningChanged)
    // Any action runs: every button is disabled.
    Q_PROPERTY(bool busy READ busy NOTIFY runningChanged)

public:
    enum class Action { none, signOut, recheck };

    // Both services must outlive the sheet.
    explicit LibraryBindingResolutionSheetState(LibraryBindingResolutionSheetServices services,
                                                QObject* parent = nullptr);
    ~LibraryBindingResolutionSheetState() override;

    bool shown() const { return shown_; }
    QString title() const;
    QString body() const;
    QString facts() const;
    bool hasSession() const;
    bool signingOut() const { return running_ == Action::signOut; }
    bool rechecking() const { return running_ == Action::recheck; }
    bool busy() const { return running_ != Action::none; }

    // Shows the sheet and completes when it closes (at once once disposed).
    // A sheet already shown keeps showing; both callers complete together.
    QCoro::Task<> show();
    // show() for the view and for callers that do not wait.
    Q_INVOKABLE void open();
    // "Continue locally", Escape or a tap outside: closes, changing nothing.
    Q_INVOKABLE void close();
    // The buttons; nothing while an action runs or the sheet is closed.
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void recheck();
    // The awaitable forms of the buttons (tests await them). A failing
    // recheck propagates; a failing sign-out is shown as a toast.
    QCoro::Task<> runSignOut();
    QCoro::Task<> runRecheck();

    // Closes the sheet; later openings complete at once.
    void dispose();

signals:
    void shownChanged();
    void changed();
    void runningChanged();

private:
    void setRunning(Action action);

    LibraryBindingResolutionSheetServices services_;
    Action running_ = Action::none;
    bool shown_ = false;
    bool disposed_ = false;
    std::shared_ptr<QPromise<void>> closed_;
    // Ends when the sheet closes or goes: an action's late end changes nothing.
    std::unique_ptr<LifetimeGuard> opening_ = std::make_unique<LifetimeGuard>();
};

}  // namespace corvane
