/*
 * Decides whether a cloud action may run, in up to three awaited steps: the status check, the
 * user's agreement on the legal page, and sending that agreement. Each step runs only if the one
 * before calls for it, and without a cloud controller the answer is true at once. After each wait
 * the code looks again at what may have gone meanwhile, the caller's token first, before it shows
 * a toast or uses the controller or session.
 */
#include "presentation/screens/drawer/cloud_legal_gate.h"

#include "application/services/local_legal_acceptance_controller.h"
#include "application/services/local_legal_acceptance_store.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/legal_cloud_access_controller.h"
#include "presentation/screens/legal/legal_acceptance_flow.h"
#include "presentation/widgets/app_toast_controller.h"

namespace corvane {

namespace {

constexpr const char* kGateSource = "workspaceLegalGate";

}  // namespace

// A status of 503 gives the server message. A status of 404, an exception without a status,
// another exception type and a null pointer all end at the general message, and nothing is
// rethrown.
QString cloudActionUnavailableMessage(const std::exception_ptr& error)
{
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const AuthApiException& failure) {
            const std::optional<int> status = failure.statusCode();
            if (status && *status >= 500 && *status <= 599) {
                return QStringLiteral("Our server is unavailable right now. Please try again in a few minutes.");
            }
        } catch (...) {
        }
    }
    return QStringLiteral("Account actions are unavailable right now. Check your connection and try again.");
}

// The parameters are taken by value because the coroutine reads them after it has been suspended,
// when the caller's own arguments may be gone.
QCoro::Task<bool> ensureCloudLegalAccessForUserAction(CloudLegalGateServices services, LifetimeToken alive,
                                                      QString denialText)
{
    if (!services.legalCloud) {
        co_return true;
    }
    AppToastController& toasts = services.toasts ? *services.toasts : AppToastController::instance();
    const auto toastError = [&toasts](const QString& message) {
        toasts.show(message, AppToastController::defaultDurationMs, AppToastTone::Error);
    };
    // The controller and the session belong to the storage scope, which a
    // reload may replace while the user reads the legal page.
    QPointer<LegalCloudAccessController> legalCloud(services.legalCloud);
    // These pointers turn null when their objects are destroyed, which is what makes the later
    // tests for them meaningful.
    QPointer<AuthSessionManager> session(services.session);

    const LegalCloudAccessResult checked = co_await legalCloud->checkCloudAccess(true);
    // This comes before the switch so that a caller that has gone gets no toast, yet still
    // receives the server's yes.
    if (!alive) {
        co_return checked.disposition == LegalCloudAccessDisposition::allowed;
    }
    switch (checked.disposition) {
    case LegalCloudAccessDisposition::allowed:
        co_return true;
    case LegalCloudAccessDisposition::statusUnavailable:
        toastError(cloudActionUnavailableMessage(checked.error));
        co_return false;
    case LegalCloudAccessDisposition::acceptanceRequired:
        break;
    }

    if (!session || !services.localLegal) {
        co_return false;
    }
    bool agreed = false;
    try {
        agreed = co_await ensureCurrentLocalLegalAcceptance(services.legalPage, services.localLegal,
                                                            session->currentLegalAcceptancePayload(),
                                                            QString::fromLatin1(kGateSource));
    } catch (const LocalLegalAcceptanceStoreError& error) {
        // The agreement could not be kept here: say why, and run nothing.
        if (alive) {
            toastError(QString::fromUtf8(error.what()));
        }
        co_return false;
    }
    // An agreement given after the caller has gone is not sent to the server from here.
    if (!alive) {
        co_return false;
    }
    if (!agreed) {
        toastError(denialText);
        co_return false;
    }
    // The legal page may have been open for long, so the controller is tested again before its
    // second use.
    if (!legalCloud) {
        co_return false;
    }
    const LegalCloudAccessResult accepted = co_await legalCloud->acceptCurrentLegalDocuments();
    const bool allowed = accepted.disposition == LegalCloudAccessDisposition::allowed;
    if (allowed || !alive) {
        co_return allowed;
    }
    toastError(QStringLiteral("Your agreement could not be saved right now. Check your connection and try again."));
    co_return false;
}

}  // namespace corvane
