/*
 * Asks for agreement to the legal documents only when the local record lacks it, and records the
 * agreement only after the page answers true. Marking it as sent is a separate later step for the
 * caller.
 */
#include "presentation/screens/legal/legal_acceptance_flow.h"

#include "application/services/local_legal_acceptance_controller.h"
#include "presentation/screens/legal/legal_documents_screen_state.h"

namespace corvane {

QCoro::Task<bool> ensureCurrentLocalLegalAcceptance(QPointer<LegalDocumentsScreenState> screen,
                                                    LocalLegalAcceptanceController* records,
                                                    LegalAcceptancePayload current, QString source)
{
    // The records pointer is used again after the wait, so it must outlive the page's answer.
    if (records->hasCurrentAcceptance(current)) {
        co_return true;
    }
    const bool accepted = co_await showLegalAcceptanceScreen(screen);
    if (!accepted) {
        co_return false;
    }
    // The record is app-wide: it is written even when the page's owner has gone.
    records->recordAccepted(current, std::move(source));
    co_return true;
}

QCoro::Task<bool> showLegalAcceptanceScreen(QPointer<LegalDocumentsScreenState> screen)
{
    // The QPointer reads null once the page's state is destroyed, which counts as not accepted.
    if (!screen) {
        co_return false;
    }
    co_return co_await screen->showAcceptance();
}

void markCurrentLocalLegalAcceptanceSent(LocalLegalAcceptanceController& records,
                                         const LegalAcceptancePayload& current)
{
    records.markSent(current);
}

}  // namespace corvane
