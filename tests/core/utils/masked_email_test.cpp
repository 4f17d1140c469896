/*
 * Runs a table of addresses through maskedEmail, which hides most of the local part and the
 * domain's first label, or gives nothing when either side of the at sign is missing.
 */
#include "core/utils/masked_email.h"

#include <gtest/gtest.h>

using corvane::maskedEmail;

TEST(MaskedEmail, MasksLocalPartAndDomain)
{
    struct Case {
        std::optional<QString> input;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {QStringLiteral("john.doe@example.com"), QStringLiteral("jo***@e***.com")},
        {QStringLiteral("  ann@mail.example.org \n"), QStringLiteral("an***@m***.example.org")},
        {QStringLiteral("ab@example.com"), QStringLiteral("a***@e***.com")},
        {QStringLiteral("a@example.com"), QStringLiteral("a***@e***.com")},
        {QStringLiteral("joe@localhost"), QStringLiteral("jo***@localhost***")},
        {QStringLiteral("joe@x@y.io"), QStringLiteral("jo***@x***.io")},
        // A dot at the domain's start or second place never shows the domain twice.
        {QStringLiteral("joe@a.io"), QStringLiteral("jo***@a***.io")},
        {QStringLiteral("joe@.io"), QStringLiteral("jo***@***.io")},
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
        {QStringLiteral("no-at-sign"), std::nullopt},
        {QStringLiteral("@example.com"), std::nullopt},
        {QStringLiteral("joe@"), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(maskedEmail(c.input), c.expected) << qPrintable(c.input.value_or(QStringLiteral("<none>")));
    }
}
