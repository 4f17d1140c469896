/*
 * Checks the search for a query in a text and the upkeep of found ranges while that text is
 * edited. findMatches yields half-open ranges or an error text. SearchTextEditDelta::between
 * reduces two versions of a text to one replaced span, and carryRangesThroughEdit uses that span
 * to shift, grow or drop ranges. The edit tests feed the result of the first step into the second,
 * so a wrong delta also shows up in the carried ranges.
 */
#include "core/text_query_matcher.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using Ranges = QList<TextRange>;

}  // namespace

// A blank query or one longer than the text is no error: it gives an empty list without an error
// text.
TEST(TextQueryMatcher, FindsTheWholeQueryAsOneNeedle)
{
    struct Case {
        const char* name;
        QString text;
        SearchModes options;
        QString query;
        Ranges expected;
    };
    // The three flags of SearchModes are, in order, regular expression, case-sensitive and whole
    // word. Ranges exclude their end, so "o b" in "foo bar" is {2, 5}. Plain matches may overlap:
    // "aa" is found in "aaaa" at 0, 1 and 2. For whole words the underscore counts as a word
    // character, which is why "_cat" does not match.
    const std::vector<Case> cases = {
        {"overlapping occurrences", QStringLiteral("aaaa"), {}, QStringLiteral("aa"), {{0, 2}, {1, 3}, {2, 4}}},
        {"case folded", QStringLiteral("Foo foo"), {}, QStringLiteral("FOO"), {{0, 3}, {4, 7}}},
        {"case kept", QStringLiteral("Foo foo"), {false, true, false}, QStringLiteral("foo"), {{4, 7}}},
        {"not split into words", QStringLiteral("foo bar"), {}, QStringLiteral("o b"), {{2, 5}}},
        {"query normalised, text not", QStringLiteral("a\r\nb"), {}, QStringLiteral(" \r\n"), {}},
        {"whole word bounded by punctuation", QStringLiteral("a cat."), {false, false, true}, QStringLiteral("cat"),
         {{2, 5}}},
        {"whole word not inside words", QStringLiteral("cats _cat"), {false, false, true}, QStringLiteral("cat"), {}},
        {"whole word at both ends", QStringLiteral("cat"), {false, false, true}, QStringLiteral("cat"), {{0, 3}}},
        {"regex skips empty matches", QStringLiteral("bbb"), {true, false, false}, QStringLiteral("a*"), {}},
        {"regex case-insensitive", QStringLiteral("Ab ab"), {true, false, false}, QStringLiteral("a."),
         {{0, 2}, {3, 5}}},
        {"longer than the text", QStringLiteral("ab"), {}, QStringLiteral("abc"), {}},
        {"blank query", QStringLiteral("ab"), {}, QStringLiteral("  "), {}},
    };
    for (const Case& c : cases) {
        const TextQueryMatchResult result = TextQueryMatcher::findMatches(c.text, c.options, c.query);
        EXPECT_EQ(result.matches, c.expected) << c.name;
        EXPECT_FALSE(result.errorText) << c.name;
    }
}

TEST(TextQueryMatcher, ReportsAnInvalidPattern)
{
    const TextQueryMatchResult result = TextQueryMatcher::findMatches(QStringLiteral("a(b"), {true, false, false},
                                                                      QStringLiteral("("));
    EXPECT_TRUE(result.matches.isEmpty());
    EXPECT_EQ(result.errorText, QStringLiteral("Invalid regular expression"));
}

TEST(SearchTextEditDelta, DescribesOneReplacedSpan)
{
    // Equal texts give an empty optional, so a caller must check before using the delta.
    EXPECT_FALSE(SearchTextEditDelta::between(QStringLiteral("abc"), QStringLiteral("abc")));
    // The fields are the start, the end in the old text and the end in the new text. Inserting X
    // at 2 replaces the empty span 2..2 with 2..3.
    EXPECT_EQ(SearchTextEditDelta::between(QStringLiteral("abc"), QStringLiteral("abXc")),
              (SearchTextEditDelta{2, 2, 3}));
    // The common suffix never crosses the common prefix.
    EXPECT_EQ(SearchTextEditDelta::between(QStringLiteral("aaa"), QStringLiteral("aa")),
              (SearchTextEditDelta{2, 3, 2}));
    // With nothing in common, the span covers the whole old text and its new end equals its start.
    EXPECT_EQ(SearchTextEditDelta::between(QStringLiteral("abc"), QString()), (SearchTextEditDelta{0, 3, 0}));
}

TEST(SearchTextEditDelta, CarriesRangesThroughAnEdit)
{
    // The dereference relies on the two texts being different.
    const SearchTextEditDelta insertAt2 = *SearchTextEditDelta::between(QStringLiteral("abc"), QStringLiteral("abXc"));
    // An insertion at 2 meets three positions: the end of {0, 2}, the start of {2, 3}, which moves
    // on by one, and {0, 1}, which ends before it and stays although it is modified.
    const CarriedRanges carried =
        carryRangesThroughEdit({{{0, 2}, false}, {{2, 3}, false}, {{0, 1}, true}}, insertAt2);
    // Stops the test here on a wrong count, as the lines below index into the list.
    ASSERT_EQ(carried.ranges.size(), 3);
    // Insertion at the end of an unmodified range leaves it.
    EXPECT_EQ(carried.ranges[0].range, (TextRange{0, 2}));
    EXPECT_FALSE(carried.ranges[0].isModified);
    EXPECT_EQ(carried.ranges[1].range, (TextRange{3, 4}));
    EXPECT_FALSE(carried.ranges[1].isModified);
    EXPECT_EQ(carried.ranges[2].range, (TextRange{0, 1}));

    // A modified range grows by text typed at its edge.
    const CarriedRanges touching = carryRangesThroughEdit({{{0, 2}, true}}, insertAt2);
    EXPECT_EQ(touching.ranges[0].range, (TextRange{0, 3}));
    EXPECT_TRUE(touching.ranges[0].isModified);

    // Typing inside a range marks it modified.
    const SearchTextEditDelta inside = *SearchTextEditDelta::between(QStringLiteral("hello"), QStringLiteral("heXllo"));
    // The delta is {2, 2, 3}, strictly inside {0, 5}, so the end grows by one.
    const CarriedRanges marked = carryRangesThroughEdit({{{0, 5}, false}}, inside);
    EXPECT_EQ(marked.ranges[0].range, (TextRange{0, 6}));
    EXPECT_TRUE(marked.ranges[0].isModified);

    // Deleting the whole text drops every range; survivors keep their source index.
    const SearchTextEditDelta wipe = *SearchTextEditDelta::between(QStringLiteral("abc"), QString());
    EXPECT_TRUE(carryRangesThroughEdit({{{0, 2}, false}, {{1, 3}, true}}, wipe).ranges.isEmpty());
    const SearchTextEditDelta cutFirst = *SearchTextEditDelta::between(QStringLiteral("ab cd"), QStringLiteral(" cd"));
    // The cut is {0, 2, 0}: it swallows {0, 2} and moves {3, 5} back by two to {1, 3}. The
    // survivor sits at index 0 of the result, and only sourceIndices tells that it was entry 1 of
    // the input.
    const CarriedRanges rest = carryRangesThroughEdit({{{0, 2}, false}, {{3, 5}, false}}, cutFirst);
    EXPECT_EQ(rest.sourceIndices, (QList<qsizetype>{1}));
    EXPECT_EQ(rest.ranges[0].range, (TextRange{1, 3}));
}
