// The workspace's confirmations and text editors, each opened on the dialog
// layer and completing when it closes.
#pragma once

#include "presentation/widgets/workspace_dialog_host.h"

#include <QtCore/QString>

#include <functional>

namespace corvane {

class ConversationEditorService;

class AccountDeletionIntroChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Enumeration")
public:
    enum Value { backupFirst, cancel, continueRequest };
    Q_ENUM(Value)
};

// True only for "Delete"; "Cancel" and every dismissal give false.
QCoro::Task<bool> showDeleteConfirmationDialog(WorkspaceDialogHost* host, QString message, QString title);
QCoro::Task<bool> showAccountDeletionFinalConfirmationDialog(WorkspaceDialogHost* host);
QCoro::Task<bool> showImportBackupConfirmationDialog(WorkspaceDialogHost* host);
// A dismissal counts as cancel.
QCoro::Task<AccountDeletionIntroChoice::Value> showAccountDeletionIntroDialog(WorkspaceDialogHost* host);
// The locked library's discard question; true only for "Discard local library".
QCoro::Task<bool> showResetLocalLibraryDialog(WorkspaceDialogHost* host, bool hasSessionAccount);

struct RenameConversationDialogOptions {
    // Called after Save or Cancel closed the dialog (not after a dismissal).
    std::function<void()> onCompleted{};
    // Stores the title as typed; renames the selected task when empty.
    TextEditorDialogRequest::SubmitOperation onRenameSubmitted{};
};

// Both return when the dialog has closed.
QCoro::Task<> showRenameConversationDialog(WorkspaceDialogHost* host, ConversationEditorService* editor,
                                           QString initialTitle, RenameConversationDialogOptions options = {});
QCoro::Task<> showConversationTaskNotesDialog(WorkspaceDialogHost* host, ConversationEditorService* editor,
                                              QString conversationId, QString notes);

// The texts the dialogs show.
namespace workspace_dialog_texts {
inline const QString kDeleteTaskTitle = QStringLiteral("Delete task?");
inline const QString kDeleteTaskMessage =
    QStringLiteral("Are you sure you want to delete this task? All prompts and attachments in it will be removed.");
inline const QString kDeletePromptTitle = QStringLiteral("Delete prompt?");
inline const QString kDeletePromptMessage =
    QStringLiteral("Are you sure you want to delete this prompt? Its saved versions and attachments will be removed.");
inline const QString kNotesHint = QStringLiteral("Add task details, links, dependencies, and reminders\u2026");
}  // namespace workspace_dialog_texts

}  // namespace corvane
