/*
 * Holds the board's view (modes, filter, query, last selected task, scroll offsets, collapsed
 * groups) as a value and converts it to and from JSON. fromJson, copyWith and, through copyWith,
 * the withCurrent methods all end in the constructor, which brings the lists into one normal form
 * that comparing and writing rely on. Offsets and collapsed groups are filed under a layout key,
 * the column ones also under a column id, so each pairing of modes keeps its own positions. A
 * missing entry means offset 0 or nothing collapsed, and such defaults are not stored.
 */
#include "presentation/kanban/conversation_kanban_view_state.h"

#include "core/dialog_status.h"
#include "core/utils/text_normalizer.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Searches from the front and returns null for a missing key. The pointer leads into the list
// itself, so it must not be used after the list changes or goes away.
template<typename T>
const T* findIn(const KanbanKeyedList<T>& list, const QString& key)
{
    for (const auto& [k, v] : list) {
        if (k == key) {
            return &v;
        }
    }
    return nullptr;
}

// Sets or (with no value) removes one entry, keeping the others' order.
template<typename T>
KanbanKeyedList<T> withEntry(KanbanKeyedList<T> list, const QString& key, std::optional<T> value)
{
    // The list came in by value, so the edit never reaches the state it was copied from.
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == key; });
    if (!value) {
        if (found != list.end()) {
            list.erase(found);
        }
    } else if (found != list.end()) {
        found->second = std::move(*value);
    } else {
        list.emplace_back(key, std::move(*value));
    }
    return list;
}

// Order is ignored: x=1, y=2 equals y=2, x=1. Equal sizes plus finding each key of a in b is
// enough only because keys do not repeat, which put ensures for the lists of a state.
template<typename T, typename Equal>
bool sameEntries(const KanbanKeyedList<T>& a, const KanbanKeyedList<T>& b, Equal equal)
{
    if (a.size() != b.size()) {
        return false;
    }
    return std::all_of(a.begin(), a.end(), [&](const auto& entry) {
        const T* other = findIn(b, entry.first);
        return other && equal(entry.second, *other);
    });
}

bool sameOffsets(const KanbanOffsets& a, const KanbanOffsets& b)
{
    return sameEntries(a, b, [](double x, double y) { return x == y; });
}

// Zero is left out because a missing entry already reads as 0. NaN must stay out as well: it is
// not equal to itself, so a state holding it would differ from its own copy.
bool usableOffset(double value)
{
    return std::isfinite(value) && value > 0;
}

// A repeated key keeps its first place and its last value, like a map.
template<typename T>
void put(KanbanKeyedList<T>& list, const QString& key, T value)
{
    // The entries a=1, b=2, a=3 put in turn give a=3, b=2.
    for (auto& entry : list) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    list.emplace_back(key, std::move(value));
}

KanbanOffsets keptOffsets(const KanbanOffsets& offsets)
{
    KanbanOffsets kept;
    for (const auto& [key, value] : offsets) {
        if (usableOffset(value)) {
            put(kept, key, value);
        }
    }
    return kept;
}

// std::unique drops only neighbouring repeats, hence the sort first: b, a, b becomes a, b. The
// fixed order also lets operator== compare two id lists element by element and ignore the order in
// which groups were collapsed.
QStringList sortedUnique(QStringList ids)
{
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Whole numbers are accepted and converted; a string such as "12" is not a number here and gives
// none.
std::optional<double> numberOf(const OrderedJson& value)
{
    if (!value.is_number()) {
        return std::nullopt;
    }
    return value.get<double>();
}

// Bad entries are dropped one by one, not the whole object: with "a" 40, "b" -3 and "c" the text
// "7", only a=40 remains. Anything but an object gives an empty list.
KanbanOffsets offsetsFromJson(const OrderedJson& json)
{
    KanbanOffsets offsets;
    if (!json.is_object()) {
        return offsets;
    }
    for (const auto& [key, value] : json.items()) {
        if (const auto number = numberOf(value); number && usableOffset(*number)) {
            put(offsets, fromJsonString(key), *number);
        }
    }
    return offsets;
}

OrderedJson offsetsToJson(const KanbanOffsets& offsets)
{
    OrderedJson json = OrderedJson::object();
    for (const auto& [key, value] : offsets) {
        json[toJsonString(key)] = value;
    }
    return json;
}

}  // namespace

// The one place where fields are normalized. Callers may hand over repeated keys, unusable
// offsets, unsorted ids or empty inner lists.
ConversationKanbanViewState::ConversationKanbanViewState(ConversationKanbanViewStateFields fields)
    : f_(std::move(fields))
{
    // toJson and operator== dereference the filter without a test, so it must be set from here on.
    if (!f_.statusFilter) {
        f_.statusFilter = ConversationStatusFilter::all();
    }
    f_.horizontalScrollOffsetsByLayout = keptOffsets(f_.horizontalScrollOffsetsByLayout);
    KanbanColumnOffsetsByLayout columns;
    for (const auto& [layout, offsets] : f_.columnScrollOffsetsByLayout) {
        // Tested after cleaning: a layout whose offsets were all dropped goes too. Otherwise a
        // state with an empty layout entry would compare unequal to one without it, though both
        // read as 0.
        if (KanbanOffsets kept = keptOffsets(offsets); !kept.empty()) {
            put(columns, layout, std::move(kept));
        }
    }
    f_.columnScrollOffsetsByLayout = std::move(columns);
    KanbanCollapsedGroupsByLayout collapsed;
    for (const auto& [layout, byColumn] : f_.collapsedGroupIdsByLayout) {
        KanbanCollapsedGroups kept;
        for (const auto& [column, ids] : byColumn) {
            // Pruned at two levels: a column without ids is left out, then a layout without
            // columns.
            if (QStringList sorted = sortedUnique(ids); !sorted.isEmpty()) {
                put(kept, column, std::move(sorted));
            }
        }
        if (!kept.empty()) {
            put(collapsed, layout, std::move(kept));
        }
    }
    f_.collapsedGroupIdsByLayout = std::move(collapsed);
}

// A change that is set replaces its whole field and is not merged with the old one, so callers
// changing one entry pass the complete new list. An unset change keeps the old value; the filter
// therefore cannot be cleared this way, only replaced.
ConversationKanbanViewState ConversationKanbanViewState::copyWith(ConversationKanbanViewStateChanges c) const
{
    ConversationKanbanViewStateFields next = f_;
    if (c.groupingMode) next.groupingMode = *c.groupingMode;
    if (c.orderMode) next.orderMode = *c.orderMode;
    if (c.statusFilter) next.statusFilter = std::move(c.statusFilter);
    if (c.query) next.query = std::move(*c.query);
    if (c.lastSelectedConversationId) next.lastSelectedConversationId = std::move(*c.lastSelectedConversationId);
    if (c.horizontalScrollOffsetsByLayout) next.horizontalScrollOffsetsByLayout = std::move(*c.horizontalScrollOffsetsByLayout);
    if (c.columnScrollOffsetsByLayout) next.columnScrollOffsetsByLayout = std::move(*c.columnScrollOffsetsByLayout);
    if (c.collapsedGroupIdsByLayout) next.collapsedGroupIdsByLayout = std::move(*c.collapsedGroupIdsByLayout);
    return ConversationKanbanViewState(std::move(next));
}

// These keys are saved in the JSON. Changing a mode's name or the colon would leave saved offsets
// and collapsed groups under keys that are no longer looked up.
QString ConversationKanbanViewState::layoutKeyFor(ConversationKanbanGroupingMode grouping,
                                                  ConversationKanbanOrderMode order)
{
    return conversationKanbanGroupingModeName(grouping) + QLatin1Char(':') + conversationKanbanOrderModeName(order);
}

double ConversationKanbanViewState::currentHorizontalScrollOffset() const
{
    const double* offset = findIn(f_.horizontalScrollOffsetsByLayout, currentLayoutKey());
    return offset ? *offset : 0.0;
}

double ConversationKanbanViewState::currentColumnScrollOffset(const QString& columnId) const
{
    const KanbanOffsets* columns = findIn(f_.columnScrollOffsetsByLayout, currentLayoutKey());
    // The column is looked up only when the layout has an entry; a gap at either level gives 0.
    const double* offset = columns ? findIn(*columns, columnId) : nullptr;
    return offset ? *offset : 0.0;
}

QStringList ConversationKanbanViewState::currentCollapsedGroupIds(const QString& columnId) const
{
    const KanbanCollapsedGroups* columns = findIn(f_.collapsedGroupIdsByLayout, currentLayoutKey());
    const QStringList* ids = columns ? findIn(*columns, columnId) : nullptr;
    return ids ? *ids : QStringList{};
}

ConversationKanbanViewState ConversationKanbanViewState::withCurrentHorizontalScrollOffset(double offset) const
{
    // Both 0 and a negative offset remove the entry: -12 becomes 0, and the next read finds
    // nothing and returns 0. NaN passes these tests but is dropped by the constructor.
    const double value = offset < 0 ? 0.0 : offset;
    return copyWith({.horizontalScrollOffsetsByLayout = withEntry<double>(
                         f_.horizontalScrollOffsetsByLayout, currentLayoutKey(),
                         value == 0 ? std::nullopt : std::optional<double>(value))});
}

ConversationKanbanViewState ConversationKanbanViewState::withCurrentColumnScrollOffset(const QString& columnId,
                                                                                     double offset) const
{
    const double value = offset < 0 ? 0.0 : offset;
    // Works on a copy of this layout's columns, so the offsets of other columns and other layouts
    // are carried over unchanged.
    const KanbanOffsets* current = findIn(f_.columnScrollOffsetsByLayout, currentLayoutKey());
    KanbanOffsets inner = withEntry<double>(current ? *current : KanbanOffsets{}, columnId,
                                            value == 0 ? std::nullopt : std::optional<double>(value));
    return copyWith({.columnScrollOffsetsByLayout = withEntry<KanbanOffsets>(
                         f_.columnScrollOffsetsByLayout, currentLayoutKey(),
                         inner.empty() ? std::nullopt : std::optional<KanbanOffsets>(std::move(inner)))});
}

ConversationKanbanViewState ConversationKanbanViewState::withCurrentCollapsedGroupIds(const QString& columnId,
                                                                                    const QStringList& groupIds) const
{
    // Same two-level edit as for column offsets: an empty id list removes the column, and a layout
    // left without columns is removed too.
    const KanbanCollapsedGroups* current = findIn(f_.collapsedGroupIdsByLayout, currentLayoutKey());
    KanbanCollapsedGroups inner =
        withEntry<QStringList>(current ? *current : KanbanCollapsedGroups{}, columnId,
                               groupIds.isEmpty() ? std::nullopt : std::optional<QStringList>(sortedUnique(groupIds)));
    return copyWith({.collapsedGroupIdsByLayout = withEntry<KanbanCollapsedGroups>(
                         f_.collapsedGroupIdsByLayout, currentLayoutKey(),
                         inner.empty() ? std::nullopt : std::optional<KanbanCollapsedGroups>(std::move(inner)))});
}

// Writes the keys that fromJson reads, so a name changed here must change there as well, or the
// saved value falls back to its default.
OrderedJson ConversationKanbanViewState::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json["groupingMode"] = toJsonString(conversationKanbanGroupingModeName(f_.groupingMode));
    json["orderMode"] = toJsonString(conversationKanbanOrderModeName(f_.orderMode));
    OrderedJson statuses = OrderedJson::array();
    for (const QString& status : f_.statusFilter->selectedStatuses()) {
        statuses.push_back(toJsonString(status));
    }
    json["statuses"] = std::move(statuses);
    json["query"] = toJsonString(f_.query);
    // No selection is written as null, which fromJson takes for none because it is not a string.
    json["lastSelectedConversationId"] =
        f_.lastSelectedConversationId ? OrderedJson(toJsonString(*f_.lastSelectedConversationId)) : OrderedJson();
    json["horizontalScrollOffsetsByLayout"] = offsetsToJson(f_.horizontalScrollOffsetsByLayout);
    OrderedJson columns = OrderedJson::object();
    for (const auto& [layout, offsets] : f_.columnScrollOffsetsByLayout) {
        columns[toJsonString(layout)] = offsetsToJson(offsets);
    }
    json["columnScrollOffsetsByLayout"] = std::move(columns);
    OrderedJson collapsed = OrderedJson::object();
    for (const auto& [layout, byColumn] : f_.collapsedGroupIdsByLayout) {
        OrderedJson inner = OrderedJson::object();
        for (const auto& [column, ids] : byColumn) {
            OrderedJson list = OrderedJson::array();
            for (const QString& id : ids) {
                list.push_back(toJsonString(id));
            }
            inner[toJsonString(column)] = std::move(list);
        }
        collapsed[toJsonString(layout)] = std::move(inner);
    }
    json["collapsedGroupIdsByLayout"] = std::move(collapsed);
    return json;
}

// Each member is read on its own, so one damaged value costs only itself and the rest of the view
// survives. Nothing needs cleaning up afterwards, since the constructor does it on return.
ConversationKanbanViewState ConversationKanbanViewState::fromJson(const OrderedJson& json)
{
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_string()) {
            return std::nullopt;
        }
        return fromJsonString(*found);
    };
    // Returns a copy, null when the key is missing. The loops below first bind it to a named
    // constant, because items() refers to the object and a temporary would be gone before the loop
    // ran.
    const auto member = [&](const char* key) {
        const auto found = json.find(key);
        return found == json.end() ? OrderedJson() : *found;
    };
    ConversationKanbanViewStateFields f;
    // Must come before the first use of text or member, which look up keys and so need an object.
    if (!json.is_object()) {
        return ConversationKanbanViewState(std::move(f));
    }
    f.groupingMode = conversationKanbanGroupingModeNamed(text("groupingMode").value_or(QString()))
                         .value_or(ConversationKanbanGroupingMode::status);
    const QString order = text("orderMode").value_or(QString());
    // "priority" is also taken as an order mode, meaning sections by the other dimension. The
    // preferences store passes the text of its older sort key through here as orderMode, so both
    // sources follow this rule. Other unknown names give recent activity.
    f.orderMode = order == QLatin1String("priority")
                      ? ConversationKanbanOrderMode::secondaryGrouping
                      : conversationKanbanOrderModeNamed(order).value_or(ConversationKanbanOrderMode::recentActivity);
    if (const OrderedJson statuses = member("statuses"); statuses.is_array()) {
        QStringList known;
        for (const auto& element : statuses) {
            if (element.is_string() && DialogStatus::isKnown(fromJsonString(element))) {
                known.append(fromJsonString(element));
            }
        }
        // Unknown statuses are skipped: DONE with an unknown name selects DONE alone. If none is
        // known, the filter stays unset and the constructor selects all, so a damaged list does
        // not hide every task.
        if (!known.isEmpty()) {
            f.statusFilter = ConversationStatusFilter::selected(known);
        }
    }
    f.query = text("query").value_or(QString());
    // Trimming serves only the test for a blank id; the id is kept as it was written.
    if (const auto id = text("lastSelectedConversationId"); id && !TextNormalizer::trimmed(*id).isEmpty()) {
        f.lastSelectedConversationId = id;
    }
    f.horizontalScrollOffsetsByLayout = offsetsFromJson(member("horizontalScrollOffsetsByLayout"));
    if (const OrderedJson columns = member("columnScrollOffsetsByLayout"); columns.is_object()) {
        for (const auto& [layout, value] : columns.items()) {
            // A value that is not an object adds an empty list here, which the constructor then
            // removes.
            put(f.columnScrollOffsetsByLayout, fromJsonString(layout), offsetsFromJson(value));
        }
    }
    if (const OrderedJson collapsed = member("collapsedGroupIdsByLayout"); collapsed.is_object()) {
        for (const auto& [layout, byColumn] : collapsed.items()) {
            if (!byColumn.is_object()) {
                continue;
            }
            KanbanCollapsedGroups inner;
            for (const auto& [column, ids] : byColumn.items()) {
                // A column whose value is not an array is skipped without losing its neighbours;
                // inside an array only the strings are kept.
                if (!ids.is_array()) {
                    continue;
                }
                QStringList texts;
                for (const auto& id : ids) {
                    if (id.is_string()) {
                        texts.append(fromJsonString(id));
                    }
                }
                put(inner, fromJsonString(column), std::move(texts));
            }
            put(f.collapsedGroupIdsByLayout, fromJsonString(layout), std::move(inner));
        }
    }
    return ConversationKanbanViewState(std::move(f));
}

bool ConversationKanbanViewState::operator==(const ConversationKanbanViewState& o) const
{
    // The keyed lists compare without regard to order, so two states that gained the same entries
    // in a different sequence are equal. The id lists are compared in order, which works because
    // the constructor sorted them.
    return f_.groupingMode == o.f_.groupingMode && f_.orderMode == o.f_.orderMode
           && *f_.statusFilter == *o.f_.statusFilter && f_.query == o.f_.query
           && f_.lastSelectedConversationId == o.f_.lastSelectedConversationId
           && sameOffsets(f_.horizontalScrollOffsetsByLayout, o.f_.horizontalScrollOffsetsByLayout)
           && sameEntries(f_.columnScrollOffsetsByLayout, o.f_.columnScrollOffsetsByLayout, sameOffsets)
           && sameEntries(f_.collapsedGroupIdsByLayout, o.f_.collapsedGroupIdsByLayout,
                          [](const KanbanCollapsedGroups& a, const KanbanCollapsedGroups& b) {
                              return sameEntries(a, b, [](const QStringList& x, const QStringList& y) { return x == y; });
                          });
}

}  // namespace corvane
