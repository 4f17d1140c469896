#include "presentation/screens/workspace_list_models.h"

#include "core/dialog_status.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/project_repository.h"

#include <algorithm>

namespace corvane {

bool isKanbanActiveProjectStatus(const QString& status)
{
    return status == DialogStatus::draft || status == DialogStatus::open || status == DialogStatus::executing;
}

std::map<QString, ProjectConversationCounts> buildKanbanProjectConversationCounts(
    const std::vector<ConversationSummary>& summaries)
{
    std::map<QString, ProjectConversationCounts> counts;
    for (const ConversationSummary& summary : summaries) {
        ProjectConversationCounts& entry = counts[summary.projectId];
        entry.total += 1;
        if (isKanbanActiveProjectStatus(summary.status)) {
            entry.active += 1;
        }
    }
    return counts;
}

ProjectConversationCounts kanbanProjectCounts(const Project& project,
                                              const std::map<QString, ProjectConversationCounts>& counts)
{
    const auto found = counts.find(project.id);
    return found == counts.end() ? ProjectConversationCounts{} : found->second;
}

std::vector<KanbanProjectOption> buildKanbanProjectOptions(const std::vector<Project>& projects,
                                                           const std::map<QString, ProjectConversationCounts>& counts,
                                                           int activeCount, int totalCount)
{
    std::vector<KanbanProjectOption> options;
    options.push_back({std::nullopt, QStringLiteral("All projects"), totalCount, activeCount});
    for (const Project& project : projects) {
        const ProjectConversationCounts c = kanbanProjectCounts(project, counts);
        options.push_back({project.id, project.name, c.total, c.active});
    }
    return options;
}

std::optional<QString> resolveKanbanSelectedProjectId(const std::vector<Project>& projects,
                                                      const std::optional<QString>& projectFilter)
{
    if (!projectFilter) {
        return std::nullopt;
    }
    const bool listed =
        std::any_of(projects.begin(), projects.end(), [&](const Project& p) { return p.id == *projectFilter; });
    return listed ? projectFilter : std::nullopt;
}

// --- tasks ------------------------------------------------------------------------

WorkspaceTaskListModel::WorkspaceTaskListModel(ConversationRepository& repository, QObject* parent)
    : KeyedListModel(parent), watch_(repository.watchConversationSummaries())
{
    connect(watch_.get(), &WatchedQueryBase::changed, this, [this] {
        apply();
        emit summariesChanged();
        if (!loaded_) {
            loaded_ = true;
            emit loadedChanged();
        }
    });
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
    const ConversationSummary& row = rows_[size_t(index.row())];
    switch (role) {
    case IdRole:
        return row.id;
    case TitleRole:
        return row.explicitTitle && !row.explicitTitle->trimmed().isEmpty() ? row.explicitTitleOrFallback()
                                                                            : row.derivedTitle;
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

const std::vector<ConversationSummary>& WorkspaceTaskListModel::allSummaries() const
{
    static const std::vector<ConversationSummary> none;
    return watch_->hasValue() ? watch_->value() : none;
}

void WorkspaceTaskListModel::setProjectFilter(std::optional<QString> projectId)
{
    if (projectFilter_ == projectId) {
        return;
    }
    projectFilter_ = std::move(projectId);
    apply();
}

void WorkspaceTaskListModel::apply()
{
    std::vector<ConversationSummary> next;
    next.reserve(allSummaries().size());
    for (const ConversationSummary& summary : allSummaries()) {
        if (!projectFilter_ || summary.projectId == *projectFilter_) {
            next.push_back(summary);
        }
    }
    // Pinned tasks first; otherwise the repository's order (newest activity first).
    std::stable_partition(next.begin(), next.end(), [](const ConversationSummary& s) { return s.pinned; });
    const int before = int(rows_.size());
    applyKeyedRows(*this, rows_, std::move(next), [](const ConversationSummary& s) { return s.id; });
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

// --- prompts ----------------------------------------------------------------------

WorkspacePromptListModel::WorkspacePromptListModel(DialogRepository& repository, QObject* parent)
    : KeyedListModel(parent), repository_(repository)
{
}

WorkspacePromptListModel::~WorkspacePromptListModel() = default;

int WorkspacePromptListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant WorkspacePromptListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    const DialogListItem& row = rows_[size_t(index.row())];
    switch (role) {
    case IdRole:
        return row.dialog.id;
    case TextRole:
        // The draft when it has text, else the latest saved version.
        return row.dialog.draftText.isEmpty() ? row.latestSavedText : row.dialog.draftText;
    case StatusRole:
        return row.dialog.status;
    case StatusLabelRole:
        return DialogStatus::displayLabel(row.dialog.status);
    case TagsRole:
        return row.tagNames;
    case AttachmentCountRole:
        return row.attachmentCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkspacePromptListModel::roleNames() const
{
    return {{IdRole, "dialogId"}, {TextRole, "text"}, {StatusRole, "status"}, {StatusLabelRole, "statusLabel"},
            {TagsRole, "tags"},   {AttachmentCountRole, "attachmentCount"}};
}

void WorkspacePromptListModel::setConversation(std::optional<QString> conversationId)
{
    if (conversationId_ == conversationId) {
        return;
    }
    conversationId_ = std::move(conversationId);
    watch_.reset();
    if (!conversationId_) {
        apply({});
        return;
    }
    watch_ = repository_.watchDialogsForConversation(*conversationId_);
    connect(watch_.get(), &WatchedQueryBase::changed, this, [this] { apply(watch_->value()); });
}

void WorkspacePromptListModel::apply(std::vector<DialogListItem> next)
{
    const int before = int(rows_.size());
    applyKeyedRows(*this, rows_, std::move(next), [](const DialogListItem& item) { return item.dialog.id; });
    if (before != int(rows_.size())) {
        emit countChanged();
    }
}

// --- projects ---------------------------------------------------------------------

WorkspaceProjectListModel::WorkspaceProjectListModel(ProjectRepository& repository, QObject* parent)
    : KeyedListModel(parent), watch_(repository.watchProjects())
{
    connect(watch_.get(), &WatchedQueryBase::changed, this, [this] {
        const int before = int(rows_.size());
        applyKeyedRows(*this, rows_, watch_->value(), [](const Project& p) { return p.id; });
        if (before != int(rows_.size())) {
            emit countChanged();
        }
        emit projectsChanged();
        if (!loaded_) {
            loaded_ = true;
            emit loadedChanged();
        }
    });
}

WorkspaceProjectListModel::~WorkspaceProjectListModel() = default;

int WorkspaceProjectListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant WorkspaceProjectListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size())) {
        return {};
    }
    const Project& row = rows_[size_t(index.row())];
    switch (role) {
    case IdRole:
        return row.id;
    case NameRole:
        return row.name;
    case IsDefaultRole:
        return row.isDefaultNoProject;
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkspaceProjectListModel::roleNames() const
{
    return {{IdRole, "projectId"}, {NameRole, "name"}, {IsDefaultRole, "isDefault"}};
}

std::optional<Project> WorkspaceProjectListModel::projectById(const QString& id) const
{
    for (const Project& project : rows_) {
        if (project.id == id) {
            return project;
        }
    }
    return std::nullopt;
}

// --- board columns ----------------------------------------------------------------

WorkspaceKanbanColumnModel::WorkspaceKanbanColumnModel(QObject* parent) : KeyedListModel(parent) {}

int WorkspaceKanbanColumnModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant WorkspaceKanbanColumnModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(columns_.size())) {
        return {};
    }
    const Column& column = columns_[size_t(index.row())];
    switch (role) {
    case StatusRole:
        return column.status;
    case LabelRole:
        return column.label;
    case CountRole:
        return int(column.cards.size());
    case CardsRole:
        return column.cards;
    default:
        return {};
    }
}

QHash<int, QByteArray> WorkspaceKanbanColumnModel::roleNames() const
{
    return {{StatusRole, "status"}, {LabelRole, "label"}, {CountRole, "count"}, {CardsRole, "cards"}};
}

void WorkspaceKanbanColumnModel::setSummaries(const std::vector<ConversationSummary>& summaries,
                                              const std::optional<QString>& projectId)
{
    std::vector<Column> next;
    for (const QString& status : DialogStatus::canonicalOrder()) {
        next.push_back({status, DialogStatus::displayLabel(status), {}});
    }
    for (const ConversationSummary& summary : summaries) {
        if (projectId && summary.projectId != *projectId) {
            continue;
        }
        // An unknown status lands in OPEN's column, as it ranks there.
        const int column = DialogStatus::canonicalIndex(summary.status)
                               .value_or(*DialogStatus::canonicalIndex(DialogStatus::open.toString()));
        next[size_t(column)].cards.append(QVariantMap{
            {QStringLiteral("conversationId"), summary.id},
            {QStringLiteral("title"), summary.explicitTitle && !summary.explicitTitle->trimmed().isEmpty()
                                          ? summary.explicitTitleOrFallback()
                                          : summary.derivedTitle},
            {QStringLiteral("projectName"), summary.projectName},
            {QStringLiteral("preview"), summary.previewText},
        });
    }
    applyKeyedRows(*this, columns_, std::move(next), [](const Column& c) { return c.status; });
}

}  // namespace corvane
