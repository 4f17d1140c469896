/*
 * Pins the legal texts carried by the app, their hashes and the JSON sent when a user accepts
 * them. Each text is hashed and compared both with a literal here and with the catalog's constant,
 * so text, constant and test have to change together. The payload test then checks that those same
 * hashes and the version names reach the JSON, and that optional members are trimmed or left out.
 */
#include "application/services/legal_document_catalog.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(LegalDocumentCatalogTest, HashesFollowTheCarriedTexts)
{
    // Pinned: a change of a text must come with new hashes, which the server compares.
    EXPECT_EQ(LegalDocumentCatalog::contentHash(LegalDocumentCatalog::termsOfUseText()),
              QLatin1String("2b9eade5bb63762604f159a4b7da9f423d5e390edc389aa19bd88d85787ad418"));
    EXPECT_EQ(LegalDocumentCatalog::contentHash(LegalDocumentCatalog::privacyPolicyText()),
              QLatin1String("446d7cf69c59b25603e66f3f983a202b70fd2f81bb62aa83ea3444e7ee24493a"));
    EXPECT_EQ(LegalDocumentCatalog::contentHash(LegalDocumentCatalog::acceptanceText()),
              QLatin1String("9731980a4ea3086f0ee919a975aaf9a35ccdcefbf9980c7c7eb0e9ed69cc017a"));
    // The literals above catch a changed text; these comparisons catch a constant that was not
    // updated along with it.
    EXPECT_EQ(LegalDocumentCatalog::contentHash(LegalDocumentCatalog::termsOfUseText()),
              QLatin1String(LegalDocumentCatalog::kTermsDocumentHash));
    EXPECT_EQ(LegalDocumentCatalog::contentHash(LegalDocumentCatalog::privacyPolicyText()),
              QLatin1String(LegalDocumentCatalog::kPrivacyDocumentHash));
    EXPECT_EQ(LegalDocumentCatalog::contentHash(LegalDocumentCatalog::acceptanceText()),
              QLatin1String(LegalDocumentCatalog::kAcceptanceTextHash));

    QString changed = LegalDocumentCatalog::privacyPolicyText();
    // A single replaced character in the middle is enough to show that the hash covers the body
    // and not only the opening lines.
    changed[changed.size() / 2] = QLatin1Char('#');
    EXPECT_NE(LegalDocumentCatalog::contentHash(changed), QLatin1String(LegalDocumentCatalog::kPrivacyDocumentHash));
}

TEST(LegalDocumentCatalogTest, DocumentsOpenWithTitleAndDate)
{
    // The match is exact, line breaks included, so a new date in the text needs a new date here
    // too.
    EXPECT_TRUE(LegalDocumentCatalog::termsOfUseText().startsWith(
        QStringLiteral("Terms of Use and End User License Agreement\n\nLast updated: June 22, 2026\n")));
    EXPECT_TRUE(LegalDocumentCatalog::privacyPolicyText().startsWith(
        QStringLiteral("Privacy Policy\n\nLast updated: June 22, 2026\n")));
}

TEST(LegalDocumentCatalogTest, PayloadJson)
{
    // Compared as bytes, so the member order counts as well. appVersion is not set here and must
    // be absent, not null.
    EXPECT_EQ(dumpJson(LegalDocumentCatalog::acceptancePayload(QStringLiteral("en-US")).toJson()),
              QByteArray(R"({"termsVersion":"terms-2026-06-22","privacyVersion":"privacy-2026-06-22",)"
                         R"("termsDocumentHash":"2b9eade5bb63762604f159a4b7da9f423d5e390edc389aa19bd88d85787ad418",)"
                         R"("privacyDocumentHash":"446d7cf69c59b25603e66f3f983a202b70fd2f81bb62aa83ea3444e7ee24493a",)"
                         R"("acceptanceTextHash":"9731980a4ea3086f0ee919a975aaf9a35ccdcefbf9980c7c7eb0e9ed69cc017a",)"
                         R"("platform":"MACOS","locale":"en-US"})"));
    // An empty locale and one made of spaces are both left out of the JSON.
    for (const QString& blank : {QString(), QStringLiteral("   ")}) {
        EXPECT_FALSE(LegalDocumentCatalog::acceptancePayload(blank).toJson().contains("locale"));
    }
    LegalAcceptancePayload payload = LegalDocumentCatalog::acceptancePayload(QStringLiteral(" de-DE "));
    payload.appVersion = QStringLiteral(" 1.0.0 ");
    const OrderedJson json = payload.toJson();
    // Surrounding spaces are removed on the way into the JSON: " 1.0.0 " becomes "1.0.0".
    EXPECT_EQ(json["appVersion"], "1.0.0");
    EXPECT_EQ(json["locale"], "de-DE");
}

}  // namespace
}  // namespace corvane
