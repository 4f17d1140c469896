/*
 * Checks the text forms used for searching, comparing, tags and previews. The search form trims
 * the ends and turns CRLF into a line feed; the comparable form also collapses each inner run of
 * white space to one space. Tag names and previews show that same collapsing, followed by
 * lower-casing or a cut to a length. White space is written as escapes, since many of these
 * characters look alike or cannot be seen.
 */
#include "core/utils/text_normalizer.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;

namespace {

// Passes the length along, because a string view need not end in a zero.
QString u16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

struct NormalizeCase {
    const char* name;
    QString input;
    QString search;
    QString comparable;
};

}  // namespace

TEST(TextNormalizer, SearchAndComparableForms)
{
    const std::vector<NormalizeCase> cases = {
        {"crlf joins with one line feed", u16(u"  a\r\nb  "), u16(u"a\nb"), u16(u"a b")},
        {"lone carriage return stays in search form", u16(u"a\rb"), u16(u"a\rb"), u16(u"a b")},
        {"mixed runs collapse to one space", u16(u"\ta \n\n b\u00A0 "), u16(u"a \n\n b"), u16(u"a b")},
        {"run set: space separators, line and paragraph separators, BOM",
         u16(u"a\u1680\u2000\u200A\u202F\u205F\u3000b\u2028\u2029\uFEFF\u000B\u000Cc"),
         u16(u"a\u1680\u2000\u200A\u202F\u205F\u3000b\u2028\u2029\uFEFF\u000B\u000Cc"), u16(u"a b c")},
        // U+0085 is White_Space (trimmed at the ends) but not part of a run.
        {"next line is trimmed but never collapsed", u16(u"\u0085a\u0085b\u0085"), u16(u"a\u0085b"),
         u16(u"a\u0085b")},
        {"BOM and ideographic space are trimmed", u16(u"\uFEFF\u3000x\u2029"), u16(u"x"), u16(u"x")},
        // Zero-width space and Mongolian vowel separator are not white space.
        {"not white space", u16(u"\u200Bx\u180E"), u16(u"\u200Bx\u180E"), u16(u"\u200Bx\u180E")},
        {"empty", QString(), QString(), QString()},
        {"only white space", u16(u" \t\r\n\u00A0 "), QString(), QString()},
    };
    for (const NormalizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextNormalizer::normalizeSearchText(c.input), c.search);
        EXPECT_EQ(TextNormalizer::normalizeComparableText(c.input), c.comparable);
        // Text counts as meaningful exactly when its comparable form is not empty, so the table
        // needs no column for it.
        EXPECT_EQ(TextNormalizer::hasMeaningfulText(c.input), !c.comparable.isEmpty());
    }
}

TEST(TextNormalizer, TagNameIsLowerCasedWithFullMapping)
{
    EXPECT_EQ(TextNormalizer::normalizeTagName(QStringLiteral("[No project]")), QStringLiteral("[no project]"));
    EXPECT_EQ(TextNormalizer::normalizeTagName(u16(u"  Backend \n  API ")), QStringLiteral("backend api"));
    // Full, locale-independent mapping: dotted capital I becomes i + combining
    // dot above (two code units), and plain I is i even under a Turkish locale.
    EXPECT_EQ(TextNormalizer::normalizeTagName(u16(u"\u0130I")), u16(u"i\u0307i"));
    // The last letter lies outside the 16-bit range and takes two code units, so lower-casing one
    // unit at a time would miss it.
    EXPECT_EQ(TextNormalizer::normalizeTagName(u16(u"\u00C9T\u00C9 \U00010400")), u16(u"\u00E9t\u00E9 \U00010428"));
}

TEST(TextNormalizer, PreviewCutsToExactlyMaxLength)
{
    const QString exact(160, QLatin1Char('x'));
    // With no limit given, 160 units still fit whole, and no dots are added.
    EXPECT_EQ(TextNormalizer::previewText(exact), exact);
    // The input has 163 units, but it is trimmed before it is measured.
    EXPECT_EQ(TextNormalizer::previewText(QStringLiteral("  ") + exact + QStringLiteral("\n")), exact);

    // 161 units, one too many: the cut keeps 160 - 3 = 157 of them and the dots fill the rest.
    const QString longer = QString(157, QLatin1Char('a')) + QStringLiteral("bcdz");
    const QString preview = TextNormalizer::previewText(longer);
    EXPECT_EQ(preview.size(), 160);
    EXPECT_EQ(preview, QString(157, QLatin1Char('a')) + QStringLiteral("..."));

    // The cut is made on the comparable form, counted in UTF-16 code units.
    EXPECT_EQ(TextNormalizer::previewText(u16(u"a \n\n b c d"), 5), QStringLiteral("a ..."));
    // Each emoji takes two units, so the text has five. A limit of 4 leaves one unit before the
    // dots, the first half of a pair.
    EXPECT_EQ(TextNormalizer::previewText(u16(u"\U0001F600\U0001F600x"), 4), u16(u"\xD83D..."));
    // At the lowest limit the dots take up all the room.
    EXPECT_EQ(TextNormalizer::previewText(QStringLiteral("abcd"), 3), QStringLiteral("..."));
    EXPECT_EQ(TextNormalizer::previewText(QString(300, QLatin1Char('y')), 220).size(), 220);
}

TEST(TextNormalizer, PreviewRejectsMaxLengthBelowThree)
{
    EXPECT_THROW(TextNormalizer::previewText(QStringLiteral("abc"), 2), std::invalid_argument);
    // The limit is checked even for empty text, which would need no cut.
    EXPECT_THROW(TextNormalizer::previewText(QString(), -1), std::invalid_argument);
}
