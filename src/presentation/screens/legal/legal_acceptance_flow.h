// Asking the user to agree to the current legal documents and keeping the
// answer in the local record, for registration, the sign-in check and the
// workspace's check before a cloud action. `current` is the payload of the
// documents this build carries (the auth session manager's current one).
#pragma once

#include "application/services/legal_document_catalog.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

namespace corvane {

class LegalDocumentsScreenState;
class LocalLegalAcceptanceController;

// True when a record of the current documents exists; otherwise shows the
// page in acceptance mode (while `screen` is still there) and, when the user
// accepts, records the agreement with `source` and answers true. Throws
// LocalLegalAcceptanceStoreError when the agreement cannot be saved.
QCoro::Task<bool> ensureCurrentLocalLegalAcceptance(QPointer<LegalDocumentsScreenState> screen,
                                                    LocalLegalAcceptanceController* records,
                                                    LegalAcceptancePayload current, QString source);

// The page in acceptance mode on the Terms of Use: true only when its accept
// button closed it; false for any other way out, or without a page.
QCoro::Task<bool> showLegalAcceptanceScreen(QPointer<LegalDocumentsScreenState> screen);

// Once the server has the agreement. Throws LocalLegalAcceptanceStoreError.
void markCurrentLocalLegalAcceptanceSent(LocalLegalAcceptanceController& records,
                                         const LegalAcceptancePayload& current);

}  // namespace corvane
