// Brings a list model's rows to a new list by key: removes, moves, inserts
// and changes rows one by one, so views keep their delegates and scroll
// positions (a model reset would rebuild them all and flicker).
#pragma once

#include <QtCore/QAbstractItemModel>

#include <algorithm>
#include <vector>

namespace corvane {

// Model must expose beginInsertRows & co. to this helper (declare it a friend
// or call it from inside the model). KeyOf gives a row's key.
template<typename Model, typename Row, typename KeyOf>
void applyKeyedRows(Model& model, std::vector<Row>& rows, std::vector<Row> next, KeyOf keyOf)
{
    // Rows whose key is gone, from the end so indexes stay valid.
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        const auto key = keyOf(rows[size_t(i)]);
        const bool kept = std::any_of(next.begin(), next.end(), [&](const Row& row) { return keyOf(row) == key; });
        if (!kept) {
            model.beginRemoveRowsFor(i, i);
            rows.erase(rows.begin() + i);
            model.endRemoveRowsFor();
        }
    }
    for (int i = 0; i < int(next.size()); ++i) {
        const auto key = keyOf(next[size_t(i)]);
        int found = -1;
        for (int j = i; j < int(rows.size()); ++j) {
            if (keyOf(rows[size_t(j)]) == key) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            model.beginInsertRowsFor(i, i);
            rows.insert(rows.begin() + i, next[size_t(i)]);
            model.endInsertRowsFor();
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
            rows[size_t(i)] = next[size_t(i)];
            model.rowChanged(i);
        }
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
