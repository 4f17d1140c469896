// Applying a new list by key: every transition ends at the new list with the
// model's signals consistent (QAbstractItemModelTester aborts on any inconsistency), rows that
// arrive or go together do so in one step, and a row is never reset.
#include "presentation/widgets/keyed_rows.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>

namespace corvane {
namespace {

// The key says which row it is and the value what it shows. Equality covers both, so a comparison
// of lists also catches a row that kept its place but missed its new value.
struct Row {
    QString key;
    QString value;
    bool operator==(const Row&) const = default;
};

// The smallest model that applyKeyedRows can work on; rows is the storage that both data() and the
// update use, and it is public so that tests can compare it.
class RowModel : public KeyedListModel {
public:
    // A flat list: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return index.isValid() && role == Qt::DisplayRole ? QVariant(rows[size_t(index.row())].value) : QVariant();
    }
    // Takes its list by value, so a test can go on editing and reapplying its own copy.
    void apply(std::vector<Row> next)
    {
        applyKeyedRows(*this, rows, std::move(next), [](const Row& row) { return row.key; });
    }
    std::vector<Row> rows;
};

// "a b c" -> rows whose value is their key; "a=x" gives a row a of value x.
std::vector<Row> rowsOf(const QString& text)
{
    std::vector<Row> rows;
    // Skipping empty parts makes "" an empty list instead of one row with an empty key.
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(QLatin1Char('='));
        rows.push_back({parts[0], parts.value(1, parts[0])});
    }
    return rows;
}

TEST(KeyedRows, EveryTransitionEndsAtTheNewListWithoutAReset)
{
    struct Case {
        const char* from;
        const char* to;
        int insertions;
        int removals;
    };
    // The numbers count signals, not rows. Going from "a b c d e" to "a c e" takes two removals
    // because b and d are not neighbours, while x and y in "a x y b c z" arrive in one insertion
    // and z in a second. Pure reorderings expect 0 and 0, since a row that moves must not be
    // removed and inserted again. "a a b" covers a repeated key.
    const Case cases[] = {
        {"", "a b c", 1, 0},
        {"a b c", "", 0, 1},
        {"a b c d e", "a c e", 0, 2},
        {"a b c", "c b a", 0, 0},
        {"a b c", "a x y b c z", 2, 0},
        {"a b c d", "d x a", 1, 1},
        {"a b c", "a b=edited c", 0, 0},
        {"a b", "a a b", 1, 0},
        {"a b c d e", "b c d a e", 0, 0},
        {"a b c d e", "b x c a e", 1, 1},
        {"a b c d", "b a d c", 0, 0},
        {"a b c d e", "e b c d a", 0, 0},
    };
    for (const Case& c : cases) {
        RowModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.apply(rowsOf(QString::fromLatin1(c.from)));
        // The spies start after the first apply, so they count only the transition; the tester is
        // attached before it and watches both.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.apply(rowsOf(QString::fromLatin1(c.to)));
        EXPECT_EQ(model.rows, rowsOf(QString::fromLatin1(c.to))) << c.from << " -> " << c.to;
        EXPECT_EQ(inserted.count(), c.insertions) << c.from << " -> " << c.to;
        EXPECT_EQ(removed.count(), c.removals) << c.from << " -> " << c.to;
        EXPECT_EQ(reset.count(), 0);
    }
}

TEST(KeyedRows, AnEditedRowIsOneChangeAndAThousandNewRowsOneInsertion)
{
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<Row> many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back({QString::number(i), QString::number(i)});
    }
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.apply(many);
    ASSERT_EQ(inserted.count(), 1);
    // Argument 2 of rowsInserted is the last new row, inclusive, so 999 means that all thousand
    // came in a single range.
    EXPECT_EQ(inserted.first().at(2).toInt(), 999);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    many[500].value = QStringLiteral("edited");
    model.apply(many);
    ASSERT_EQ(changed.count(), 1);
    // Argument 0 of dataChanged is the top left index of the changed range.
    EXPECT_EQ(changed.first().at(0).toModelIndex().row(), 500);
    EXPECT_EQ(model.data(model.index(500), Qt::DisplayRole).toString(), QStringLiteral("edited"));
}

TEST(KeyedRows, ARowMovingUpOrDownPastManyRowsIsOneMove)
{
    RowModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<Row> many;
    for (int i = 0; i < 1000; ++i) {
        many.push_back({QString::number(i), QString::number(i)});
    }
    model.apply(many);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    // The 939 rows from 11 to 949 each shift up by one, yet only the row that really travelled may
    // be reported as moved.
    std::rotate(many.begin() + 10, many.begin() + 11, many.begin() + 950);  // row 10 goes down to 949
    model.apply(many);
    EXPECT_EQ(model.rows, many);
    EXPECT_EQ(moved.count(), 1);
    // Rotating about the last element brings it to the front of the range and pushes the rest
    // down, which restores the first order.
    std::rotate(many.begin() + 10, many.begin() + 949, many.begin() + 950);  // and back up
    model.apply(many);
    EXPECT_EQ(model.rows, many);
    // The spy keeps counting across both applies, so 2 means one move for each direction.
    EXPECT_EQ(moved.count(), 2);
}

}  // namespace
}  // namespace corvane
