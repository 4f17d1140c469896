// The board's state: its columns of cards over every task of the library
// (read only while a view shows the board), its project picker, and the
// handle through which the screen drives the board's view.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "domain/models/conversation_summary.h"
#include "infrastructure/database/app_database.h"
#include "presentation/kanban/workspace_kanban_column_model.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class ConversationEditorService;
class ConversationRepository;
class ProjectRepository;
class WorkspaceNavigationState;
class WorkspacePlaceController;
class WorkspaceProjectListModel;

class WorkspaceBoardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_MOC_INCLUDE("presentation/screens/workspace/workspace_place_controller.h")
    Q_PROPERTY(corvane::WorkspaceKanbanColumnModel* columns READ columns CONSTANT)
    Q_PROPERTY(corvane::WorkspacePlaceController* controller READ controller CONSTANT)
    Q_PROPERTY(QVariantList projectOptions READ projectOptions NOTIFY changed)
    Q_PROPERTY(QString selectedProjectId READ selectedProjectIdText NOTIFY changed)
    Q_PROPERTY(int projectOptionIndex READ projectOptionIndex NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)

public:
    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        ProjectRepository* projectRepository = nullptr;
        WorkspaceProjectListModel* projects = nullptr;
        WorkspaceNavigationState* navigation = nullptr;
        WorkspacePlaceController* controller = nullptr;
    };

    explicit WorkspaceBoardState(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspaceBoardState() override;

    WorkspaceKanbanColumnModel* columns() { return &columns_; }
    WorkspacePlaceController* controller() const { return c_.controller; }
    QVariantList projectOptions() const;
    std::optional<QString> selectedProjectId() const;
    QString selectedProjectIdText() const { return selectedProjectId().value_or(QString()); }
    int projectOptionIndex() const;
    bool loading() const;

    Q_INVOKABLE void close();
    Q_INVOKABLE void openConversation(const QString& conversationId, bool wide);
    // "" selects all projects.
    Q_INVOKABLE void setProjectFilterSelection(const QString& projectId);
    void dispose();

signals:
    void changed();

private:
    void refresh();
    // The board reads every task of the library only while a view shows it.
    void followAttachment();
    const std::vector<ConversationSummary>& summaries() const;
    static QCoro::Task<> clearMissingProjectFilter(WorkspaceBoardState* self, LifetimeToken alive,
                                                   ProjectRepository* projects, QString missing);

    Collaborators c_;
    LifetimeGuard guard_;
    WorkspaceKanbanColumnModel columns_;
    // Every task of the library, while the board is attached.
    std::unique_ptr<WatchedQuery<std::vector<ConversationSummary>>> summaries_;
    std::optional<QString> lastCheckedMissingProjectId_;
};

}  // namespace corvane
