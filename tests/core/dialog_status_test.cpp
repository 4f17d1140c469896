/*
 * Pins down how dialog status texts are interpreted: their fixed order, label, rank, color and
 * successor, and the one status that sums up a list. Statuses are plain strings, so the tests
 * cover both the five known texts and texts outside that set. Rank links the two halves, because
 * summarize picks by it and unknown texts share the rank of OPEN.
 */
#include "core/dialog_status.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

QString u16(std::u16string_view text)
{
    // The length is passed along because a string view need not end in a null character.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

TEST(DialogStatus, KnownStatusTable)
{
    EXPECT_EQ(DialogStatus::canonicalOrder(),
              (QStringList{"DRAFT", "OPEN", "EXECUTING", "DONE", "REJECTED"}));
    struct Row {
        QString status;
        QString label;
        int rank;
        quint32 color;
        QString next;
    };
    // Rank is not the canonical position: EXECUTING comes third in that order but has rank 0. The
    // next column forms a ring, with REJECTED leading back to DRAFT.
    const std::vector<Row> rows = {
        {"DRAFT", "Draft", 2, 0xFF4B5563, "OPEN"},
        {"OPEN", "Open", 1, 0xFF2563EB, "EXECUTING"},
        {"EXECUTING", "Executing", 0, 0xFFEAB308, "DONE"},
        {"DONE", "Done", 3, 0xFF167A45, "REJECTED"},
        {"REJECTED", "Rejected", 4, 0xFFDC2626, "DRAFT"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status.toStdString());
        EXPECT_TRUE(DialogStatus::isKnown(row.status));
        EXPECT_EQ(DialogStatus::displayLabel(row.status), row.label);
        EXPECT_EQ(DialogStatus::precedenceRank(row.status), row.rank);
        EXPECT_EQ(DialogStatus::colorOf(row.status), row.color);
        EXPECT_EQ(DialogStatus::next(row.status), row.next);
    }
}

TEST(DialogStatus, UnknownTextsActAsOpenWhereAnAnswerIsNeeded)
{
    // Matching is case-sensitive, so "done" is unknown although "DONE" is known.
    for (const QString& status : {QStringLiteral("done"), QStringLiteral("draft"), QString(), QStringLiteral("IN_REVIEW")}) {
        SCOPED_TRACE(status.toStdString());
        EXPECT_FALSE(DialogStatus::isKnown(status));
        EXPECT_EQ(DialogStatus::canonicalIndex(status), std::nullopt);
        EXPECT_EQ(DialogStatus::precedenceRank(status), 1);
        EXPECT_EQ(DialogStatus::colorOf(status), 0xFF2563EBu);
        // An unknown text moves to OPEN itself, not to EXECUTING, the successor of OPEN.
        EXPECT_EQ(DialogStatus::next(status), QStringLiteral("OPEN"));
    }
}

TEST(DialogStatus, SummarizeTakesTheFirstTextOfTheLowestRank)
{
    // "done" and "OPEN" both rank 1, so whichever comes first wins and is returned as written. The
    // empty text also ranks 1 and so beats DRAFT with 2; an empty list gives DRAFT.
    const std::vector<std::pair<QStringList, QString>> cases = {
        {{}, "DRAFT"},
        {{"DONE", "REJECTED"}, "DONE"},
        {{"REJECTED", "DRAFT", "OPEN"}, "OPEN"},
        {{"DONE", "EXECUTING", "OPEN"}, "EXECUTING"},
        {{"done", "OPEN"}, "done"},
        {{"OPEN", "done"}, "OPEN"},
        {{"done", "EXECUTING"}, "EXECUTING"},
        {{"REJECTED"}, "REJECTED"},
        {{"DRAFT", "DONE", "DRAFT"}, "DRAFT"},
        {{"", "DRAFT"}, ""},
    };
    for (const auto& [statuses, expected] : cases) {
        EXPECT_EQ(DialogStatus::summarize(statuses), expected) << statuses.join(',').toStdString();
    }
}

TEST(DialogStatus, LabelOfAnUnknownTextIsBuiltFromItsWords)
{
    // Underscores and white space, Unicode blanks included, separate words, and runs of them count
    // once. A text without any word comes back unchanged.
    const std::vector<std::pair<QString, QString>> cases = {
        {"IN_REVIEW", "In Review"},
        {u16(u"waiting  for_input"), "Waiting For Input"},
        {"done", "Done"},
        {"__x__", "X"},
        {u16(u"a\u00A0b\u3000c\u2028d"), "A B C D"},
        {u16(u"\u00E9TAT"), u16(u"\u00C9tat")},
        {u16(u"\U00010428AB"), u16(u"\U00010400ab")},  // first letter outside the basic plane
        {"", ""},
        {"__", "__"},
        {u16(u" _\t"), u16(u" _\t")},
    };
    for (const auto& [status, expected] : cases) {
        EXPECT_EQ(DialogStatus::displayLabel(status), expected) << status.toStdString();
    }
}
