#include "presentation/widgets/match_highlight.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

TextMatchHighlight h(qsizetype start, qsizetype end, bool active = false, bool modified = false)
{
    return {TextRange{start, end}, active, modified};
}

HighlightedPiece plain(qsizetype start, qsizetype end) { return {start, end, std::nullopt}; }
HighlightedPiece lit(qsizetype start, qsizetype end, quint32 color = 0xC9FFF0A8) { return {start, end, argb(color)}; }

TextStyle bodyStyle()
{
    TextStyle style;
    style.fontSize = 13;
    return style;
}

}  // namespace

TEST(BuildHighlightedTextSpan, CutsOverlapsClampsAndSkipsEmptyOrOutsideRanges)
{
    const QString ten = QStringLiteral("abcdefghij");
    struct Case {
        const char* name;
        QList<TextMatchHighlight> highlights;
        QList<HighlightedPiece> expected;
    };
    const Case cases[] = {
        {"overlap", {h(3, 8), h(0, 5)}, {lit(0, 5), lit(5, 8), plain(8, 10)}},
        {"past end", {h(8, 20)}, {plain(0, 8), lit(8, 10)}},
        {"outside", {h(12, 15)}, {plain(0, 10)}},
        {"only empty", {h(4, 4), h(-1, -1)}, {plain(0, 10)}},
        {"none", {}, {plain(0, 10)}},
        {"contained", {h(0, 6), h(2, 4)}, {lit(0, 6), plain(6, 10)}},
        {"states", {h(0, 1, true), h(2, 3, false, true), h(4, 5, true, true)},
         {lit(0, 1, 0xD7FFD24D), plain(1, 2), lit(2, 3, 0xC9FFCC80), plain(3, 4), lit(4, 5, 0xD7FF9F43), plain(5, 10)}},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(buildHighlightedTextSpan(k.highlights, ten), k.expected) << k.name;
    }
    EXPECT_EQ(buildHighlightedTextSpan({h(0, 3)}, QString()), QList<HighlightedPiece>{plain(0, 0)});
    // Offsets are UTF-16 units: an emoji is two.
    EXPECT_EQ(buildHighlightedTextSpan({h(1, 3)}, QStringLiteral("a\U0001F600b")),
              (QList<HighlightedPiece>{plain(0, 1), lit(1, 3), plain(3, 4)}));
}

TEST(TextMeasurement, EllipsisAndMatchOverflowFollowTheWidth)
{
    const TextStyle style = bodyStyle();
    const QString title = QStringLiteral("Refactor the storage layer so that backups never block the editor");
    const double full = TextMeasurement::width(style, title);
    ASSERT_GT(full, 100);
    EXPECT_FALSE(TextMeasurement::wouldEllipsize(style, title, 1.0, full + 2));
    EXPECT_TRUE(TextMeasurement::wouldEllipsize(style, title, 1.0, full / 2));
    EXPECT_FALSE(TextMeasurement::wouldEllipsize(style, QString(), 1.0, 10));
    EXPECT_FALSE(TextMeasurement::wouldEllipsize(style, title, 1.0, std::numeric_limits<double>::infinity()));
    // A larger text scale makes the same width too small.
    EXPECT_TRUE(TextMeasurement::wouldEllipsize(style, title, 1.5, full + 2));

    const qsizetype lastWord = title.lastIndexOf(QStringLiteral("editor"));
    const double half = full / 2;
    EXPECT_TRUE(TextMeasurement::matchWouldOverflow({h(lastWord, lastWord + 6)}, style, title, 1.0, half));
    EXPECT_FALSE(TextMeasurement::matchWouldOverflow({h(0, 8)}, style, title, 1.0, half));
    EXPECT_FALSE(TextMeasurement::matchWouldOverflow({h(lastWord, lastWord + 6)}, style, title, 1.0, full + 2));

    bool exceeded = false;
    const QString elided = TextMeasurement::elide(style, title, 1.0, half, 1, &exceeded);
    EXPECT_TRUE(exceeded);
    EXPECT_TRUE(elided.endsWith(QStringLiteral("...")));
    EXPECT_LE(TextMeasurement::width(style, elided), half + 0.5);
    EXPECT_GT(TextMeasurement::height(style, title, 1.0, std::nullopt, half),
              TextMeasurement::height(style, title, 1.0, 1, half));
}

TEST(TextMeasurementTest, AManyLineElisionKeepsTheLongestPrefixThatFits)
{
    // Two and three lines of a preview, long words and a word longer than a
    // line: the kept prefix with its ellipsis fits the lines and one more
    // character would not.
    const QString preview = QStringLiteral(
        "The parser keeps every token's source span so that offsets survive wrapped lines, "
        "and the formatter reads them back; supercalifragilisticexpialidocious identifiers "
        "stay whole where they can. Then the tests run again over the whole corpus.");
    TextStyle style;
    style.fontSize = 13;
    style.height = 1.4;
    const double full = TextMeasurement::width(style, preview, 1.0);
    for (const int lines : {2, 3}) {
        for (const double fraction : {0.06, 0.11, 0.2, 0.31}) {
            const double width = full * fraction;
            const QString elided = TextMeasurement::elide(style, preview, 1.0, width, lines);
            ASSERT_TRUE(elided.endsWith(TextMeasurement::ellipsis)) << lines << " " << fraction;
            const qsizetype kept = elided.size() - TextMeasurement::ellipsis.size();
            EXPECT_EQ(elided.left(kept), preview.left(kept));
            const auto height = [&](const QString& text) {
                return TextMeasurement::height(style, text, 1.0, std::nullopt, width);
            };
            const double allowed = TextMeasurement::height(style, preview, 1.0, lines, width);
            EXPECT_LE(height(elided), allowed + 0.01) << lines << " " << fraction;
            EXPECT_GT(height(preview.left(kept + 1) + TextMeasurement::ellipsis), allowed + 0.01)
                << lines << " " << fraction;
        }
    }
}

TEST(TextMeasurementTest, AOneLineElisionKeepsTheLongestPrefixThatFits)
{
    // The kept prefix fits on one line with its ellipsis and one more
    // character would not, at widths from a few letters to nearly the whole
    // text, with letter spacing and a larger text scale.
    const QString title = QStringLiteral("Refactor the parser step so offsets survive wrapped lines");
    TextStyle plain;
    plain.fontSize = 13;
    TextStyle spaced = plain;
    spaced.letterSpacing = 0.8;
    spaced.fontWeight = 700;
    for (const auto& [style, scale] : {std::pair{plain, 1.0}, std::pair{spaced, 1.0}, std::pair{plain, 1.5}}) {
        const double full = TextMeasurement::width(style, title, scale);
        for (const double fraction : {0.08, 0.25, 0.5, 0.77, 0.97}) {
            const double width = full * fraction;
            const QString elided = TextMeasurement::elide(style, title, scale, width, 1);
            ASSERT_TRUE(elided.endsWith(TextMeasurement::ellipsis)) << fraction;
            const qsizetype kept = elided.size() - TextMeasurement::ellipsis.size();
            EXPECT_EQ(elided.left(kept), title.left(kept)) << fraction;
            EXPECT_FALSE(TextMeasurement::wouldEllipsize(style, elided, scale, width)) << fraction;
            EXPECT_TRUE(TextMeasurement::wouldEllipsize(style, title.left(kept + 1) + TextMeasurement::ellipsis, scale,
                                                        width))
                << fraction;
        }
    }
}
