#include "presentation/screens/sidebar/workspace_task_list_model.h"

#include "core/dialog_status.h"
#include "domain/models/conversation_summary.h"

#include <algorithm>

namespace corvane {

WorkspaceTaskListModel::WorkspaceTaskListModel(ConversationRepository& repository, QObject* parent)
    : KeyedListModel(parent), repository_(repository)
{
    watchWindow();
}

WorkspaceTaskListModel::~WorkspaceTaskListModel() = default;

int WorkspaceTaskListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant WorkspaceTaskListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    const ConversationSidebarRow& row = rows_[size_t(index.row())];
    switch (role) {
    case IdRole:
        return row.id;
    case TitleRole:
        return conversationDisplayTitle(row.explicitTitle, row.derivedTitle);
    case PreviewRole:
        return row.previewText;
    case StatusRole:
        return row.status;
    case StatusLabelRole:
        return DialogStatus::displayLabel(row.status);
    case PriorityRole:
        return row.priority;
    case PinnedRole:
        return row.pinned;
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkspaceTaskListModel::roleNames() const
{
    return {{IdRole, "conversationId"}, {TitleRole, "title"},   {PreviewRole, "preview"},
            {StatusRole, "status"},     {StatusLabelRole, "statusLabel"}, {PriorityRole, "priority"},
            {PinnedRole, "pinned"}};
}

bool WorkspaceTaskListModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && loaded_ && !fetching_ && int(rows_.size()) < total_;
}

void WorkspaceTaskListModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent)) {
        return;
    }
    // One page past what is asked for already (a view may ask in the middle
    // of an update, before the rows it brings are in).
    limit_ = std::max(limit_, int(rows_.size())) + kPageSize;
    fetching_ = true;
    // A view may ask from inside an update the current watch is delivering;
    // that watch is replaced once the update is over.
    QMetaObject::invokeMethod(this, &WorkspaceTaskListModel::watchWindow, Qt::QueuedConnection);
}

void WorkspaceTaskListModel::setProjectFilter(std::optional<QString> projectId)
{
    if (projectFilter_ == projectId) {
        return;
    }
    projectFilter_ = std::move(projectId);
    // Another list: it starts from its first page (and the kept task).
    limit_ = kPageSize;
    watchWindow();
}

void WorkspaceTaskListModel::setKeptId(std::optional<QString> conversationId)
{
    if (keptId_ == conversationId) {
        return;
    }
    keptId_ = std::move(conversationId);
    if (needsWiderWindow()) {
        widenPastKept();
    }
}

bool WorkspaceTaskListModel::needsWiderWindow() const
{
    if (!keptId_ || watchedThroughId_ == keptId_ || int(rows_.size()) >= total_) {
        return false;
    }
    // A kept row with enough rows loaded past it needs no new read; should a
    // change move it further down, the result that shows it asks again.
    const int row = rowOf(*keptId_);
    return row < 0 || row + kRowsPastKept >= int(rows_.size());
}

void WorkspaceTaskListModel::widenPastKept()
{
    // A page past a loaded kept row, so that stepping down one row at a
    // time reads once a page rather than at every step; a kept row not
    // loaded yet is read through (with the rows kept past it) first.
    if (const int row = rowOf(*keptId_); row >= 0) {
        limit_ = std::max(limit_, row + 1 + kPageSize);
    }
    watchWindow();
}

void WorkspaceTaskListModel::watchWindow()
{
    // The previous watch ends here, so none of its results lands after this one's.
    watchedThroughId_ = keptId_;
    watch_ = repository_.watchConversationSidebarWindow(
        {.projectId = projectFilter_, .limit = limit_, .throughId = keptId_, .afterThrough = kRowsPastKept});
    connect(watch_.get(), &WatchedQueryBase::changed, this, [this] {
        apply(watch_->value());
        if (!loaded_) {
            loaded_ = true;
            emit loadedChanged();
        }
        if (needsWiderWindow()) {
            // Not from inside the watch's own signal, which the new watch replaces.
            QMetaObject::invokeMethod(
                this, [this] { if (needsWiderWindow()) widenPastKept(); }, Qt::QueuedConnection);
        }
    });
}

void WorkspaceTaskListModel::apply(const ConversationSidebarWindow& window)
{
    fetching_ = false;
    total_ = window.total;
    const int before = int(rows_.size());
    applyKeyedRows(*this, rows_, window.rows, [](const ConversationSidebarRow& row) { return row.id; });
    // Rows read through a kept task stay when the selection moves on.
    limit_ = std::max(limit_, int(rows_.size()));
    if (before != int(rows_.size())) {
        emit countChanged();
    }
}

std::optional<QString> WorkspaceTaskListModel::adjacentId(const QString& id, int offset) const
{
    const int row = rowOf(id);
    if (row < 0) {
        return std::nullopt;
    }
    const int target = row + offset;
    if (target < 0 || target >= int(rows_.size())) {
        return std::nullopt;
    }
    return rows_[size_t(target)].id;
}

int WorkspaceTaskListModel::rowOf(const QString& id) const
{
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) {
            return int(i);
        }
    }
    return -1;
}

}  // namespace corvane
