// The workspace's check before a cloud action the user started ("Sync now",
// the account deletion): a fresh legal status from the server, and when the
// account must agree to the current documents, the legal page in acceptance
// mode, the agreement recorded here and sent. A refusal or a failure is told
// in one error toast and the action does not run.
#pragma once

#include "core/utils/lifetime_guard.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <exception>

namespace corvane {

class AppToastController;
class AuthSessionManager;
class LegalCloudAccessController;
class LegalDocumentsScreenState;
class LocalLegalAcceptanceController;

// Everything but the page must outlive the check; the page may go.
struct CloudLegalGateServices {
    // None: no cloud is configured, so nothing leaves the device.
    LegalCloudAccessController* legalCloud = nullptr;
    LocalLegalAcceptanceController* localLegal = nullptr;
    AuthSessionManager* session = nullptr;
    QPointer<LegalDocumentsScreenState> legalPage{};
    AppToastController* toasts = nullptr;
};

// True when the action may go ahead. `alive` is the caller's: once it has
// gone nothing is shown, and the answer is false unless the server already
// allowed it. `denialText` is toasted when the user does not agree.
QCoro::Task<bool> ensureCloudLegalAccessForUserAction(CloudLegalGateServices services, LifetimeToken alive,
                                                      QString denialText);

// The toast for a legal status that could not be read: the server's own
// trouble (HTTP 5xx) or anything else (the connection, most often).
QString cloudActionUnavailableMessage(const std::exception_ptr& error);

}  // namespace corvane
