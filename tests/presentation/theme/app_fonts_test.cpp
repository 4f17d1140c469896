// The composer's face resolves to a monospace font on this system, and tab
// stops expand to the next multiple of 4 columns of each line.
#include "presentation/theme/app_fonts.h"

#include <gtest/gtest.h>

#include <QtGui/QFontInfo>
#include <QtGui/QFontMetricsF>

using namespace corvane;

TEST(AppFonts, TheComposerFaceIsMonospace)
{
    const QFont font = composerFont(14);
    const QFontInfo resolved(font);
    EXPECT_TRUE(resolved.fixedPitch()) << qPrintable(resolved.family());
    // The list's first face that Debian ships (scripts/install-deps installs it).
    EXPECT_EQ(resolved.family(), QStringLiteral("Liberation Mono"));
    const QFontMetricsF metrics(font);
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QLatin1Char('W')));
    EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(' ')), metrics.horizontalAdvance(QLatin1Char('m')));
}

TEST(AppFonts, TabsExpandToTheNextStopOfTheirLine)
{
    const struct {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"", ""},
        {"no tabs", "no tabs"},
        {"\tx", "    x"},
        {"a\tb", "a   b"},
        {"abcd\te", "abcd    e"},
        {"abc\t\tz", "abc     z"},
        {"ab\ncd\tx", "ab\ncd  x"},     // each line counts from its own start
        {"x\r\n\ty", "x\r\n    y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(expandTabStops(QString::fromUtf8(c.text)), QString::fromUtf8(c.expanded)) << c.text;
    }
    // A character outside the basic plane is one column.
    EXPECT_EQ(expandTabStops(QStringLiteral("\U0001F600\tx")), QStringLiteral("\U0001F600   x"));
}
