/*
 * Loads the bundled legal texts and builds the acceptance payload and its JSON. The payload takes
 * its versions and hashes from the catalog's constants, not from the loaded texts; contentHash()
 * computes a hash from a given text.
 */
#include "application/services/legal_document_catalog.h"

#include "core/utils/utf8.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>

#include <stdexcept>

namespace corvane {

namespace {

// Throws when the resource cannot be opened, so a caller never gets an empty text in place of a
// missing document.
QString bundledText(const char* name)
{
    QFile file(QStringLiteral(":/corvane/legal/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::logic_error(std::string("The bundled legal document ") + name + " is missing.");
    }
    return decodeUtf8(file.readAll());
}

// An absent or whitespace-only value leaves the key out altogether, and " en " is written as "en".
void writeIfNotBlank(OrderedJson& json, const char* key, const std::optional<QString>& value)
{
    if (value && !value->trimmed().isEmpty()) {
        json[key] = toJsonString(value->trimmed());
    }
}

}  // namespace

OrderedJson LegalAcceptancePayload::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["termsVersion"] = toJsonString(termsVersion);
    json["privacyVersion"] = toJsonString(privacyVersion);
    json["termsDocumentHash"] = toJsonString(termsDocumentHash);
    json["privacyDocumentHash"] = toJsonString(privacyDocumentHash);
    json["acceptanceTextHash"] = toJsonString(acceptanceTextHash);
    writeIfNotBlank(json, "appVersion", appVersion);
    writeIfNotBlank(json, "platform", platform);
    writeIfNotBlank(json, "locale", locale);
    return json;
}

QString LegalDocumentCatalog::acceptanceText()
{
    return QStringLiteral(
        "I agree to the Terms of Use and End User License Agreement and acknowledge the Privacy Policy.");
}

QString LegalDocumentCatalog::termsOfUseText()
{
    // Read once, on the first call. If loading throws, the static stays uninitialized and the next
    // call tries again.
    static const QString text = bundledText("terms_of_use.txt");
    return text;
}

QString LegalDocumentCatalog::privacyPolicyText()
{
    static const QString text = bundledText("privacy_policy.txt");
    return text;
}

LegalAcceptancePayload LegalDocumentCatalog::acceptancePayload(const QString& locale)
{
    return {
        .termsVersion = QString::fromLatin1(kTermsVersion),
        .privacyVersion = QString::fromLatin1(kPrivacyVersion),
        .termsDocumentHash = QString::fromLatin1(kTermsDocumentHash),
        .privacyDocumentHash = QString::fromLatin1(kPrivacyDocumentHash),
        .acceptanceTextHash = QString::fromLatin1(kAcceptanceTextHash),
        .appVersion = std::nullopt,
        .platform = QStringLiteral("MACOS"),
        .locale = locale,
    };
}

// Nothing is trimmed or normalized first, so even one extra line break at the end gives a
// different hash.
QString LegalDocumentCatalog::contentHash(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace corvane
