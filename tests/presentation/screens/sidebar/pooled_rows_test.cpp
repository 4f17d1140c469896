// Rows in chunks that never move: growth keeps every row where it is, a
// removed row's slot is emptied and taken by the next row, and the order
// reads like a vector's.
#include "presentation/screens/sidebar/pooled_rows.h"

#include <gtest/gtest.h>

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <algorithm>
#include <set>

using namespace corvane;

namespace {

using Rows = PooledRows<QString, 4>;

QStringList values(const Rows& rows)
{
    return QStringList(rows.begin(), rows.end());
}

void append(Rows& rows, const QStringList& texts, size_t at)
{
    QStringList copy = texts;
    rows.insert(at, size_t(copy.size()), [&copy](size_t k) -> QString& { return copy[qsizetype(k)]; });
}

}  // namespace

TEST(PooledRows, GrowthMovesNoRowAndFreedSlotsAreTakenAgain)
{
    Rows rows;
    append(rows, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 0);
    const QString* a = &rows[0];
    const QString* c = &rows[2];
    // Past two chunk ends, in front of the rows there.
    append(rows, {QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3"), QStringLiteral("x4"),
                  QStringLiteral("x5"), QStringLiteral("x6")},
           1);
    EXPECT_EQ(values(rows), QStringList({"a", "x1", "x2", "x3", "x4", "x5", "x6", "b", "c"}));
    EXPECT_EQ(&rows[0], a);
    EXPECT_EQ(&rows[8], c);
    EXPECT_EQ(rows.capacity(), 12u);

    // A run across a chunk's end goes: its slots are emptied at once and the
    // next rows take them (no new chunk).
    std::set<const QString*> freed;
    for (size_t i = 2; i < 6; ++i) freed.insert(&rows[i]);
    rows.erase(2, 6);
    EXPECT_EQ(values(rows), QStringList({"a", "x1", "x6", "b", "c"}));
    for (const QString* slot : freed) EXPECT_TRUE(slot->isNull());
    append(rows, {QStringLiteral("y1"), QStringLiteral("y2"), QStringLiteral("y3"), QStringLiteral("y4")}, 5);
    EXPECT_EQ(rows.capacity(), 12u);
    for (size_t i = 5; i < 9; ++i) EXPECT_TRUE(freed.count(&rows[i])) << i;
    EXPECT_EQ(values(rows), QStringList({"a", "x1", "x6", "b", "c", "y1", "y2", "y3", "y4"}));

    // The order is rearranged through its pointers; iterators see it.
    std::reverse(rows.order().begin(), rows.order().end());
    EXPECT_EQ(rows.front(), QStringLiteral("y4"));
    EXPECT_EQ(rows.back(), QStringLiteral("a"));
    EXPECT_EQ(std::find(rows.begin(), rows.end(), QStringLiteral("c")) - rows.begin(), 4);
    EXPECT_EQ(rows.end() - rows.begin(), 9);
    rows.clear();
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(rows.capacity(), 12u);
}
