// The "Sync account" page over the workspace: signing in and registering,
// verifying the e-mail address, resetting a password, signing out, and the
// cards that show the session, the library's binding and the device id.
// It owns the texts of the four forms and the flows behind them; the forms
// only lay them out and call back.
#pragma once

#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/lifetime_guard.h"
#include "presentation/screens/account/sync_account_form_validation.h"
#include "presentation/screens/account/sync_account_initial_mode.h"

#include <QtCore/QObject>
#include <QtCore/QPromise>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class AppToastController;
class AuthSessionManager;
class Clock;
class LegalDocumentsScreenState;
class LibraryAccessController;
class LibrarySyncBindingController;
class LocalLegalAcceptanceController;
class SyncAccountCooldown;
class SyncDeviceIdProvider;
class TimerFactory;
enum class LibrarySyncCompatibility;

// One line of a card's facts: "Status: signed out" reads as a small label
// ("Status:") and a bold value; a line without ": " is all value.
struct SyncAccountFactLine {
    Q_GADGET
    QML_VALUE_TYPE(syncAccountFactLine)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString value MEMBER value)
public:
    QString label;
    QString value;
    static SyncAccountFactLine of(const QString& line);
    bool operator==(const SyncAccountFactLine&) const = default;
};

// What the page takes from the scopes around it. All but `access` are
// required and must outlive the state.
struct SyncAccountScreenServices {
    AuthSessionManager* session = nullptr;
    LibrarySyncBindingController* binding = nullptr;
    LibraryAccessController* access = nullptr;  // optional: rechecked after a sign-in
    LocalLegalAcceptanceController* localLegal = nullptr;
    LegalDocumentsScreenState* legalPage = nullptr;
    // The first sync after a sign-in.
    std::function<QCoro::Task<SyncOrchestratorRunResult>(SyncOrchestratorRequest)> runSync{};
    SyncDeviceIdProvider* deviceIds = nullptr;
    AppToastController* toasts = nullptr;  // the process-wide one when null
    const Clock* clock = nullptr;          // the system clock when null
    TimerFactory* timers = nullptr;        // system timers when null
};

class LibraryBindingResolutionSheetState;

class SyncAccountScreenState : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE("presentation/screens/account/library_binding_resolution_sheet_state.h")
    QML_ELEMENT
    QML_UNCREATABLE("Made by the workspace screen")

public:
    // Which of the main card's contents shows.
    enum class Form { Unavailable, Auth, Verification, ResetRequest, ResetConfirm, SessionActions };
    Q_ENUM(Form)

private:
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString backToolTip READ backToolTip CONSTANT)
    // The sheet that reviews a library bound to another account.
    Q_PROPERTY(corvane::LibraryBindingResolutionSheetState* bindingSheet READ bindingSheet CONSTANT)

    // The hero card.
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY changed)
    Q_PROPERTY(QString heroBody READ heroBody NOTIFY changed)
    Q_PROPERTY(QString heroBadge READ heroBadge NOTIFY changed)
    Q_PROPERTY(QString heroGlyph READ heroGlyph NOTIFY changed)
    Q_PROPERTY(QString sessionEmail READ sessionEmail NOTIFY changed)

    // The secondary cards.
    Q_PROPERTY(QVariantList statusFacts READ statusFacts NOTIFY changed)
    Q_PROPERTY(QVariantList bindingFacts READ bindingFacts NOTIFY changed)
    Q_PROPERTY(QString bindingDetail READ bindingDetail NOTIFY changed)
    Q_PROPERTY(QString bindingReviewNote READ bindingReviewNote NOTIFY changed)
    Q_PROPERTY(QString deviceIdText READ deviceIdText NOTIFY changed)

    // The main card.
    Q_PROPERTY(Form form READ form NOTIFY changed)
    Q_PROPERTY(QString cardTitle READ cardTitle NOTIFY changed)
    Q_PROPERTY(QString cardSubtitle READ cardSubtitle NOTIFY changed)
    Q_PROPERTY(QString cardGlyph READ cardGlyph NOTIFY changed)
    Q_PROPERTY(bool registering READ registering NOTIFY changed)
    Q_PROPERTY(bool sessionRefreshMode READ sessionRefreshMode NOTIFY changed)
    Q_PROPERTY(bool showModeSelector READ showModeSelector NOTIFY changed)
    Q_PROPERTY(bool showForgotPassword READ showForgotPassword NOTIFY changed)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)
    Q_PROPERTY(bool customSubmitLabel READ customSubmitLabel NOTIFY changed)

    // The fields (what the user typed; flows clear some of them).
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY fieldsChanged)
    Q_PROPERTY(QString verificationCode READ verificationCode WRITE setVerificationCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString resetCode READ resetCode WRITE setResetCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString pendingVerificationEmail READ pendingVerificationEmail NOTIFY changed)
    Q_PROPERTY(QString resetEmail READ resetEmail NOTIFY changed)

    // Field errors: empty until the shown form was first submitted.
    Q_PROPERTY(QString emailError READ emailError NOTIFY fieldsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY fieldsChanged)
    Q_PROPERTY(QString verificationCodeError READ verificationCodeError NOTIFY fieldsChanged)
    Q_PROPERTY(QString resetCodeError READ resetCodeError NOTIFY fieldsChanged)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmPasswordError READ confirmPasswordError NOTIFY fieldsChanged)

    // Requests running.
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(bool verifying READ verifying NOTIFY changed)
    Q_PROPERTY(bool resending READ resending NOTIFY changed)
    Q_PROPERTY(bool requestingResetCode READ requestingResetCode NOTIFY changed)
    Q_PROPERTY(bool confirmingReset READ confirmingReset NOTIFY changed)

    // The countdowns' buttons.
    Q_PROPERTY(QString resendButtonText READ resendButtonText NOTIFY changed)
    Q_PROPERTY(bool resendLocked READ resendLocked NOTIFY changed)
    Q_PROPERTY(QString resetRequestButtonText READ resetRequestButtonText NOTIFY changed)
    Q_PROPERTY(QString requestNewCodeButtonText READ requestNewCodeButtonText NOTIFY changed)
    Q_PROPERTY(bool resetLocked READ resetLocked NOTIFY changed)

public:
    explicit SyncAccountScreenState(SyncAccountScreenServices services, QObject* parent = nullptr);
    ~SyncAccountScreenState() override;

    bool shown() const { return shown_; }
    QString title() const { return QStringLiteral("Sync account"); }
    QString backToolTip() const { return QStringLiteral("Back"); }
    LibraryBindingResolutionSheetState* bindingSheet() const { return bindingSheet_.get(); }

    QString heroTitle() const;
    QString heroBody() const;
    QString heroBadge() const;
    QString heroGlyph() const;
    QString sessionEmail() const;
    QVariantList statusFacts() const;
    QVariantList bindingFacts() const;
    QString bindingDetail() const;
    QString bindingReviewNote() const;
    QString deviceIdText() const;

    Form form() const;
    QString cardTitle() const;
    QString cardSubtitle() const;
    QString cardGlyph() const;
    bool registering() const { return mode_ == SyncAccountFormMode::registration; }
    SyncAccountFormMode mode() const { return mode_; }
    bool sessionRefreshMode() const { return sessionRefreshMode_; }
    bool showModeSelector() const { return !sessionRefreshMode_; }
    bool showForgotPassword() const { return !sessionRefreshMode_ && mode_ == SyncAccountFormMode::login; }
    QString submitLabel() const;
    bool customSubmitLabel() const { return sessionRefreshMode_; }

    QString email() const { return email_; }
    QString password() const { return password_; }
    QString displayName() const { return displayName_; }
    QString verificationCode() const { return verificationCode_; }
    QString resetCode() const { return resetCode_; }
    QString newPassword() const { return newPassword_; }
    QString confirmPassword() const { return confirmPassword_; }
    void setEmail(const QString& text);
    void setPassword(const QString& text);
    void setDisplayName(const QString& text);
    // Code fields keep digits only, at most six.
    void setVerificationCode(const QString& text);
    void setResetCode(const QString& text);
    void setNewPassword(const QString& text);
    void setConfirmPassword(const QString& text);
    QString pendingVerificationEmail() const { return pendingVerificationEmail_.value_or(QString()).trimmed(); }
    QString resetEmail() const { return resetEmail_.value_or(QString()).trimmed(); }

    QString emailError() const;
    QString passwordError() const;
    QString verificationCodeError() const;
    QString resetCodeError() const;
    QString newPasswordError() const;
    QString confirmPasswordError() const;

    bool submitting() const { return submitting_; }
    bool verifying() const { return verifying_; }
    bool resending() const { return resending_; }
    bool requestingResetCode() const { return requestingResetCode_; }
    bool confirmingReset() const { return confirmingReset_; }

    QString resendButtonText() const;
    bool resendLocked() const;
    QString resetRequestButtonText() const;
    QString requestNewCodeButtonText() const;
    bool resetLocked() const;

    // The time the reset countdown runs to (milliseconds since the epoch).
    std::optional<qint64> resetCooldownEndsAt() const { return resetCooldownEnd_; }
    std::optional<SyncOrchestratorResultDisposition> lastPostAuthDisposition() const { return lastPostAuthDisposition_; }

    // Shows the page; completes when it closes. A page already shown closes
    // first. With reviewLibraryBinding the binding is reviewed once opened.
    QCoro::Task<> show(SyncAccountInitialMode initialMode);
    // The back control and Escape.
    Q_INVOKABLE void close();
    // Closes the page; later openings do nothing.
    void dispose();

    // The forms' buttons, Enter and the fields' done actions. Each checks its
    // guards and its form's input first (showing the field errors), then
    // starts its flow.
    Q_INVOKABLE void submitAuthForm();
    Q_INVOKABLE void confirmVerificationForm();
    Q_INVOKABLE void resendVerificationForm();
    Q_INVOKABLE void submitResetRequestForm();
    Q_INVOKABLE void confirmResetForm();
    Q_INVOKABLE void requestNewResetCodeForm();
    Q_INVOKABLE void setRegistering(bool registering);
    Q_INVOKABLE void openPasswordResetRequest();
    Q_INVOKABLE void backToLoginFromVerification();
    Q_INVOKABLE void backToLoginFromPasswordReset();
    Q_INVOKABLE void logoutFromButton();
    // "Review safe options": asks the opener for the binding sheet.
    Q_INVOKABLE void reviewLibraryBinding();

    // The flows, awaitable by tests. They read the fields as they are now and
    // do nothing more once the page has closed.
    QCoro::Task<> submit();
    QCoro::Task<> logout();
    QCoro::Task<> confirmVerification();
    QCoro::Task<> resendVerification();
    QCoro::Task<> requestPasswordReset();
    QCoro::Task<> requestNewPasswordResetCode();
    QCoro::Task<> confirmPasswordReset();

signals:
    void shownChanged();
    void changed();
    void fieldsChanged();
    void libraryBindingReviewRequested();

private:
    enum class ErrorForm { None, Auth, Verification, ResetRequest, ResetConfirm };

    QCoro::Task<> runInitialReview(LifetimeToken alive);
    QCoro::Task<> readDeviceId(LifetimeToken alive);
    QCoro::Task<bool> ensureCurrentLegalAcceptance(LifetimeToken alive);
    QCoro::Task<bool> handlePostAuthSync(LifetimeToken alive);
    // The server refused this device's sync context: ask for a fresh sign-in.
    void showDeviceSessionRefresh();
    void handleSubmitFailure(std::exception_ptr error, SyncAccountFormMode mode);
    void clearPasswordResetState();
    void clearPendingVerification();
    void toast(const QString& message, int tone, qint64 durationMs = 0);
    void finishShown();
    void refreshForm();
    void setFlag(bool& flag, bool value);
    void setPendingVerification(std::optional<QString> email, std::optional<qint64> cooldownEnd);
    void setResetCooldownEnd(std::optional<qint64> end);
    qint64 nowMs() const;
    LibrarySyncCompatibility compatibility() const;
    QString showErrorsFor(ErrorForm form, const QString& error) const;

    SyncAccountScreenServices services_;
    std::unique_ptr<SyncAccountCooldown> verificationCountdown_;
    std::unique_ptr<SyncAccountCooldown> resetCountdown_;
    std::shared_ptr<QPromise<void>> waiting_;
    // One per opening: work of a closed (or reopened) page stops at its next step.
    std::unique_ptr<LifetimeGuard> pageGuard_;
    std::unique_ptr<LibraryBindingResolutionSheetState> bindingSheet_;

    bool shown_ = false;
    bool disposed_ = false;
    SyncAccountFormMode mode_ = SyncAccountFormMode::login;
    bool sessionRefreshMode_ = false;
    bool initialReviewDone_ = false;
    std::optional<SyncOrchestratorResultDisposition> lastPostAuthDisposition_;
    std::optional<QString> deviceId_;
    bool deviceIdRead_ = false;

    QString email_;
    QString password_;
    QString displayName_;
    QString verificationCode_;
    QString resetCode_;
    QString newPassword_;
    QString confirmPassword_;
    std::optional<QString> pendingVerificationEmail_;
    std::optional<qint64> verificationCooldownEnd_;
    bool resetRequestShown_ = false;
    std::optional<QString> resetEmail_;
    std::optional<qint64> resetCooldownEnd_;

    bool submitting_ = false;
    bool verifying_ = false;
    bool resending_ = false;
    bool requestingResetCode_ = false;
    bool confirmingReset_ = false;

    ErrorForm errorsShownFor_ = ErrorForm::None;
    Form lastForm_ = Form::Unavailable;
};

}  // namespace corvane
