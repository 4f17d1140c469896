/*
 * Checks how the composer's text, search highlights, composing range and tabs are cut into the
 * pieces of a span, and when the controller announces a change. The span tests set the text and
 * highlights, build a span and compare it in a compact written form. The others count change
 * signals around caret moves and highlight updates. Each test has its own controller, so cached
 * metrics and highlights never carry over.
 */
#include "application/services/composer_text_controller.h"

#include <QtGui/QFont>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

using namespace corvane;
using Kind = ComposerHighlightKind;

namespace {

// The number in brackets is the highlight kind: 0 for plain text, 1 for a match, 4 for a match
// that is both active and modified.
QString render(const ComposerTextController& controller, const ComposerTextSpan& span)
{
    // One token per piece: text[kind,composing,tab]
    QString out;
    for (const ComposerSpanPiece& piece : span.pieces) {
        // The end of a piece is exclusive, and mid() returns a copy, so swapping tabs for a
        // visible T leaves the controller's text alone.
        out += controller.text().mid(piece.from, piece.to - piece.from).replace(QLatin1Char('\t'), QLatin1Char('T'));
        out += QLatin1Char('[') + QString::number(int(piece.highlight));
        if (piece.composing) {
            out += QLatin1String(",u");
        }
        if (piece.tabColumns > 0) {
            out += QLatin1String(",tab") + QString::number(piece.tabColumns);
        }
        out += QLatin1Char(']');
    }
    return out;
}

}  // namespace

TEST(ComposerTextControllerTest, HighlightsColourTheirRangesByActiveIndexAndModifiedFlag)
{
    ComposerTextController controller;
    controller.setText(QStringLiteral("abc de fghij"));
    // Range 1 is both active and flagged: 7 to 11 covers "fghi" and leaves the j at 11 plain.
    controller.setSearchHighlights({{0, 3}, {7, 11}}, 1, {false, true});
    const ComposerTextSpan span = controller.buildTextSpan(QFont(), 1.0, true);
    ASSERT_FALSE(span.isDefault);
    EXPECT_EQ(render(controller, span), QStringLiteral("abc[1] de [0]fghi[4]j[0]"));
    EXPECT_EQ(composerHighlightColor(Kind::match), 0xC9FFF0A8u);
    EXPECT_EQ(composerHighlightColor(Kind::activeModifiedMatch), 0xD7FF9F43u);
}

TEST(ComposerTextControllerTest, OutOfRangeHighlightsAreClampedOrEmptyAndKeepTheirPositions)
{
    ComposerTextController controller;
    controller.setText(QStringLiteral("0123456789"));
    // (12,15) colours nothing; (8,20) after it keeps flag 2 and active index 2.
    controller.setSearchHighlights({{2, 4}, {12, 15}, {8, 20}, {-1, 4}}, 2, {false, true, true});
    const ComposerTextSpan span = controller.buildTextSpan(QFont(), 1.0, false);
    // The range 8 to 20 is cut at the text's end, 10, and colours "89". The one starting at -1
    // leaves "01" plain.
    EXPECT_EQ(render(controller, span), QStringLiteral("01[0]23[1]4567[0]89[4]"));
}

TEST(ComposerTextControllerTest, TabsStopEveryFourColumnsAndALineFeedRestartsTheColumn)
{
    ComposerTextController controller;
    controller.setText(QStringLiteral("a\tbc\td\nxy\tz"));
    QFont font(QStringLiteral("DejaVu Sans"), 12);
    const ComposerTextSpan span = controller.buildTextSpan(font, 1.0, false);
    // The first tab starts at column 1 and needs 3 columns to reach 4; the next starts at 6 and
    // needs 2 to reach 8. After the line feed "xy" ends at column 2, so its tab again takes 2.
    EXPECT_EQ(render(controller, span), QStringLiteral("a[0]T[0,tab3]bc[0]T[0,tab2]d\nxy[0]T[0,tab2]z[0]"));
    EXPECT_GT(span.spaceWidth, 0);
    controller.buildTextSpan(font, 1.0, false);
    EXPECT_EQ(controller.tabMetricsResolveCount(), 1);  // cached for an equal style and scale
    const ComposerTextSpan scaled = controller.buildTextSpan(font, 2.0, false);
    EXPECT_EQ(controller.tabMetricsResolveCount(), 2);
    EXPECT_DOUBLE_EQ(scaled.spaceWidth, 2 * span.spaceWidth);
}

TEST(ComposerTextControllerTest, ComposingInsideAHighlightKeepsTheBackgroundAndIsUnderlined)
{
    ComposerTextController controller;
    controller.setValue({QStringLiteral("say hello"), TextSelection::collapsed(9), {4, 9}});
    controller.setSearchHighlights({{4, 9}}, std::nullopt, {});
    EXPECT_EQ(render(controller, controller.buildTextSpan(QFont(), 1.0, true)), QStringLiteral("say [0]hello[1,u]"));
    // Without composing the underline goes.
    EXPECT_EQ(render(controller, controller.buildTextSpan(QFont(), 1.0, false)), QStringLiteral("say [0]hello[1]"));

    // With no highlights left the span is the default one, yet it still carries the composing
    // range.
    controller.setSearchHighlights({}, std::nullopt, {});
    const ComposerTextSpan plain = controller.buildTextSpan(QFont(), 1.0, true);
    EXPECT_TRUE(plain.isDefault);
    EXPECT_EQ(plain.composing, (TextRange{4, 9}));
}

TEST(ComposerTextControllerTest, MoveCaretClampsAndNotifiesOnlyOnChange)
{
    ComposerTextController controller;
    controller.setText(QStringLiteral("hello"));
    QSignalSpy spy(&controller, &ComposerTextController::changed);
    // 99 is clamped to 5, where setText left the caret, so nothing changes.
    controller.moveCaretTo(99);
    EXPECT_EQ(spy.count(), 0);  // already at the end
    controller.moveCaretTo(2);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(controller.cursorPosition(), 2);
    controller.moveCaretTo(-4);
    EXPECT_EQ(controller.cursorPosition(), 0);
    EXPECT_EQ(spy.count(), 2);
}

TEST(ComposerTextControllerTest, EqualHighlightUpdatesNotifyOnceAndNotifyFalseStaysQuiet)
{
    ComposerTextController controller;
    controller.setText(QStringLiteral("abc"));
    // The spy is attached after setText, so only highlight updates are counted.
    QSignalSpy spy(&controller, &ComposerTextController::changed);
    controller.setSearchHighlights({{0, 1}}, 0, {false});
    controller.setSearchHighlights({{0, 1}}, 0, {false});
    EXPECT_EQ(spy.count(), 1);
    // The final false silences the signal, but the new range is stored all the same.
    controller.setSearchHighlights({{0, 2}}, 0, {false}, false);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(controller.searchHighlightRanges().front(), (TextRange{0, 2}));
}
