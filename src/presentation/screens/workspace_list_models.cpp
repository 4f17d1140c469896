/*
 * Supplies the rows behind the workspace's task, prompt and project lists and the board's columns,
 * along with the counts and picker entries for the board's projects. The task, prompt and project
 * models each hold a watched query; its changed signal hands over a full result, which is merged
 * into the rows by key before count or loaded signals go out. The task model also widens its query
 * window as the view scrolls or the kept task moves, replacing the watch each time. The board
 * model has no query and is rebuilt from the summaries handed to it. Board cards and task rows
 * take their titles from one shared function, so both show the same text.
 */
#include "presentation/screens/workspace_list_models.h"

#include "core/dialog_status.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/project_repository.h"

#include <algorithm>

namespace corvane {

bool isKanbanActiveProjectStatus(const QString& status)
{
    return status == DialogStatus::draft || status == DialogStatus::open || status == DialogStatus::executing;
}

// Tallies in one pass; operator[] creates a zeroed entry the first time a project id turns up. A
// project with a draft, an executing and an unknown-status task ends as total 3, active 2. A
// project without tasks gets no entry at all, which kanbanProjectCounts turns back into zeros.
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
    // The first entry carries no project id and takes its numbers from the caller rather than from
    // summing the map, so tasks of a project that is not listed can still be counted there. The
    // parameters come as active then total, while the struct is filled total first; keep the order
    // here when editing.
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
    // A filter naming a project that is no longer listed falls back to none, which the board reads
    // as all projects.
    return listed ? projectFilter : std::nullopt;
}

// --- tasks ------------------------------------------------------------------------

QString conversationDisplayTitle(const std::optional<QString>& explicitTitle, const QString& derivedTitle)
{
    // Missing and blank explicit titles both give way to the derived title, which is returned as
    // it is, even when empty.
    if (!explicitTitle || explicitTitle->trimmed().isEmpty()) {
        return derivedTitle;
    }
    const QString title = TextNormalizer::trimmed(*explicitTitle);
    // Reached only when the normalizer strips a title that still had text after Qt's own trim;
    // such a title becomes the placeholder, not the derived title.
    return title.isEmpty() ? QStringLiteral("Untitled task") : title;
}

WorkspaceTaskListModel::WorkspaceTaskListModel(ConversationRepository& repository, QObject* parent)
    : KeyedListModel(parent), repository_(repository)
{
    watchWindow();
}

WorkspaceTaskListModel::~WorkspaceTaskListModel() = default;

int WorkspaceTaskListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children. The count property
    // reads this too, through the default parent.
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
    // These names are what QML delegates bind to, so renaming one here breaks the delegates that
    // use it.
    return {{IdRole, "conversationId"}, {TitleRole, "title"},   {PreviewRole, "preview"},
            {StatusRole, "status"},     {StatusLabelRole, "statusLabel"}, {PriorityRole, "priority"},
            {PinnedRole, "pinned"}};
}

// Nothing is offered before the first result, since total_ is still unknown then. With 100 rows
// loaded of 250 the answer is yes; with all 250 loaded it is no.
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
    // Setting the same filter again must not restart the list: resetting the limit below would
    // throw away the pages already asked for.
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
    // A new read starts only when the loaded rows do not already cover the new kept task. Clearing
    // the kept task leaves the current watch and its rows alone.
    if (needsWiderWindow()) {
        widenPastKept();
    }
}

bool WorkspaceTaskListModel::needsWiderWindow() const
{
    // No wider read helps when nothing is kept, when the current watch already reads down to this
    // task, or when the whole list is loaded. The middle test also stops the recheck after each
    // result from replacing the watch over and over.
    if (!keptId_ || watchedThroughId_ == keptId_ || int(rows_.size()) >= total_) {
        return false;
    }
    // A kept row with enough rows loaded past it needs no new read; should a
    // change move it further down, the result that shows it asks again.
    const int row = rowOf(*keptId_);
    // With 100 of 250 rows loaded, a kept task at row 79 still has 20 rows after it (79 + 20 = 99)
    // and needs nothing; at row 80 the sum reaches 100 and a wider read is due.
    return row < 0 || row + kRowsPastKept >= int(rows_.size());
}

// Needs keptId_ to be set, as it is dereferenced at once; both callers ask needsWiderWindow first,
// which is false without one. For a kept task at row 80 of 100 loaded, the limit becomes 80 + 1 +
// 100 = 181.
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
    // The query is built from the members as they stand now, so a queued call that runs after a
    // filter or selection change reads the newest values. The rows on show stay until the new
    // watch reports.
    watch_ = repository_.watchConversationSidebarWindow(
        {.projectId = projectFilter_, .limit = limit_, .throughId = keptId_, .afterThrough = kRowsPastKept});
    connect(watch_.get(), &WatchedQueryBase::changed, this, [this] {
        // Rows go in before loadedChanged, so a handler of that signal finds them. loaded_ is
        // never set back: after a filter change the model still counts as loaded while the new
        // list is being read.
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
    // Any result ends the wait for a page, which lets canFetchMore answer yes again.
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

// Only loaded rows are searched, so the last loaded row has no next one even when the library
// holds more; the rows read past the kept task are there to prevent that while stepping. Offset -1
// from row 0 gives target -1, hence none.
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

// A linear search over the loaded rows; -1 can mean a task that exists but has not been read yet,
// which needsWiderWindow relies on.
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
    // Dropping the old watch first keeps late results of the previous task from landing in the
    // list. With no task the list is emptied at once; with another task the old rows stay until
    // the new watch first reports.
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
    // Taken before the merge changes rows_, so that countChanged goes out only when the number of
    // rows differs, not on every edit of a prompt.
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
    // This watch lasts as long as the model. On each result the rows are merged first, then
    // projectsChanged is sent even when the count is the same, so a rename is noticed too;
    // loadedChanged follows once, after the first result.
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

// Returns a copy, which stays valid when a later result replaces the rows. Before the first result
// it finds nothing.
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
        // Derived from the cards themselves, so the number shown cannot drift from the column's
        // content.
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
    // Every known status gets its column, even without cards, in canonical order. The canonical
    // index of a status is used below as the position in this vector, so the two must agree.
    for (const QString& status : DialogStatus::canonicalOrder()) {
        next.push_back({status, DialogStatus::displayLabel(status), {}});
    }
    for (const ConversationSummary& summary : summaries) {
        // Without a project id the cards of all projects are kept. Within a column, cards keep the
        // order of the summaries.
        if (projectId && summary.projectId != *projectId) {
            continue;
        }
        // An unknown status lands in OPEN's column, as it ranks there.
        const int column = DialogStatus::canonicalIndex(summary.status)
                               .value_or(*DialogStatus::canonicalIndex(DialogStatus::open.toString()));
        next[size_t(column)].cards.append(QVariantMap{
            {QStringLiteral("conversationId"), summary.id},
            {QStringLiteral("title"), conversationDisplayTitle(summary.explicitTitle, summary.derivedTitle)},
            {QStringLiteral("projectName"), summary.projectName},
            {QStringLiteral("preview"), summary.previewText},
        });
    }
    // The keys are the same statuses on every call, so after the first one an update changes the
    // content of columns rather than which columns there are.
    applyKeyedRows(*this, columns_, std::move(next), [](const Column& c) { return c.status; });
}

}  // namespace corvane
