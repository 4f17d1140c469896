// The order of the conversation lists by conflict pack: a conversation and
// the conflict copies sync made of it form one pack. Packs sort by pin,
// highest priority, latest activity, latest update and key; inside a pack the
// original comes first, then the copies by age. Works on any read model with
// the list fields (ConversationListFields).
#pragma once

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <algorithm>
#include <vector>

namespace corvane {

namespace conflict_pack_detail {

template<typename Model>
QString packId(const Model& row)
{
    return row.conflictGroupId.value_or(row.id);
}

template<typename Model>
qint64 effectiveLastActivityAt(const Model& row)
{
    return row.lastActivityAt > 0 ? row.lastActivityAt : row.updatedAt;
}

template<typename Model>
struct ConversationPack {
    QString key;
    bool anyPinned = false;
    qint64 maxPriority = 1;
    qint64 latestActivityAt = 0;
    qint64 latestUpdatedAt = 0;
};

template<typename Model>
bool isOriginalPackMember(const Model& row)
{
    return !row.conflictGroupId && !row.conflictOriginConversationId;
}

template<typename Model>
bool comparePackMembers(const Model& a, const Model& b)
{
    const bool aOriginal = isOriginalPackMember(a);
    if (aOriginal != isOriginalPackMember(b)) {
        return aOriginal;
    }
    const qint64 aConflictAt = a.conflictCreatedAt.value_or(a.createdAt);
    const qint64 bConflictAt = b.conflictCreatedAt.value_or(b.createdAt);
    if (aConflictAt != bConflictAt) {
        return aConflictAt < bConflictAt;
    }
    if (a.createdAt != b.createdAt) {
        return a.createdAt < b.createdAt;
    }
    return a.id < b.id;
}

template<typename Model>
bool comparePacks(const ConversationPack<Model>& a, const ConversationPack<Model>& b)
{
    if (a.anyPinned != b.anyPinned) {
        return a.anyPinned;
    }
    if (a.maxPriority != b.maxPriority) {
        return a.maxPriority > b.maxPriority;
    }
    if (a.latestActivityAt != b.latestActivityAt) {
        return a.latestActivityAt > b.latestActivityAt;
    }
    if (a.latestUpdatedAt != b.latestUpdatedAt) {
        return a.latestUpdatedAt > b.latestUpdatedAt;
    }
    return a.key < b.key;
}

template<typename Model>
std::vector<Model> sorted(std::vector<Model> rows)
{
    // Packs are found by key and ranked; the rows then sort by their pack's
    // rank and their place in it. Only indices move until the last step, so
    // ten thousand tasks cost no list per pack and one move each.
    std::vector<ConversationPack<Model>> packs;
    std::vector<quint32> packOf(rows.size());
    QHash<QString, quint32> indexByKey;
    indexByKey.reserve(qsizetype(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const Model& row = rows[i];
        QString key = packId(row);
        auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            found = indexByKey.insert(key, quint32(packs.size()));
            packs.push_back(ConversationPack<Model>{std::move(key)});
        }
        ConversationPack<Model>& pack = packs[*found];
        pack.anyPinned = pack.anyPinned || row.pinned;
        pack.maxPriority = std::max(pack.maxPriority, row.priority);
        pack.latestActivityAt = std::max(pack.latestActivityAt, effectiveLastActivityAt(row));
        pack.latestUpdatedAt = std::max(pack.latestUpdatedAt, row.updatedAt);
        packOf[i] = *found;
    }
    std::vector<quint32> packOrder(packs.size());
    for (size_t p = 0; p < packs.size(); ++p) {
        packOrder[p] = quint32(p);
    }
    std::sort(packOrder.begin(), packOrder.end(),
              [&packs](quint32 a, quint32 b) { return comparePacks(packs[a], packs[b]); });
    std::vector<quint32> rank(packs.size());
    for (size_t r = 0; r < packOrder.size(); ++r) {
        rank[packOrder[r]] = quint32(r);
    }
    std::vector<quint32> order(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        order[i] = quint32(i);
    }
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        const quint32 rankA = rank[packOf[a]];
        const quint32 rankB = rank[packOf[b]];
        if (rankA != rankB) {
            return rankA < rankB;
        }
        return comparePackMembers(rows[a], rows[b]);
    });
    // In place, cycle by cycle: a second list of ten thousand rows would
    // touch as many new pages, which costs more than the moves.
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) {
            continue;
        }
        Model held = std::move(rows[start]);
        size_t to = start;
        while (order[to] != start) {
            const size_t from = order[to];
            rows[to] = std::move(rows[from]);
            order[to] = quint32(to);
            to = from;
        }
        rows[to] = std::move(held);
        order[to] = quint32(to);
    }
    return rows;
}

// The pack that starts at rows[begin] of a list in pack order (its members
// are adjacent): its order fields, with no members; `end` is past its last.
template<typename Model>
ConversationPack<Model> packAt(const std::vector<Model>& rows, size_t begin, size_t& end)
{
    ConversationPack<Model> pack{packId(rows[begin])};
    end = begin;
    while (end < rows.size() && (end == begin || packId(rows[end]) == pack.key)) {
        const Model& row = rows[end];
        pack.anyPinned = pack.anyPinned || row.pinned;
        pack.maxPriority = std::max(pack.maxPriority, row.priority);
        pack.latestActivityAt = std::max(pack.latestActivityAt, effectiveLastActivityAt(row));
        pack.latestUpdatedAt = std::max(pack.latestUpdatedAt, row.updatedAt);
        ++end;
    }
    return pack;
}

}  // namespace conflict_pack_detail

template<typename Model>
std::vector<Model> sortByConflictPacks(std::vector<Model> rows)
{
    return conflict_pack_detail::sorted(std::move(rows));
}

// What sortByConflictPacks gives for the rows of `sorted` (already in pack
// order) without those whose ids are in `leaving`, plus `arriving` (each in
// place of a row of the same id): only the packs that lose or gain a row are
// sorted again, the others keep their runs and are merged with them in one
// pass, so a few changed rows cost a copy of the list rather than its sort.
template<typename Model>
std::vector<Model> resortConflictPacks(const std::vector<Model>& sorted, const QSet<QString>& leaving,
                                       std::vector<Model> arriving)
{
    using namespace conflict_pack_detail;
    // By id: 1 the row leaves (or is replaced), 2 its pack is sorted again.
    QHash<QString, int> marks;
    marks.reserve(leaving.size() + qsizetype(arriving.size()) * 2);
    for (const QString& id : leaving) {
        marks[id] |= 1;
    }
    for (const Model& row : arriving) {
        marks[row.id] |= 1;
        marks[packId(row)] |= 2;
    }
    const auto markOf = [&marks](const QString& key) { return marks.isEmpty() ? 0 : marks.value(key, 0); };
    std::vector<char> leaves(sorted.size(), 0);
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (markOf(sorted[i].id) & 1) {
            leaves[i] = 1;
            marks[packId(sorted[i])] |= 2;
        }
    }
    // The rows of the packs sorted again that stay, beside the arriving ones.
    std::vector<Model> regrouped = std::move(arriving);
    std::vector<char> kept(sorted.size(), 0);
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (leaves[i]) {
            continue;
        }
        const Model& row = sorted[i];
        if (markOf(row.conflictGroupId ? *row.conflictGroupId : row.id) & 2) {
            regrouped.push_back(row);
        } else {
            kept[i] = 1;
        }
    }
    const std::vector<Model> fresh = conflict_pack_detail::sorted(std::move(regrouped));

    std::vector<Model> result;
    result.reserve(sorted.size() + fresh.size());
    // The kept packs are runs of `sorted` with every member kept: a pack is
    // kept or sorted again whole.
    size_t k = 0;
    size_t f = 0;
    while (k < sorted.size() && !kept[k]) {
        ++k;
    }
    while (k < sorted.size() && f < fresh.size()) {
        size_t keptEnd = 0;
        size_t freshEnd = 0;
        const ConversationPack<Model> keptPack = packAt(sorted, k, keptEnd);
        const ConversationPack<Model> freshPack = packAt(fresh, f, freshEnd);
        if (comparePacks(freshPack, keptPack)) {
            result.insert(result.end(), fresh.begin() + qsizetype(f), fresh.begin() + qsizetype(freshEnd));
            f = freshEnd;
        } else {
            result.insert(result.end(), sorted.begin() + qsizetype(k), sorted.begin() + qsizetype(keptEnd));
            k = keptEnd;
            while (k < sorted.size() && !kept[k]) {
                ++k;
            }
        }
    }
    for (; k < sorted.size(); ++k) {
        if (kept[k]) {
            result.push_back(sorted[k]);
        }
    }
    result.insert(result.end(), fresh.begin() + qsizetype(f), fresh.end());
    return result;
}

}  // namespace corvane
