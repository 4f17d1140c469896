/*
 * Turns an agreement record into JSON and back and keeps it under one preference key. Writing is
 * strict: write and clear flush at once and throw when that fails. Reading is lenient: decode
 * checks the whole text, then the fields a record can't do without, and gives std::nullopt if one
 * is unusable. The remaining fields fall back to an absent or default value instead of rejecting
 * the record.
 */
#include "application/services/local_legal_acceptance_store.h"

#include "core/utils/text_normalizer.h"
#include "infrastructure/preferences/preferences_store.h"

#include <QtCore/QDateTime>

namespace corvane {

namespace {

// A text that is not blank after trimming, trimmed; anything else is absent.
std::optional<QString> trimmedText(const OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    QString text = TextNormalizer::trimmed(fromJsonString(*it));
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// Reads an ISO-8601 text as milliseconds since the epoch: "1970-01-01T00:00:01.500Z" gives 1500. A
// missing key, a null, a number or an unreadable date all give std::nullopt, so the caller decides
// whether the instant was required.
std::optional<qint64> instant(const OrderedJson& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    // A text without an offset is local time, as ISO-8601 reads it.
    const QDateTime parsed = QDateTime::fromString(fromJsonString(*it), Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed.toMSecsSinceEpoch();
}

// The inverse of instant: 1500 becomes "1970-01-01T00:00:01.500Z". The milliseconds and the Z are
// both needed for the value to come back unchanged, whatever time zone the computer is set to.
std::string isoUtc(qint64 ms)
{
    return toJsonString(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs));
}

std::optional<LegalAcceptancePayload> decodePayload(const OrderedJson& json)
{
    LegalAcceptancePayload payload;
    // These are the five fields that matches compares, each paired with the member it fills, so
    // one missing or blank value rejects the payload. A key added here becomes required too:
    // records already stored without it would stop decoding.
    const std::pair<const char*, QString*> required[] = {
        {"termsVersion", &payload.termsVersion},
        {"privacyVersion", &payload.privacyVersion},
        {"termsDocumentHash", &payload.termsDocumentHash},
        {"privacyDocumentHash", &payload.privacyDocumentHash},
        {"acceptanceTextHash", &payload.acceptanceTextHash},
    };
    for (const auto& [key, field] : required) {
        std::optional<QString> text = trimmedText(json, key);
        if (!text) {
            return std::nullopt;
        }
        *field = *text;
    }
    // These three may be absent, since matches ignores them.
    payload.appVersion = trimmedText(json, "appVersion");
    payload.platform = trimmedText(json, "platform");
    payload.locale = trimmedText(json, "locale");
    return payload;
}

}  // namespace

// The comparison is exact, including case and spaces. Decoding trims the stored side, so a payload
// value with spaces around it would not match once the record has been read back.
bool LocalLegalAcceptanceRecord::matches(const LegalAcceptancePayload& payload) const
{
    return acceptance.termsVersion == payload.termsVersion && acceptance.privacyVersion == payload.privacyVersion
        && acceptance.termsDocumentHash == payload.termsDocumentHash
        && acceptance.privacyDocumentHash == payload.privacyDocumentHash
        && acceptance.acceptanceTextHash == payload.acceptanceTextHash;
}

LocalLegalAcceptanceRecord LocalLegalAcceptanceRecord::copyWithSent(qint64 sentAt) const
{
    // Starting from a full copy keeps the time of agreement, the sentence and the source as they
    // were.
    LocalLegalAcceptanceRecord copy = *this;
    copy.syncStatus = LocalLegalAcceptanceSyncStatus::sent;
    copy.sentAtMs = sentAt;
    return copy;
}

OrderedJson LocalLegalAcceptanceRecord::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["acceptance"] = acceptance.toJson();
    json["acceptanceText"] = toJsonString(acceptanceText);
    json["acceptedAt"] = isoUtc(acceptedAtMs);
    json["syncStatus"] = syncStatus == LocalLegalAcceptanceSyncStatus::sent ? "sent" : "pending";
    // An absent value is written as null, not left out, so the object has the same keys in each
    // record. When read back, null is not a string and becomes absent again.
    json["sentAt"] = sentAtMs ? OrderedJson(isoUtc(*sentAtMs)) : OrderedJson(nullptr);
    json["source"] = source ? OrderedJson(toJsonString(*source)) : OrderedJson(nullptr);
    return json;
}

std::optional<LocalLegalAcceptanceRecord> LocalLegalAcceptanceRecord::decode(const std::optional<QString>& text)
{
    if (!text || TextNormalizer::trimmed(*text).isEmpty()) {
        return std::nullopt;
    }
    const std::optional<OrderedJson> json = tryParseJson(text->toUtf8());
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    const auto acceptanceJson = json->find("acceptance");
    const std::optional<qint64> acceptedAt = instant(*json, "acceptedAt");
    // The time of agreement is as essential as the payload: without a readable one there is no
    // record, while sentAt may be missing.
    if (acceptanceJson == json->end() || !acceptanceJson->is_object() || !acceptedAt) {
        return std::nullopt;
    }
    std::optional<LegalAcceptancePayload> payload = decodePayload(*acceptanceJson);
    if (!payload) {
        return std::nullopt;
    }
    const auto status = json->find("syncStatus");
    // Only the exact text "sent" counts. "Sent", a number or a missing key leaves the record
    // pending, so a doubtful status never passes for a delivered agreement. The is_string test
    // must come before get, which throws on another type.
    const bool sent = status != json->end() && status->is_string() && status->get<std::string>() == "sent";
    // A missing sentence becomes an empty text and does not reject the record, because matches
    // relies on the sentence's hash in the payload.
    return LocalLegalAcceptanceRecord{
        .acceptance = std::move(*payload),
        .acceptanceText = trimmedText(*json, "acceptanceText").value_or(QString()),
        .acceptedAtMs = *acceptedAt,
        .syncStatus = sent ? LocalLegalAcceptanceSyncStatus::sent : LocalLegalAcceptanceSyncStatus::pending,
        .sentAtMs = instant(*json, "sentAt"),
        .source = trimmedText(*json, "source"),
    };
}

SharedPreferencesLocalLegalAcceptanceStore::SharedPreferencesLocalLegalAcceptanceStore(PreferencesStore& preferences)
    : preferences_(&preferences)
{
}

std::optional<LocalLegalAcceptanceRecord> SharedPreferencesLocalLegalAcceptanceStore::read() const
{
    return LocalLegalAcceptanceRecord::decode(preferences_->getString(QString::fromLatin1(kPreferenceKey)));
}

void SharedPreferencesLocalLegalAcceptanceStore::write(const LocalLegalAcceptanceRecord& record)
{
    const QString text = QString::fromUtf8(dumpJson(record.toJson()));
    preferences_->setString(QString::fromLatin1(kPreferenceKey), text);
    // The caller learns at once whether the agreement will last; a rare write.
    if (!preferences_->flush()) {
        throw LocalLegalAcceptanceStoreError("Could not save your legal agreement to "
                                             + preferences_->filePath().toStdString() + ".");
    }
}

void SharedPreferencesLocalLegalAcceptanceStore::clear()
{
    preferences_->remove(QString::fromLatin1(kPreferenceKey));
    // The removal is flushed like a write, so that the caller learns if the old agreement could
    // still be in the file.
    if (!preferences_->flush()) {
        throw LocalLegalAcceptanceStoreError("Could not remove your legal agreement from "
                                             + preferences_->filePath().toStdString() + ".");
    }
}

}  // namespace corvane
