#include "presentation/kanban/conversation_kanban_column.h"

#include "core/conversation_priority.h"
#include "core/utils/text_normalizer.h"
#include "core/utils/time_utils.h"

#include <QtQuick/QQuickWindow>

#include <algorithm>
#include <map>

namespace corvane {

using Row = ConversationKanbanColumnRow;
using M = ConversationKanbanColumnMetrics;

int ConversationKanbanColumnRowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ConversationKanbanColumnRowModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return roleValue(rows_[size_t(index.row())], role, clock_);
}

QVariant ConversationKanbanColumnRowModel::roleValue(const Row& row, int role, const Clock& clock)
{
    switch (role) {
    case KindRole:
        return row.kind == Row::Kind::card            ? QStringLiteral("card")
               : row.kind == Row::Kind::daySeparator ? QStringLiteral("day")
                                                     : QStringLiteral("section");
    case KeyRole: return row.key;
    case GroupIdRole: return row.groupId;
    case TitleRole: return row.title;
    case CountRole: return row.count;
    case CollapsibleRole: return row.collapsible;
    case CollapsedRole: return row.collapsed;
    case ConversationIdRole: return row.conversationId;
    case PriorityRole: return int(row.priority);
    case PinnedRole: return row.pinned;
    case SavedAtRole: return row.kind == Row::Kind::card ? formatConversationSavedAt(row.updatedAt, clock) : QString();
    case SelectedRole: return row.selected;
    case ExtentRole: return row.extent;
    case TopRole: return row.top;
    default: return {};
    }
}

QHash<int, QByteArray> ConversationKanbanColumnRowModel::columnRoleNames()
{
    return {{KindRole, "kind"},           {KeyRole, "rowKey"},         {GroupIdRole, "groupId"},
            {TitleRole, "title"},         {CountRole, "count"},        {CollapsibleRole, "collapsible"},
            {CollapsedRole, "collapsed"}, {ConversationIdRole, "conversationId"},
            {PriorityRole, "priority"},   {PinnedRole, "pinned"},      {SavedAtRole, "savedAt"},
            {SelectedRole, "selected"},   {ExtentRole, "rowExtent"},   {TopRole, "rowTop"}};
}

QHash<int, QByteArray> ConversationKanbanColumnRowModel::roleNames() const
{
    return columnRoleNames();
}

void ConversationKanbanColumnRowModel::setRows(std::vector<Row> next)
{
    ConversationKanbanColumnRowPlan plan;
    plan.entries.reserve(next.size());
    for (size_t i = 0; i < next.size(); ++i) {
        plan.entries.push_back({-1, int(i), 0, false});
    }
    plan.made = std::move(next);
    setRows(std::move(plan));
}

void ConversationKanbanColumnRowModel::setRows(ConversationKanbanColumnRowPlan next)
{
    if (applyLocalChange(next)) {
        return;
    }
    // The keyed walk reads the rows before throughout: rows taken over are copied.
    std::vector<Row> rows;
    rows.reserve(next.entries.size());
    for (const auto& entry : next.entries) {
        if (entry.before < 0) {
            rows.push_back(std::move(next.made[size_t(entry.made)]));
            continue;
        }
        rows.push_back(rows_[size_t(entry.before)]);
        rows.back().top = entry.top;
        rows.back().selected = entry.selected;
    }
    applyKeyedRows(*this, rows_, std::move(rows), [](const Row& row) { return row.key; });
}

namespace {

// Equal but for the top and the selection.
bool sameButTopAndSelection(const Row& a, const Row& b)
{
    return a.key == b.key && a.kind == b.kind && a.groupId == b.groupId && a.title == b.title && a.count == b.count
           && a.collapsible == b.collapsible && a.collapsed == b.collapsed && a.conversationId == b.conversationId
           && a.priority == b.priority && a.pinned == b.pinned && a.updatedAt == b.updatedAt && a.extent == b.extent;
}

}  // namespace

bool ConversationKanbanColumnRowModel::applyLocalChange(ConversationKanbanColumnRowPlan& next)
{
    // One task changed in a column of thousands: the rows before it are
    // equal and those after it equal but moved by a card's height. Only the
    // rows between are replaced (same keys: a card edited, a day's count),
    // inserted or removed, and the tops after them are one range, instead
    // of a keyed walk over every row.
    const size_t n = rows_.size();
    const size_t m = next.entries.size();
    if (n == 0 || m == 0) {
        return false;
    }
    // Row i of next as the row it comes from, with its own top and
    // selection. Read only before the rows change: a row taken over names
    // its index among the rows before.
    const auto from = [&](size_t i) -> const Row& {
        const auto& e = next.entries[i];
        return e.before >= 0 ? rows_[size_t(e.before)] : next.made[size_t(e.made)];
    };
    const auto topOf = [&](size_t i) {
        const auto& e = next.entries[i];
        return e.before >= 0 ? e.top : next.made[size_t(e.made)].top;
    };
    const auto selectedOf = [&](size_t i) {
        const auto& e = next.entries[i];
        return e.before >= 0 ? e.selected : next.made[size_t(e.made)].selected;
    };
    // A row taken over at its own index differs at most in those two.
    const auto sameButTop = [&](size_t at, size_t i) {
        return rows_[at].selected == selectedOf(i)
               && (next.entries[i].before == int(at) || sameButTopAndSelection(rows_[at], from(i)));
    };
    const auto keyOf = [&](size_t i) -> const QString& { return from(i).key; };
    size_t head = 0;
    while (head < n && head < m && rows_[head].top == topOf(head) && sameButTop(head, head)) {
        ++head;
    }
    size_t tail = 0;
    while (tail < n - head && tail < m - head && sameButTop(n - 1 - tail, m - 1 - tail)) {
        ++tail;
    }
    // Between them: rows edited in place at either end, and in the middle
    // rows only removed or only inserted, or many more (or fewer) rows than
    // before: a search that keeps a few of many cards, or brings many back,
    // replaces that stretch as one removal and one insertion, where a keyed
    // walk would remove or insert each short run apart and move the rest of
    // the rows each time. Anything else is a move, applied by key.
    constexpr size_t kManyRows = 16;
    const size_t gone = n - head - tail;
    const size_t arrived = m - head - tail;
    size_t front = 0;
    while (front < gone && front < arrived && rows_[head + front].key == keyOf(head + front)) {
        ++front;
    }
    size_t back = 0;
    while (back < gone - front && back < arrived - front
           && rows_[n - tail - 1 - back].key == keyOf(m - tail - 1 - back)) {
        ++back;
    }
    const size_t removed = gone - front - back;
    const size_t inserted = arrived - front - back;
    if (removed > 0 && inserted > 0 && std::max(removed, inserted) - std::min(removed, inserted) < kManyRows) {
        return false;
    }
    // Keys are unique within a column: a row taken over at a place whose
    // key stays is the row at that place now.
    const auto replace = [&](size_t at) {
        auto& e = next.entries[at];
        Row after;
        if (e.before >= 0) {
            after = rows_[at];
            after.top = e.top;
            after.selected = e.selected;
        } else {
            after = std::move(next.made[size_t(e.made)]);
        }
        Row before = std::exchange(rows_[at], std::move(after));
        rowReplaced(int(at), before, rows_[at]);
    };
    for (size_t i = head; i < head + front; ++i) {
        replace(i);
    }
    const size_t at = head + front;
    // The rows that arrive: made ones, and rows taken over, which can only
    // come from the stretch removed (their keys are not kept elsewhere) and
    // move out of it while it goes.
    std::vector<Row> arriving(inserted);
    const auto fromRemoved = [&](int before) { return before >= int(at) && before < int(at + removed); };
    for (size_t j = 0; j < inserted; ++j) {
        auto& e = next.entries[at + j];
        if (e.before < 0) {
            arriving[j] = std::move(next.made[size_t(e.made)]);
        } else if (!fromRemoved(e.before)) {
            arriving[j] = rows_[size_t(e.before)];
        }
    }
    if (removed > 0) {
        beginRemoveRows({}, int(at), int(at + removed) - 1);
        for (size_t j = 0; j < inserted; ++j) {
            const auto& e = next.entries[at + j];
            if (e.before >= 0 && fromRemoved(e.before)) {
                arriving[j] = std::move(rows_[size_t(e.before)]);
            }
        }
        rows_.erase(rows_.begin() + qsizetype(at), rows_.begin() + qsizetype(at + removed));
        endRemoveRows();
    }
    for (size_t j = 0; j < inserted; ++j) {
        const auto& e = next.entries[at + j];
        if (e.before >= 0) {
            arriving[j].top = e.top;
            arriving[j].selected = e.selected;
        }
    }
    if (inserted > 0) {
        // Keys are unique within a column: after the removal these keys are new.
        beginInsertRows({}, int(at), int(at + inserted) - 1);
        rows_.insert(rows_.begin() + qsizetype(at), std::make_move_iterator(arriving.begin()),
                     std::make_move_iterator(arriving.end()));
        endInsertRows();
    }
    for (size_t i = at + inserted; i < head + arrived; ++i) {
        replace(i);
    }
    const size_t first = head + arrived;
    bool moved = false;
    for (size_t i = first; i < m; ++i) {
        if (const double top = topOf(i); rows_[i].top != top) {
            rows_[i].top = top;
            moved = true;
        }
    }
    if (moved) {
        emit dataChanged(index(int(first)), index(int(m) - 1), {TopRole});
    }
    return true;
}

QList<int> ConversationKanbanColumnRowModel::changedRoles(const Row& a, const Row& b)
{
    QList<int> roles;
    const auto add = [&](bool differs, int role) {
        if (differs) {
            roles.append(role);
        }
    };
    add(a.kind != b.kind, KindRole);
    add(a.key != b.key, KeyRole);
    add(a.groupId != b.groupId, GroupIdRole);
    add(a.title != b.title, TitleRole);
    add(a.count != b.count, CountRole);
    add(a.collapsible != b.collapsible, CollapsibleRole);
    add(a.collapsed != b.collapsed, CollapsedRole);
    add(a.conversationId != b.conversationId, ConversationIdRole);
    add(a.priority != b.priority, PriorityRole);
    add(a.pinned != b.pinned, PinnedRole);
    add(a.updatedAt != b.updatedAt, SavedAtRole);
    add(a.selected != b.selected, SelectedRole);
    add(a.extent != b.extent, ExtentRole);
    add(a.top != b.top, TopRole);
    return roles;
}

void ConversationKanbanColumnRowModel::rowReplaced(int row, const Row& before, const Row& after)
{
    // An empty list would tell the view that every role changed.
    if (const QList<int> roles = changedRoles(before, after); !roles.isEmpty()) {
        emit dataChanged(index(row), index(row), roles);
    }
}

void ConversationKanbanColumnWindowModel::rowReplaced(int row, const Row& before, const Row& after)
{
    if (const QList<int> roles = ConversationKanbanColumnRowModel::changedRoles(before, after); !roles.isEmpty()) {
        emit dataChanged(index(row), index(row), roles);
    }
}

int ConversationKanbanColumnRowModel::indexAtOffset(double offset) const
{
    if (rows_.empty()) {
        return -1;
    }
    const auto after = std::upper_bound(rows_.begin(), rows_.end(), offset,
                                        [](double value, const Row& row) { return value < row.top; });
    return std::max(0, int(after - rows_.begin()) - 1);
}

int ConversationKanbanColumnSlotModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(slots_.size());
}

QVariant ConversationKanbanColumnSlotModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Slot& slot = slots_[size_t(index.row())];
    return role == ParkedRole ? QVariant(slot.parked)
                              : ConversationKanbanColumnRowModel::roleValue(slot.row, role, clock_);
}

QHash<int, QByteArray> ConversationKanbanColumnSlotModel::roleNames() const
{
    QHash<int, QByteArray> names = ConversationKanbanColumnRowModel::columnRoleNames();
    names.insert(ParkedRole, "parked");
    return names;
}

void ConversationKanbanColumnSlotModel::assign(const std::vector<Row>& shown)
{
    QHash<QString, int> wanted;
    wanted.reserve(qsizetype(shown.size()));
    for (size_t i = 0; i < shown.size(); ++i) {
        wanted.insert(shown[i].key, int(i));
    }
    std::vector<int> slotOf(shown.size(), -1);
    std::vector<int> takes(slots_.size(), -1);
    // A row keeps the slot that shows it, else takes back the parked slot
    // that showed it last (nothing to re-bind).
    for (const bool parked : {false, true}) {
        for (size_t k = 0; k < slots_.size(); ++k) {
            if (slots_[k].parked != parked || takes[k] >= 0) {
                continue;
            }
            const auto found = wanted.constFind(slots_[k].row.key);
            if (found != wanted.cend() && slotOf[size_t(*found)] < 0) {
                slotOf[size_t(*found)] = int(k);
                takes[k] = *found;
            }
        }
    }
    // The other rows take free slots of their sort in order; a card and a
    // header are items of different kinds. A card first takes a free card
    // that looks alike (priority and selection): its colours stay, so the
    // re-bind repaints no face and no stripe of another colour.
    const auto isCard = [](const Row& row) { return row.kind == Row::Kind::card; };
    const auto lookOf = [](const Row& row) { return std::pair{row.priority, row.selected}; };
    std::map<std::pair<qint64, bool>, std::vector<int>> freeByLook;
    for (size_t k = slots_.size(); k-- > 0;) {
        if (takes[k] < 0 && isCard(slots_[k].row)) {
            freeByLook[lookOf(slots_[k].row)].push_back(int(k));
        }
    }
    size_t nextFree[2] = {0, 0};
    std::vector<Row> added;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (slotOf[i] >= 0) {
            continue;
        }
        const bool card = isCard(shown[i]);
        if (card) {
            // Last in, first out: each list holds its slots from the last down.
            auto alike = freeByLook.find(lookOf(shown[i]));
            while (alike != freeByLook.end() && !alike->second.empty() && takes[size_t(alike->second.back())] >= 0) {
                alike->second.pop_back();
            }
            if (alike != freeByLook.end() && !alike->second.empty()) {
                const int k = alike->second.back();
                alike->second.pop_back();
                takes[size_t(k)] = int(i);
                slotOf[i] = k;
                continue;
            }
        }
        size_t& k = nextFree[card ? 1 : 0];
        while (k < slots_.size() && (takes[k] >= 0 || isCard(slots_[k].row) != card)) {
            ++k;
        }
        if (k < slots_.size()) {
            takes[k] = int(i);
            slotOf[i] = int(k);
        } else {
            added.push_back(shown[i]);
        }
    }
    int changed = int(added.size());
    for (size_t k = 0; k < slots_.size(); ++k) {
        Slot& slot = slots_[k];
        if (takes[k] < 0) {
            if (!slot.parked) {
                slot.parked = true;
                ++changed;
                emit dataChanged(index(int(k)), index(int(k)), {ParkedRole});
            }
            continue;
        }
        const Row& next = shown[size_t(takes[k])];
        // Named in the roles' order: a card hears of its task's id before
        // the looks that follow from it (its colours change at once then).
        QList<int> roles = ConversationKanbanColumnRowModel::changedRoles(slot.row, next);
        if (slot.parked) {
            roles.append(ParkedRole);
            slot.parked = false;
        }
        if (!roles.isEmpty()) {
            slot.row = next;
            ++changed;
            emit dataChanged(index(int(k)), index(int(k)), roles);
        }
    }
    if (!added.empty()) {
        const int first = int(slots_.size());
        beginInsertRows({}, first, first + int(added.size()) - 1);
        for (Row& row : added) {
            slots_.push_back({std::move(row), false});
        }
        endInsertRows();
    }
    if (changed >= kManySlots) {
        ++manyChangedRevision_;
        emit manyChanged();
    }
}

ConversationKanbanColumnWindowModel::ConversationKanbanColumnWindowModel(ConversationKanbanColumnRowModel& rows,
                                                                         QObject* parent)
    : KeyedListModel(parent), all_(rows), itemSlots_(rows.clock())
{
}

int ConversationKanbanColumnWindowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ConversationKanbanColumnWindowModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return ConversationKanbanColumnRowModel::roleValue(rows_[size_t(index.row())], role, all_.clock());
}

QHash<int, QByteArray> ConversationKanbanColumnWindowModel::roleNames() const
{
    return ConversationKanbanColumnRowModel::columnRoleNames();
}

void ConversationKanbanColumnWindowModel::setViewport(double offset, double height)
{
    if (offset_ == offset && height_ == height) {
        return;
    }
    offset_ = offset;
    height_ = height;
    refresh();
}

void ConversationKanbanColumnWindowModel::keepViewport(double offset, double height)
{
    offset_ = offset;
    height_ = height;
}

std::vector<Row> ConversationKanbanColumnWindowModel::rowsWithin(double buffer) const
{
    const auto& all = all_.rows();
    std::vector<Row> next;
    if (!all.empty() && height_ > 0) {
        const double from = offset_ - buffer;
        const double to = offset_ + height_ + buffer;
        for (int i = std::max(0, all_.indexAtOffset(from)); i < int(all.size()); ++i) {
            const Row& row = all[size_t(i)];
            if (row.top > to) {
                break;
            }
            if (row.top + row.extent >= from) {
                next.push_back(row);
            }
        }
    }
    return next;
}

void ConversationKanbanColumnWindowModel::show(std::vector<Row> next)
{
    applyKeyedRows(*this, rows_, std::move(next), [](const Row& row) { return row.key; });
    itemSlots_.assign(rows_);
}

void ConversationKanbanColumnWindowModel::refresh()
{
    show(rowsWithin(kBuffer));
}

bool ConversationKanbanColumnWindowModel::refreshVisible()
{
    // A row of the buffer that is bound already stays (nothing to bind).
    QSet<QString> bound;
    bound.reserve(qsizetype(rows_.size()));
    for (const Row& row : rows_) {
        bound.insert(row.key);
    }
    std::vector<Row> next = rowsWithin(kBuffer);
    const auto waits = [&](const Row& row) {
        const bool seen = row.top <= offset_ + height_ && row.top + row.extent >= offset_;
        return !seen && !bound.contains(row.key);
    };
    const auto kept = std::remove_if(next.begin(), next.end(), waits);
    const bool leftOut = kept != next.end();
    next.erase(kept, next.end());
    show(std::move(next));
    return leftOut;
}

ConversationKanbanColumnState::ConversationKanbanColumnState(QString columnId, const Clock& clock, QObject* parent)
    : QObject(parent), columnId_(std::move(columnId)), clock_(clock)
{
}

bool ConversationKanbanColumnState::showsList() const
{
    return in_.column.count > 0
           && std::any_of(in_.column.sections.begin(), in_.column.sections.end(),
                          [](const auto& section) { return section.count > 0; });
}

QString ConversationKanbanColumnState::emptyText() const
{
    return QStringLiteral("No ") + in_.column.title.toLower() + QStringLiteral(" tasks");
}

QSet<QString> ConversationKanbanColumnState::activeSectionIds() const
{
    QSet<QString> ids;
    for (const auto& section : in_.column.sections) {
        if (section.count > 0) {
            ids.insert(section.id);
        }
    }
    return ids;
}

QSet<QString> ConversationKanbanColumnState::activeDateGroupIds() const
{
    QSet<QString> ids;
    for (const auto& section : in_.column.sections) {
        for (const auto& group : section.dayGroups) {
            ids.insert(group.dayKey);
        }
    }
    return ids;
}

bool ConversationKanbanColumnState::showsDoneDateGrouping() const
{
    return in_.groupingMode == ConversationKanbanGroupingMode::status
           && in_.orderMode == ConversationKanbanOrderMode::recentActivity && columnId_ == QLatin1String("DONE");
}

bool ConversationKanbanColumnState::isDoneDateBulkMenuEnabled() const
{
    return showsDoneDateGrouping() && !activeDateGroupIds().isEmpty();
}

bool ConversationKanbanColumnState::showsSecondarySectionCollapse() const
{
    return in_.orderMode == ConversationKanbanOrderMode::secondaryGrouping;
}

std::optional<ConversationKanbanBulkMenuConfig> ConversationKanbanColumnState::bulkMenuConfig() const
{
    using K = ConversationKanbanBulkMenuConfig::Kind;
    if (isDoneDateBulkMenuEnabled()) {
        return ConversationKanbanBulkMenuConfig{K::doneDates, QStringLiteral("kanban-done-day-bulk-context-menu"),
                                                QStringLiteral("kanban-done-day-bulk-context"),
                                                QStringLiteral("Expand all dates"), QStringLiteral("Collapse all dates")};
    }
    if (!showsSecondarySectionCollapse() || activeSectionIds().isEmpty()) {
        return std::nullopt;
    }
    if (in_.groupingMode == ConversationKanbanGroupingMode::priority) {
        return ConversationKanbanBulkMenuConfig{
            K::secondarySections, QStringLiteral("kanban-status-section-bulk-context-menu"),
            QStringLiteral("kanban-status-section-bulk-context"), QStringLiteral("Expand all statuses"),
            QStringLiteral("Collapse all statuses")};
    }
    return ConversationKanbanBulkMenuConfig{
        K::secondarySections, QStringLiteral("kanban-priority-section-bulk-context-menu"),
        QStringLiteral("kanban-priority-section-bulk-context"), QStringLiteral("Expand all priorities"),
        QStringLiteral("Collapse all priorities")};
}

namespace {

bool sameText(const QString& a, const QString& b)
{
    // Strings shared with the list before compare by pointer.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

}  // namespace

bool ConversationKanbanColumnInputs::sameRowsAs(const ConversationKanbanColumnInputs& o) const
{
    if (!(showsSectionHeaders == o.showsSectionHeaders && groupingMode == o.groupingMode
          && orderMode == o.orderMode && selectedConversationId == o.selectedConversationId
          && initialCollapsedGroupIds == o.initialCollapsedGroupIds && column.id == o.column.id
          && column.title == o.column.title && column.count == o.column.count
          && column.sections.size() == o.column.sections.size())) {
        return false;
    }
    // The places may differ between two lists (a task moved in the list);
    // what counts is the task at each place, and of it only what a card
    // shows: the column keeps the newer list, which the hint reads.
    const auto sameCard = [](const ConversationSummary& a, const ConversationSummary& b) {
        return a.priority == b.priority && a.pinned == b.pinned && a.updatedAt == b.updatedAt && sameText(a.id, b.id)
               && sameText(a.explicitTitle, b.explicitTitle);
    };
    const auto sameTasks = [&](const std::vector<int>& mine, const std::vector<int>& theirs) {
        if (mine.size() != theirs.size()) {
            return false;
        }
        for (size_t i = 0; i < mine.size(); ++i) {
            if (!(tasks == o.tasks && mine[i] == theirs[i]) && !sameCard(task(mine[i]), o.task(theirs[i]))) {
                return false;
            }
        }
        return true;
    };
    for (size_t s = 0; s < column.sections.size(); ++s) {
        const auto& mine = column.sections[s];
        const auto& theirs = o.column.sections[s];
        if (mine.id != theirs.id || mine.title != theirs.title || mine.count != theirs.count
            || mine.dayGroups.size() != theirs.dayGroups.size() || !sameTasks(mine.tasks, theirs.tasks)) {
            return false;
        }
        for (size_t g = 0; g < mine.dayGroups.size(); ++g) {
            const auto& a = mine.dayGroups[g];
            const auto& b = theirs.dayGroups[g];
            if (a.dayKey != b.dayKey || a.dayLabel != b.dayLabel || !sameTasks(a.tasks, b.tasks)) {
                return false;
            }
        }
    }
    return true;
}

void ConversationKanbanColumnState::setInputs(ConversationKanbanColumnInputs inputs)
{
    // The saved set narrowed to the groups that exist (the first inputs are taken whole).
    const auto narrowed = [this] {
        QSet<QString> active;
        if (in_.orderMode == ConversationKanbanOrderMode::secondaryGrouping) {
            active = activeSectionIds();
        }
        if (showsDoneDateGrouping()) {
            active.unite(activeDateGroupIds());
        }
        QSet<QString> saved;
        for (const QString& id : in_.initialCollapsedGroupIds) {
            if (!hasInputs_ || active.contains(id)) {
                saved.insert(id);
            }
        }
        return saved;
    };
    // A board rebuild that leaves this column as it was (another column's
    // task changed) costs a comparison, not its rows: dropping saved ids of
    // groups that do not exist changes no row.
    if (hasInputs_ && !released_ && inputs.sameRowsAs(in_)) {
        // The new list is kept (the hint reads fields no row shows), the old one let go.
        in_.tasks = std::move(inputs.tasks);
        in_.column = std::move(inputs.column);
        if (!in_.initialCollapsedGroupIds.isEmpty()) {
            collapsed_ = narrowed();
        }
        if (inputs.initialScrollOffset != in_.initialScrollOffset) {
            in_.initialScrollOffset = inputs.initialScrollOffset;
            emit restoreRequested();
        }
        return;
    }
    in_ = std::move(inputs);
    QSet<QString> saved = narrowed();
    if (!hasInputs_ || saved != collapsed_) {
        collapsed_ = std::move(saved);
    }
    hasInputs_ = true;
    released_ = false;
    rebuildRows();
    emit changed();
    emit restoreRequested();
}

void ConversationKanbanColumnState::release()
{
    if (released_ || !hasInputs_) {
        return;
    }
    released_ = true;
    // Title, count and section counts stay (what the hidden view last read).
    in_.tasks.reset();
    for (auto& section : in_.column.sections) {
        section.tasks = {};
        section.dayGroups = {};
    }
    rows_.setRows(std::vector<Row>{});
    sources_.clear();
    sourcesTasks_.reset();
}

void ConversationKanbanColumnState::toggleGroup(const QString& groupId)
{
    if (released_) {
        return;
    }
    if (!collapsed_.remove(groupId)) {
        collapsed_.insert(groupId);
    }
    rebuildRows();
    report();
}

void ConversationKanbanColumnState::collapseAllGroups(const QSet<QString>& ids)
{
    if (ids.isEmpty() || released_) {
        return;
    }
    collapsed_ = ids;
    rebuildRows();
    report();
}

void ConversationKanbanColumnState::expandAllGroups(const QSet<QString>& ids)
{
    if (collapsed_.isEmpty() || ids.isEmpty() || released_) {
        return;
    }
    collapsed_.subtract(ids);
    rebuildRows();
    report();
}

void ConversationKanbanColumnState::setAllGroupsCollapsed(bool collapse)
{
    if (isDoneDateBulkMenuEnabled()) {
        collapse ? collapseAllDateGroups() : expandAllDateGroups();
    } else if (in_.orderMode == ConversationKanbanOrderMode::secondaryGrouping) {
        collapse ? collapseAllSectionGroups() : expandAllSectionGroups();
    }
}

void ConversationKanbanColumnState::report()
{
    QStringList ids(collapsed_.begin(), collapsed_.end());
    std::sort(ids.begin(), ids.end());
    emit collapsedGroupsChanged(columnId_, ids);
}

void ConversationKanbanColumnState::setViewport(double offset, double height)
{
    // A released column's window stays as it was until the next inputs.
    if (released_) {
        window_.keepViewport(offset, height);
        return;
    }
    // A scroll binds the rows entering the buffer as it goes, and so the
    // rows a pending buffer still lacks.
    if (bufferPending_) {
        setBufferPending(false);
        window_.keepViewport(offset, height);
        window_.refresh();
        return;
    }
    window_.setViewport(offset, height);
}

void ConversationKanbanColumnState::followFrames(QObject* window)
{
    disconnect(frames_);
    frames_ = {};
    if (auto* quick = qobject_cast<QQuickWindow*>(window)) {
        // Queued: a threaded render loop swaps on its own thread, and the
        // rows are bound after the frame, not inside it.
        frames_ = connect(quick, &QQuickWindow::frameSwapped, this, &ConversationKanbanColumnState::fillBuffer,
                          Qt::QueuedConnection);
    }
    if (!frames_) {
        fillBuffer();
    }
}

void ConversationKanbanColumnState::fillBuffer()
{
    if (!bufferPending_) {
        return;
    }
    setBufferPending(false);
    if (!released_) {
        window_.refresh();
    }
}

void ConversationKanbanColumnState::setBufferPending(bool pending)
{
    if (bufferPending_ != pending) {
        bufferPending_ = pending;
        emit bufferPendingChanged();
    }
}

void ConversationKanbanColumnState::reportScrollOffset(double offset)
{
    // A hidden view's offset moves only with its size, not by the person.
    if (released_) {
        return;
    }
    emit scrollOffsetChanged(columnId_, offset);
}

void ConversationKanbanColumnState::rebuildRows()
{
    ConversationKanbanColumnRowPlan rows;
    std::vector<RowSource> sources;
    double top = M::listPadding;
    bool firstSection = true;
    const auto add = [&](Row row, RowSource source, double extent, double gapAfter) {
        row.extent = extent;
        row.top = top;
        top += extent + gapAfter;
        rows.add(std::move(row));
        sources.push_back(std::move(source));
    };
    // A card taken over from the rows before (its extent a card's).
    const auto take = [&](int before, RowSource source, bool selected) {
        rows.take(before, top, selected);
        top += M::cardHeight + M::entryGap;
        sources.push_back(std::move(source));
    };
    // Most rows stand in the order of the rows before: a card whose task
    // shows the same is taken over from there (its title not made again),
    // and keys are taken rather than made anew.
    const std::vector<Row>& previous = rows_.rows();
    std::vector<RowSource> sourcesBefore = std::move(sources_);
    sources_ = {};
    if (sourcesBefore.size() != previous.size()) {
        sourcesBefore.clear();
    }
    const bool hasSources = !sourcesBefore.empty();
    rows.entries.reserve(previous.size() + 2);
    sources.reserve(previous.size() + 2);
    // Looked for a little way ahead of the last row found: a task that
    // arrived is not there, and one that left leaves a gap of a row or two.
    constexpr size_t kLookAhead = 64;
    size_t cursor = 0;
    const auto findBefore = [&](Row::Kind kind, const QString& id, int dayRun) -> int {
        for (size_t k = cursor; k < previous.size() && k < cursor + kLookAhead; ++k) {
            const Row& was = previous[k];
            if (was.kind != kind) {
                continue;
            }
            const bool same = kind == Row::Kind::card
                                  ? sameText(was.conversationId, id)
                                  : hasSources && sameText(was.groupId, id) && sourcesBefore[k].dayRun == dayRun;
            if (same) {
                cursor = k + 1;
                return int(k);
            }
        }
        return -1;
    };
    // Over the same list as before (a search, a collapse), a card's task is
    // found by its place at once: no looking ahead, no comparing of ids.
    std::vector<int> rowOfPlace;
    if (hasSources && in_.tasks && !sourcesTasks_.expired() && !sourcesTasks_.owner_before(in_.tasks)
        && !in_.tasks.owner_before(sourcesTasks_)) {
        rowOfPlace.assign(in_.tasks->size(), -1);
        // Only cards have places: the rows themselves, far apart in memory, are not read.
        for (size_t k = 0; k < previous.size(); ++k) {
            if (sourcesBefore[k].place >= 0) {
                rowOfPlace[size_t(sourcesBefore[k].place)] = int(k);
            }
        }
    }
    const std::optional<QString>& selectedId = in_.selectedConversationId;
    const auto card = [&](int place, const QString& sectionId) {
        int k = -1;
        if (!rowOfPlace.empty() && (k = rowOfPlace[size_t(place)]) >= 0) {
            cursor = size_t(k) + 1;
            // Made from this very task of this very list: only its section
            // can differ, and the task itself is not read.
            const Row& was = previous[size_t(k)];
            if (sameText(was.groupId, sectionId)) {
                RowSource source = std::move(sourcesBefore[size_t(k)]);
                source.place = place;
                take(k, std::move(source), selectedId && sameText(*selectedId, was.conversationId));
                return;
            }
        }
        const ConversationSummary& c = in_.task(place);
        if (rowOfPlace.empty()) {
            k = findBefore(Row::Kind::card, c.id, 0);
        }
        const Row* was = k >= 0 ? &previous[size_t(k)] : nullptr;
        const bool sameTitle = was && hasSources && sameText(sourcesBefore[size_t(k)].explicitTitle, c.explicitTitle);
        const bool selected = selectedId && sameText(*selectedId, c.id);
        if (sameTitle && was->priority == c.priority && was->pinned == c.pinned && was->updatedAt == c.updatedAt
            && sameText(was->groupId, sectionId)) {
            RowSource source = std::move(sourcesBefore[size_t(k)]);
            source.place = place;
            take(k, std::move(source), selected);
            return;
        }
        Row row;
        row.kind = Row::Kind::card;
        row.key = was ? was->key : QStringLiteral("card:") + c.id;
        row.groupId = sectionId;
        row.title = sameTitle ? was->title : c.explicitTitleOrFallback();
        row.conversationId = c.id;
        row.priority = c.priority;
        row.pinned = c.pinned;
        row.updatedAt = c.updatedAt;
        row.selected = selected;
        add(std::move(row), RowSource{c.explicitTitle, 0, place}, M::cardHeight, M::entryGap);
    };
    if (showsList()) {
        const bool collapsible = in_.orderMode == ConversationKanbanOrderMode::secondaryGrouping;
        for (const auto& section : in_.column.sections) {
            if (section.count == 0) {
                continue;
            }
            if (!firstSection) {
                top += M::sectionGap;
            }
            firstSection = false;
            const bool sectionCollapsed = collapsed_.contains(section.id);
            if (in_.showsSectionHeaders) {
                Row header;
                header.kind = Row::Kind::sectionHeader;
                header.key = QStringLiteral("section:") + section.id;
                header.groupId = section.id;
                header.title = section.title;
                header.count = section.count;
                header.collapsible = collapsible;
                header.collapsed = sectionCollapsed;
                add(std::move(header), {}, M::headerHeight, M::entryGap);
            }
            if (sectionCollapsed) {
                continue;
            }
            for (const int place : section.tasks) {
                card(place, section.id);
            }
            std::map<QString, int> dayRuns;
            for (size_t i = 0; i < section.dayGroups.size(); ++i) {
                const auto& group = section.dayGroups[i];
                const bool dayCollapsed = collapsed_.contains(group.dayKey);
                const bool last = i + 1 == section.dayGroups.size();
                // A day can head two runs (a pinned task of that day sorts first).
                const int run = dayRuns[group.dayKey]++;
                const int k = findBefore(Row::Kind::daySeparator, group.dayKey, run);
                Row separator;
                separator.kind = Row::Kind::daySeparator;
                separator.key = k >= 0 ? previous[size_t(k)].key
                                       : QStringLiteral("day:") + group.dayKey + QLatin1Char(':') + QString::number(run);
                separator.groupId = group.dayKey;
                separator.title = group.dayLabel;
                separator.count = int(group.tasks.size());
                separator.collapsible = true;
                separator.collapsed = dayCollapsed;
                add(std::move(separator), RowSource{std::nullopt, run}, M::headerHeight,
                    dayCollapsed && last ? 0 : M::entryGap);
                if (!dayCollapsed) {
                    for (const int place : group.tasks) {
                        card(place, section.id);
                    }
                }
            }
        }
    }
    total_ = rows.entries.empty() ? 0 : top + M::listPadding;
    rows_.setRows(std::move(rows));
    sources_ = std::move(sources);
    sourcesTasks_ = in_.tasks;
    // New rows (a search, a collapse) replace many cards at once: those the
    // viewport shows first, those just beyond it after that frame.
    if (frames_) {
        setBufferPending(window_.refreshVisible());
    } else {
        window_.refresh();
    }
    emit changed();
}

std::optional<ConversationSummary> ConversationKanbanColumnState::conversation(const QString& conversationId) const
{
    const auto find = [&](const std::vector<int>& places) -> const ConversationSummary* {
        for (const int place : places) {
            if (in_.task(place).id == conversationId) {
                return &in_.task(place);
            }
        }
        return nullptr;
    };
    for (const auto& section : in_.column.sections) {
        const ConversationSummary* found = find(section.tasks);
        for (size_t g = 0; !found && g < section.dayGroups.size(); ++g) {
            found = find(section.dayGroups[g].tasks);
        }
        if (found) {
            return *found;
        }
    }
    return std::nullopt;
}

ConversationKanbanColumnData ConversationKanbanColumnState::data() const
{
    static const std::vector<ConversationSummary> none;
    return ConversationKanbanOrganizer::columnData(in_.tasks ? *in_.tasks : none, in_.column);
}

QString ConversationKanbanColumnState::hintText(const QString& conversationId) const
{
    const auto found = conversation(conversationId);
    return found ? conversationKanbanHintText(*found, clock_) : QString();
}

QString conversationKanbanHintText(const ConversationSummary& c, const Clock& clock)
{
    QStringList lines{c.explicitTitleOrFallback(),
                      QStringLiteral("Saved ") + formatCompactTimestamp(c.updatedAt, clock.nowLocal()),
                      QStringLiteral("Last active ")
                          + formatRelativeTime(c.lastActivityAt < 1 ? c.updatedAt : c.lastActivityAt, clock),
                      QStringLiteral("Priority ") + QString::number(ConversationPriority::normalize(c.priority))};
    if (c.pinned) {
        lines.append(QStringLiteral("Pinned"));
    }
    if (!TextNormalizer::trimmed(c.projectName).isEmpty()) {
        lines.append(QStringLiteral("Project ") + c.projectName);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace corvane
