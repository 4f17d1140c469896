// The task commands the pane, the sidebar and the board call from their
// views: rename the selected task, edit a task's notes, open a link from
// the notes, and open a task's menu. Owned by the workspace screen, which
// disposes it before the scopes go; work still waiting then stops quietly.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "presentation/widgets/conversation_context_menu.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace corvane {

class AppToastController;
class ConversationEditorService;
class ConversationRepository;
class ExternalUrlOpenService;
class ProjectRepository;
class WorkspaceDialogHost;
class WorkspaceMenuHost;

class ConversationTaskCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")

public:
    // Everything given must outlive the commands (or their dispose()).
    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        ProjectRepository* projects = nullptr;
        WorkspaceMenuHost* menus = nullptr;
        WorkspaceDialogHost* dialogs = nullptr;
        AppToastController* toasts = nullptr;            // the process-wide one when null
        const ExternalUrlOpenService* externalUrls = nullptr;  // the desktop's browser when null
    };

    explicit ConversationTaskCommands(Collaborators collaborators, QObject* parent = nullptr);
    ~ConversationTaskCommands() override;

    // "Rename task" with the selected task's own title (empty without one);
    // after Save or Cancel, composerFocusRequested.
    Q_INVOKABLE void renameSelectedConversation();
    // "Task notes" for the selected task, or for the given one.
    Q_INVOKABLE void editSelectedTaskNotes();
    Q_INVOKABLE void editTaskNotes(const QString& conversationId);
    // A link of the notes, in the browser; an error toast when that fails.
    Q_INVOKABLE void openNotesLink(const QUrl& link);
    // The task's menu at a point of the window; initialSubmenu is a ConversationSubmenu value.
    Q_INVOKABLE void showContextMenu(const QString& conversationId, QPointF scenePoint, bool focusFirstOption = false,
                                     int initialSubmenu = ConversationSubmenu::None);

    // The commands as awaitable tasks (tests await them).
    QCoro::Task<> renameSelectedConversationTask();
    QCoro::Task<> editTaskNotesTask(std::optional<QString> conversationId);
    QCoro::Task<> openNotesLinkTask(QUrl link);
    QCoro::Task<> showContextMenuTask(QString conversationId, QPointF scenePoint, bool focusFirstOption,
                                      int initialSubmenu);

    void dispose();

signals:
    void composerFocusRequested();

private:
    void toastError(const QString& message);

    Collaborators c_;
    LifetimeGuard guard_;
};

}  // namespace corvane
