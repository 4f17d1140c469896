#include "presentation/screens/workspace/conversation_task_commands.h"

#include "application/services/conversation_editor_service.h"
#include "core/utils/detached_task.h"
#include "infrastructure/navigation/external_url_open_service.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/screens/workspace/conversation_context_menu_controller.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/workspace_dialogs.h"

namespace corvane {

ConversationTaskCommands::ConversationTaskCommands(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators))
{
}

ConversationTaskCommands::~ConversationTaskCommands()
{
    dispose();
}

void ConversationTaskCommands::dispose()
{
    guard_.end();
}

void ConversationTaskCommands::toastError(const QString& message)
{
    AppToastController& toasts = c_.toasts ? *c_.toasts : AppToastController::instance();
    toasts.show(message, AppToastController::defaultDurationMs, AppToastTone::Error);
}

void ConversationTaskCommands::renameSelectedConversation()
{
    runDetached(renameSelectedConversationTask(), QStringLiteral("rename task"));
}

void ConversationTaskCommands::editSelectedTaskNotes()
{
    runDetached(editTaskNotesTask(std::nullopt), QStringLiteral("task notes"));
}

void ConversationTaskCommands::editTaskNotes(const QString& conversationId)
{
    runDetached(editTaskNotesTask(conversationId), QStringLiteral("task notes"));
}

void ConversationTaskCommands::openNotesLink(const QUrl& link)
{
    runDetached(openNotesLinkTask(link), QStringLiteral("notes link"));
}

void ConversationTaskCommands::showContextMenu(const QString& conversationId, QPointF scenePoint,
                                               bool focusFirstOption, int initialSubmenu)
{
    runDetached(showContextMenuTask(conversationId, scenePoint, focusFirstOption, initialSubmenu),
                QStringLiteral("task menu"));
}

QCoro::Task<> ConversationTaskCommands::renameSelectedConversationTask()
{
    const LifetimeToken alive = guard_.token();
    if (!alive) {
        co_return;
    }
    ConversationEditorService* editor = c_.editor;
    ConversationRepository* conversations = c_.conversations;
    WorkspaceDialogHost* dialogs = c_.dialogs;
    QString title;
    if (const std::optional<QString> selected = editor->selectedConversationId()) {
        const std::optional<Conversation> row = co_await conversations->getById(*selected);
        if (row) {
            title = row->title.value_or(QString()).trimmed();
        }
    }
    if (!alive) {
        co_return;
    }
    RenameConversationDialogOptions options;
    options.onCompleted = [this, alive] {
        if (alive) {
            emit composerFocusRequested();
        }
    };
    co_await showRenameConversationDialog(dialogs, editor, title, std::move(options));
}

QCoro::Task<> ConversationTaskCommands::editTaskNotesTask(std::optional<QString> conversationId)
{
    const LifetimeToken alive = guard_.token();
    if (!alive) {
        co_return;
    }
    ConversationEditorService* editor = c_.editor;
    ConversationRepository* conversations = c_.conversations;
    WorkspaceDialogHost* dialogs = c_.dialogs;
    const std::optional<QString> id = conversationId ? conversationId : editor->selectedConversationId();
    if (!id || id->isEmpty()) {
        co_return;
    }
    const std::optional<Conversation> row = co_await conversations->getById(*id);
    if (!row || !alive) {
        co_return;
    }
    co_await showConversationTaskNotesDialog(dialogs, editor, *id, row->taskNotes.value_or(QString()));
}

QCoro::Task<> ConversationTaskCommands::openNotesLinkTask(QUrl link)
{
    const LifetimeToken alive = guard_.token();
    if (!alive) {
        co_return;
    }
    const QString couldNotOpen = QStringLiteral("Could not open ") + link.toString() + QStringLiteral(".");
    const ExternalUrlOpenService desktop(std::make_shared<PlatformExternalUrlOpener>());
    const ExternalUrlOpenService* opener = c_.externalUrls ? c_.externalUrls : &desktop;
    std::optional<ExternalUrlOpenResult> result;
    try {
        result = co_await opener->open(link);
    } catch (const std::exception&) {
        result.reset();
    }
    if (!alive || (result && result->opened)) {
        co_return;
    }
    toastError(result && result->message && !result->message->isEmpty() ? *result->message : couldNotOpen);
}

QCoro::Task<> ConversationTaskCommands::showContextMenuTask(QString conversationId, QPointF scenePoint,
                                                           bool focusFirstOption, int initialSubmenu)
{
    const LifetimeToken alive = guard_.token();
    if (!alive || conversationId.isEmpty()) {
        co_return;
    }
    ConversationRepository* conversations = c_.conversations;
    ProjectRepository* projectRepository = c_.projects;
    const ConversationMenuServices services{
        .menus = c_.menus,
        .dialogs = c_.dialogs,
        .editor = c_.editor,
        .conversations = c_.conversations,
        .toasts = c_.toasts,
    };
    std::optional<Conversation> row;
    std::vector<Project> projects;
    try {
        row = co_await conversations->getById(conversationId);
        projects = co_await projectRepository->listProjects();
    } catch (const std::exception& error) {
        if (alive) {
            toastError(QStringLiteral("Unable to open the task menu: ") + QString::fromUtf8(error.what()));
        }
        co_return;
    }
    if (!row || !alive) {
        co_return;
    }
    const ConversationContextMenuController controller = ConversationContextMenuController::forConversation(
        services, ConversationViewModel::fromConversation(*row), std::move(projects));
    co_await controller.showAt(
        scenePoint,
        {.focusFirstOption = focusFirstOption, .initialSubmenu = ConversationSubmenu::Value(initialSubmenu)},
        alive);
}

}  // namespace corvane
