// The sidebar's state: the task list of the current project, the project
// menu's choices, the list's scroll offset for the stored view, and the
// handle through which the screen drives the sidebar's view.
#pragma once

#include "presentation/screens/workspace/workspace_view_state.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace corvane {

class ConversationEditorService;
class ConversationRepository;
class WorkspaceNavigationState;
class WorkspacePlaceController;
class WorkspaceProjectListModel;
class WorkspaceTaskListModel;

class WorkspaceSidebarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_MOC_INCLUDE("presentation/screens/sidebar/workspace_task_list_model.h")
    Q_MOC_INCLUDE("presentation/screens/workspace/workspace_place_controller.h")
    Q_PROPERTY(corvane::WorkspaceTaskListModel* tasks READ tasks CONSTANT)
    Q_PROPERTY(corvane::WorkspacePlaceController* controller READ controller CONSTANT)
    // "All projects" first, then the projects: the project menu.
    Q_PROPERTY(QVariantList projectChoices READ projectChoices NOTIFY currentProjectChanged)
    Q_PROPERTY(QString currentProjectName READ currentProjectName NOTIFY currentProjectChanged)
    Q_PROPERTY(double listOffset READ listOffset NOTIFY viewStateRestored)

public:
    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        WorkspaceProjectListModel* projects = nullptr;
        WorkspaceNavigationState* navigation = nullptr;
        WorkspacePlaceController* controller = nullptr;
    };

    explicit WorkspaceSidebarState(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspaceSidebarState() override;

    WorkspaceTaskListModel* tasks() const { return tasks_.get(); }
    WorkspacePlaceController* controller() const { return c_.controller; }
    QVariantList projectChoices() const;
    QString currentProjectName() const;
    double listOffset() const { return viewState_.conversationListOffset; }
    // The view reports where its list stands, for the next persist.
    Q_INVOKABLE void reportListOffset(double offset) { viewState_.conversationListOffset = offset; }

    // The row `offset` rows away from the selection becomes the selection;
    // a step past the loaded rows waits for them instead of being lost.
    void selectAdjacentConversation(int offset);

    WorkspaceSidebarViewState captureViewState() const { return viewState_; }
    void restoreViewState(const WorkspaceSidebarViewState& state);
    void dispose();

signals:
    void currentProjectChanged();
    // A stored view was applied: the view scrolls to its offset.
    void viewStateRestored();

private:
    void followSelection();

    Collaborators c_;
    std::unique_ptr<WorkspaceTaskListModel> tasks_;
    WorkspaceSidebarViewState viewState_;
    // A step down past the last loaded row, taken once the rows being read
    // arrive (while the selection is still the task it started from).
    struct PendingAdjacentStep {
        QString from;
        int offset = 0;
    };
    std::optional<PendingAdjacentStep> pendingAdjacentStep_;
};

}  // namespace corvane
