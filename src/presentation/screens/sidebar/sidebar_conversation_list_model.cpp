#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"

#include "core/conversation_priority.h"
#include "core/dialog_status.h"
#include "core/utils/time_utils.h"

#include <QtGui/QColor>

#include <algorithm>
#include <utility>

namespace corvane {

namespace {

QString kindName(ConversationListEntry::Kind kind)
{
    switch (kind) {
    case ConversationListEntry::Kind::statusSeparator:
        return QStringLiteral("status");
    case ConversationListEntry::Kind::prioritySeparator:
        return QStringLiteral("priority");
    case ConversationListEntry::Kind::doneDaySeparator:
        return QStringLiteral("doneDay");
    case ConversationListEntry::Kind::task:
        break;
    }
    return QStringLiteral("task");
}

// Texts the rows share (ids, labels, names) compare by their data first.
bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return a.has_value() == b.has_value() && (!a || sameText(*a, *b));
}

bool sameEntry(const ConversationListEntry& a, const ConversationListEntry& b)
{
    return a.kind == b.kind && sameText(a.conversationId, b.conversationId) && sameText(a.scopeStatus, b.scopeStatus)
        && sameText(a.status, b.status) && a.priority == b.priority && sameText(a.dayKey, b.dayKey)
        && sameText(a.label, b.label) && a.count == b.count && a.collapsed == b.collapsed;
}

// Highlights over the same ranges lay a title out alike, whichever is active.
bool sameRanges(const QList<TextMatchHighlight>& a, const QList<TextMatchHighlight>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const TextMatchHighlight& x, const TextMatchHighlight& y) { return x.range == y.range; });
}

// What a row shows beyond its layout and place.
bool sameValues(const SidebarConversationListRow& a, const SidebarConversationListRow& b)
{
    return sameText(a.projectName, b.projectName) && a.selected == b.selected
        && a.titleHighlights == b.titleHighlights && a.previewHighlights == b.previewHighlights
        && sameText(a.previewText, b.previewText) && a.openDialogCount == b.openDialogCount;
}

}  // namespace

bool SidebarConversationListRow::sameRecord(const SidebarConversationListRow& other) const
{
    return record == other.record || (record && other.record && *record == *other.record);
}

bool SidebarConversationListRow::operator==(const SidebarConversationListRow& other) const
{
    return sameText(key, other.key) && sameLayout(other) && sameValues(*this, other) && extent == other.extent
        && gapAfter == other.gapAfter && top == other.top && titleRowHeight == other.titleRowHeight;
}

bool SidebarConversationListRow::sameLayout(const SidebarConversationListRow& other) const
{
    return sameEntry(entry, other.entry) && sameRecord(other) && showPreviews == other.showPreviews
        && showProjectName == other.showProjectName && showPriorityNumber == other.showPriorityNumber
        && sameText(activityLabel, other.activityLabel) && sameRanges(titleHighlights, other.titleHighlights);
}

SidebarConversationListModel::SidebarConversationListModel(ExtentFunction extents, QObject* parent)
    : KeyedListModel(parent), extents_(std::move(extents))
{
}

int SidebarConversationListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SidebarConversationListModel::roleValue(const SidebarConversationListRow& row, int role)
{
    const ConversationListEntry& e = row.entry;
    const ConversationListOrderRecord* r = row.record.get();
    switch (role) {
    case KindRole:
        return kindName(e.kind);
    case KeyRole:
        return row.key;
    case ConversationIdRole:
        return e.conversationId;
    case TitleRole:
        return r ? r->derivedTitle : QString();
    case StatusRole:
        return e.kind == ConversationListEntry::Kind::statusSeparator ? e.status : (r ? r->status : QString());
    case ScopeStatusRole:
        return e.scopeStatus.value_or(QString());
    case PriorityRole:
        return e.kind == ConversationListEntry::Kind::prioritySeparator ? e.priority : (r ? r->priority : 0);
    case PinnedRole:
        return r && r->pinned;
    case ActivityLabelRole:
        return row.activityLabel;
    case HasPreviewRole:
        return r && row.showPreviews && !r->previewText.isEmpty();
    case PreviewTextRole:
        return row.previewText;
    // No list for a row without matches (nearly all of them): a delegate
    // given one would build a script array each time it is bound.
    case TitleHighlightsRole:
        return row.titleHighlights.isEmpty() ? QVariant() : QVariant(highlightsToVariant(row.titleHighlights));
    case PreviewHighlightsRole:
        return row.previewHighlights.isEmpty() ? QVariant() : QVariant(highlightsToVariant(row.previewHighlights));
    case ConflictLabelRole:
        return r ? r->conflictCopyLabel().value_or(QString()) : QString();
    case ProjectNameRole:
        return row.projectName;
    case OpenDialogCountRole:
        return row.openDialogCount;
    case SelectedRole:
        return row.selected;
    case ShowPreviewsRole:
        return row.showPreviews;
    case ShowProjectNameRole:
        return row.showProjectName;
    case ShowPriorityNumberRole:
        return row.showPriorityNumber;
    case CountRole:
        return e.count;
    case CollapsedRole:
        return e.collapsed;
    case DayKeyRole:
        return e.dayKey;
    case LabelRole:
        return e.kind == ConversationListEntry::Kind::statusSeparator ? DialogStatus::displayLabel(e.status) : e.label;
    case ExtentRole:
        return row.extent;
    case TopRole:
        return row.top;
    case TitleRowHeightRole:
        return row.titleRowHeight;
    case PriorityColorRole: {
        const qint64 priority = e.kind == ConversationListEntry::Kind::prioritySeparator ? e.priority
                                                                                       : (r ? r->priority : 3);
        return QColor::fromRgba(ConversationPriority::accentColorHex(priority));
    }
    default:
        return {};
    }
}

QVariant SidebarConversationListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return roleValue(rows_[size_t(index.row())], role);
}

QHash<int, QByteArray> SidebarConversationListModel::listRoleNames()
{
    return {
        {KindRole, "kind"},
        {KeyRole, "key"},
        {ConversationIdRole, "conversationId"},
        {TitleRole, "title"},
        {StatusRole, "status"},
        {ScopeStatusRole, "scopeStatus"},
        {PriorityRole, "priority"},
        {PinnedRole, "pinned"},
        {ActivityLabelRole, "activityLabel"},
        {HasPreviewRole, "hasPreview"},
        {PreviewTextRole, "previewText"},
        {TitleHighlightsRole, "titleHighlights"},
        {PreviewHighlightsRole, "previewHighlights"},
        {ConflictLabelRole, "conflictLabel"},
        {ProjectNameRole, "projectName"},
        {OpenDialogCountRole, "openDialogCount"},
        {SelectedRole, "selected"},
        {ShowPreviewsRole, "showPreviews"},
        {ShowProjectNameRole, "showProjectName"},
        {ShowPriorityNumberRole, "showPriorityNumber"},
        {CountRole, "count"},
        {CollapsedRole, "collapsed"},
        {DayKeyRole, "dayKey"},
        {LabelRole, "label"},
        {ExtentRole, "extent"},
        {TopRole, "rowTop"},
        {TitleRowHeightRole, "titleRowHeight"},
        {PriorityColorRole, "priorityColor"},
    };
}

QHash<int, QByteArray> SidebarConversationListModel::roleNames() const
{
    return listRoleNames();
}

SidebarConversationListModel::Measured SidebarConversationListModel::measure(size_t index) const
{
    if (!width_) {
        return {};
    }
    const ConversationListEntry* previous = index > 0 ? &rows_[index - 1].entry : nullptr;
    return extents_(rows_[index], index == 0, previous, *width_);
}

void SidebarConversationListModel::layOut(size_t from)
{
    // The rows above `from` keep their tops and gaps; the gap of the row
    // just above may change with the kind of the row below it.
    from = std::min(from, rows_.size());
    if (from > 0) {
        --from;
    }
    double top = from > 0 ? rows_[from - 1].top + rows_[from - 1].extent + rows_[from - 1].gapAfter : 0;
    for (size_t i = from; i < rows_.size(); ++i) {
        rows_[i].top = top;
        rows_[i].gapAfter = i + 1 < rows_.size() && !rows_[i].entry.isSeparator() && !rows_[i + 1].entry.isSeparator()
                                ? kTaskGap
                                : 0;
        top += rows_[i].extent + rows_[i].gapAfter;
    }
    total_ = top;
}

void SidebarConversationListModel::measureRow(size_t index)
{
    const Measured m = measure(index);
    rows_[index].extent = std::max(0.0, m.extent);
    rows_[index].titleRowHeight = m.titleRowHeight;
    ++measured_;
}

void SidebarConversationListModel::applyRowChanges(std::vector<int> removed, std::vector<PlacedRow> inserted,
                                                   std::vector<PlacedRow> replaced)
{
    if (removed.empty() && inserted.empty() && replaced.empty()) {
        return;
    }
    int firstChange = int(rows_.size());
    // The key index follows the change rather than being made again: the
    // keys that go leave it now (before their slots take other rows); rows
    // above the first move and below the last keep their indexes.
    if (!indexStale_) {
        const int oldSize = int(rows_.size());
        const int newSize = oldSize - int(removed.size()) + int(inserted.size());
        int first = oldSize;
        int tail = newSize;
        for (int i : removed) {
            indexByKey_.remove(rows_[size_t(i)].key);
            first = std::min(first, i);
            tail = std::min(tail, oldSize - 1 - i);
        }
        for (const PlacedRow& placed : inserted) {
            first = std::min(first, placed.first);
            tail = std::min(tail, newSize - 1 - placed.first);
        }
        indexValidBelow_ = std::min(indexValidBelow_, first);
        indexValidTail_ = std::min(indexValidTail_, std::max(0, tail));
    }
    // The new indexes whose row above is another row than before (or which
    // became first): only a separator there can measure anew, since a
    // separator's extent depends on its place alone. Both lists are
    // ascending; the row after a removed run is found among the kept rows,
    // then moved down by the insertions above it.
    std::vector<int> belowChange{0};
    belowChange.reserve(inserted.size() + replaced.size() + removed.size() + 1);
    for (const PlacedRow& placed : inserted) {
        belowChange.push_back(placed.first + 1);
    }
    for (const PlacedRow& placed : replaced) {
        belowChange.push_back(placed.first + 1);
    }
    for (size_t r = 0, k = 0; r < removed.size(); ++r) {
        if (r + 1 < removed.size() && removed[r + 1] == removed[r] + 1) {
            continue;
        }
        const int keptRank = removed[r] + 1 - int(r + 1);
        while (k < inserted.size() && inserted[k].first <= keptRank + int(k)) {
            ++k;
        }
        belowChange.push_back(keptRank + int(k));
    }
    updating_ = true;
    const auto runs = [](const auto& indexes, auto at) {
        size_t count = 0;
        for (size_t k = 0; k < indexes.size(); ++k) {
            if (k == 0 || at(indexes[k]) != at(indexes[k - 1]) + 1) ++count;
        }
        return count;
    };
    const size_t runCount = runs(removed, [](int i) { return i; })
                          + runs(inserted, [](const PlacedRow& p) { return p.first; });
    if (runCount > 8) {
        // Each run shifts the rows below it; many runs are cheaper as one pass
        // (nothing shows this model directly: the window follows its layout).
        beginResetModel();
        // Pointers move, rows stay in their slots; the slots of removed rows
        // take the inserted ones.
        std::vector<SidebarConversationListRow*>& order = rows_.order();
        size_t kept = 0;
        size_t r = 0;
        for (size_t old = 0; old < order.size(); ++old) {
            if (r < removed.size() && size_t(removed[r]) == old) {
                ++r;
                rows_.release(order[old]);
                continue;
            }
            order[kept++] = order[old];
        }
        const size_t size = kept + inserted.size();
        order.resize(size);
        // From the bottom up: each inserted row lands at its final index,
        // the kept rows below it move down by the insertions still above.
        size_t from = kept;
        size_t to = size;
        for (size_t n = inserted.size(); n > 0; --n) {
            const size_t at = size_t(inserted[n - 1].first);
            while (to > at + 1) {
                order[--to] = order[--from];
            }
            SidebarConversationListRow* slot = rows_.acquire();
            *slot = std::move(inserted[n - 1].second);
            order[--to] = slot;
        }
        for (const PlacedRow& placed : inserted) {
            measureRow(size_t(placed.first));
        }
        inserted.clear();
        removed.clear();
        firstChange = 0;
        endResetModel();
    }
    // Removed runs from the bottom up, so the indexes above stay valid.
    for (size_t end = removed.size(); end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && removed[begin - 1] == removed[begin] - 1) {
            --begin;
        }
        const int from = removed[begin];
        const int to = removed[end - 1];
        beginRemoveRowsFor(from, to);
        rows_.erase(size_t(from), size_t(to) + 1);
        endRemoveRowsFor();
        firstChange = std::min(firstChange, from);
        end = begin;
    }
    // Inserted runs from the top down: each lands at its final index.
    for (size_t begin = 0; begin < inserted.size();) {
        size_t end = begin + 1;
        while (end < inserted.size() && inserted[end].first == inserted[end - 1].first + 1) {
            ++end;
        }
        const int from = inserted[begin].first;
        beginInsertRowsFor(from, inserted[end - 1].first);
        rows_.insert(size_t(from), end - begin,
                     [&inserted, begin](size_t k) -> SidebarConversationListRow& { return inserted[begin + k].second; });
        for (int i = from; i <= inserted[end - 1].first; ++i) {
            measureRow(size_t(i));
        }
        endInsertRowsFor();
        firstChange = std::min(firstChange, from);
        begin = end;
    }
    for (PlacedRow& placed : replaced) {
        SidebarConversationListRow& row = rows_[size_t(placed.first)];
        if (!indexStale_ && row.key != placed.second.key) {
            indexByKey_.remove(row.key);
            indexValidBelow_ = std::min(indexValidBelow_, placed.first);
            indexValidTail_ = std::min(indexValidTail_, int(rows_.size()) - 1 - placed.first);
        }
        rows_[size_t(placed.first)] = std::move(placed.second);
        measureRow(size_t(placed.first));
        firstChange = std::min(firstChange, placed.first);
    }
    std::sort(belowChange.begin(), belowChange.end());
    belowChange.erase(std::unique(belowChange.begin(), belowChange.end()), belowChange.end());
    for (int i : belowChange) {
        if (i < int(rows_.size()) && rows_[size_t(i)].entry.isSeparator()) {
            const double extent = rows_[size_t(i)].extent;
            measureRow(size_t(i));
            if (rows_[size_t(i)].extent != extent) {
                firstChange = std::min(firstChange, i);
            }
        }
    }
    // The rows above the first change keep their tops.
    layOut(size_t(firstChange));
    // Still updating while the changes are told: the window takes its rows
    // once, at the layout's notice, not at each of these.
    for (const PlacedRow& placed : replaced) {
        emit dataChanged(index(placed.first), index(placed.first));
    }
    if (firstChange < int(rows_.size())) {
        emit dataChanged(index(firstChange), index(int(rows_.size()) - 1), {TopRole, ExtentRole});
    }
    updating_ = false;
    emit layoutChanged();
}

void SidebarConversationListModel::moveRecords(const std::vector<ConversationListOrderRecord>& from,
                                               const std::shared_ptr<const std::vector<ConversationListOrderRecord>>& to,
                                               const std::vector<int>& indexInTo)
{
    const ConversationListOrderRecord* begin = from.data();
    const ConversationListOrderRecord* end = begin + from.size();
    for (SidebarConversationListRow& row : rows_) {
        const ConversationListOrderRecord* record = row.record.get();
        if (!record || record < begin || record >= end) {
            continue;
        }
        const int at = indexInTo[size_t(record - begin)];
        if (at >= 0) {
            row.record = std::shared_ptr<const ConversationListOrderRecord>(to, &(*to)[size_t(at)]);
        }
    }
}

void SidebarConversationListModel::applyHighlights(std::vector<Highlights> changes)
{
    std::sort(changes.begin(), changes.end(), [](const Highlights& a, const Highlights& b) { return a.index < b.index; });
    std::erase_if(changes, [this](const Highlights& c) {
        if (c.index < 0 || size_t(c.index) >= rows_.size()) {
            return true;
        }
        const SidebarConversationListRow& row = rows_[size_t(c.index)];
        return row.titleHighlights == c.title && row.previewHighlights == c.preview;
    });
    if (changes.empty()) {
        return;
    }
    size_t firstMoved = rows_.size();
    updating_ = true;
    for (Highlights& change : changes) {
        const size_t i = size_t(change.index);
        SidebarConversationListRow& row = rows_[i];
        const bool remeasure = !sameRanges(row.titleHighlights, change.title);
        row.titleHighlights = std::move(change.title);
        row.previewHighlights = std::move(change.preview);
        if (remeasure && width_) {
            const double extent = row.extent;
            measureRow(i);
            if (row.extent != extent) {
                firstMoved = std::min(firstMoved, i);
            }
        }
        emit dataChanged(index(int(i)), index(int(i)),
                         {TitleHighlightsRole, PreviewHighlightsRole, ExtentRole, TitleRowHeightRole});
    }
    if (firstMoved < rows_.size()) {
        layOut(firstMoved);
        emit dataChanged(index(int(firstMoved)), index(int(rows_.size()) - 1), {TopRole});
    }
    updating_ = false;
    // One notice: the window takes its rows again once, not once per row.
    emit layoutChanged();
}

void SidebarConversationListModel::refreshActivityLabels(int from, int to, const Clock& clock)
{
    bool moved = false;
    for (int i = std::max(0, from); i <= to && i < int(rows_.size()); ++i) {
        SidebarConversationListRow& row = rows_[size_t(i)];
        if (!row.record) {
            continue;
        }
        QString label = formatRelativeTime(row.record->lastActivityAt, clock);
        if (label == row.activityLabel) {
            continue;
        }
        row.activityLabel = std::move(label);
        // A wrapped title measures against the label's width.
        if (!row.titleHighlights.isEmpty()) {
            const double extent = row.extent;
            measureRow(size_t(i));
            moved = moved || row.extent != extent;
        }
        emit dataChanged(index(i), index(i), {ActivityLabelRole, ExtentRole, TitleRowHeightRole});
    }
    if (moved) {
        layOut();
        emit dataChanged(index(std::max(0, from)), index(int(rows_.size()) - 1), {TopRole});
        emit layoutChanged();
    }
}

void SidebarConversationListModel::setSelectedConversation(const QString& conversationId)
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        SidebarConversationListRow& row = rows_[i];
        const bool selected = row.record && row.entry.kind == ConversationListEntry::Kind::task
                              && !conversationId.isEmpty() && row.entry.conversationId == conversationId;
        if (row.selected != selected) {
            row.selected = selected;
            emit dataChanged(index(int(i)), index(int(i)), {SelectedRole});
        }
    }
}

void SidebarConversationListModel::setRows(std::vector<SidebarConversationListRow> next)
{
    setRows(next.size(), [&next](size_t i) { return std::move(next[i]); });
}

void SidebarConversationListModel::setRows(size_t count, const RowMaker& make)
{
    using Row = SidebarConversationListRow;
    // Every old row's key must be found where it stands while the rows are
    // written over (a slot is only written by the row of its own key, so the
    // keys at the old places do not change meanwhile).
    updateIndex();
    const std::vector<Row*>& order = rows_.order();
    const size_t oldCount = order.size();
    std::vector<Row*>& next = nextOrder_;
    next.clear();
    next.reserve(count);
    std::vector<char> claimed(oldCount, 0);
    // Rows equal to the one they replace (apart from top and gap, laid out below).
    std::vector<char> unchanged(count, 0);
    // The tops and gaps the rows had, to tell which moved.
    std::vector<std::pair<double, double>> placed(count);
    // The same rows in the same order (a refresh that changed values only)
    // are written in place and reported as one changed span; any other new
    // order is a reset, begun before the first row that differs is written.
    // Nothing builds delegates from this model (the window does, and follows
    // its layout), so telling of each move is not worth two key sets and a
    // comparison per row.
    bool sameKeys = count == oldCount;
    updating_ = true;
    if (!sameKeys) {
        beginResetModel();
    }
    for (size_t i = 0; i < count; ++i) {
        Row row = make(i);
        // A build again over the same rows finds each where it stood: no look-up.
        int oldIndex = i < oldCount && !claimed[i] && sameText(order[i]->key, row.key) ? int(i) : indexOfKey(row.key);
        // A key met twice: the second row is one of its own.
        if (oldIndex >= 0 && claimed[size_t(oldIndex)]) {
            oldIndex = -1;
        }
        if (sameKeys && oldIndex != int(i)) {
            sameKeys = false;
            beginResetModel();
        }
        Row* old = oldIndex >= 0 ? order[size_t(oldIndex)] : nullptr;
        // The row's texts come from the same records as before (else the new
        // ones are taken, so the old records' texts are not kept alive).
        bool sameHolder = false;
        if (old) {
            claimed[size_t(oldIndex)] = 1;
            sameHolder = old->record == row.record;
            // The same record held anew: the row takes the new holder silently,
            // so the comparisons below are cheap.
            if (!sameHolder && old->sameRecord(row)) {
                old->record = row.record;
            }
        }
        // A row keeps its extent while nothing it is measured from changed,
        // its place (first or not) and the kind of the row before it included
        // (a key always names one kind, so an old row's kind holds after it
        // was written over).
        const bool samePlace = old
            && (row.entry.kind == ConversationListEntry::Kind::task
                || ((oldIndex == 0) == (i == 0)
                    && (i == 0 || (oldIndex > 0 && order[size_t(oldIndex - 1)]->entry.kind == next[i - 1]->entry.kind))));
        if (samePlace && width_ && old->sameLayout(row)) {
            unchanged[i] = sameValues(*old, row);
            if (unchanged[i] && sameHolder) {
                // The row as it was, its top and gap included: kept as it stands.
                placed[i] = {old->top, old->gapAfter};
                next.push_back(old);
                continue;
            }
            row.extent = old->extent;
            row.titleRowHeight = old->titleRowHeight;
        } else if (width_) {
            const ConversationListEntry* previous = i > 0 ? &next[i - 1]->entry : nullptr;
            const Measured m = extents_(row, i == 0, previous, *width_);
            row.extent = std::max(0.0, m.extent);
            row.titleRowHeight = m.titleRowHeight;
            ++measured_;
        } else {
            row.extent = 0;
            row.titleRowHeight = 0;
        }
        // Tops move with every insertion above: they are laid out after the
        // rows go in and reported in one change, not as a change of each row.
        if (old) {
            row.top = old->top;
            row.gapAfter = old->gapAfter;
        }
        placed[i] = {row.top, row.gapAfter};
        Row* slot = old ? old : rows_.acquire();
        *slot = std::move(row);
        next.push_back(slot);
    }
    for (size_t j = 0; j < oldCount; ++j) {
        if (!claimed[j]) {
            rows_.release(order[j]);
        }
    }
    // The old order's buffer takes the next build's.
    rows_.order().swap(next);
    int firstChanged = -1;
    int lastChanged = -1;
    if (sameKeys) {
        for (size_t i = 0; i < count; ++i) {
            if (!unchanged[i]) {
                if (firstChanged < 0) firstChanged = int(i);
                lastChanged = int(i);
            }
        }
    } else {
        indexStale_ = true;
        endResetModel();
    }
    layOut();
    // While updating: the window takes the rows at the layout's notice.
    if (firstChanged >= 0) {
        emit dataChanged(index(firstChanged), index(lastChanged));
    }
    updating_ = false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (placed[i] != std::pair(rows_[i].top, rows_[i].gapAfter)) {
            emit dataChanged(index(int(i)), index(int(rows_.size()) - 1), {TopRole});
            break;
        }
    }
    emit layoutChanged();
}

void SidebarConversationListModel::setWidth(double width)
{
    width = std::max(0.0, width);
    if (width_ == width) {
        return;
    }
    width_ = width;
    remeasure();
}

void SidebarConversationListModel::remeasure()
{
    if (!width_) {
        return;
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Measured m = measure(i);
        rows_[i].extent = std::max(0.0, m.extent);
        rows_[i].titleRowHeight = m.titleRowHeight;
        ++measured_;
    }
    layOut();
    if (!rows_.empty()) {
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {ExtentRole, TopRole, TitleRowHeightRole});
    }
    emit layoutChanged();
}

void SidebarConversationListModel::applySummaryValues(const QHash<QString, SummaryValues>& byConversationId)
{
    for (auto it = byConversationId.constBegin(); it != byConversationId.constEnd(); ++it) {
        const int i = indexOfConversation(it.key());
        if (i < 0) {
            continue;
        }
        SidebarConversationListRow& row = rows_[size_t(i)];
        const QString project = it->projectName.isEmpty() ? row.projectName : it->projectName;
        if (row.previewText == it->previewText && row.openDialogCount == it->openDialogCount
            && row.projectName == project) {
            continue;
        }
        row.previewText = it->previewText;
        row.openDialogCount = it->openDialogCount;
        row.projectName = project;
        // No layout depends on these: the window takes the row again, nothing is laid out.
        emit dataChanged(index(i), index(i), {PreviewTextRole, OpenDialogCountRole, ProjectNameRole});
    }
}

void SidebarConversationListModel::updateIndex() const
{
    const int size = int(rows_.size());
    if (indexStale_) {
        indexByKey_.clear();
        indexByKey_.reserve(qsizetype(size));
        for (int i = 0; i < size; ++i) {
            indexByKey_.insert(rows_[size_t(i)].key, i - size);
        }
        indexStale_ = false;
        indexValidBelow_ = 0;
        indexValidTail_ = size;
        return;
    }
    // The rows between the kept top and the kept bottom moved, or arrived:
    // they take their places (no key is hashed anew, no node made but for
    // new rows), counted from the bottom when they lie in the upper half,
    // where a list grows.
    const int begin = indexValidBelow_;
    const int end = size - indexValidTail_;
    if (begin >= end) {
        return;
    }
    if (begin >= size / 2) {
        for (int i = begin; i < end; ++i) {
            indexByKey_.insert(rows_[size_t(i)].key, i);
        }
        indexValidBelow_ = end;
    } else {
        for (int i = begin; i < end; ++i) {
            indexByKey_.insert(rows_[size_t(i)].key, i - size);
        }
        indexValidTail_ = size - begin;
    }
}

int SidebarConversationListModel::rowOfIndexValue(int value) const
{
    if (value >= 0) {
        return value < indexValidBelow_ ? value : -1;
    }
    return -value - 1 < indexValidTail_ ? int(rows_.size()) + value : -1;
}

int SidebarConversationListModel::indexOfKey(const QString& key) const
{
    if (indexStale_) {
        updateIndex();
    }
    auto found = indexByKey_.constFind(key);
    if (found != indexByKey_.constEnd()) {
        const int row = rowOfIndexValue(*found);
        if (row >= 0) {
            return row;
        }
    } else if (indexValidBelow_ + indexValidTail_ >= int(rows_.size())) {
        return -1;
    }
    updateIndex();
    found = indexByKey_.constFind(key);
    return found != indexByKey_.constEnd() ? rowOfIndexValue(*found) : -1;
}

int SidebarConversationListModel::indexOfConversation(const QString& conversationId) const
{
    return indexOfKey(ConversationListEntry::taskKey(conversationId));
}

int SidebarConversationListModel::indexAtOffset(double offset) const
{
    if (rows_.empty() || offset < 0 || offset >= total_) {
        return -1;
    }
    // The last row whose top is at or above the offset.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), offset,
                               [](double y, const SidebarConversationListRow& row) { return y < row.top; });
    return int(std::distance(rows_.begin(), it)) - 1;
}

std::optional<SidebarConversationListModel::Hit> SidebarConversationListModel::hitTest(double offset) const
{
    const int index = indexAtOffset(offset);
    if (index < 0) {
        return std::nullopt;
    }
    const SidebarConversationListRow& row = rows_[size_t(index)];
    return Hit{index, offset >= row.top + row.extent};
}

SidebarConversationListWindowModel::SidebarConversationListWindowModel(SidebarConversationListModel& list,
                                                                       QObject* parent)
    : KeyedListModel(parent), list_(list)
{
    connect(&list_, &SidebarConversationListModel::layoutChanged, this, &SidebarConversationListWindowModel::refresh);
    // A summary arrived for a row in view (rows outside the window cost nothing).
    connect(&list_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        if (list_.isUpdating() || rows_.empty() || from.row() > lastIndex_ || to.row() < firstIndex_) {
            return;
        }
        refresh();
    });
}

int SidebarConversationListWindowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SidebarConversationListWindowModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return SidebarConversationListModel::roleValue(rows_[size_t(index.row())], role);
}

QHash<int, QByteArray> SidebarConversationListWindowModel::roleNames() const
{
    return SidebarConversationListModel::listRoleNames();
}

void SidebarConversationListWindowModel::setViewport(double offset, double height)
{
    if (offset_ == offset && height_ == height) {
        return;
    }
    offset_ = offset;
    height_ = height;
    refresh();
}

void SidebarConversationListWindowModel::jumpViewport(double offset, double height)
{
    if (offset_ == offset && height_ == height) {
        return;
    }
    // Without a followed window nothing would end the narrow window.
    narrowed_ = bool(frames_);
    buffer_ = narrowed_ ? 0.0 : kBuffer;
    setViewport(offset, height);
}

void SidebarConversationListWindowModel::followFrames(QObject* window)
{
    disconnect(frames_);
    frames_ = {};
    if (window) {
        // Queued: a threaded render loop swaps on its own thread, and the
        // rows are built after the frame, not inside it.
        frames_ = connect(window, SIGNAL(frameSwapped()), this, SLOT(widen()), Qt::QueuedConnection);
    }
    if (!frames_) {
        narrowed_ = false;
        buffer_ = kBuffer;
        refresh();
    }
}

void SidebarConversationListWindowModel::widen()
{
    if (!narrowed_) {
        return;
    }
    // Half the buffer a frame: each frame re-binds a few rows, none all of them.
    buffer_ = std::min(kBuffer, buffer_ + kBuffer / 2);
    narrowed_ = buffer_ < kBuffer;
    refresh();
}

void SidebarConversationListWindowModel::refresh()
{
    const SidebarConversationListRows& all = list_.rows();
    // A first fill (nothing built yet, as at start-up) builds only the rows
    // in view for its frame; the buffer follows as frames are swapped, as
    // after a jump.
    if (rows_.empty() && frames_ && !narrowed_ && !all.empty() && height_ > 0) {
        narrowed_ = true;
        buffer_ = 0;
    }
    std::vector<SidebarConversationListRow> next;
    firstIndex_ = -1;
    lastIndex_ = -1;
    if (!all.empty() && height_ > 0) {
        const double from = std::max(0.0, offset_ - buffer_);
        const double to = offset_ + height_ + buffer_;
        int first = list_.indexAtOffset(from);
        if (first < 0) {
            first = from <= 0 ? 0 : int(all.size());
        }
        for (size_t i = size_t(first); i < all.size(); ++i) {
            const SidebarConversationListRow& row = all[i];
            if (row.top > to) {
                break;
            }
            if (row.extent > 0) {
                if (firstIndex_ < 0) {
                    firstIndex_ = int(i);
                }
                lastIndex_ = int(i);
                next.push_back(row);
            }
        }
    }
    // Rows that stay take the list's record holders silently (their values
    // are equal), so an old list is not kept alive by the window.
    for (SidebarConversationListRow& row : rows_) {
        for (const SidebarConversationListRow& fresh : next) {
            if (fresh.key == row.key) {
                if (row.record != fresh.record && row.sameRecord(fresh)) {
                    row.record = fresh.record;
                }
                break;
            }
        }
    }
    // Rows that leave the window hand their views to rows of the same kind
    // that arrive: the row takes the arriving key, so the keyed update moves
    // it and changes its values. A slice of new tasks at the top (or a fast
    // flick) then re-binds the tiles in view instead of making each anew.
    QSet<QString> nextKeys;
    nextKeys.reserve(qsizetype(next.size()));
    for (const SidebarConversationListRow& row : next) {
        nextKeys.insert(row.key);
    }
    QSet<QString> heldKeys;
    heldKeys.reserve(qsizetype(rows_.size()));
    for (const SidebarConversationListRow& row : rows_) {
        heldKeys.insert(row.key);
    }
    std::vector<char> handedOver(rows_.size(), 0);
    bool arrived = false;
    for (const SidebarConversationListRow& fresh : next) {
        if (heldKeys.contains(fresh.key)) {
            continue;
        }
        arrived = true;
        for (size_t k = 0; k < rows_.size(); ++k) {
            if (!handedOver[k] && rows_[k].entry.kind == fresh.entry.kind && !nextKeys.contains(rows_[k].key)) {
                handedOver[k] = 1;
                rows_[k].key = fresh.key;
                break;
            }
        }
    }
    // Narrowed by a jump: the rows that left and were not handed over stay
    // built where they were, out of sight and not re-bound, to take the rows
    // the buffer brings in the next frames instead of views made anew (for
    // those few frames they may hold a replaced list's records).
    shownCount_ = next.size();
    if (narrowed_) {
        for (size_t k = 0; k < rows_.size(); ++k) {
            const SidebarConversationListRow& row = rows_[k];
            const bool outOfSight = row.top + row.extent < offset_ || row.top > offset_ + height_;
            if (!handedOver[k] && !nextKeys.contains(row.key) && outOfSight) {
                next.push_back(row);
            }
        }
    }
    applyKeyedRows(*this, rows_, std::move(next), [](const SidebarConversationListRow& r) { return r.key; });
    if (arrived) {
        emit rowsArrived();
    }
}

}  // namespace corvane
