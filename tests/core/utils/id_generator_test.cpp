/*
 * Checks the form and spread of generated ids, and that the refusing generator throws when it is
 * called through a base pointer. The ids are random, so the test looks at a pattern and at 2000
 * samples instead of fixed values.
 */
#include "core/utils/id_generator.h"

#include <gtest/gtest.h>

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <memory>

using namespace corvane;

TEST(IdGenerator, MakesDistinctLowerCaseVersion4Uuids)
{
    IdGenerator generator;
    const QRegularExpression form(QStringLiteral(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    QSet<QChar> variantDigits;
    for (int i = 0; i < 2000; ++i) {
        const QString id = generator.newId();
        ASSERT_EQ(id.size(), 36);
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        // Index 19 is the first digit of the fourth group: 8 + 4 + 4 digits and three hyphens come
        // before it.
        variantDigits.insert(id.at(19));
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 2000);
    // All four variant digits turn up, so the random bits are not fixed.
    EXPECT_EQ(variantDigits.size(), 4);
}

TEST(IdGenerator, RefusingVariantThrowsThroughTheBaseInterface)
{
    // Held as the base type, so the call reaches the refusing version only by virtual dispatch.
    std::unique_ptr<IdGenerator> generator = std::make_unique<RefusingIdGenerator>();
    try {
        generator->newId();
        FAIL() << "newId did not throw";
    } catch (const UnsupportedOperationError& error) {
        EXPECT_STREQ(error.what(), "Snapshot appliers do not generate ids.");
    }
}
