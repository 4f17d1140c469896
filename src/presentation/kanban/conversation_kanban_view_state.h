// How the user last looked at the board, kept across restarts: the two
// modes, the statuses, the search text, the task last opened from the
// board and, per layout (grouping:order), the horizontal offset and each
// column's offset and collapsed groups. An immutable value whose
// constructor keeps its invariants whatever it is given.
#pragma once

#include "core/utils/json.h"
#include "domain/models/conversation_status_filter.h"
#include "presentation/kanban/conversation_kanban_organizer.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace corvane {

// A map that keeps insertion order; equality ignores the order.
template<typename T>
using KanbanKeyedList = std::vector<std::pair<QString, T>>;
using KanbanOffsets = KanbanKeyedList<double>;
using KanbanColumnOffsetsByLayout = KanbanKeyedList<KanbanOffsets>;
using KanbanCollapsedGroups = KanbanKeyedList<QStringList>;
using KanbanCollapsedGroupsByLayout = KanbanKeyedList<KanbanCollapsedGroups>;

struct ConversationKanbanViewStateFields {
    ConversationKanbanGroupingMode groupingMode = ConversationKanbanGroupingMode::status;
    ConversationKanbanOrderMode orderMode = ConversationKanbanOrderMode::recentActivity;
    std::optional<ConversationStatusFilter> statusFilter{};
    QString query{};
    std::optional<QString> lastSelectedConversationId{};
    KanbanOffsets horizontalScrollOffsetsByLayout{};
    KanbanColumnOffsetsByLayout columnScrollOffsetsByLayout{};
    KanbanCollapsedGroupsByLayout collapsedGroupIdsByLayout{};
};

// copyWith's arguments: an absent member keeps the value; for the last
// selected id an explicit none (a present empty optional) clears it.
struct ConversationKanbanViewStateChanges {
    std::optional<ConversationKanbanGroupingMode> groupingMode{};
    std::optional<ConversationKanbanOrderMode> orderMode{};
    std::optional<ConversationStatusFilter> statusFilter{};
    std::optional<QString> query{};
    std::optional<std::optional<QString>> lastSelectedConversationId{};
    std::optional<KanbanOffsets> horizontalScrollOffsetsByLayout{};
    std::optional<KanbanColumnOffsetsByLayout> columnScrollOffsetsByLayout{};
    std::optional<KanbanCollapsedGroupsByLayout> collapsedGroupIdsByLayout{};
};

class ConversationKanbanViewState {
public:
    ConversationKanbanViewState() : ConversationKanbanViewState(ConversationKanbanViewStateFields{}) {}
    explicit ConversationKanbanViewState(ConversationKanbanViewStateFields fields);

    ConversationKanbanGroupingMode groupingMode() const { return f_.groupingMode; }
    ConversationKanbanOrderMode orderMode() const { return f_.orderMode; }
    const ConversationStatusFilter& statusFilter() const { return *f_.statusFilter; }
    const QString& query() const { return f_.query; }
    const std::optional<QString>& lastSelectedConversationId() const { return f_.lastSelectedConversationId; }
    const KanbanOffsets& horizontalScrollOffsetsByLayout() const { return f_.horizontalScrollOffsetsByLayout; }
    const KanbanColumnOffsetsByLayout& columnScrollOffsetsByLayout() const { return f_.columnScrollOffsetsByLayout; }
    const KanbanCollapsedGroupsByLayout& collapsedGroupIdsByLayout() const { return f_.collapsedGroupIdsByLayout; }

    ConversationKanbanViewState copyWith(ConversationKanbanViewStateChanges changes = {}) const;

    static QString layoutKeyFor(ConversationKanbanGroupingMode grouping, ConversationKanbanOrderMode order);
    QString currentLayoutKey() const { return layoutKeyFor(f_.groupingMode, f_.orderMode); }

    double currentHorizontalScrollOffset() const;
    // The current layout's offset of a column, 0 when none is kept.
    double currentColumnScrollOffset(const QString& columnId) const;
    // The current layout's collapsed groups of a column (sorted), empty when none.
    QStringList currentCollapsedGroupIds(const QString& columnId) const;

    // Below 0 counts as 0, and 0 removes the entry.
    ConversationKanbanViewState withCurrentHorizontalScrollOffset(double offset) const;
    ConversationKanbanViewState withCurrentColumnScrollOffset(const QString& columnId, double offset) const;
    // An empty set removes the column's entry.
    ConversationKanbanViewState withCurrentCollapsedGroupIds(const QString& columnId, const QStringList& groupIds) const;

    OrderedJson toJson() const;
    // Never fails: each key degrades to its default on its own.
    static ConversationKanbanViewState fromJson(const OrderedJson& json);

    bool operator==(const ConversationKanbanViewState& other) const;

private:
    ConversationKanbanViewStateFields f_;
};

}  // namespace corvane
