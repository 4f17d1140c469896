/*
 * Checks how the app remembers, on this device, that the user agreed to the legal documents. The
 * controller stamps an agreement with the clock and passes it to a store, which keeps it as one
 * JSON text in the preferences file. An agreement counts as current while its versions and hashes
 * match the payload asked about, and it goes from pending to sent. The tests feed stored texts in
 * directly to check the reading, follow one agreement through its states, and make a save fail.
 * Results are mostly read back through a second preferences object, so that they come from the
 * file.
 */
#include "application/services/local_legal_acceptance_controller.h"

#include "infrastructure/preferences/preferences_store.h"
#include "support/fake_time.h"
#include "support/file_size_limit.h"

#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::ManualClock;

constexpr const char* kKey = SharedPreferencesLocalLegalAcceptanceStore::kPreferenceKey;

qint64 utcMs(const char* iso)
{
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// A stored record whose acceptance and top-level members can be replaced.
QString storedText(const QString& acceptance, const QString& rest)
{
    // The rest is placed straight after the acceptance value, so it has to begin with a comma, as
    // in ,"syncStatus":"sent". The closing brace is added here.
    return QStringLiteral(R"({"acceptance":%1%2})").arg(acceptance, rest);
}

// A readable acceptance with deliberate blemishes: spaces around the terms version, a blank locale
// and a number as appVersion. The reader has to trim the first and treat the other two as not
// given.
const QString kAcceptance = QStringLiteral(
    R"({"termsVersion":" terms-2026-06-22 ","privacyVersion":"privacy-2026-06-22",)"
    R"("termsDocumentHash":"2b9eade5bb63762604f159a4b7da9f423d5e390edc389aa19bd88d85787ad418",)"
    R"("privacyDocumentHash":"446d7cf69c59b25603e66f3f983a202b70fd2f81bb62aa83ea3444e7ee24493a",)"
    R"("acceptanceTextHash":"9731980a4ea3086f0ee919a975aaf9a35ccdcefbf9980c7c7eb0e9ed69cc017a",)"
    R"("platform":"MACOS","locale":"  ","appVersion":7})");

class LocalLegalAcceptanceTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("preferences.json")); }

    // What a later start of the app reads from the same file.
    std::optional<LocalLegalAcceptanceRecord> readFresh() const
    {
        // A new object on the same path, so the answer comes from what was saved and not from the
        // fixture's own preferences in memory.
        PreferencesStore preferences(path());
        return SharedPreferencesLocalLegalAcceptanceStore(preferences).read();
    }

    QTemporaryDir dir_;
    // The clock is set in microseconds, hence the factor of 1000 on the milliseconds.
    ManualClock clock_{utcMs("2026-06-30T08:15:00.250Z") * 1000};
    // The order of these members matters: the path needs the folder, the store refers to the
    // preferences, and the controller refers to the store and the clock.
    PreferencesStore preferences_{path()};
    SharedPreferencesLocalLegalAcceptanceStore store_{preferences_};
    LocalLegalAcceptanceController controller_{store_, clock_};
    const LegalAcceptancePayload current_ = LegalDocumentCatalog::acceptancePayload(QStringLiteral("en-US"));
};

TEST_F(LocalLegalAcceptanceTest, UnreadableStoredTextsCountAsNoRecord)
{
    // A valid date for the cases whose fault lies in the acceptance, so that nothing else can be
    // the reason for the rejection.
    const QString good = QStringLiteral(R"(,"acceptedAt":"2026-06-30T08:15:00Z")");
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"blank", QStringLiteral("  \n ")},
        {"not json", QStringLiteral("{\"acceptance\":")},
        {"an array", QStringLiteral("[1,2]")},
        {"a json text", QStringLiteral("\"sent\"")},
        {"acceptance is text", storedText(QStringLiteral("\"terms\""), good)},
        {"no acceptedAt", storedText(kAcceptance, QStringLiteral(R"(,"syncStatus":"sent")"))},
        {"acceptedAt not a date", storedText(kAcceptance, QStringLiteral(R"(,"acceptedAt":"yesterday")"))},
        {"acceptedAt a number", storedText(kAcceptance, QStringLiteral(R"(,"acceptedAt":1782807300000)"))},
        {"blank hash", storedText(QString(kAcceptance).replace(QStringLiteral("2b9eade5bb63762604f159a4b7da9f423d5e390edc389aa19bd88d85787ad418"),
                                                               QStringLiteral("   ")),
                                  good)},
        {"missing privacy version",
         storedText(QString(kAcceptance).remove(QStringLiteral(R"("privacyVersion":"privacy-2026-06-22",)")), good)},
        {"hash as a number", storedText(QString(kAcceptance).replace(QStringLiteral("\"9731980a4ea3086f0ee919a975aaf9a35ccdcefbf9980c7c7eb0e9ed69cc017a\""),
                                                                      QStringLiteral("42")),
                                        good)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written past the store, which would not produce such texts itself.
        preferences_.setString(QLatin1String(kKey), c.text);
        // The fresh reader opens the file, so the text has to be on disk first.
        ASSERT_TRUE(preferences_.flush());
        // A damaged text reads as no agreement and does not throw.
        EXPECT_FALSE(readFresh().has_value());
        EXPECT_FALSE(controller_.hasCurrentAcceptance(current_));
    }
}

TEST_F(LocalLegalAcceptanceTest, StoredTextsAreReadLeniently)
{
    // Each case gives the members that follow the acceptance and the values expected from them. In
    // the first, 10:15 at +02:00 has to come out as 08:15 UTC. In the others, a status that is not
    // exactly the text "sent" falls back to pending, and an unusable sentAt, source or
    // acceptanceText becomes none or empty without spoiling the record.
    const struct {
        const char* name;
        QString rest;
        LocalLegalAcceptanceSyncStatus status;
        std::optional<qint64> sentAt;
        std::optional<QString> source;
        QString acceptanceText;
        qint64 acceptedAt;
    } cases[] = {
        {"sent with everything",
         QStringLiteral(R"(,"acceptanceText":"  I agree. ","acceptedAt":"2026-06-30T10:15:00+02:00",)"
                        R"("syncStatus":"sent","sentAt":"2026-07-01T00:00:00.500Z","source":" legalGate ")"),
         LocalLegalAcceptanceSyncStatus::sent, utcMs("2026-07-01T00:00:00.500Z"), QStringLiteral("legalGate"),
         QStringLiteral("I agree."), utcMs("2026-06-30T08:15:00Z")},
        {"upper-case SENT is pending, bad sentAt is none",
         QStringLiteral(R"(,"acceptedAt":"2026-06-30T08:15:00Z","syncStatus":"SENT","sentAt":"soon","source":"  ")"),
         LocalLegalAcceptanceSyncStatus::pending, std::nullopt, std::nullopt, QString(), utcMs("2026-06-30T08:15:00Z")},
        {"odd types",
         QStringLiteral(R"(,"acceptanceText":5,"acceptedAt":"2026-06-30T08:15:00Z","syncStatus":true,"source":["x"])"),
         LocalLegalAcceptanceSyncStatus::pending, std::nullopt, std::nullopt, QString(), utcMs("2026-06-30T08:15:00Z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preferences_.setString(QLatin1String(kKey), storedText(kAcceptance, c.rest));
        ASSERT_TRUE(preferences_.flush());
        const std::optional<LocalLegalAcceptanceRecord> record = readFresh();
        ASSERT_TRUE(record.has_value());
        // The stored text has spaces around this version; they are gone after reading.
        EXPECT_EQ(record->acceptance.termsVersion, QStringLiteral("terms-2026-06-22"));
        EXPECT_EQ(record->acceptance.platform, QStringLiteral("MACOS"));
        // Blank text and a number both read as not given, which is no reason to reject the record.
        EXPECT_EQ(record->acceptance.locale, std::nullopt);
        EXPECT_EQ(record->acceptance.appVersion, std::nullopt);
        EXPECT_EQ(record->syncStatus, c.status);
        EXPECT_EQ(record->sentAtMs, c.sentAt);
        EXPECT_EQ(record->source, c.source);
        EXPECT_EQ(record->acceptanceText, c.acceptanceText);
        EXPECT_EQ(record->acceptedAtMs, c.acceptedAt);
        // Locale and platform are not compared.
        EXPECT_TRUE(controller_.hasCurrentAcceptance(current_));
    }
}

TEST_F(LocalLegalAcceptanceTest, AgreementIsStoredInKeyOrderAndMarkedSent)
{
    controller_.recordAccepted(current_, QStringLiteral("registration"));
    // Compared as text, so the member order is fixed as well. The two kinds of missing value
    // differ: sentAt is written as null, while an unset appVersion is left out.
    EXPECT_EQ(preferences_.getString(QLatin1String(kKey)),
              QStringLiteral(R"({"acceptance":{"termsVersion":"terms-2026-06-22","privacyVersion":"privacy-2026-06-22",)"
                             R"("termsDocumentHash":"2b9eade5bb63762604f159a4b7da9f423d5e390edc389aa19bd88d85787ad418",)"
                             R"("privacyDocumentHash":"446d7cf69c59b25603e66f3f983a202b70fd2f81bb62aa83ea3444e7ee24493a",)"
                             R"("acceptanceTextHash":"9731980a4ea3086f0ee919a975aaf9a35ccdcefbf9980c7c7eb0e9ed69cc017a",)"
                             R"("platform":"MACOS","locale":"en-US"},)"
                             R"("acceptanceText":"I agree to the Terms of Use and End User License Agreement and )"
                             R"(acknowledge the Privacy Policy.","acceptedAt":"2026-06-30T08:15:00.250Z",)"
                             R"("syncStatus":"pending","sentAt":null,"source":"registration"})"));

    // Another locale on another day is still the same agreement.
    const LegalAcceptancePayload german = LegalDocumentCatalog::acceptancePayload(QStringLiteral("de-DE"));
    EXPECT_TRUE(controller_.hasCurrentAcceptance(german));
    // One minute later, so that the time of sending can be told from the time of agreement.
    clock_.advanceMs(60'000);
    controller_.markSent(german);
    const std::optional<LocalLegalAcceptanceRecord> sent = readFresh();
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->syncStatus, LocalLegalAcceptanceSyncStatus::sent);
    EXPECT_EQ(sent->sentAtMs, utcMs("2026-06-30T08:16:00.250Z"));
    EXPECT_EQ(sent->acceptedAtMs, utcMs("2026-06-30T08:15:00.250Z"));
    // Marking as sent changes the status and adds the time. The locale stays that of the stored
    // agreement and is not taken from the German payload passed in.
    EXPECT_EQ(sent->acceptance.locale, QStringLiteral("en-US"));
    EXPECT_EQ(sent->source, QStringLiteral("registration"));
    // The controller's own view and the copy read from the file have to be the same record.
    EXPECT_EQ(controller_.currentRecord(current_), sent);

    // A new agreement replaces the sent one with a pending one.
    controller_.recordAccepted(current_, std::nullopt);
    // Agreeing again starts over: the earlier time of sending and the source must not be carried
    // into the new record.
    const std::optional<LocalLegalAcceptanceRecord> again = readFresh();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->syncStatus, LocalLegalAcceptanceSyncStatus::pending);
    EXPECT_EQ(again->sentAtMs, std::nullopt);
    EXPECT_EQ(again->source, std::nullopt);

    controller_.clear();
    // Looked up in a new preferences object, which shows that the key was removed from the file
    // and not only from memory.
    EXPECT_FALSE(PreferencesStore(path()).contains(QLatin1String(kKey)));
    EXPECT_FALSE(controller_.hasCurrentAcceptance(current_));
}

TEST_F(LocalLegalAcceptanceTest, ChangedPrivacyPolicyIsNoLongerAgreedTo)
{
    controller_.recordAccepted(current_, QStringLiteral("workspaceLegalGate"));
    LegalAcceptancePayload changed = current_;
    // One added line break is enough for a different hash, while the version name stays the same.
    // The hash alone therefore has to end the agreement.
    changed.privacyDocumentHash =
        LegalDocumentCatalog::contentHash(LegalDocumentCatalog::privacyPolicyText() + QStringLiteral("\n"));

    EXPECT_FALSE(controller_.hasCurrentAcceptance(changed));
    EXPECT_EQ(controller_.currentRecord(changed), std::nullopt);
    // Marking the new documents sent must not turn the old agreement into theirs.
    controller_.markSent(changed);
    // The old record is still stored, pending and with its old hash: a payload that does not match
    // neither updates nor removes it.
    const std::optional<LocalLegalAcceptanceRecord> stored = readFresh();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->syncStatus, LocalLegalAcceptanceSyncStatus::pending);
    EXPECT_EQ(stored->acceptance.privacyDocumentHash, current_.privacyDocumentHash);
}

TEST_F(LocalLegalAcceptanceTest, AgreementThatCannotBeSavedIsReported)
{
    // The record needs more than 256 bytes, as its three hashes alone take 192, so the write
    // cannot be completed.
    const std::optional<bool> threw = testing::runWithFileSizeLimit(256, [&] {
        try {
            controller_.recordAccepted(current_, QStringLiteral("registration"));
        } catch (const LocalLegalAcceptanceStoreError& error) {
            // The error has to name the preferences file, so that the report says which file could
            // not be written.
            return QString::fromUtf8(error.what()).contains(path());
        }
        return false;
    });
    // An empty result fails here just like false does, so the check passes only if the action ran
    // and gave the expected error.
    EXPECT_EQ(threw, std::optional<bool>(true));
    // No partly written record may pass for an agreement later.
    EXPECT_FALSE(readFresh().has_value());
}

}  // namespace
}  // namespace corvane
