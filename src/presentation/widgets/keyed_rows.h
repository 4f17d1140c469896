// Brings a list model's rows to a new list by key: removes, moves, inserts
// and changes rows, so views keep their delegates and scroll positions (a
// model reset would rebuild them all and flicker).
#pragma once

#include <QtCore/QAbstractItemModel>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <iterator>
#include <utility>
#include <vector>

namespace corvane {

// Model must expose beginInsertRows & co. to this helper (declare it a friend
// or call it from inside the model). KeyOf gives a row's key (a QString).
// A model with rowReplaced(row, before, after) hears of each changed row
// with its old value, after the new one is in place (to announce only the
// roles that changed); rows it was told of keep their indexes while the
// helper goes on, since later steps only touch rows after them.
// Linear in the rows for the usual changes (a first fill, rows added or gone,
// a row edited, one row moved up or down): runs of rows that go or arrive together are one removal or
// one insertion, so a list of thousands fills in one step.
template<typename Model, typename Row, typename KeyOf>
void applyKeyedRows(Model& model, std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf)
{
    // A first fill and a clearing are one step each, without a key set
    // (hashing a thousand keys costs more than the rest of the step).
    if (rows.empty() || next.empty()) {
        if (!rows.empty()) {
            model.beginRemoveRowsFor(0, int(rows.size()) - 1);
            rows.clear();
            model.endRemoveRowsFor();
        } else if (!next.empty()) {
            model.beginInsertRowsFor(0, int(next.size()) - 1);
            rows = std::move(next);
            model.endInsertRowsFor();
        }
        return;
    }
    QSet<QString> nextKeys;
    nextKeys.reserve(qsizetype(next.size()));
    for (const Row& row : next) {
        nextKeys.insert(keyOf(row));
    }
    // Rows whose key is gone, from the end so indexes stay valid.
    for (int last = int(rows.size()) - 1; last >= 0;) {
        if (nextKeys.contains(keyOf(rows[size_t(last)]))) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !nextKeys.contains(keyOf(rows[size_t(first - 1)]))) {
            --first;
        }
        model.beginRemoveRowsFor(first, last);
        rows.erase(rows.begin() + first, rows.begin() + last + 1);
        model.endRemoveRowsFor();
        last = first - 1;
    }
    QSet<QString> present;
    present.reserve(qsizetype(rows.size()));
    for (const Row& row : rows) {
        present.insert(keyOf(row));
    }
    for (int i = 0; i < int(next.size());) {
        if (!present.contains(keyOf(next[size_t(i)]))) {
            int end = i + 1;
            while (end < int(next.size()) && !present.contains(keyOf(next[size_t(end)]))) {
                ++end;
            }
            model.beginInsertRowsFor(i, end - 1);
            rows.insert(rows.begin() + i, std::make_move_iterator(next.begin() + i),
                        std::make_move_iterator(next.begin() + end));
            model.endInsertRowsFor();
            i = end;
            continue;
        }
        const QString key = keyOf(next[size_t(i)]);
        int found = i;
        while (found < int(rows.size()) && keyOf(rows[size_t(found)]) != key) {
            ++found;
        }
        if (found == int(rows.size())) {
            // A key repeated in next: its row was placed already.
            model.beginInsertRowsFor(i, i);
            rows.insert(rows.begin() + i, std::move(next[size_t(i)]));
            model.endInsertRowsFor();
            ++i;
            continue;
        }
        if (found == i + 1) {
            // The row at i went further down (the next key is right after
            // it): one move, rather than one for every row it passes.
            const QString away = keyOf(rows[size_t(i)]);
            int to = i + 1;
            for (int k = i; k < int(next.size()) && to < int(rows.size()); ++k) {
                const QString nextKey = keyOf(next[size_t(k)]);
                if (nextKey == away) {
                    break;
                }
                if (nextKey == keyOf(rows[size_t(to)])) {
                    ++to;
                }
            }
            model.beginMoveRowsFor(i, to - 1);
            Row moved = std::move(rows[size_t(i)]);
            rows.erase(rows.begin() + i);
            rows.insert(rows.begin() + (to - 1), std::move(moved));
            model.endMoveRowsFor();
            continue;
        }
        if (found != i) {
            model.beginMoveRowsFor(found, i);
            Row moved = std::move(rows[size_t(found)]);
            rows.erase(rows.begin() + found);
            rows.insert(rows.begin() + i, std::move(moved));
            model.endMoveRowsFor();
        }
        if (!(rows[size_t(i)] == next[size_t(i)])) {
            if constexpr (requires(const Row& row) { model.rowReplaced(i, row, row); }) {
                // The model names the roles that changed, from both values.
                Row before = std::exchange(rows[size_t(i)], std::move(next[size_t(i)]));
                model.rowReplaced(i, before, rows[size_t(i)]);
            } else {
                rows[size_t(i)] = std::move(next[size_t(i)]);
                model.rowChanged(i);
            }
        }
        ++i;
    }
}

// The hooks applyKeyedRows calls, for a QAbstractListModel subclass.
class KeyedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void beginRemoveRowsFor(int first, int last) { beginRemoveRows({}, first, last); }
    void endRemoveRowsFor() { endRemoveRows(); }
    void beginInsertRowsFor(int first, int last) { beginInsertRows({}, first, last); }
    void endInsertRowsFor() { endInsertRows(); }
    // Moves one row from `from` so that it ends up at `to`.
    void beginMoveRowsFor(int from, int to) { beginMoveRows({}, from, from, {}, to > from ? to + 1 : to); }
    void endMoveRowsFor() { endMoveRows(); }
    void rowChanged(int row) { emit dataChanged(index(row), index(row)); }
};

}  // namespace corvane
