// The Terms of Use and the Privacy Policy the application carries, their
// versions and content hashes, and the acceptance payload sent to the cloud.
// The server compares the hashes with its own, so the constants here must
// follow every change of a text (a test recomputes them).
#pragma once

#include "core/utils/json.h"

#include <QtCore/QString>

#include <optional>

namespace corvane {

// What the user agreed to, as sent with a registration or an acceptance.
struct LegalAcceptancePayload {
    QString termsVersion{};
    QString privacyVersion{};
    QString termsDocumentHash{};
    QString privacyDocumentHash{};
    QString acceptanceTextHash{};
    std::optional<QString> appVersion{};
    std::optional<QString> platform{};
    std::optional<QString> locale{};

    // The five required keys, then "appVersion", "platform" and "locale" only
    // when not blank after trimming (trimmed).
    OrderedJson toJson() const;
    bool operator==(const LegalAcceptancePayload&) const = default;
};

class LegalDocumentCatalog {
public:
    static constexpr const char* kTermsVersion = "terms-2026-06-22";
    static constexpr const char* kPrivacyVersion = "privacy-2026-06-22";
    static constexpr const char* kTermsDocumentHash =
        "2b9eade5bb63762604f159a4b7da9f423d5e390edc389aa19bd88d85787ad418";
    static constexpr const char* kPrivacyDocumentHash =
        "446d7cf69c59b25603e66f3f983a202b70fd2f81bb62aa83ea3444e7ee24493a";
    static constexpr const char* kAcceptanceTextHash =
        "9731980a4ea3086f0ee919a975aaf9a35ccdcefbf9980c7c7eb0e9ed69cc017a";

    // The sentence the user ticks to agree.
    static QString acceptanceText();
    // The documents exactly as the legal screen shows them (and as hashed).
    static QString termsOfUseText();
    static QString privacyPolicyText();

    // The current versions and hashes, platform "MACOS" (what the service
    // expects of every client), the given locale tag and no app version.
    static LegalAcceptancePayload acceptancePayload(const QString& locale);

    // Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes, as is.
    static QString contentHash(const QString& text);
};

}  // namespace corvane
