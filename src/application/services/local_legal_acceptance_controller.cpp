/*
 * Builds the agreement record and moves it from pending to sent, taking both instants from the
 * injected clock. It keeps no copy of its own: hasCurrentAcceptance and markSent go through
 * currentRecord, which reads the store again on each call. A record of other documents therefore
 * counts as none.
 */
#include "application/services/local_legal_acceptance_controller.h"

#include "core/utils/clock.h"

namespace corvane {

LocalLegalAcceptanceController::LocalLegalAcceptanceController(LocalLegalAcceptanceStore& store, const Clock& clock)
    : store_(&store), clock_(&clock)
{
}

void LocalLegalAcceptanceController::recordAccepted(const LegalAcceptancePayload& payload,
                                                    std::optional<QString> source)
{
    store_->write({
        .acceptance = payload,
        .acceptanceText = LegalDocumentCatalog::acceptanceText(),
        .acceptedAtMs = clock_->nowMs(),
        .syncStatus = LocalLegalAcceptanceSyncStatus::pending,
        .sentAtMs = std::nullopt,
        .source = std::move(source),
    });
}

bool LocalLegalAcceptanceController::hasCurrentAcceptance(const LegalAcceptancePayload& payload) const
{
    return currentRecord(payload).has_value();
}

std::optional<LocalLegalAcceptanceRecord>
LocalLegalAcceptanceController::currentRecord(const LegalAcceptancePayload& payload) const
{
    std::optional<LocalLegalAcceptanceRecord> record = store_->read();
    if (!record || !record->matches(payload)) {
        return std::nullopt;
    }
    return record;
}

void LocalLegalAcceptanceController::markSent(const LegalAcceptancePayload& payload)
{
    const std::optional<LocalLegalAcceptanceRecord> record = currentRecord(payload);
    // If the user agreed to newer documents while the older agreement was being sent, the stored
    // record no longer matches this payload and stays pending.
    if (record) {
        store_->write(record->copyWithSent(clock_->nowMs()));
    }
}

void LocalLegalAcceptanceController::clear()
{
    store_->clear();
}

}  // namespace corvane
