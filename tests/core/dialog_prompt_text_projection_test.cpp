#include "core/dialog_prompt_text_projection.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using Offsets = QList<qsizetype>;
using Ranges = QList<TextRange>;

const QString kSpacedSource = QStringLiteral("  hello \r\n world  ");

}  // namespace

TEST(DialogPromptTextProjection, ExpandedKeepsLineBreaksAndMapsPastLeadingSpace)
{
    const auto projection = DialogPromptTextProjection::fromSource(320, true, kSpacedSource);
    EXPECT_EQ(projection.displayText(), QStringLiteral("hello \n world"));
    // The canonical LF stands for the CR LF pair: its span covers two source units.
    EXPECT_EQ(projection.sourceOffsets(), (Offsets{2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(DialogPromptTextProjection, CollapsedFoldsWhiteSpaceAndMapsBothWays)
{
    const auto projection = DialogPromptTextProjection::fromSource(320, false, kSpacedSource);
    EXPECT_EQ(projection.displayText(), QStringLiteral("hello world"));
    EXPECT_EQ(projection.sourceOffsets(), (Offsets{2, 3, 4, 5, 6, 7, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(projection.sourceRangeForDisplayRange({5, 6}), (TextRange{7, 11}));
    EXPECT_EQ(projection.sourceRangeForDisplayRange({6, 11}), (TextRange{11, 16}));
    EXPECT_EQ(projection.sourceRangeForDisplayRange({3, 3}), (TextRange{5, 5}));
    // The CR LF pair alone shows as the one space that folded it.
    EXPECT_EQ(projection.displayRangesForSourceRange({8, 10}), (Ranges{{5, 6}}));
    EXPECT_TRUE(projection.canDisplaySourceRange({8, 10}));
    // Source "lo \r\n wo" spans two display runs joined by the space: one range.
    EXPECT_EQ(projection.displayRangesForSourceRange({5, 13}), (Ranges{{3, 8}}));
    EXPECT_TRUE(projection.displayRangesForSourceRange({4, 4}).isEmpty());
}

TEST(DialogPromptTextProjection, CutTextEndsInThreeDotsThatStandForNothing)
{
    const QString source(400, QLatin1Char('x'));
    const auto projection = DialogPromptTextProjection::fromSource(320, false, source);
    EXPECT_EQ(projection.displayText(), QString(317, QLatin1Char('x')) + QStringLiteral("..."));
    EXPECT_EQ(projection.sourceOffsets().size(), 321);
    EXPECT_EQ(projection.sourceRangeForDisplayRange({317, 320}), (TextRange{317, 317}));
    EXPECT_TRUE(projection.displayRangesForSourceRange({350, 360}).isEmpty());
    EXPECT_FALSE(projection.canDisplaySourceRange({350, 360}));
    // A range crossing the cut reaches into the dots, which stand at the cut, yet is not all shown.
    EXPECT_EQ(projection.displayRangesForSourceRange({310, 330}), (Ranges{{310, 320}}));
    EXPECT_FALSE(projection.canDisplaySourceRange({310, 330}));
    EXPECT_TRUE(projection.canDisplaySourceRange({310, 317}));

    // A CR LF run at the cut folds to one space that maps past the whole run.
    const QString spaced = QString(316, QLatin1Char('x')) + QStringLiteral(" \r\n ") + QString(5000, QLatin1Char('y'));
    const auto atCut = DialogPromptTextProjection::fromSource(320, false, spaced);
    EXPECT_EQ(atCut.displayText(), QString(316, QLatin1Char('x')) + QStringLiteral(" ..."));
    EXPECT_EQ(atCut.sourceOffsets().mid(316), (Offsets{316, 320, 320, 320, 320}));
    EXPECT_EQ(atCut.displayRangesForSourceRange({316, 320}), (Ranges{{316, 317}}));
}

TEST(DialogPromptTextProjection, EmptyAndBlankSourcesShowNothing)
{
    struct Case {
        QString source;
        qsizetype mapsTo;
    };
    for (const Case& c : {Case{QString(), 0}, Case{QStringLiteral(" \r\n\t\u3000"), 5}}) {
        for (bool expanded : {false, true}) {
            const auto projection = DialogPromptTextProjection::fromSource(320, expanded, c.source);
            EXPECT_TRUE(projection.displayText().isEmpty());
            EXPECT_EQ(projection.sourceTextOffsetForDisplayOffset(0), c.mapsTo);
            EXPECT_EQ(projection.sourceTextOffsetForDisplayOffset(7), c.mapsTo);
            EXPECT_TRUE(projection.displayRangesForSourceRange({0, 1}).isEmpty());
        }
    }
}

TEST(DialogPromptTextProjection, SearchProjectionNeverCutsAndOffsetsClamp)
{
    QString source;
    for (int i = 0; i < 2000; ++i) {
        source += QStringLiteral("word ");
    }
    const auto projection = DialogPromptTextProjection::collapsedSearchProjection(source);
    EXPECT_EQ(projection.displayText(), source.trimmed());
    EXPECT_EQ(projection.sourceTextOffsetForDisplayOffset(-5), 0);
    EXPECT_EQ(projection.sourceTextOffsetForDisplayOffset(1'000'000), source.size() - 1);
    // A lone CR is kept and folds as white space like any other.
    EXPECT_EQ(DialogPromptTextProjection::collapsedSearchProjection(QStringLiteral("a\rb")).displayText(),
              QStringLiteral("a b"));
}

// Every source range of a table of texts (pairs of UTF-16 units, line breaks
// of both kinds, folded runs, the cut) against the rule itself: the display
// positions whose source span meets the range, as one run.
TEST(DialogPromptTextProjection, DisplayRangesMatchTheSpansTheyMeetForEveryRange)
{
    auto expected = [](const DialogPromptTextProjection& p, const TextRange& r) {
        Ranges ranges;
        const Offsets& o = p.sourceOffsets();
        for (qsizetype i = 0; i < p.displayText().size(); ++i) {
            if (o[i] < r.end && r.start < o[i + 1]) {
                if (!ranges.isEmpty() && ranges.last().end == i) {
                    ranges.last().end = i + 1;
                } else {
                    ranges << TextRange{i, i + 1};
                }
            }
        }
        return ranges;
    };
    const QString smile = QStringLiteral("\U0001F600");
    const QList<QString> sources = {
        QStringLiteral("a") + smile + QStringLiteral(" b\r\n\r\nc\u00E9\u65E5\u672C  "),
        QStringLiteral("\t\u3000 x \r y\n\nz\u00A0\u00A0w \r\n"),
        smile + smile + QStringLiteral("\r\n") + smile,
        QString(318, QLatin1Char('x')) + QStringLiteral(" \r\n ") + smile + QString(40, QLatin1Char('y')),
        QString(316, QLatin1Char('q')) + smile + smile + QString(30, QLatin1Char('z')),
    };
    for (const QString& source : sources) {
        for (const bool expanded : {false, true}) {
            const auto projection = DialogPromptTextProjection::fromSource(320, expanded, source);
            // The long texts are all alike before the cut: their ranges start near it.
            for (qsizetype start = source.size() > 300 ? 300 : 0; start <= source.size() + 1; ++start) {
                for (qsizetype end = start + 1; end <= source.size() + 2; ++end) {
                    ASSERT_EQ(projection.displayRangesForSourceRange({start, end}), expected(projection, {start, end}))
                        << qPrintable(source.left(12)) << " expanded " << expanded << " range " << start << "-" << end;
                }
            }
        }
    }
    // A pair of UTF-16 units shows whole, and a match on it maps back whole.
    const auto folded = DialogPromptTextProjection::fromSource(320, false, sources[0]);
    EXPECT_EQ(folded.displayText(), QStringLiteral("a") + smile + QStringLiteral(" b c\u00E9\u65E5\u672C"));
    EXPECT_EQ(folded.displayRangesForSourceRange({1, 3}), (Ranges{{1, 3}}));
    EXPECT_EQ(folded.displayRangesForSourceRange({4, 9}), (Ranges{{4, 6}}));
    EXPECT_EQ(folded.sourceRangeForDisplayRange({5, 7}), (TextRange{5, 10}));
    // Expanded, each CR LF pair is one line break standing for both units.
    const auto lines = DialogPromptTextProjection::fromSource(320, true, sources[0]);
    EXPECT_EQ(lines.displayText(), QStringLiteral("a") + smile + QStringLiteral(" b\n\nc\u00E9\u65E5\u672C"));
    EXPECT_EQ(lines.displayRangesForSourceRange({6, 7}), (Ranges{{5, 6}}));
    EXPECT_EQ(lines.displayRangesForSourceRange({5, 10}), (Ranges{{5, 8}}));
}
