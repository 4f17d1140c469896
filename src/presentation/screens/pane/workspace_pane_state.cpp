#include "presentation/screens/pane/workspace_pane_state.h"

#include "application/services/conversation_editor_service.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "presentation/screens/pane/workspace_prompt_list_model.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"

namespace corvane {

WorkspacePaneState::WorkspacePaneState(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators)), prompts_(std::make_unique<WorkspacePromptListModel>(*c_.dialogs))
{
    connect(c_.navigation, &WorkspaceNavigationState::selectionChanged, this, &WorkspacePaneState::followSelection);
    followSelection();
}

WorkspacePaneState::~WorkspacePaneState() = default;

void WorkspacePaneState::dispose()
{
    c_.navigation->disconnect(this);
    selectedSummary_.reset();
    selectedSummaryId_.reset();
}

ComposerTextController* WorkspacePaneState::composerController() const
{
    return c_.editor->composerController();
}

QString WorkspacePaneState::saveErrorMessage() const
{
    return c_.editor->saveErrorMessage();
}

void WorkspacePaneState::followSelection()
{
    const std::optional<QString>& selected = c_.editor->selectedConversationId();
    if (selectedSummaryId_ != selected) {
        selectedSummaryId_ = selected;
        selectedSummary_.reset();
        if (selected) {
            selectedSummary_ = c_.conversations->watchConversationSummaryById(*selected);
            connect(selectedSummary_.get(), &WatchedQueryBase::changed, this, &WorkspacePaneState::selectedTitleChanged);
        }
    }
    prompts_->setConversation(selected);
    emit selectedTitleChanged();
    emit saveErrorMessageChanged();
}

QString WorkspacePaneState::selectedConversationTitle() const
{
    const auto& id = c_.editor->selectedConversationId();
    if (!id || !selectedSummary_ || !selectedSummary_->hasValue()) {
        return {};
    }
    const std::optional<ConversationSummary>& summary = selectedSummary_->value();
    if (!summary || summary->id != *id) {
        return {};
    }
    return conversationDisplayTitle(summary->explicitTitle, summary->derivedTitle);
}

WorkspacePaneViewState WorkspacePaneState::captureViewState(const std::optional<QString>& conversationId,
                                                            const std::optional<QString>& dialogId)
{
    viewState_.selectedConversationId = conversationId;
    viewState_.selectedDialogId = dialogId;
    return viewState_;
}

void WorkspacePaneState::restoreViewState(const WorkspacePaneViewState& state)
{
    viewState_ = state;
    emit viewStateRestored();
}

}  // namespace corvane
