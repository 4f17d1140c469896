// The composer's pure rules, case by case: indent and outdent of whole
// lines, the line-end move before trailing blank lines, and the drag that
// resizes the composer.
#include "presentation/screens/composer/composer_resize_session.h"
#include "presentation/screens/composer/composer_text_editing.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// "[" marks the selection's base and "]" its extent; "|" a caret.
ComposerValue parse(QString marked)
{
    ComposerValue value;
    // A caret wins over brackets, so the text of a case cannot contain any of the three marks
    // itself.
    const qsizetype caret = marked.indexOf(QLatin1Char('|'));
    if (caret >= 0) {
        // With the mark taken out, its old index is the caret's offset in the clean text.
        marked.remove(caret, 1);
        value.text = marked;
        value.selection = TextSelection::collapsed(caret);
        return value;
    }
    const qsizetype open = marked.indexOf(QLatin1Char('['));
    const qsizetype close = marked.indexOf(QLatin1Char(']'));
    // Whichever mark comes second was counted with the first one still in the text, so it moves
    // back by one. In "x]yz\nuv[w" the marks stand at 1 and 7: the extent is 1 and the base 6, a
    // backwards selection.
    const qsizetype base = open - (close < open ? 1 : 0);
    const qsizetype extent = close - (open < close ? 1 : 0);
    marked.remove(QLatin1Char('['));
    marked.remove(QLatin1Char(']'));
    value.text = marked;
    value.selection = {base, extent, false};
    return value;
}

// The inverse of parse(), so one string comparison covers text and selection together. The
// composing range does not appear in it and needs a check of its own.
QString show(const ComposerValue& value)
{
    QString text = value.text;
    const TextSelection& s = value.selection;
    if (s.isCollapsed()) {
        return text.insert(s.baseOffset, QLatin1Char('|'));
    }
    // Insert the later mark first so the earlier offset stays valid.
    if (s.baseOffset > s.extentOffset) {
        text.insert(s.baseOffset, QLatin1Char('['));
        text.insert(s.extentOffset, QLatin1Char(']'));
    } else {
        text.insert(s.extentOffset, QLatin1Char(']'));
        text.insert(s.baseOffset, QLatin1Char('['));
    }
    return text;
}

// Both texts use the marks of parse(); the name is printed when a case fails.
struct EditCase {
    const char* name;
    const char* before;
    const char* after;
};

}  // namespace

TEST(ComposerTextEditing, IndentAndOutdent)
{
    // A caret gets a tab where it stands, a selection one at the start of each line it touches. A
    // selection that ends at a line start does not touch that line: in "a[bc\ndef\n]ghi" it runs
    // from 1 to 8, two tabs go in, and it becomes 2 to 10.
    const EditCase indents[] = {
        {"a caret inserts one tab, also inside a word", "ab|c", "ab\t|c"},
        {"a caret at the start", "|abc", "\t|abc"},
        {"middle of line 1 to the start of line 3 indents lines 1 and 2", "a[bc\ndef\n]ghi",
         "\ta[bc\n\tdef\n]ghi"},
        {"a selection starting at a line start begins after the new tab", "[abc\ndef]", "\t[abc\n\tdef]"},
        {"a backwards selection keeps its direction", "x]yz\nuv[w", "\tx]yz\n\tuv[w"},
        {"an empty last line", "[a\n]", "\t[a\n]"},
        {"only the lines the selection touches", "one\nt[w]o\nthree", "one\n\tt[w]o\nthree"},
    };
    for (const EditCase& c : indents) {
        EXPECT_EQ(show(composerIndent(parse(QString::fromUtf8(c.before)))), QString::fromUtf8(c.after)) << c.name;
    }
    // Each line loses one step: a tab, or up to four spaces. Offsets inside a removed prefix fall
    // to the line start. In "a\n  [  b\n\tc]" the base goes from 4 to 2, and the extent from 10 to
    // 5 after four spaces and a tab are gone.
    const EditCase outdents[] = {
        {"six spaces lose four", "      a|", "  a|"},
        {"a space before a tab: the space goes, the tab stays", " \ta|", "\ta|"},
        {"a tab anywhere on the caret's line", "\tab|c", "ab|c"},
        {"a caret inside the removed spaces goes to the line start", "  |  x", "|x"},
        {"every selected line", "[\ta\n    b\nc]", "[a\nb\nc]"},
        {"a selection end inside a prefix", "a\n  [  b\n\tc]", "a\n[b\nc]"},
        {"a line without indentation stays", "x\n[  y\nz]", "x\n[y\nz]"},
        {"a line start after the end of the text", "ab\n|", "ab\n|"},
    };
    for (const EditCase& c : outdents) {
        EXPECT_EQ(show(composerOutdent(parse(QString::fromUtf8(c.before)))), QString::fromUtf8(c.after)) << c.name;
    }
}

TEST(ComposerTextEditing, NothingToChangeGivesTheSameValueBack)
{
    const ComposerValue plain = parse(QStringLiteral("abc|"));
    EXPECT_EQ(composerOutdent(plain), plain);
    // An invalid selection is left alone by both.
    ComposerValue invalid = plain;
    // The text has three characters, so an extent of 9 lies past its end.
    invalid.selection = {1, 9, false};
    EXPECT_EQ(composerIndent(invalid), invalid);
    EXPECT_EQ(composerOutdent(invalid), invalid);
    invalid.selection = {-1, -1, false};
    EXPECT_EQ(composerIndent(invalid), invalid);
    // A change clears the composing range.
    ComposerValue composing = parse(QStringLiteral("ab|"));
    // The range covers the whole word; after the edit it would no longer match the text.
    composing.composing = {0, 2};
    EXPECT_EQ(composerIndent(composing).composing, TextRange::empty());
}

TEST(ComposerTextEditing, LineEndStopsBeforeTrailingBlankLines)
{
    struct Case {
        const char* name;
        const char* before;
        bool collapse;
        std::optional<const char*> after;  // none: the field's own line end
    } cases[] = {
        {"abc and three line feeds", "a|bc\n\n\n", true, "abc|\n\n\n"},
        {"a further line of text", "a|bc\n\n\nd", false, std::nullopt},
        {"no line end after the caret", "a|bc", true, std::nullopt},
        {"carriage returns count as blank", "a|bc\r\n\r\n", true, "abc|\r\n\r\n"},
        {"extending keeps the base", "[a]bc\n\n", false, "[abc]\n\n"},
        {"a selection collapses at the line end", "[a]bc\n", true, "abc|\n"},
        {"already at the line end", "abc|\n\n", true, "abc|\n\n"},
    };
    for (const Case& c : cases) {
        const ComposerValue value = parse(QString::fromUtf8(c.before));
        // No result leaves the move to the field. Otherwise collapse decides between a caret at
        // the line end and a selection whose extent alone moves: "[a]bc\n\n" without it goes from
        // 0..1 to 0..3.
        const std::optional<TextSelection> result = composerTrailingBlankLineAwareLineEnd(value, c.collapse);
        // Has to hold before the expected text is read, which exists only together with a result.
        ASSERT_EQ(result.has_value(), c.after.has_value()) << c.name;
        if (result) {
            ComposerValue moved = value;
            moved.selection = *result;
            EXPECT_EQ(show(moved), QString::fromUtf8(*c.after)) << c.name;
        }
    }
}

TEST(ComposerTextEditing, TabOnAThousandLinesIsOneEditInOnePass)
{
    QString text;
    for (int i = 0; i < 1000; ++i) {
        text += QStringLiteral("line %1\n").arg(i);
    }
    ComposerValue all{text, {0, text.size(), false}, TextRange::empty()};
    const ComposerValue indented = composerIndent(all);
    // The text ends in a line feed, so the selection stops at the start of an empty last line, and
    // that line gets no tab.
    EXPECT_EQ(indented.text.count(QLatin1Char('\t')), 1000);
    EXPECT_EQ(indented.selection.baseOffset, 1);
    // The base passes only the first tab, the extent all 1000 of them.
    EXPECT_EQ(indented.selection.extentOffset, text.size() + 1000);
    EXPECT_EQ(composerOutdent(indented).text, text);
}

TEST(ComposerResize, DragResultsFromTheHeightsAtTheStart)
{
    // Panel 400 with a body of 300: chrome 100; status row 30: minimise below 120.
    const std::optional<ComposerResizeSession> session =
        ComposerResizeSession::start({.panelHeight = 400, .bodyHeight = 300, .statusRowHeight = 30}, 0, 0, 700);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->minPanelHeight, 100);
    EXPECT_EQ(session->maxPanelHeight, 700);
    // The threshold is compared with the body's height, not the panel's: a drag of 180 leaves 300
    // - 180 = 120 and stays, 181 leaves 119 and minimises.
    EXPECT_EQ(session->minimizeThreshold, 120);
    // A positive delta shrinks the body. The largest body is the pane less the chrome, 700 - 100 =
    // 600.
    const struct {
        double delta;
        ComposerResizeResult result;
    } drags[] = {
        {0, {false, 300}},
        {-100, {false, 400}},  // up makes it taller
        {-1000, {false, 600}}, // up to what the pane offers
        {180, {false, 120}},   // exactly the threshold stays
        {181, {true, std::nullopt}},
        {5000, {true, std::nullopt}},
        {-50, {false, 350}},   // back up within the same drag
    };
    for (const auto& drag : drags) {
        // One session answers every delta from its starting heights, so -50 still gives 350 after
        // 5000 has minimised the panel.
        EXPECT_EQ(session->resultForDragDelta(drag.delta), drag.result) << drag.delta;
    }
}

TEST(ComposerResize, SessionStartFallsBackToStoredHeights)
{
    // Without a measured panel there is no session, even with stored heights at hand.
    EXPECT_FALSE(ComposerResizeSession::start({}, 100, 30, 700));
    // Minimised at the start: no body, the chrome measured earlier.
    auto minimized = ComposerResizeSession::start({.panelHeight = 54}, 100, 30, 700);
    ASSERT_TRUE(minimized);
    // The stored 100 is used, not the 54 of the minimised panel.
    EXPECT_EQ(minimized->minPanelHeight, 100);
    EXPECT_EQ(minimized->minimizeThreshold, 120);
    // Nothing stored: the panel itself; a pane lower than that.
    auto unmeasured = ComposerResizeSession::start({.panelHeight = 54}, 0, 0, 40);
    ASSERT_TRUE(unmeasured);
    EXPECT_EQ(unmeasured->minPanelHeight, 54);
    // The pane offers only 40, but the maximum never falls below the minimum of 54.
    EXPECT_EQ(unmeasured->maxPanelHeight, 54);
    EXPECT_EQ(unmeasured->minimizeThreshold, 90);
}

TEST(ComposerResize, BodyHeights)
{
    // 225 is 45 percent of 500. The same share would be 90 of 200 and 900 of 2000, where the
    // limits 140 and 420 apply instead.
    EXPECT_EQ(composerDefaultBodyHeight(200), 140);
    EXPECT_EQ(composerDefaultBodyHeight(500), 225);
    EXPECT_EQ(composerDefaultBodyHeight(2000), 420);
    EXPECT_EQ(composerEffectiveResizedBodyHeight(std::nullopt, 100, 700), std::nullopt);
    // Cut to what the pane holds once the chrome is known.
    EXPECT_EQ(composerEffectiveResizedBodyHeight(900, 100, 700), 600);
    EXPECT_EQ(composerEffectiveResizedBodyHeight(300, 100, 700), 300);
    // A chrome of 0 means it is not measured yet, so nothing is cut.
    EXPECT_EQ(composerEffectiveResizedBodyHeight(900, 0, 700), 900);
    // The chrome alone is higher than the pane; the result stops at 0 instead of going to -100.
    EXPECT_EQ(composerEffectiveResizedBodyHeight(900, 800, 700), 0);
    EXPECT_EQ(composerChromeHeight({.panelHeight = 400, .bodyHeight = 300}), 100);
    // With no body given, the whole panel counts as chrome.
    EXPECT_EQ(composerChromeHeight({.panelHeight = 54}), 54);
}
