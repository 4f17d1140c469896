// The pane's state: the open task's title and prompts, the composer's text
// model, the save error, the prompt list's offset for the stored view, and
// the handle through which the screen drives the pane's view.
#pragma once

#include "infrastructure/database/app_database.h"
#include "domain/models/conversation_summary.h"
#include "presentation/screens/workspace/workspace_view_state.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace corvane {

class ComposerTextController;
class ConversationEditorService;
class ConversationRepository;
class DialogRepository;
class WorkspaceNavigationState;
class WorkspacePlaceController;
class WorkspacePromptListModel;

class WorkspacePaneState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    Q_MOC_INCLUDE("application/services/composer_text_controller.h")
    Q_MOC_INCLUDE("presentation/screens/pane/workspace_prompt_list_model.h")
    Q_MOC_INCLUDE("presentation/screens/workspace/workspace_place_controller.h")
    Q_PROPERTY(corvane::WorkspacePromptListModel* prompts READ prompts CONSTANT)
    Q_PROPERTY(corvane::WorkspacePlaceController* controller READ controller CONSTANT)
    // The composer's text model, bound to the composer text area.
    Q_PROPERTY(corvane::ComposerTextController* composerController READ composerController CONSTANT)
    Q_PROPERTY(QString selectedConversationTitle READ selectedConversationTitle NOTIFY selectedTitleChanged)
    Q_PROPERTY(QString saveErrorMessage READ saveErrorMessage NOTIFY saveErrorMessageChanged)
    Q_PROPERTY(double listOffset READ listOffset NOTIFY viewStateRestored)

public:
    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        DialogRepository* dialogs = nullptr;
        WorkspaceNavigationState* navigation = nullptr;
        WorkspacePlaceController* controller = nullptr;
    };

    explicit WorkspacePaneState(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspacePaneState() override;

    WorkspacePromptListModel* prompts() const { return prompts_.get(); }
    WorkspacePlaceController* controller() const { return c_.controller; }
    ComposerTextController* composerController() const;
    QString selectedConversationTitle() const;
    QString saveErrorMessage() const;
    double listOffset() const { return viewState_.dialogListOffset; }
    // The view reports where its list stands, for the next persist.
    Q_INVOKABLE void reportListOffset(double offset) { viewState_.dialogListOffset = offset; }

    // The pane's state with the given selection.
    WorkspacePaneViewState captureViewState(const std::optional<QString>& conversationId,
                                            const std::optional<QString>& dialogId);
    void restoreViewState(const WorkspacePaneViewState& state);
    void dispose();

signals:
    void selectedTitleChanged();
    void saveErrorMessageChanged();
    // A stored view was applied: the view scrolls to its offset.
    void viewStateRestored();

private:
    void followSelection();

    Collaborators c_;
    std::unique_ptr<WorkspacePromptListModel> prompts_;
    // The open task, which may lie beyond the sidebar's loaded rows or project.
    std::unique_ptr<WatchedQuery<std::optional<ConversationSummary>>> selectedSummary_;
    std::optional<QString> selectedSummaryId_;
    WorkspacePaneViewState viewState_;
};

}  // namespace corvane
