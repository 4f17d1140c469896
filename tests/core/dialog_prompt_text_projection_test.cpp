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
