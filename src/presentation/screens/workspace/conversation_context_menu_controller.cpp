#include "presentation/screens/workspace/conversation_context_menu_controller.h"

#include "application/services/conversation_editor_service.h"
#include "core/dialog_status.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/workspace_dialogs.h"
#include "presentation/widgets/workspace_menu_host.h"

#include <exception>

namespace corvane {

namespace {

QString failureText(const std::exception& error)
{
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? QStringLiteral("Unknown error.") : text;
}

}  // namespace

ConversationContextMenuController ConversationContextMenuController::forConversation(
    ConversationMenuServices services, ConversationViewModel model, std::vector<Project> projects)
{
    ConversationContextMenuController controller;
    controller.services_ = services;
    controller.model_ = std::move(model);
    controller.projects_ = std::move(projects);
    return controller;
}

QCoro::Task<> ConversationContextMenuController::showAt(QPointF point, ShowOptions options, LifetimeToken opener) const
{
    return runShowAt(*this, point, options, std::move(opener));
}

QCoro::Task<> ConversationContextMenuController::apply(ConversationMenuSelection selection, LifetimeToken opener) const
{
    return runApply(*this, std::move(selection), std::move(opener));
}

QCoro::Task<> ConversationContextMenuController::runShowAt(ConversationContextMenuController self, QPointF point,
                                                           ShowOptions options, LifetimeToken opener)
{
    WorkspaceMenuHost* menus = self.services_.menus;
    if (!menus || !opener) {
        co_return;
    }
    std::vector<ConversationMenuProject> projects;
    for (const Project& project : self.projects_) {
        projects.push_back({project.id, project.name});
    }
    auto request = std::make_unique<ConversationContextMenuRequest>(
        point, self.model_, std::move(projects),
        ConversationContextMenuRequest::Options{.focusFirstOption = options.focusFirstOption,
                                                .initialSubmenu = options.initialSubmenu},
        menus->timers());
    const std::optional<QVariant> chosen = co_await WorkspaceMenuHost::open(menus, std::move(request));
    if (!chosen || !opener) {
        co_return;
    }
    const std::optional<ConversationMenuSelection> selection = ConversationMenuSelection::fromVariant(*chosen);
    if (selection) {
        co_await runApply(std::move(self), *selection, std::move(opener));
    }
}

QCoro::Task<> ConversationContextMenuController::runApply(ConversationContextMenuController self,
                                                          ConversationMenuSelection selection, LifetimeToken opener)
{
    if (!opener) {
        co_return;
    }
    ConversationEditorService* editor = self.services_.editor;
    WorkspaceDialogHost* dialogs = self.services_.dialogs;
    AppToastController* toasts = self.services_.toasts;
    const ConversationViewModel model = self.model_;
    const QString id = model.id;
    const QString argument = selection.argument.toString();
    QString failurePrefix = QStringLiteral("Unable to update task: ");
    QString failure;
    try {
        switch (selection.action) {
        case ConversationAction::Pin:
            co_await editor->togglePinnedForConversation(id);
            break;
        case ConversationAction::MoveToProject:
            if (!argument.isEmpty() && argument != model.projectId) {
                co_await editor->moveConversationToProject(id, argument);
            }
            break;
        case ConversationAction::Priority: {
            bool ok = false;
            const qint64 priority = selection.argument.toLongLong(&ok);
            if (ok && priority != model.priority) {
                co_await editor->setConversationPriority(id, priority);
            }
            break;
        }
        case ConversationAction::ChangeStatus:
            if (DialogStatus::isKnown(argument) && argument != model.status) {
                co_await editor->setConversationStatus(id, argument);
            }
            break;
        case ConversationAction::MarkAllPrompts:
            if (DialogStatus::isKnown(argument)) {
                co_await editor->setAllDialogsStatus(id, argument);
            }
            break;
        case ConversationAction::Rename: {
            RenameConversationDialogOptions rename;
            rename.onRenameSubmitted = [editor, id](QString title) {
                return editor->renameConversation(id, std::move(title));
            };
            co_await showRenameConversationDialog(dialogs, editor, model.title, std::move(rename));
            break;
        }
        case ConversationAction::TaskNotes: {
            // A list record carries no notes: read the stored ones, so saving
            // the dialog never replaces notes it did not show.
            QString notes = model.taskNotes;
            if (ConversationRepository* conversations = self.services_.conversations) {
                failurePrefix = QStringLiteral("Unable to open task notes: ");
                const std::optional<Conversation> row = co_await conversations->getById(id);
                if (!row) {
                    co_return;
                }
                notes = row->taskNotes.value_or(QString());
            }
            if (!opener) {
                co_return;
            }
            co_await showConversationTaskNotesDialog(dialogs, editor, id, notes);
            break;
        }
        case ConversationAction::Delete: {
            const bool confirmed = co_await showDeleteConfirmationDialog(
                dialogs, workspace_dialog_texts::kDeleteTaskMessage, workspace_dialog_texts::kDeleteTaskTitle);
            if (!confirmed || !opener) {
                co_return;
            }
            failurePrefix = QStringLiteral("Unable to delete task: ");
            co_await editor->deleteConversation(id);
            break;
        }
        }
    } catch (const std::exception& error) {
        failure = failureText(error);
    }
    if (failure.isNull() || !opener) {
        co_return;
    }
    AppToastController& target = toasts ? *toasts : AppToastController::instance();
    target.show(failurePrefix + failure, AppToastController::defaultDurationMs, AppToastTone::Error);
}

}  // namespace corvane
