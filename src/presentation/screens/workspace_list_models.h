// The list models of the workspace's places: the tasks of the current
// project (sidebar), the prompts of the selected task (pane), the projects
// (project menu) and the board's columns. Each follows a watched query and
// applies its rows by key.
#pragma once

#include "domain/models/conversation_summary.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "presentation/screens/keyed_rows.h"

#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class ProjectRepository;

// A task's counts within one project; active = DRAFT, OPEN or EXECUTING.
struct ProjectConversationCounts {
    int total = 0;
    int active = 0;
    bool operator==(const ProjectConversationCounts&) const = default;
};

// One entry of the board's project picker; no project id = all projects.
struct KanbanProjectOption {
    std::optional<QString> projectId;
    QString label;
    int total = 0;
    int active = 0;
    bool operator==(const KanbanProjectOption&) const = default;
};

// Exact, case-sensitive names: an unknown status is never active.
bool isKanbanActiveProjectStatus(const QString& status);
std::map<QString, ProjectConversationCounts> buildKanbanProjectConversationCounts(
    const std::vector<ConversationSummary>& summaries);
ProjectConversationCounts kanbanProjectCounts(const Project& project,
                                              const std::map<QString, ProjectConversationCounts>& counts);
std::vector<KanbanProjectOption> buildKanbanProjectOptions(const std::vector<Project>& projects,
                                                           const std::map<QString, ProjectConversationCounts>& counts,
                                                           int activeCount, int totalCount);
// The filter when a listed project has that id, else none.
std::optional<QString> resolveKanbanSelectedProjectId(const std::vector<Project>& projects,
                                                      const std::optional<QString>& projectFilter);

// The title a task's row, card or header shows: the stored title trimmed
// when it has text, else the derived one.
QString conversationDisplayTitle(const std::optional<QString>& explicitTitle, const QString& derivedTitle);

// The tasks of the current project (or of all) as the sidebar lists them.
// It holds only the leading rows: a first page, more as the view scrolls
// (fetchMore), and always the rows down to the kept task and a few past it,
// so that the selection and the keys that step from it find their rows.
// A change in the library re-reads only as far as is loaded.
class WorkspaceTaskListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, PreviewRole, StatusRole, StatusLabelRole, PriorityRole, PinnedRole };

    // Rows read at first and added by each fetchMore; rows kept past the kept
    // task (when fewer are loaded, a read brings a page past it).
    static constexpr int kPageSize = 100;
    static constexpr int kRowsPastKept = 20;

    explicit WorkspaceTaskListModel(ConversationRepository& repository, QObject* parent = nullptr);
    ~WorkspaceTaskListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    bool loaded() const { return loaded_; }
    // Shows the tasks of one project, or of all projects, from the first page.
    void setProjectFilter(std::optional<QString> projectId);
    // Keeps this task's row (and the rows just past it) loaded wherever it stands.
    void setKeptId(std::optional<QString> conversationId);
    const std::vector<ConversationSidebarRow>& rows() const { return rows_; }
    // Every task of the list, loaded or not.
    int totalCount() const { return total_; }
    // The id of the row `offset` rows from `id` (none at the ends or when absent).
    std::optional<QString> adjacentId(const QString& id, int offset) const;
    int rowOf(const QString& id) const;
    Q_INVOKABLE int rowOfId(const QString& id) const { return rowOf(id); }

signals:
    void loadedChanged();
    void countChanged();

private:
    void watchWindow();
    void widenPastKept();
    void apply(const ConversationSidebarWindow& window);
    bool needsWiderWindow() const;

    ConversationRepository& repository_;
    std::unique_ptr<WatchedQuery<ConversationSidebarWindow>> watch_;
    std::optional<QString> projectFilter_;
    std::optional<QString> keptId_;
    // The kept task the current watch reads down to.
    std::optional<QString> watchedThroughId_;
    int limit_ = kPageSize;
    int total_ = 0;
    // A wider read is on its way: no second fetchMore until it lands.
    bool fetching_ = false;
    std::vector<ConversationSidebarRow> rows_;
    bool loaded_ = false;
};

class WorkspacePromptListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TextRole, StatusRole, StatusLabelRole, TagsRole, AttachmentCountRole };

    explicit WorkspacePromptListModel(DialogRepository& repository, QObject* parent = nullptr);
    ~WorkspacePromptListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Follows the prompts of one task; none empties the list.
    void setConversation(std::optional<QString> conversationId);
    const std::vector<DialogListItem>& rows() const { return rows_; }

signals:
    void countChanged();

private:
    void apply(std::vector<DialogListItem> next);

    DialogRepository& repository_;
    std::optional<QString> conversationId_;
    std::unique_ptr<WatchedQuery<std::vector<DialogListItem>>> watch_;
    std::vector<DialogListItem> rows_;
};

class WorkspaceProjectListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, IsDefaultRole };

    explicit WorkspaceProjectListModel(ProjectRepository& repository, QObject* parent = nullptr);
    ~WorkspaceProjectListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loaded() const { return loaded_; }
    const std::vector<Project>& rows() const { return rows_; }
    std::optional<Project> projectById(const QString& id) const;

signals:
    void loadedChanged();
    void countChanged();
    void projectsChanged();

private:
    std::unique_ptr<WatchedQuery<std::vector<Project>>> watch_;
    std::vector<Project> rows_;
    bool loaded_ = false;
};

// One board column per known status, holding the cards of the selected
// project (or of all projects) as plain maps.
class WorkspaceKanbanColumnModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")

public:
    enum Role { StatusRole = Qt::UserRole + 1, LabelRole, CountRole, CardsRole };

    struct Column {
        QString status;
        QString label;
        QVariantList cards;
        bool operator==(const Column&) const = default;
    };

    explicit WorkspaceKanbanColumnModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSummaries(const std::vector<ConversationSummary>& summaries, const std::optional<QString>& projectId);
    const std::vector<Column>& columns() const { return columns_; }

private:
    std::vector<Column> columns_;
};

}  // namespace corvane
