// The first board's columns and its project picker's counts.
#pragma once

#include "domain/models/conversation_summary.h"
#include "infrastructure/database/app_database_tables.h"
#include "presentation/widgets/keyed_rows.h"

#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <optional>
#include <vector>

namespace corvane {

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
