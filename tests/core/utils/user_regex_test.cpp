/*
 * Exercises a regular expression wrapper that takes JavaScript-style patterns and reports matches
 * as half-open ranges of UTF-16 code units. A pattern and a case flag go into compile, which
 * throws on a refused pattern; the resulting object is then asked for a first match, the list of
 * non-empty matches, or the literal runs derived from the pattern. Running out of matching work
 * shows up as no match, not as an exception. The UTF-8 search is judged by comparing it with the
 * UTF-16 search on the same text. The tests share no state, so they can run in whatever order.
 */
#include "core/utils/user_regex.h"

#include <gtest/gtest.h>

#include <optional>

using namespace corvane;

namespace {

// One row of the dialect table. The name is used just for failure output, and an empty expected
// value means that the pattern compiles but finds nothing, which is different from a pattern being
// refused.
struct MatchCase {
    const char* name;
    QString pattern;
    bool caseSensitive;
    QString text;
    std::optional<UserRegexMatch> expected;
};

// Wraps the range in an optional so that a found match and std::nullopt can stand in the same
// column and be compared with what firstMatch returns. The end is exclusive: at(4, 6) covers the
// units 4 and 5.
std::optional<UserRegexMatch> at(qsizetype start, qsizetype end)
{
    return UserRegexMatch{start, end};
}

}  // namespace

// The JavaScript dialect with the flags m, s, u (and i unless matching case).
TEST(UserRegex, FollowsTheJavaScriptDialect)
{
    // The four UTF-8 bytes decode to a surrogate pair, so in the rows below an "a" in front puts
    // the emoji at 1 to 3, not 1 to 2.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600, two code units
    // Backslashes are doubled for C++, so "\\d+" reaches compile as \d+. Offsets count code units
    // of the text: in the first row "ab" and two Arabic-Indic digits fill 0 to 3, and the ASCII
    // "34" is found at 4 to 6.
    const std::vector<MatchCase> cases = {
        {"digits are ASCII only", QStringLiteral("\\d+"), true, QString::fromUtf8("ab\u0661\u066234"), at(4, 6)},
        {"word characters are ASCII only", QStringLiteral("\\w+"), true, QString::fromUtf8("\u00e9a_1"), at(1, 4)},
        {"\\s holds the no-break space", QStringLiteral("\\s"), true, QString::fromUtf8("a\u00a0b"), at(1, 2)},
        {"\\s holds U+FEFF", QStringLiteral("\\s"), true, QString::fromUtf8("a\ufeffb"), at(1, 2)},
        {"\\s leaves out NEL", QStringLiteral("\\s"), true, QString::fromUtf8("a\u0085b"), std::nullopt},
        {"\\S outside a class", QStringLiteral("\\S+"), true, QString::fromUtf8("  x\u3000"), at(2, 3)},
        {"\\S inside a class", QStringLiteral("[\\S]+"), true, QString::fromUtf8("  xy\u3000"), at(2, 4)},
        {"\\s in a negated class", QStringLiteral("[^\\s]+"), true, QString::fromUtf8("\u2028ab c"), at(1, 3)},
        {"\\v is the vertical tab only", QStringLiteral("\\v"), true, QStringLiteral("\n\x0b"), at(1, 2)},
        {"\\uXXXX", QStringLiteral("\\u0041"), true, QStringLiteral("xA"), at(1, 2)},
        {"\\u{...}", QStringLiteral("\\u{1F600}"), true, QStringLiteral("a") + emoji, at(1, 3)},
        {"surrogate pair escapes", QStringLiteral("\\uD83D\\uDE00"), true, QStringLiteral("a") + emoji, at(1, 3)},
        {"\\xHH", QStringLiteral("\\x41"), true, QStringLiteral("xA"), at(1, 2)},
        {"\\cJ is a line feed", QStringLiteral("\\cJ"), true, QStringLiteral("a\nb"), at(1, 2)},
        {"\\0 is NUL", QStringLiteral("\\0"), true, QString(QStringLiteral("a")) + QChar(0), at(1, 2)},
        {"dot matches a line break", QStringLiteral("a.b"), true, QStringLiteral("a\nb"), at(0, 3)},
        {"dot takes a whole code point", QStringLiteral("^.$"), true, emoji, at(0, 2)},
        {"^ after CR LF", QStringLiteral("^b"), true, QStringLiteral("a\r\nb"), at(3, 4)},
        {"$ before the CR of CR LF", QStringLiteral("a$"), true, QStringLiteral("a\r\nb"), at(0, 1)},
        {"$ before U+2028", QStringLiteral("a$"), true, QString::fromUtf8("a\u2028b"), at(0, 1)},
        {"ignores case by default", QStringLiteral("\u00c9t\u00c9"), false, QString::fromUtf8("x\u00e9t\u00e9"),
         at(1, 4)},
        {"matches case when asked", QStringLiteral("\u00c9"), true, QString::fromUtf8("\u00e9"), std::nullopt},
        {"ASCII word boundary", QStringLiteral("\\bcat\\b"), true, QStringLiteral("a cat."), at(2, 5)},
        // Ignoring case, the Kelvin sign and the long s are word characters.
        {"caseless \\w holds the Kelvin sign", QStringLiteral("\\w"), false, QString(QChar(0x212A)), at(0, 1)},
        {"exact-case \\w does not", QStringLiteral("\\w"), true, QString(QChar(0x212A)), std::nullopt},
        {"caseless \\W leaves out the long s", QStringLiteral("\\W"), false, QString(QChar(0x17F)) + QLatin1Char('-'),
         at(1, 2)},
        {"caseless \\W matches a letter's other case exactly", QStringLiteral("\\W"), false, QStringLiteral("aZ!"),
         at(2, 3)},
        {"caseless \\b sees no boundary inside x and Kelvin", QStringLiteral("\\bk"), false,
         QStringLiteral("x") + QChar(0x212A), std::nullopt},
        {"caseless \\b", QStringLiteral("\\bK\\b"), false, QStringLiteral("ok k."), at(3, 4)},
        {"caseless \\B", QStringLiteral("\\BK"), false, QStringLiteral("k ok"), at(3, 4)},
        {"back reference", QStringLiteral("(a)\\1"), true, QStringLiteral("aa"), at(0, 2)},
        {"forward reference matches empty", QStringLiteral("\\1(a)"), true, QStringLiteral("a"), at(0, 1)},
        {"named group and \\k", QStringLiteral("(?<y>\\d{4})-\\k<y>"), true, QStringLiteral("x2024-2024"), at(1, 10)},
        {"\\p{L}", QStringLiteral("\\p{L}+"), true, QString::fromUtf8("1\u00e9b"), at(1, 3)},
        {"long category name", QStringLiteral("\\p{Letter}+"), true, QStringLiteral("1ab"), at(1, 3)},
        {"script by name", QStringLiteral("\\p{sc=Greek}"), true, QString::fromUtf8("a\u03b1"), at(1, 2)},
        {"negated property", QStringLiteral("\\P{L}"), true, QStringLiteral("ab1"), at(2, 3)},
        {"binary property", QStringLiteral("\\p{White_Space}"), true, QStringLiteral("a b"), at(1, 2)},
        {"class range", QStringLiteral("[a-c]+"), true, QStringLiteral("xbcay"), at(1, 4)},
        {"escaped dash in a class", QStringLiteral("[\\-]"), true, QStringLiteral("a-b"), at(1, 2)},
        {"[^] is any character", QStringLiteral("[^]"), true, QStringLiteral("\n"), at(0, 1)},
        {"[] matches nothing", QStringLiteral("a[]"), true, QStringLiteral("a"), std::nullopt},
        {"bounded repeat", QStringLiteral("a{2,3}"), true, QStringLiteral("aaaa"), at(0, 3)},
        {"lazy repeat", QStringLiteral("a+?"), true, QStringLiteral("aaaa"), at(0, 1)},
        {"lookbehind", QStringLiteral("(?<=\\$)\\d+"), true, QStringLiteral("a $42"), at(3, 5)},
        {"# and spaces are literal", QStringLiteral("# a"), true, QStringLiteral("x# a"), at(1, 4)},
        {"empty pattern", QString(), true, QStringLiteral("abc"), at(0, 0)},
    };
    for (const MatchCase& c : cases) {
        // The rows share one assertion, so without the trace a failure would not tell which row it
        // came from.
        SCOPED_TRACE(c.name);
        // A row whose pattern is refused throws out of the loop and fails the test there, leaving
        // the later rows unrun.
        const UserRegex regex = UserRegex::compile(c.pattern, c.caseSensitive);
        // Comparing the optionals checks both whether there is a match and where it lies.
        EXPECT_EQ(regex.firstMatch(c.text), c.expected);
    }
}

TEST(UserRegex, RejectsWhatJavaScriptRejectsAndPcreOnlySyntax)
{
    // Two kinds of pattern are mixed here. Some are errors under JavaScript's u flag, such as a
    // lone "}" or "\-" outside a class, though "[\-]" is accepted in the table above. Others, such
    // as "a++", "\A" or "(?>a)", mean something to PCRE2 and would be accepted if handed to it
    // unchanged. "(?<=a+)b" and "a{70000}" are legal JavaScript, but PCRE2 wants lookbehinds of
    // bounded length and repeat counts up to 65535.
    const QStringList invalid = {
        QStringLiteral("("),        QStringLiteral(")"),          QStringLiteral("[a"),
        QStringLiteral("a**"),      QStringLiteral("*a"),         QStringLiteral("+"),
        QStringLiteral("?"),        QStringLiteral("{"),          QStringLiteral("a{"),
        QStringLiteral("}"),        QStringLiteral("]"),          QStringLiteral("a{2,1}"),
        QStringLiteral("\\"),       QStringLiteral("\\e"),        QStringLiteral("\\-"),
        QStringLiteral("(?i)a"),    QStringLiteral("\\2(a)"),     QStringLiteral("\\k<x>"),
        QStringLiteral("(?<a>x)(?<a>y)"), QStringLiteral("\\p{Foo}"), QStringLiteral("\\p{L"),
        QStringLiteral("\\u{110000}"), QStringLiteral("\\x4"),    QStringLiteral("\\c1"),
        QStringLiteral("\\01"),     QStringLiteral("[z-a]"),      QStringLiteral("[\\d-z]"),
        QStringLiteral("(?=a)*"),   QStringLiteral("\\b+"),       QStringLiteral("^*"),
        QStringLiteral("a++"),      QStringLiteral("(*ACCEPT)"),  QStringLiteral("\\Qa\\E"),
        QStringLiteral("[[:alpha:]]"), QStringLiteral("\\A"),     QStringLiteral("\\z"),
        QStringLiteral("\\h"),      QStringLiteral("\\R"),        QStringLiteral("\\K"),
        QStringLiteral("(?P<n>a)"), QStringLiteral("(?#c)"),      QStringLiteral("(?|a)"),
        QStringLiteral("(?>a)"),    QStringLiteral("(?<=a+)b"),   QStringLiteral("a{70000}"),
    };
    for (const QString& pattern : invalid) {
        SCOPED_TRACE(pattern.toStdString());
        // The explicit try block lets the handler look at the message as well as the type. An
        // exception of another type is not caught here and ends the test.
        try {
            (void)UserRegex::compile(pattern, false);
            // Reached when compile returns normally. The failure is not fatal, so the remaining
            // patterns are still tried.
            ADD_FAILURE() << "compiled";
        } catch (const InvalidUserRegexError& error) {
            // Compares the characters, not the pointers. The text is the same for each refused
            // pattern, whatever the cause, so callers cannot learn the reason or position from it.
            EXPECT_STREQ(error.what(), "Invalid regular expression");
        }
    }
    // The constant and the exception text are separate values with the same wording; change one
    // and the other has to follow.
    EXPECT_EQ(UserRegex::invalidPatternMessage, QStringLiteral("Invalid regular expression"));
}

TEST(UserRegex, EscapedTextMatchesItselfLiterally)
{
    // Holds the syntax characters along with "/", "-", "#" and a space. The escaped form must pass
    // the same strict compile, which refuses "\-" outside a class, so escape cannot simply put a
    // backslash before each punctuation mark.
    const QString literal = QStringLiteral("a.b*c(d)[e]{f}|g^h$i\\j+k?l/m-n #");
    const UserRegex regex = UserRegex::compile(UserRegex::escape(literal), true);
    // The two leading characters shift the match to 2, and its length equals that of the unescaped
    // literal.
    EXPECT_EQ(regex.firstMatch(QStringLiteral("xx") + literal), at(2, 2 + literal.size()));
    // Differs from the literal just in its second character, "-" for ".". A dot left unescaped
    // would match it.
    EXPECT_EQ(regex.firstMatch(QStringLiteral("a-b*c(d)[e]{f}|g^h$i\\j+k?l/m-n #")), std::nullopt);
    // A dash at the very start of the escaped text also has to compile and match itself.
    EXPECT_EQ(UserRegex::compile(UserRegex::escape(QStringLiteral("->")), true).firstMatch(QStringLiteral("a -> b")),
              at(2, 4));
}

TEST(UserRegex, ListsNonEmptyMatchesAsAGlobalSearchDoes)
{
    // Compiles ignoring case and flattens the matches to pairs of numbers, which lets the expected
    // lists below be written as plain ranges.
    const auto ranges = [](const QString& pattern, const QString& text) {
        std::vector<std::pair<qsizetype, qsizetype>> out;
        for (const UserRegexMatch& m : UserRegex::compile(pattern, false).nonEmptyMatches(text)) {
            out.emplace_back(m.start, m.end);
        }
        return out;
    };
    using Ranges = std::vector<std::pair<qsizetype, qsizetype>>;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // "a*" can also match empty, before the "b" for instance. Such matches are dropped and the run
    // from 1 to 4 is what remains.
    EXPECT_EQ(ranges(QStringLiteral("a*"), QStringLiteral("baaac")), (Ranges{{1, 4}}));
    // The pattern is upper case and the text lower case, so this also relies on the lambda
    // ignoring case. The search resumes after the first match and finds the second at 2.
    EXPECT_EQ(ranges(QStringLiteral("A"), QStringLiteral("aXa")), (Ranges{{0, 1}, {2, 3}}));
    // After an empty match the search moves on; it does not retry at the same place.
    EXPECT_EQ(ranges(QStringLiteral("(?:)|a"), QStringLiteral("a")), Ranges{});
    // A word boundary has no width, so the four boundaries at 0, 2, 3 and 5 yield nothing.
    EXPECT_EQ(ranges(QStringLiteral("\\b"), QStringLiteral("ab cd")), Ranges{});
    // The pattern matches empty at each position, so the search has to step forward by itself to
    // come to an end, here across surrogate pairs.
    EXPECT_EQ(ranges(QStringLiteral("(?:)"), emoji + emoji), Ranges{});
    // The dot takes both halves of the emoji as one match, 0 to 2, and the next match starts at
    // the "x", not inside the pair.
    EXPECT_EQ(ranges(QStringLiteral("."), emoji + QStringLiteral("x")), (Ranges{{0, 2}, {2, 3}}));
}

TEST(UserRegex, TextWithALoneSurrogateKeepsItsOffsets)
{
    // An unpaired high surrogate is ill-formed UTF-16, yet it still fills one code unit, so "b"
    // has to be reported at 2 and the search must not give up on the text.
    const QString text = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_EQ(UserRegex::compile(QStringLiteral("b"), true).firstMatch(text), at(2, 3));
}

// Exponential backtracking is cut off by the engine's work limit and reported
// as no match; ordinary patterns over long texts are not affected.
TEST(UserRegex, CatastrophicPatternEndsAsNoMatch)
{
    // Forty letters can be split into non-empty groups in 2^39 ways, and a backtracking engine may
    // try them when the rest of "(a+)+$" fails at the final "b".
    const QString as = QString(40, QLatin1Char('a')) + QStringLiteral("b");
    // Neither this pattern nor the next has a true match in the text, so std::nullopt is the right
    // answer with or without the limit. What counts is that the call comes back soon.
    EXPECT_EQ(UserRegex::compile(QStringLiteral("(a+)+$"), true).firstMatch(as), std::nullopt);
    EXPECT_EQ(UserRegex::compile(QStringLiteral("(a|aa)*c"), true).firstMatch(as), std::nullopt);
    // The same nested repeat succeeds at once when a "b" follows the run, so the shape of a
    // pattern alone must not get it refused.
    EXPECT_TRUE(UserRegex::compile(QStringLiteral("(a+)+b"), true).firstMatch(as).has_value());

    // Adds lines of 44 characters until the text passes 50000, then a last line without a line
    // break.
    QString prose;
    while (prose.size() < 50000) {
        prose += QStringLiteral("the quick brown fox jumps over the lazy dog\n");
    }
    prose += QStringLiteral("final marker");
    // The three words before "marker" are "lazy", "dog" and "final", with \s+ crossing the line
    // break. That makes 5 + 4 + 6 characters plus 6 for "marker", hence 21 back from the end.
    EXPECT_EQ(UserRegex::compile(QStringLiteral("(?:\\w+\\s+){3}marker$"), true).firstMatch(prose),
              at(prose.size() - 21, prose.size()));
    // Needs ^ to match after a line break, since "final" begins the last line and not the text.
    EXPECT_TRUE(UserRegex::compile(QStringLiteral("^final.*$"), true).firstMatch(prose).has_value());

    // A greedy or lazy run backtracks over the whole of a long text; its work
    // budget grows with the text, so the match is still found.
    const QString longText = QStringLiteral("x") + QString(60000, QLatin1Char('y')) + QStringLiteral("bar")
                             + QString(60000, QLatin1Char('z'));
    // The match ends at 1 + 60000 + 3 = 60004. The greedy forms first run to the end and have to
    // come back over 60000 "z" characters, while the lazy form grows one character at a time over
    // the "y" run.
    for (const QString& pattern : {QStringLiteral("x.*bar"), QStringLiteral("x.*?bar"), QStringLiteral("x[^]*bar")}) {
        SCOPED_TRACE(pattern.toStdString());
        EXPECT_EQ(UserRegex::compile(pattern, false).firstMatch(longText), at(0, 60004));
    }
    // The first "y" is at 1, and the greedy run takes the rest of the "y" characters. After "bar"
    // just "z" is left, so there is no second match.
    EXPECT_EQ(UserRegex::compile(QStringLiteral("y.*bar"), false).nonEmptyMatches(longText),
              (std::vector<UserRegexMatch>{{1, 60004}}));
}

// Ignoring case, \w is exactly JavaScript's set under the i and u flags: the
// ASCII word characters plus U+017F and U+212A; \W is its complement.
TEST(UserRegex, CaselessWordClassesAreExactlyTheJavaScriptSets)
{
    // The anchors make the class account for the whole one-character text. Both expressions are
    // compiled once, outside the loop, because they are run on more than sixty thousand code
    // points.
    const UserRegex word = UserRegex::compile(QStringLiteral("^\\w$"), false);
    const UserRegex nonWord = UserRegex::compile(QStringLiteral("^\\W$"), false);
    // Spells the set out by hand, so the expected answer does not depend on the regular expression
    // code being tested.
    const auto isJavaScriptWord = [](char32_t c) {
        return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'_'
               || c == 0x17F || c == 0x212A;
    };
    std::vector<char32_t> codePoints;
    // Walks the whole basic plane but skips the surrogates, which are not characters on their own.
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            codePoints.push_back(c);
        }
    }
    // Samples from beyond the basic plane, up to the highest code point. Each becomes a surrogate
    // pair, so "^\W$" matches it just when the class takes both units together.
    codePoints.insert(codePoints.end(), {0x1D400, 0x1F600, 0x10FFFF});
    int wrong = 0;
    for (const char32_t c : codePoints) {
        // fromUcs4 would drop a leading U+FEFF as a byte order mark.
        const QString text = c < 0x10000 ? QString(QChar(static_cast<char16_t>(c))) : QString::fromUcs4(&c, 1);
        const bool inWord = word.firstMatch(text).has_value();
        const bool inNonWord = nonWord.firstMatch(text).has_value();
        // The second condition holds when both classes match or neither does; either would mean
        // that \W is not the complement of \w.
        if (inWord != isJavaScriptWord(c) || inNonWord == inWord) {
            ADD_FAILURE() << "U+" << std::hex << static_cast<uint>(c) << ": \\w " << inWord << ", \\W " << inNonWord;
            // Stops at the eleventh mismatch, since one wrong range could otherwise print
            // thousands of failures.
            if (++wrong > 10) {
                break;
            }
        }
    }
}

// A long run of word characters is scanned once, ignoring case as well as
// matching it, and the work limit never turns the real match into none.
TEST(UserRegex, LongWordRunsFindTheirMatchInBothCaseModes)
{
    // The growing lengths bring out work that rises faster than the text: a scan restarted from
    // each letter would cost about 36 times as much at 300000 as at 50000.
    for (const qsizetype run : {qsizetype(50000), qsizetype(100000), qsizetype(300000)}) {
        SCOPED_TRACE(run);
        // The run fills 0 to run - 1, the space sits at run and the "z" at run + 1.
        const QString tail = QString(run, QLatin1Char('a')) + QStringLiteral(" z");
        for (const bool caseSensitive : {false, true}) {
            SCOPED_TRACE(caseSensitive);
            // Includes the space, hence the end at run + 1; the \b pattern on the next line stops
            // before it, at run.
            EXPECT_EQ(UserRegex::compile(QStringLiteral("\\w+\\s"), caseSensitive).firstMatch(tail), at(0, run + 1));
            EXPECT_EQ(UserRegex::compile(QStringLiteral("\\w+\\b"), caseSensitive).firstMatch(tail), at(0, run));
            // No position inside the run can start this match, so the search has to cross it
            // completely to reach the space and the "z".
            EXPECT_EQ(UserRegex::compile(QStringLiteral("\\W\\w"), caseSensitive).firstMatch(tail),
                      at(run, run + 2));
        }
    }
}

// The translator recurses once per group level: a pattern nested deeper than
// PCRE2 allows is refused at once instead of exhausting the stack.
TEST(UserRegex, DeeplyNestedPatternsAreRefused)
{
    // Depth 2 with "(" gives "((a))". The closing parenthesis fits each kind of opening used
    // below.
    const auto nested = [](const QString& open, int depth) {
        QString pattern;
        for (int i = 0; i < depth; ++i) {
            pattern += open;
        }
        return pattern + QStringLiteral("a") + QString(depth, QLatin1Char(')'));
    };
    // Capturing, non-capturing and lookaround groups each add a level, so the limit has to hold
    // for all four.
    const QString opens[] = {QStringLiteral("("), QStringLiteral("(?:"), QStringLiteral("(?="),
                             QStringLiteral("(?<!")};
    // 250 levels is the deepest nesting accepted. The match on "A" shows that the pattern still
    // works at that depth and is not merely compiled.
    EXPECT_EQ(UserRegex::compile(nested(QStringLiteral("("), 250), false).firstMatch(QStringLiteral("xA")), at(1, 2));
    EXPECT_EQ(UserRegex::compile(nested(QStringLiteral("(?:"), 250), true).firstMatch(QStringLiteral("xa")),
              at(1, 2));
    for (const QString& open : opens) {
        // 251 is the first depth past the limit; 100000 checks that the refusal comes before the
        // recursion gets that deep.
        for (const int depth : {251, 100000}) {
            SCOPED_TRACE(open.toStdString() + " x " + std::to_string(depth));
            EXPECT_THROW((void)UserRegex::compile(nested(open, depth), false), InvalidUserRegexError);
        }
    }
    // Unbalanced, with nothing closed.
    EXPECT_THROW((void)UserRegex::compile(QString(200000, QLatin1Char('(')), false), InvalidUserRegexError);
}

namespace {

// "run|run & run": the entries in order, each with its alternatives.
std::string describe(const UserRegexRequiredRuns& required)
{
    // For {{"error"}, {"fix", "handle"}} the result is "error & fix|handle". An empty list gives
    // an empty string, which the tables use for "nothing required".
    std::string text;
    for (const std::vector<std::string>& anyOf : required) {
        text += text.empty() ? "" : " & ";
        for (size_t i = 0; i < anyOf.size(); ++i) {
            text += (i == 0 ? "" : "|") + anyOf[i];
        }
    }
    return text;
}

}  // namespace

// The runs a whole-library search looks for before running the engine: a
// run claimed where some match lacks it would hide that match.
TEST(UserRegex, RequiredRunsAreOnlyWhatEveryMatchContains)
{
    // Patterns are plain UTF-8 strings here, and the expected text is in the form that describe
    // produces.
    struct Case {
        const char* pattern;
        bool caseSensitive;
        const char* expected;
    };
    // The longest runs come first and equals keep their pattern order, so "ab{0}cd" gives "cd &
    // a". A repeated item may belong to two runs: in "xa+yz" the first "a" follows "x" and the
    // last precedes "yz". Ignoring case, runs are given in lower case. An optional part is left
    // out, and it also separates its neighbours, as in "ab?c".
    const std::vector<Case> cases = {
        {"abc", true, "abc"},
        {"ABC", false, "abc"},
        {"\\x4B", true, "K"},
        {"\\x4B", false, "k"},
        {"ab?c", true, "a & c"},
        {"fooba*r", true, "foob & r"},
        {"ab{0}cd", true, "cd & a"},
        {"xa+yz", true, "ayz & xa"},        // the last "a" touches "yz"
        {"a{2,}bc", true, "abc & a"},
        {"(abc)?de", true, "de"},
        {"(abc)+d", true, "abc & d"},
        {"x(?:ab|cd)y", true, "ab|cd & x & y"},
        {"x(?:ab|cd)*y", true, "x & y"},
        {"(?:fix|handle)\\s+(?:the\\s+)?error", false, "error & fix|handle"},
        {"a|bcd", true, "a|bcd"},
        {"(?:a|b)|c", true, "a|b|c"},
        {"a|b*", true, ""},                 // an alternative that requires nothing
        {"a|b|c|d|e|f|g|h|i", true, ""},    // too many to be worth looking for
        {"(?=abcd)ab", true, "ab"},         // what a lookaround needs is not counted
        {"(?!x)yz", true, "yz"},
        {"\\bpelmi\\w*", false, "pelmi"},   // assertions keep their neighbours adjacent
        {"^ab$", true, "ab"},
        {"(a)\\1b", true, "a & b"},
        {"a.c[d]e", true, "a & c & e"},
        {"a.b.c.d", true, "a & b & c"},     // the first few only
        {"^$", true, ""},
        {"\\u212Ait", false, "it"},         // U+212A matches "k" ignoring case: never part of a run
        {"\\u017Ftream", false, "tream"},
        {"caf\\u00e9", true, "caf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(describe(UserRegex::compile(QString::fromUtf8(c.pattern), c.caseSensitive).requiredAsciiRuns()),
                  c.expected);
    }

    // Runs every match begins with, where the engine is tried (three
    // characters at least, else the engine's own search is faster).
    const std::vector<Case> leading = {
        {"abc", true, "abc"},
        {"(?:fix|handle)\\s+error", false, "fix|handle"},
        {"\\bpelmi\\w*", false, "pelmi"},
        {"(?=x)abcd", true, "abcd"},
        {"^abc", true, "abc"},
        {"(abc)+d", true, "abc"},
        {"xyz+ab", true, "xyz"},
        {"abc|defg", true, "abc|defg"},
        {"a?bcd", true, ""},
        {".abc", true, ""},
        {"(?:abc)?def", true, ""},
        {"abc|.def", true, ""},
        {"ab", true, ""},
        {"ab|cdef", true, ""},
    };
    // A run must be certain at the start of the match, so an optional or unknown first item gives
    // none. With alternatives, one that is too short or starts with a dot cancels the whole list:
    // "ab|cdef" yields nothing although "cdef" is long enough.
    for (const Case& c : leading) {
        SCOPED_TRACE(c.pattern);
        // The braces turn the single list of alternatives into a one-entry list of required runs,
        // so describe can format it too.
        EXPECT_EQ(describe({UserRegex::compile(QString::fromUtf8(c.pattern), c.caseSensitive).leadingAsciiRuns()}),
                  c.expected);
    }
}

// The UTF-8 path looks for the required runs (sixteen and thirty-two bytes
// at a time) before it runs the engine: wherever the run lies, in whatever
// case, and whatever else the text holds, it finds what the UTF-16 engine
// finds, at the same UTF-16 offsets.
TEST(UserRegex, Utf8PathFindsWhatTheEngineFindsAtEveryOffset)
{
    // These fold to "k" and "s" but take three and two bytes in UTF-8, so a search for the ASCII
    // letters alone would miss them.
    const QString kelvin = QString(QChar(0x212A));
    const QString longS = QString(QChar(0x017F));
    struct Pattern {
        QString pattern;
        bool caseSensitive;
        QStringList inserts;  // texts put into the filler, matching or nearly
    };
    // The near misses contain part of a run, or the runs without a match, as "fixerror" does. In
    // "[0-9]{3}@" the literal "@" is the last character, so the match starts before the place
    // where the run is found.
    const std::vector<Pattern> patterns = {
        {QStringLiteral("needle"), false, {"needle", "NeEdLe", "needl", "eedle"}},
        {QStringLiteral("NEEDLE"), true, {"NEEDLE", "needle"}},
        {QStringLiteral("kit\\b"), false, {"KIT", kelvin + "it", "kiT", "ki"}},
        {QStringLiteral("stream"), false, {longS + "tream", "STREAM", "strea"}},
        {QStringLiteral("(?:fix|handle)\\s+error"),
         false,
         {"fix error", "HANDLE  error", "fix\r\nerror", "fixerror", "fix handle error"}},
        {QStringLiteral("x"), false, {"X", "x"}},
        {QStringLiteral("[0-9]{3}@"), true, {"123@", "12@"}},
    };
    const QString filler = QStringLiteral("the quick brown fox jumps over a lazy dog, then naps; ");
    int failures = 0;
    for (const Pattern& p : patterns) {
        const UserRegex regex = UserRegex::compile(p.pattern, p.caseSensitive);
        // A pattern without required runs would not exercise the run search, so the test stops
        // here if there are none.
        ASSERT_FALSE(regex.requiredAsciiRuns().empty()) << p.pattern.toStdString();
        for (const QString& insert : p.inserts) {
            // No addition keeps the text ASCII unless the insert is not. The accented letter takes
            // two bytes for one code unit and the emoji four for two, so placed in front they make
            // byte offsets run ahead by one and by two.
            for (const QString& other : {QString(), QString::fromUtf8("\u00e9"), QString::fromUtf8("\xF0\x9F\x98\x80")}) {
                // The lengths go from an empty filler to beyond two blocks of thirty-two bytes.
                // The failure count is checked once per length, so the total can go somewhat above
                // ten.
                for (qsizetype length = 0; length <= 70 && failures < 10; ++length) {
                    // This variable hides the helper function at inside the loop. Beyond 40
                    // characters the offsets go up in threes, which keeps the number of cases
                    // down.
                    for (qsizetype at = 0; at <= length; at += (length > 40 ? 3 : 1)) {
                        // The filler is 54 characters long, so two copies are enough for the
                        // longest prefix of 70.
                        QString text = filler.repeated(2).left(length);
                        text.insert(at, insert);
                        // Non-ASCII text before or after the run (or none).
                        text.insert(at % 2 == 0 ? 0 : text.size(), other);
                        // Has to outlive the call below, because the string view points into its
                        // bytes.
                        const auto utf8 = text.toUtf8();
                        const std::optional<UserRegexCheckedMatch> fast =
                            regex.firstMatchCheckedUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
                        // The UTF-16 search on the same text supplies the expected answer, so no
                        // offsets need to be worked out by hand for the thousands of combinations.
                        const UserRegexCheckedMatch expected = regex.firstMatchChecked(text);
                        // The outer optional is tested first because the rest reads through it. If
                        // it is empty that is a failure, unlike a result whose match is empty,
                        // which is correct when the engine finds nothing either.
                        if (!fast || fast->match != expected.match || fast->exceededWorkLimit) {
                            ADD_FAILURE() << p.pattern.toStdString() << " in \"" << text.toStdString() << '"';
                            ++failures;
                        }
                    }
                }
            }
        }
    }
    // The characters that fold to ASCII letters are found from ASCII patterns.
    const auto kelvinText = (QStringLiteral("a ") + kelvin + QStringLiteral("IT b")).toUtf8();
    // The match spans bytes 2 to 7, because the Kelvin sign takes three, but the result has to be
    // in UTF-16 units: 2 to 5.
    EXPECT_EQ(UserRegex::compile(QStringLiteral("kit"), false)
                  .firstMatchCheckedUtf8(std::string_view(kelvinText.constData(), size_t(kelvinText.size())))
                  ->match,
              at(2, 5));
}

// The quick test on short UTF-16 texts: false only for ASCII text that
// lacks the runs.
TEST(UserRegex, MayMatchRulesOutOnlyAsciiTextWithoutTheRuns)
{
    // Two things are required of a text: "error", and one of "fix" and "handle".
    const UserRegex regex = UserRegex::compile(QStringLiteral("(?:fix|handle)\\s+error"), false);
    // True means "perhaps": both runs are present, but "the" stands between them and the full
    // pattern would not match.
    EXPECT_TRUE(regex.mayMatch(QStringLiteral("FIX the ERROR")));
    EXPECT_TRUE(regex.mayMatch(QStringLiteral("handle error")));
    // Lacks "error", while the next text lacks both alternatives; a single missing requirement is
    // enough to rule a text out.
    EXPECT_FALSE(regex.mayMatch(QStringLiteral("fix the bug")));
    EXPECT_FALSE(regex.mayMatch(QStringLiteral("an error")));
    EXPECT_FALSE(regex.mayMatch(QString()));
    // Lacks "fix" and "handle" too, but the accented letter makes the text non-ASCII, and the
    // quick test then leaves the decision to the engine.
    EXPECT_TRUE(regex.mayMatch(QString::fromUtf8("an error, caf\u00e9")));
    // Nothing is required by this pattern, since b* can match empty, so no text can be ruled out.
    EXPECT_TRUE(UserRegex::compile(QStringLiteral("a|b*"), false).mayMatch(QStringLiteral("zzz")));
}
