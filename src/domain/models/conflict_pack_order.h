// The order of the conversation lists by conflict pack: a conversation and
// the conflict copies sync made of it form one pack. Packs sort by pin,
// highest priority, latest activity, latest update and key; inside a pack the
// original comes first, then the copies by age. Works on any read model with
// the list fields (ConversationListFields).
#pragma once

#include <QtCore/QString>

#include <algorithm>
#include <map>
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
    std::vector<Model> members;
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
    std::vector<ConversationPack<Model>> packs;
    std::map<QString, size_t> indexByKey;
    for (Model& row : rows) {
        const QString key = packId(row);
        auto [found, inserted] = indexByKey.try_emplace(key, packs.size());
        if (inserted) {
            packs.push_back(ConversationPack<Model>{key, {}});
        }
        ConversationPack<Model>& pack = packs[found->second];
        pack.anyPinned = pack.anyPinned || row.pinned;
        pack.maxPriority = std::max(pack.maxPriority, row.priority);
        pack.latestActivityAt = std::max(pack.latestActivityAt, effectiveLastActivityAt(row));
        pack.latestUpdatedAt = std::max(pack.latestUpdatedAt, row.updatedAt);
        pack.members.push_back(std::move(row));
    }
    std::sort(packs.begin(), packs.end(), comparePacks<Model>);
    std::vector<Model> result;
    result.reserve(rows.size());
    for (ConversationPack<Model>& pack : packs) {
        std::sort(pack.members.begin(), pack.members.end(), comparePackMembers<Model>);
        for (Model& member : pack.members) {
            result.push_back(std::move(member));
        }
    }
    return result;
}

}  // namespace conflict_pack_detail

template<typename Model>
std::vector<Model> sortByConflictPacks(std::vector<Model> rows)
{
    return conflict_pack_detail::sorted(std::move(rows));
}

}  // namespace corvane
