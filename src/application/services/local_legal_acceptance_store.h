// The user's agreement to the legal documents as kept on this computer, so an
// agreement given before registering or while offline can be sent to the
// cloud later without asking again. One record for every library, stored as
// JSON in the preference "legal_acceptance.local_record".
#pragma once

#include "application/services/legal_document_catalog.h"
#include "core/utils/json.h"

#include <QtCore/QString>

#include <optional>
#include <stdexcept>

namespace corvane {

class PreferencesStore;

enum class LocalLegalAcceptanceSyncStatus { pending, sent };

struct LocalLegalAcceptanceRecord {
    LegalAcceptancePayload acceptance{};
    QString acceptanceText{};
    qint64 acceptedAtMs = 0;
    LocalLegalAcceptanceSyncStatus syncStatus = LocalLegalAcceptanceSyncStatus::pending;
    std::optional<qint64> sentAtMs{};
    // "registration", "legalGate" or "workspaceLegalGate".
    std::optional<QString> source{};

    // Same documents and sentence; app version, platform and locale may differ.
    bool matches(const LegalAcceptancePayload& payload) const;
    LocalLegalAcceptanceRecord copyWithSent(qint64 sentAtMs) const;

    // "acceptance", "acceptanceText", "acceptedAt", "syncStatus", "sentAt",
    // "source", in that order; instants as ISO-8601 UTC texts.
    OrderedJson toJson() const;
    // Whatever is wrong with the text (not JSON, a missing field, a bad
    // date) gives no record: a damaged record only means asking again.
    static std::optional<LocalLegalAcceptanceRecord> decode(const std::optional<QString>& text);

    bool operator==(const LocalLegalAcceptanceRecord&) const = default;
};

// The preferences file could not be written; the message names the file.
class LocalLegalAcceptanceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LocalLegalAcceptanceStore {
public:
    virtual ~LocalLegalAcceptanceStore() = default;
    virtual std::optional<LocalLegalAcceptanceRecord> read() const = 0;
    // Both throw LocalLegalAcceptanceStoreError when the file cannot be written.
    virtual void write(const LocalLegalAcceptanceRecord& record) = 0;
    virtual void clear() = 0;
};

class SharedPreferencesLocalLegalAcceptanceStore final : public LocalLegalAcceptanceStore {
public:
    // The same key for every library and every build namespace.
    static constexpr const char* kPreferenceKey = "legal_acceptance.local_record";

    explicit SharedPreferencesLocalLegalAcceptanceStore(PreferencesStore& preferences);

    std::optional<LocalLegalAcceptanceRecord> read() const override;
    void write(const LocalLegalAcceptanceRecord& record) override;
    void clear() override;

private:
    PreferencesStore* preferences_;
};

}  // namespace corvane
