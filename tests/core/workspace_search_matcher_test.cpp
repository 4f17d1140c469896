/*
 * Checks how a search query is cut up and matched against text, and which positions come out. A
 * query is split at white space into chunks and a chunk into tokens; the tokens must appear in
 * sequence among the tokens of a field, while a chunk without tokens is looked for as plain text.
 * On top of this sit the choice of the best match in a field, the test that all chunks are found,
 * and the ranges to highlight, which also have a regular expression mode. Ranges are half-open and
 * count UTF-16 units of the text as given.
 */
#include "core/workspace_search_matcher.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using Ranges = QList<TextRange>;

SearchModes words(bool caseSensitive = false, bool wholeWord = false)
{
    // The values are set by position: regular expression, match case, whole word. All are bool, so
    // reordering the members of SearchModes would compile and quietly change what these tests ask
    // for.
    return {false, caseSensitive, wholeWord};
}

SearchModes regex(bool caseSensitive = false)
{
    return {true, caseSensitive, false};
}

// Meant for queries without inner white space, which give exactly one chunk.
WorkspaceSearchChunk chunkOf(const QString& query)
{
    const QList<WorkspaceSearchChunk> chunks = WorkspaceSearchMatcher::searchChunks(query);
    // A fatal assertion cannot be used in a function that returns a value, so the test goes on
    // after a mismatch; value(0) then yields a default chunk where indexing an empty list would be
    // invalid.
    EXPECT_EQ(chunks.size(), 1);
    return chunks.value(0);
}

std::optional<TextRange> chunkMatch(const QString& text, const QString& query, bool caseSensitive = false,
                                    bool wholeWord = false)
{
    return WorkspaceSearchMatcher::findChunkMatch(WorkspaceSearchableField::of(text), chunkOf(query), caseSensitive,
                                                  wholeWord);
}

}  // namespace

TEST(WorkspaceSearchMatcher, SplitsQueriesIntoChunksOfTokens)
{
    const QList<WorkspaceSearchChunk> chunks = WorkspaceSearchMatcher::searchChunks(QStringLiteral(" foo.bar \t Baz\n"));
    ASSERT_EQ(chunks.size(), 2);
    // A chunk keeps its raw text next to its tokens, and the case of the query is left as typed.
    EXPECT_EQ(chunks[0], (WorkspaceSearchChunk{QStringLiteral("foo.bar"), {QStringLiteral("foo"), QStringLiteral("bar")}}));
    EXPECT_EQ(chunks[1], (WorkspaceSearchChunk{QStringLiteral("Baz"), {QStringLiteral("Baz")}}));
    // Punctuation alone still makes a chunk, with an empty token list, so that it can be searched
    // for as text.
    EXPECT_EQ(WorkspaceSearchMatcher::searchChunks(QStringLiteral("--")),
              (QList<WorkspaceSearchChunk>{{QStringLiteral("--"), {}}}));
    // The no-break space counts as white space, and a blank query gives no chunks, not one empty
    // chunk.
    EXPECT_TRUE(WorkspaceSearchMatcher::searchChunks(QStringLiteral(" \u00a0\n")).isEmpty());
}

TEST(WorkspaceSearchMatcher, TokensAreUnicodeLettersNumbersAndUnderscores)
{
    // U+1D49C (mathematical script A) is a letter outside the BMP: one token of two code units.
    const QString text = QString::fromUtf8("na\u00efve caf\u00e9-123 x_y \u00bd \xF0\x9D\x92\x9C" "b!");
    // The literal above is broken before "b" because a hex escape takes in all hex digits that
    // follow, and "b" is one.
    const QList<WorkspaceSearchTokenSpan> tokens = WorkspaceSearchMatcher::tokenize(text);
    // Fatal, since the lines below index the list up to 5.
    ASSERT_EQ(tokens.size(), 6);
    EXPECT_EQ(tokens[0], (WorkspaceSearchTokenSpan{QString::fromUtf8("na\u00efve"), 0, 5}));
    EXPECT_EQ(tokens[1].text, QString::fromUtf8("caf\u00e9"));
    EXPECT_EQ(tokens[2], (WorkspaceSearchTokenSpan{QStringLiteral("123"), 11, 14}));
    EXPECT_EQ(tokens[3].text, QStringLiteral("x_y"));
    // One half is not a decimal digit but belongs to the Unicode number categories, so it forms a
    // token.
    EXPECT_EQ(tokens[4].text, QString::fromUtf8("\u00bd"));
    // The script letter fills 21 and 22 and the "b" 23, so the token ends at 24 although it has
    // two characters.
    EXPECT_EQ(tokens[5].start, 21);
    EXPECT_EQ(tokens[5].end, 24);
}

TEST(WorkspaceSearchMatcher, AnalysesTheShapeOfAQuery)
{
    struct Case {
        QString query;
        bool usesTokens;
        bool quoted;
    };
    // One quotation mark is enough to make a query quoted, closed or not, provided there is also a
    // token; a quotation mark alone is neither.
    const std::vector<Case> cases = {
        {QStringLiteral("foo"), true, false},
        {QStringLiteral("\"foo bar\""), true, true},
        {QStringLiteral("say \"hi"), true, true},
        {QStringLiteral("\""), false, false},
        {QStringLiteral("->"), false, false},
        {QStringLiteral("   "), false, false},
        {QString::fromUtf8("\u00bd"), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        EXPECT_EQ(WorkspaceSearchMatcher::usesTokenMatching(c.query), c.usesTokens);
        EXPECT_EQ(WorkspaceSearchMatcher::hasQuotedTokenQuery(c.query), c.quoted);
    }
}

TEST(WorkspaceSearchMatcher, MatchesChunkTokensInOrderWhateverSeparatesThem)
{
    // "foo" starts at 2 and "Bar" ends at 11; the range runs from the first token to the last,
    // including what separates them.
    EXPECT_EQ(chunkMatch(QStringLiteral("x foo - Bar"), QStringLiteral("foo.bar")), (TextRange{2, 11}));
    // "bar" matches as a prefix of "Bart", and the range ends after the matched part, at 7 and not
    // 8. Whole-word mode, on the next line, refuses that prefix.
    EXPECT_EQ(chunkMatch(QStringLiteral("Foo/Bart"), QStringLiteral("foo.bar")), (TextRange{0, 7}));
    EXPECT_EQ(chunkMatch(QStringLiteral("Foo/Bart"), QStringLiteral("foo.bar"), false, true), std::nullopt);
    // The underscore belongs to a token, so the text is the single token "foo_bar" and has no
    // separate "foo".
    EXPECT_EQ(chunkMatch(QStringLiteral("foo_bar"), QStringLiteral("foo.bar")), std::nullopt);
    EXPECT_EQ(chunkMatch(QStringLiteral("Foo"), QStringLiteral("foo"), true), std::nullopt);
    EXPECT_EQ(chunkMatch(QStringLiteral("food"), QStringLiteral("foo")), (TextRange{0, 3}));
    // Whole-word mode passes over "food" and goes on to the later exact token.
    EXPECT_EQ(chunkMatch(QStringLiteral("food foo"), QStringLiteral("foo"), false, true), (TextRange{5, 8}));
    // Only the last token may be a prefix.
    EXPECT_EQ(chunkMatch(QStringLiteral("food bar"), QStringLiteral("foo.bar")), std::nullopt);
    EXPECT_EQ(chunkMatch(QStringLiteral("one"), QStringLiteral("one.two")), std::nullopt);
    // A chunk with neither text nor tokens gives no match, not an empty range at 0.
    EXPECT_EQ(WorkspaceSearchMatcher::findChunkMatch(WorkspaceSearchableField::of(QStringLiteral("a")),
                                                     WorkspaceSearchChunk{}, false, false),
              std::nullopt);
}

// Folding keeps lengths, so offsets after characters whose lower case is
// longer (U+0130) stay those of the original text.
TEST(WorkspaceSearchMatcher, CaseInsensitiveOffsetsStayOnTheOriginalText)
{
    // Full lower-casing turns each U+0130 into two code units, which would move "FOO" from 3 to 5.
    const QString text = QString::fromUtf8("\u0130\u0130 FOO --");
    EXPECT_EQ(chunkMatch(text, QStringLiteral("foo")), (TextRange{3, 6}));
    // Without tokens this goes through the plain text search, whose offsets have to hold as well.
    EXPECT_EQ(chunkMatch(text, QStringLiteral("--")), (TextRange{7, 9}));
    EXPECT_EQ(WorkspaceSearchMatcher::indexOfText(text, QStringLiteral("foo"), false), 3);
    // Not found is reported as -1, as QString::indexOf does.
    EXPECT_EQ(WorkspaceSearchMatcher::indexOfText(text, QStringLiteral("foo"), true), -1);
    EXPECT_EQ(WorkspaceSearchMatcher::indexOfText(QStringLiteral("Hello WORLD"), QStringLiteral("world"), false), 6);
}

TEST(WorkspaceSearchMatcher, BestFieldMatchIsTheEarliestFirstMatchOfAnyChunk)
{
    const WorkspaceSearchableField field = WorkspaceSearchableField::of(QStringLiteral("foo bar baz"));
    const auto best = [&](const QString& query) {
        return WorkspaceSearchMatcher::findBestFieldMatch(field, WorkspaceSearchMatcher::searchChunks(query), false,
                                                          false);
    };
    // The position in the text decides, not the order in the query: "foo" at 0 comes before "baz"
    // at 8.
    EXPECT_EQ(best(QStringLiteral("baz foo")), (TextRange{0, 3}));
    // A tie keeps the earlier chunk.
    EXPECT_EQ(best(QStringLiteral("bar ba")), (TextRange{4, 7}));
    // Both chunks match at 4, so the first one wins even though its range is shorter.
    EXPECT_EQ(best(QStringLiteral("ba bar")), (TextRange{4, 6}));
    EXPECT_EQ(best(QStringLiteral("qux")), std::nullopt);
}

TEST(WorkspaceSearchMatcher, EveryChunkMustMatchInSomeField)
{
    const QList<WorkspaceSearchableField> fields = {WorkspaceSearchableField::of(QStringLiteral("alpha")),
                                                    WorkspaceSearchableField::of(QStringLiteral("beta"))};
    const auto all = [&](const QString& query) {
        return WorkspaceSearchMatcher::matchesAllChunks(fields, WorkspaceSearchMatcher::searchChunks(query), false,
                                                        false);
    };
    // The two chunks are found in different fields, and case is ignored.
    EXPECT_TRUE(all(QStringLiteral("alp BET")));
    EXPECT_FALSE(all(QStringLiteral("alp gam")));
    // With no chunks there is nothing that can fail, so the answer is true. A caller that wants a
    // blank query to find nothing has to check for that itself.
    EXPECT_TRUE(all(QString()));
}

TEST(WorkspaceSearchMatcher, HighlightRangesFollowTheSearchRules)
{
    const auto find = [](const QString& text, const SearchModes& options, const QString& query) {
        return WorkspaceSearchMatcher::findAllMatches(text, options, query);
    };
    EXPECT_EQ(find(QStringLiteral("foo bar"), words(), QStringLiteral("Foo ba")), (Ranges{{0, 3}, {4, 6}}));
    // "ba" is not a whole word here, but "foo" is still highlighted: unlike matchesAllChunks, this
    // does not need each chunk to be found.
    EXPECT_EQ(find(QStringLiteral("foo bar"), words(false, true), QStringLiteral("Foo ba")), (Ranges{{0, 3}}));
    // A prefix has to start at a token, so the "is" inside "this" is passed over.
    EXPECT_EQ(find(QStringLiteral("this is"), words(), QStringLiteral("is")), (Ranges{{5, 7}}));
    // A repeated chunk does not give the same range twice.
    EXPECT_EQ(find(QStringLiteral("this is"), words(), QStringLiteral("is is")), (Ranges{{5, 7}}));
    // Ranges are sorted by position, not grouped by the chunk they come from.
    EXPECT_EQ(find(QStringLiteral("b a b"), words(), QStringLiteral("b a")), (Ranges{{0, 1}, {2, 3}, {4, 5}}));
    // Plain text matches may overlap, as the search moves on by one character after a hit. Code
    // that draws these ranges has to cope with that.
    EXPECT_EQ(find(QStringLiteral("a---b"), words(), QStringLiteral("--")), (Ranges{{1, 3}, {2, 4}}));
    // A quoted query with tokens gives no highlights, and the next line shows that this holds in
    // regular expression mode too.
    EXPECT_EQ(find(QStringLiteral("say \"hi\""), words(), QStringLiteral("\"hi\"")), Ranges{});
    EXPECT_EQ(find(QStringLiteral("say \"hi\""), regex(), QStringLiteral("\"hi")), Ranges{});
    // Two quotation marks without a token are not a quoted query, so they are looked for as plain
    // text.
    EXPECT_EQ(find(QStringLiteral("a \"\" b"), words(), QStringLiteral("\"\"")), (Ranges{{2, 4}}));
    // Empty matches give nothing to highlight, so "^" and "a*" return no ranges.
    EXPECT_EQ(find(QStringLiteral("bbb"), regex(), QStringLiteral("^")), Ranges{});
    EXPECT_EQ(find(QStringLiteral("bbb"), regex(), QStringLiteral("a*")), Ranges{});
    // An invalid pattern gives an empty list; the exception from compiling must not reach the
    // caller.
    EXPECT_EQ(find(QStringLiteral("bbb"), regex(), QStringLiteral("(")), Ranges{});
    EXPECT_EQ(find(QStringLiteral("aBc abc"), regex(true), QStringLiteral("b")), (Ranges{{5, 6}}));
    EXPECT_EQ(find(QString(), words(), QStringLiteral("x")), Ranges{});
    EXPECT_EQ(find(QStringLiteral("x"), words(), QStringLiteral("  ")), Ranges{});
}

TEST(WorkspaceSearchMatcher, ParsesMatchMarkers)
{
    using Marked = WorkspaceSearchMarkedText;
    // The markers are removed and the range refers to the remaining text, where "b" is at 2.
    EXPECT_EQ(WorkspaceSearchMatcher::parseMarkedText(QStringLiteral("a <mark>b</mark> c")),
              (Marked{QStringLiteral("a b c"), {{2, 3}}}));
    // A marker left open extends to the end of the text, whereas a closing one without a start is
    // simply removed.
    EXPECT_EQ(WorkspaceSearchMatcher::parseMarkedText(QStringLiteral("<mark>x")), (Marked{QStringLiteral("x"), {{0, 1}}}));
    EXPECT_EQ(WorkspaceSearchMatcher::parseMarkedText(QStringLiteral("x</mark>")), (Marked{QStringLiteral("x"), {}}));
    // A second opening marker inside a marked part does not begin a new range.
    EXPECT_EQ(WorkspaceSearchMatcher::parseMarkedText(QStringLiteral("<mark><mark>ab</mark>")),
              (Marked{QStringLiteral("ab"), {{0, 2}}}));
    // Nothing stands between the markers, so they vanish without leaving an empty range.
    EXPECT_EQ(WorkspaceSearchMatcher::parseMarkedText(QStringLiteral("a<mark></mark>b")), (Marked{QStringLiteral("ab"), {}}));
    // Other tags are ordinary text and stay as they are.
    EXPECT_EQ(WorkspaceSearchMatcher::parseMarkedText(QStringLiteral("plain <b>")), (Marked{QStringLiteral("plain <b>"), {}}));
}
