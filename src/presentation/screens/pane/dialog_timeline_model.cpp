#include "presentation/screens/pane/dialog_timeline_model.h"

#include "presentation/screens/pane/dialog_card_value.h"

#include <algorithm>

namespace corvane {

namespace {

QString kindName(DialogTimelineEntry::Kind kind)
{
    switch (kind) {
    case DialogTimelineEntry::Kind::notes:
        return QStringLiteral("notes");
    case DialogTimelineEntry::Kind::hint:
        return QStringLiteral("hint");
    case DialogTimelineEntry::Kind::dialog:
        break;
    }
    return QStringLiteral("dialog");
}

QVariant itemValue(const DialogTimelineEntry& entry)
{
    return entry.item ? QVariant::fromValue(DialogCardValue::from(*entry.item)) : QVariant();
}

// Announces the recorded changes, one signal for each run of neighbouring
// rows that changed the same roles (a taller card moves every top after it).
void announceChanges(QAbstractListModel& model, std::vector<std::pair<int, QList<int>>>& changes)
{
    std::sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < changes.size();) {
        size_t end = i + 1;
        while (end < changes.size() && changes[end].first == changes[end - 1].first + 1
               && changes[end].second == changes[i].second) {
            ++end;
        }
        emit model.dataChanged(model.index(changes[i].first, 0), model.index(changes[end - 1].first, 0),
                               changes[i].second);
        i = end;
    }
    changes.clear();
}

}  // namespace

QList<int> DialogTimelineModel::changedRoles(const DialogTimelineEntry& a, const DialogTimelineEntry& b)
{
    QList<int> roles;
    auto check = [&roles](bool differs, int role) {
        if (differs) {
            roles.append(role);
        }
    };
    check(a.kind != b.kind, KindRole);
    check(a.key != b.key, KeyRole);
    check(a.text != b.text, TextRole);
    check(a.item != b.item, ItemRole);
    check(a.index != b.index, IndexRole);
    check(a.promptCount != b.promptCount, PromptCountRole);
    check(a.promptExpanded != b.promptExpanded, PromptExpandedRole);
    check(a.attachmentsExpanded != b.attachmentsExpanded, AttachmentsExpandedRole);
    check(a.showCreationDate != b.showCreationDate, ShowCreationDateRole);
    check(a.selected != b.selected, SelectedRole);
    check(a.dropTarget != b.dropTarget, DropTargetRole);
    check(a.highlights != b.highlights, HighlightsRole);
    check(a.extent != b.extent, ExtentRole);
    check(a.top != b.top, TopRole);
    check(a.inView != b.inView, InViewRole);
    return roles;
}

void DialogTimelineModel::rowReplaced(int row, const DialogTimelineEntry& before, const DialogTimelineEntry& after)
{
    QList<int> roles = changedRoles(before, after);
    if (!roles.isEmpty()) {
        changes_.emplace_back(row, std::move(roles));
    }
}

void DialogTimelineWindowModel::rowReplaced(int row, const DialogTimelineEntry& before,
                                            const DialogTimelineEntry& after)
{
    QList<int> roles = DialogTimelineModel::changedRoles(before, after);
    if (!roles.isEmpty()) {
        changes_.emplace_back(row, std::move(roles));
    }
}

bool DialogTimelineEntry::sameLayout(const DialogTimelineEntry& other) const
{
    return kind == other.kind && key == other.key && text == other.text && item == other.item
        && effectivelyExpanded == other.effectivelyExpanded && attachmentsExpanded == other.attachmentsExpanded
        && showCreationDate == other.showCreationDate;
}

DialogTimelineModel::DialogTimelineModel(ExtentFunction extents, QObject* parent)
    : KeyedListModel(parent), extents_(std::move(extents))
{
}

int DialogTimelineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DialogTimelineModel::roleValue(const DialogTimelineEntry& entry, int role)
{
    switch (role) {
    case KindRole:
        return kindName(entry.kind);
    case KeyRole:
        return entry.key;
    case TextRole:
        return entry.text;
    case ItemRole:
        return itemValue(entry);
    case IndexRole:
        return entry.index;
    case PromptCountRole:
        return entry.promptCount;
    case PromptExpandedRole:
        return entry.promptExpanded;
    case AttachmentsExpandedRole:
        return entry.attachmentsExpanded;
    case ShowCreationDateRole:
        return entry.showCreationDate;
    case SelectedRole:
        return entry.selected;
    case DropTargetRole:
        return entry.dropTarget;
    case HighlightsRole:
        return highlightsToVariant(entry.highlights);
    case ExtentRole:
        return entry.extent;
    case TopRole:
        return entry.top;
    case InViewRole:
        return entry.inView;
    default:
        return {};
    }
}

QVariant DialogTimelineModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return roleValue(rows_[size_t(index.row())], role);
}

QHash<int, QByteArray> DialogTimelineModel::timelineRoleNames()
{
    return {
        {KindRole, "kind"},
        {KeyRole, "key"},
        {TextRole, "text"},
        {ItemRole, "card"},
        {IndexRole, "promptIndex"},
        {PromptCountRole, "promptCount"},
        {PromptExpandedRole, "promptExpanded"},
        {AttachmentsExpandedRole, "attachmentsExpanded"},
        {ShowCreationDateRole, "showCreationDate"},
        {SelectedRole, "selected"},
        {DropTargetRole, "dropTarget"},
        {HighlightsRole, "highlights"},
        {ExtentRole, "extent"},
        {TopRole, "entryTop"},
        {InViewRole, "inView"},
    };
}

QHash<int, QByteArray> DialogTimelineModel::roleNames() const
{
    return timelineRoleNames();
}

void DialogTimelineModel::layOut(std::vector<DialogTimelineEntry>& rows) const
{
    double top = 0;
    for (DialogTimelineEntry& row : rows) {
        row.top = top;
        top += row.extent + kGap;
    }
}

void DialogTimelineModel::setEntries(std::vector<DialogTimelineEntry> next)
{
    // An entry keeps its extent while nothing it is measured from changed.
    QHash<QString, const DialogTimelineEntry*> previous;
    previous.reserve(qsizetype(rows_.size()));
    for (const DialogTimelineEntry& row : rows_) {
        previous.insert(row.key, &row);
    }
    double total = 0;
    QHash<QString, DialogTimelineEntry> former;
    for (DialogTimelineEntry& entry : next) {
        const DialogTimelineEntry* old = previous.value(entry.key);
        if (old && old->sameLayout(entry)) {
            entry.extent = old->extent;
            if (const auto kept = formerLayouts_.constFind(entry.key); kept != formerLayouts_.cend()) {
                former.insert(entry.key, *kept);
            }
        } else if (width_) {
            const auto kept = formerLayouts_.constFind(entry.key);
            if (kept != formerLayouts_.cend() && kept->sameLayout(entry)) {
                entry.extent = kept->extent;
            } else {
                entry.extent = std::max(0.0, extents_(entry, *width_));
                ++measured_;
            }
            if (old) {
                former.insert(entry.key, *old);
            }
        } else {
            entry.extent = 0;
        }
        total += entry.extent;
    }
    formerLayouts_ = std::move(former);
    total += next.empty() ? 0 : kGap * double(next.size() - 1);
    layOut(next);
    applyKeyedRows(*this, rows_, std::move(next), [](const DialogTimelineEntry& e) { return e.key; });
    announceChanges(*this, changes_);
    total_ = total;
    emit layoutChanged();
}

void DialogTimelineModel::setWidth(double width)
{
    width = std::max(0.0, width);
    if (width_ == width) {
        return;
    }
    const auto remembered = std::find_if(widthLayouts_.begin(), widthLayouts_.end(),
                                         [width](const auto& entry) { return entry.first == width; });
    QHash<QString, DialogTimelineEntry> atWidth;
    if (remembered != widthLayouts_.end()) {
        atWidth = std::move(remembered->second);
        widthLayouts_.erase(remembered);
    }
    if (width_ && !rows_.empty()) {
        QHash<QString, DialogTimelineEntry> current;
        current.reserve(qsizetype(rows_.size()));
        for (const DialogTimelineEntry& row : rows_) {
            current.insert(row.key, row);
        }
        widthLayouts_.insert(widthLayouts_.begin(), {*width_, std::move(current)});
        if (widthLayouts_.size() > kRememberedWidths) {
            widthLayouts_.pop_back();
        }
    }
    width_ = width;
    measureAll(atWidth);
}

void DialogTimelineModel::remeasure()
{
    // The styles changed: nothing measured before holds.
    widthLayouts_.clear();
    measureAll({});
}

void DialogTimelineModel::measureAll(const QHash<QString, DialogTimelineEntry>& known)
{
    if (!width_) {
        return;
    }
    formerLayouts_.clear();
    double total = 0;
    for (DialogTimelineEntry& row : rows_) {
        const auto kept = known.constFind(row.key);
        if (kept != known.cend() && kept->sameLayout(row)) {
            row.extent = kept->extent;
        } else {
            row.extent = std::max(0.0, extents_(row, *width_));
            ++measured_;
        }
        total += row.extent;
    }
    total += rows_.empty() ? 0 : kGap * double(rows_.size() - 1);
    layOut(rows_);
    total_ = total;
    if (!rows_.empty()) {
        emit dataChanged(index(0), index(int(rows_.size()) - 1), {ExtentRole, TopRole});
    }
    emit layoutChanged();
}

void DialogTimelineModel::setDropTarget(const QString& key)
{
    bool changed = false;
    for (size_t i = 0; i < rows_.size(); ++i) {
        DialogTimelineEntry& row = rows_[i];
        const bool target = !key.isEmpty() && row.key == key;
        if (row.dropTarget != target) {
            row.dropTarget = target;
            changed = true;
            emit dataChanged(index(int(i)), index(int(i)), {DropTargetRole});
        }
    }
    if (changed) {
        emit layoutChanged();
    }
}

int DialogTimelineModel::indexAtOffset(double offset) const
{
    if (rows_.empty()) {
        return -1;
    }
    // The last row whose top is at or above the offset.
    auto it = std::upper_bound(rows_.begin(), rows_.end(), offset,
                               [](double y, const DialogTimelineEntry& row) { return y < row.top; });
    if (it == rows_.begin()) {
        return 0;
    }
    return int(std::distance(rows_.begin(), it)) - 1;
}

int DialogTimelineModel::indexOfKey(const QString& key) const
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].key == key) {
            return int(i);
        }
    }
    return -1;
}

DialogTimelineWindowModel::DialogTimelineWindowModel(DialogTimelineModel& timeline, QObject* parent)
    : KeyedListModel(parent), timeline_(timeline)
{
    connect(&timeline_, &DialogTimelineModel::layoutChanged, this, &DialogTimelineWindowModel::refresh);
}

int DialogTimelineWindowModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant DialogTimelineWindowModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    return DialogTimelineModel::roleValue(rows_[size_t(index.row())], role);
}

QHash<int, QByteArray> DialogTimelineWindowModel::roleNames() const
{
    return DialogTimelineModel::timelineRoleNames();
}

void DialogTimelineWindowModel::setViewport(double offset, double height)
{
    if (offset_ == offset && height_ == height) {
        return;
    }
    offset_ = offset;
    height_ = height;
    refresh();
}

void DialogTimelineWindowModel::refresh()
{
    const std::vector<DialogTimelineEntry>& all = timeline_.entries();
    std::vector<DialogTimelineEntry> next;
    if (!all.empty() && height_ > 0) {
        const double from = offset_ - kBuffer;
        const double to = offset_ + height_ + kBuffer;
        for (int i = std::max(0, timeline_.indexAtOffset(from)); i < int(all.size()); ++i) {
            const DialogTimelineEntry& row = all[size_t(i)];
            if (row.top > to) {
                break;
            }
            if (row.top + row.extent >= from) {
                next.push_back(row);
                next.back().inView = row.top + row.extent >= offset_ && row.top <= offset_ + height_;
            }
        }
    }
    applyKeyedRows(*this, rows_, std::move(next), [](const DialogTimelineEntry& e) { return e.key; });
    announceChanges(*this, changes_);
}

}  // namespace corvane
