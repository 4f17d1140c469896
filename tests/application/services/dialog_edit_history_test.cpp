#include "application/services/dialog_edit_history.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

ComposerValue valueOf(const QString& text)
{
    return {text, TextSelection::collapsed(text.size()), TextRange::empty()};
}

// Types text one character at a time, every stepMs.
qint64 typeChars(DialogEditHistory& history, QString& text, const QString& more, qint64 now, qint64 stepMs)
{
    for (QChar ch : more) {
        text += ch;
        history.recordEdit(valueOf(text), false, now);
        now += stepMs;
    }
    return now;
}

}  // namespace

TEST(DialogEditHistoryTest, DeltasAreMinimalAndApplyBothWays)
{
    const auto delta = TextEditDelta::between(valueOf(QStringLiteral("hello world")), valueOf(QStringLiteral("hello brave world")));
    ASSERT_TRUE(delta.has_value());
    EXPECT_EQ(delta->start, 6);
    EXPECT_TRUE(delta->removedText.isEmpty());
    EXPECT_EQ(delta->insertedText, QStringLiteral("brave "));
    // Repeated letters: prefix and suffix never overlap.
    const auto repeat = TextEditDelta::between(valueOf(QStringLiteral("aaa")), valueOf(QStringLiteral("aa")));
    EXPECT_EQ(repeat->removedText, QStringLiteral("a"));
    EXPECT_EQ(repeat->start, 2);
    EXPECT_FALSE(TextEditDelta::between(valueOf(QStringLiteral("x")), valueOf(QStringLiteral("x"))).has_value());
}

TEST(DialogEditHistoryTest, APauseOrAGroupAgeOf500MsClosesAGroup)
{
    DialogEditHistory history(false, valueOf(QStringLiteral("start ")));
    QString text = QStringLiteral("start ");
    qint64 now = typeChars(history, text, QStringLiteral("abc"), 1000, 100);
    now = typeChars(history, text, QStringLiteral("d"), now + 600, 100);
    EXPECT_EQ(history.undoGroupCount(), 2u);
    EXPECT_EQ(history.undo()->text, QStringLiteral("start abc"));
    EXPECT_EQ(history.undo()->text, QStringLiteral("start "));
    EXPECT_FALSE(history.undo().has_value());
    EXPECT_EQ(history.redo()->text, QStringLiteral("start abc"));

    // Continuous typing for 1.2 s (every 50 ms) gives three groups.
    DialogEditHistory steady(false, valueOf(QString()));
    QString steadyText;
    typeChars(steady, steadyText, QString(24, QLatin1Char('x')), 0, 50);
    EXPECT_EQ(steady.undoGroupCount(), 3u);
}

TEST(DialogEditHistoryTest, TheFirstBurstOfANewDraftCannotBeUndoneWhileItIsAlone)
{
    DialogEditHistory history(true, valueOf(QString()));
    QString text;
    qint64 now = typeChars(history, text, QStringLiteral("one"), 0, 10);
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.undo().has_value());
    typeChars(history, text, QStringLiteral(" two"), now + 1000, 10);
    EXPECT_EQ(history.undo()->text, QStringLiteral("one"));
    EXPECT_FALSE(history.canUndo());
}

TEST(DialogEditHistoryTest, KeepsTheLast200GroupsAndAForcedBoundaryStartsANewGroup)
{
    DialogEditHistory history(false, valueOf(QString()));
    QString text;
    for (int i = 0; i < 250; ++i) {
        text += QLatin1Char('a' + i % 26);
        history.recordEdit(valueOf(text), false, i * 1000);
    }
    EXPECT_EQ(history.undoGroupCount(), 200u);
    int undone = 0;
    while (history.undo()) {
        ++undone;
    }
    EXPECT_EQ(undone, 200);
    EXPECT_EQ(history.currentValue().text.size(), 50);

    DialogEditHistory forced(false, valueOf(QStringLiteral("a")));
    forced.recordEdit(valueOf(QStringLiteral("ab")), false, 0);
    forced.recordEdit(valueOf(QStringLiteral("ab snippet")), true, 10);
    EXPECT_EQ(forced.undoGroupCount(), 2u);
}

TEST(DialogEditHistoryTest, RedoRestoresTheCaretMovedAfterTheLastEditAndOffsetsAreClamped)
{
    DialogEditHistory history(false, valueOf(QStringLiteral("abc")));
    history.recordEdit(valueOf(QStringLiteral("abcdef")), false, 0);
    ComposerValue moved = valueOf(QStringLiteral("abcdef"));
    moved.selection = TextSelection::collapsed(1);
    history.syncSelection(moved);
    history.undo();
    EXPECT_EQ(history.redo()->selection, TextSelection::collapsed(1));

    // A value shorter than the recorded offsets: applying clamps, never fails.
    history.undo();
    history.syncFromAppliedHistory(valueOf(QString()));
    const std::optional<ComposerValue> redone = history.redo();
    ASSERT_TRUE(redone.has_value());
    EXPECT_EQ(redone->text, QStringLiteral("def"));
    EXPECT_LE(redone->selection.extentOffset, redone->text.size());
}

TEST(DialogEditHistoryTest, AComposingChangeWithoutTextIsRecordedAsAnEmptyDelta)
{
    DialogEditHistory history(false, valueOf(QStringLiteral("kana")));
    ComposerValue composing = valueOf(QStringLiteral("kana"));
    composing.composing = {0, 4};
    EXPECT_TRUE(history.hasTextOrComposingChange(composing));
    history.recordEdit(composing, false, 0);
    EXPECT_EQ(history.undoGroupCount(), 1u);
}

// The history keeps one side of each edit and takes the other from the text
// when it undoes or redoes it: a walk back and forth through grouped edits
// (typing, a replacement in the middle, a deletion, a paste) must give each
// earlier text exactly, however often it is walked.
TEST(DialogEditHistoryTest, WalkingBackAndForthGivesEachEarlierTextExactly)
{
    const QString pasted = QString(3000, QLatin1Char('p')) + QStringLiteral("end");
    const QStringList texts = {
        QStringLiteral("first line"),
        QStringLiteral("first line, then more"),          // typed at the end, one group
        QStringLiteral("first LINE, then more"),          // replaced in the middle
        QStringLiteral("first LINE more"),                // deleted
        QStringLiteral("first LINE more") + pasted,       // pasted
        QStringLiteral("fir") + pasted,                   // a selection replaced across both
    };
    DialogEditHistory history(false, valueOf(texts[0]));
    qint64 now = 1000;
    for (int i = 1; i < texts.size(); ++i) {
        // Two edits inside one group for the second text, so a group holds several deltas.
        if (i == 1) {
            history.recordEdit(valueOf(QStringLiteral("first line, then")), false, now);
            now += 10;
        }
        history.recordEdit(valueOf(texts[i]), i != 1, now);
        now += 1000;
    }
    ASSERT_EQ(history.undoGroupCount(), size_t(texts.size() - 1));
    for (int round = 0; round < 3; ++round) {
        for (int i = texts.size() - 2; i >= 0; --i) {
            ASSERT_EQ(history.undo()->text, texts[i]) << "undo to " << i << " in round " << round;
        }
        EXPECT_FALSE(history.undo().has_value());
        for (int i = 1; i < texts.size(); ++i) {
            ASSERT_EQ(history.redo()->text, texts[i]) << "redo to " << i << " in round " << round;
        }
        EXPECT_FALSE(history.redo().has_value());
    }
    // Half way back, a new edit drops what could be redone and walks on from there.
    history.undo();
    history.undo();
    history.recordEdit(valueOf(texts[3] + QStringLiteral("!")), true, now);
    EXPECT_FALSE(history.redo().has_value());
    EXPECT_EQ(history.undo()->text, texts[3]);
    EXPECT_EQ(history.undo()->text, texts[2]);
    EXPECT_EQ(history.redo()->text, texts[3]);
    EXPECT_EQ(history.redo()->text, texts[3] + QStringLiteral("!"));
}
