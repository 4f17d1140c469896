// The one local record of the user's legal agreement on this computer (app
// scope, shared by every library): written when the user agrees, marked sent
// once the server has it, and read to tell whether the current documents were
// already agreed to.
#pragma once

#include "application/services/local_legal_acceptance_store.h"

#include <optional>

namespace corvane {

class Clock;

class LocalLegalAcceptanceController {
public:
    LocalLegalAcceptanceController(LocalLegalAcceptanceStore& store, const Clock& clock);

    // Replaces any earlier record with a pending one agreed now to the
    // payload and the acceptance sentence. Throws LocalLegalAcceptanceStoreError.
    void recordAccepted(const LegalAcceptancePayload& payload, std::optional<QString> source);
    // A stored record (pending or sent) matches the payload.
    bool hasCurrentAcceptance(const LegalAcceptancePayload& payload) const;
    std::optional<LocalLegalAcceptanceRecord> currentRecord(const LegalAcceptancePayload& payload) const;
    // Rewrites a matching record as sent now; does nothing otherwise.
    // Throws LocalLegalAcceptanceStoreError.
    void markSent(const LegalAcceptancePayload& payload);
    // Throws LocalLegalAcceptanceStoreError.
    void clear();

private:
    LocalLegalAcceptanceStore* store_;
    const Clock* clock_;
};

}  // namespace corvane
