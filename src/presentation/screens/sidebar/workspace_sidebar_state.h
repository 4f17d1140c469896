// The sidebar's state: its quick actions, the task list (`list`), the
// project menu's choices, and the handle through which the screen drives
// the sidebar's view.
#pragma once

#include "presentation/screens/sidebar/sidebar_quick_action_controller.h"
#include "presentation/screens/workspace/workspace_view_state.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvane {

class AppThemeState;
class ConversationEditorService;
class ConversationRepository;
class ConversationTaskCommands;
class SidebarConversationListState;
class StatusColorSettingsController;
class TimerFactory;
class Clock;
class WorkspaceMenuHost;
class WorkspaceNavigationState;
class WorkspacePlaceController;
class WorkspacePreferences;
class WorkspaceProjectListModel;
class WorkspaceQuickSearchService;
class WorkspaceSearchService;

class WorkspaceSidebarState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_MOC_INCLUDE("presentation/screens/sidebar/sidebar_conversation_list_state.h")
    Q_MOC_INCLUDE("presentation/screens/workspace/workspace_place_controller.h")
    Q_PROPERTY(corvane::SidebarConversationListState* list READ list CONSTANT)
    Q_PROPERTY(corvane::WorkspacePlaceController* controller READ controller CONSTANT)
    // "All projects" first, then the projects: the project menu.
    Q_PROPERTY(QVariantList projectChoices READ projectChoices NOTIFY currentProjectChanged)
    Q_PROPERTY(QString currentProjectName READ currentProjectName NOTIFY currentProjectChanged)

public:
    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        WorkspaceProjectListModel* projects = nullptr;
        WorkspaceNavigationState* navigation = nullptr;
        WorkspacePlaceController* controller = nullptr;
        WorkspaceSearchService* search = nullptr;
        WorkspaceQuickSearchService* quickSearch = nullptr;
        WorkspacePreferences* preferences = nullptr;
        WorkspaceMenuHost* menus = nullptr;
        ConversationTaskCommands* taskCommands = nullptr;
        AppThemeState* theme = nullptr;
        StatusColorSettingsController* statusColors = nullptr;
        TimerFactory* timers = nullptr;
        const Clock* clock = nullptr;
        // The user's "Sync now" (the list's pull-to-sync in the narrow layout).
        std::function<QCoro::Task<>()> syncNow{};
    };

    explicit WorkspaceSidebarState(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspaceSidebarState() override;

    SidebarConversationListState* list() const { return list_.get(); }
    WorkspaceSidebarQuickActionController& quickActions() { return quickActions_; }
    WorkspacePlaceController* controller() const { return c_.controller; }
    QVariantList projectChoices() const;
    QString currentProjectName() const;
    // The next (+1) or previous (-1) task of the list becomes the selection.
    void selectAdjacentConversation(int offset);

    WorkspaceSidebarViewState captureViewState() const;
    void restoreViewState(const WorkspaceSidebarViewState& state);
    void dispose();

signals:
    void currentProjectChanged();

private:
    Collaborators c_;
    WorkspaceSidebarQuickActionController quickActions_;
    std::unique_ptr<SidebarConversationListState> list_;
};

}  // namespace corvane
