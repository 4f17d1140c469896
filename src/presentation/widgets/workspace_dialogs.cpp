/*
 * Builds the workspace's ready-made questions and text editors and opens them through
 * WorkspaceDialogHost::open. A question carries its answer in the value of the pressed button, and
 * a close without an answer counts as the choice that changes nothing, false or cancel. A text
 * editor carries a submit operation instead, which the request itself runs on Save, so the text is
 * already stored when open() returns kSaved. The openers are coroutines or return one, so their
 * result has to be awaited.
 */
#include "presentation/widgets/workspace_dialogs.h"

#include "application/services/conversation_editor_service.h"

namespace corvane {

namespace {

// The value is left to the caller because the dialogs read their answers differently: false for
// yes-or-no questions, a number for the one with three choices. The key is derived, so
// "importBackupDialog" gives "importBackupDialogCancel".
WorkspaceDialogButton cancelButton(const QString& key, QVariant value)
{
    return {.label = QStringLiteral("Cancel"), .style = WorkspaceDialogButton::kText, .key = key + QStringLiteral("Cancel"),
            .value = std::move(value)};
}

// Closes with true, which confirm() reads as consent; its key ends in "Confirm" whatever the label
// says.
WorkspaceDialogButton destructiveButton(const QString& label, const QString& key)
{
    return {.label = label, .style = WorkspaceDialogButton::kFilled, .destructive = true,
            .key = key + QStringLiteral("Confirm"), .value = true};
}

// The shared path of the yes-or-no questions. Strings are taken by value so that they live in the
// coroutine itself and don't depend on the caller's variables.
QCoro::Task<bool> confirm(WorkspaceDialogHost* host, QString key, QString title, QString message, QString confirmLabel)
{
    // key is copied here, not moved, because both buttons are built from it in the same argument
    // list.
    auto request = std::make_unique<WorkspaceDialogRequest>(
        WorkspaceDialogRequest::Question, key, std::move(title), std::move(message),
        QList<WorkspaceDialogButton>{cancelButton(key, false), destructiveButton(confirmLabel, key)});
    const std::optional<QVariant> answer = co_await WorkspaceDialogHost::open(host, std::move(request));
    // The answer is tested before it is read: a null or disposed host, or a close without a value,
    // gives no answer and so false. Only the destructive button's true gives true.
    co_return answer && answer->toBool();
}

}  // namespace

// Not a coroutine itself: it passes on the task from confirm(), which already owns the moved
// strings.
QCoro::Task<bool> showDeleteConfirmationDialog(WorkspaceDialogHost* host, QString message, QString title)
{
    return confirm(host, QStringLiteral("deleteConfirmationDialog"), std::move(title), std::move(message),
                   QStringLiteral("Delete"));
}

QCoro::Task<bool> showAccountDeletionFinalConfirmationDialog(WorkspaceDialogHost* host)
{
    // Asks for the final yes only; sending the request is up to the caller once this gives true.
    return confirm(host, QStringLiteral("accountDeletionFinalDialog"), QStringLiteral("Confirm deletion request"),
                   QStringLiteral("Your account will be marked for deletion, active sessions will be revoked, and "
                                  "normal sync access will be disabled while the request is pending."),
                   QStringLiteral("Confirm Deletion Request"));
}

QCoro::Task<bool> showImportBackupConfirmationDialog(WorkspaceDialogHost* host)
{
    // The blank lines in the message come from the paired line breaks. True means that the user
    // agreed, and nothing has been imported yet.
    return confirm(host, QStringLiteral("importBackupDialog"), QStringLiteral("Import backup?"),
                   QStringLiteral("Importing will replace the current local data.\n\n"
                                  "Existing current data will be lost.\n\n"
                                  "Create a fresh backup before importing if you may need the current data.\n\n"
                                  "This is a full restore, not a merge."),
                   QStringLiteral("Import backup"));
}

QCoro::Task<AccountDeletionIntroChoice::Value> showAccountDeletionIntroDialog(WorkspaceDialogHost* host)
{
    // Built by hand and not through confirm(), because three outcomes don't fit into a bool.
    const QString key = QStringLiteral("accountDeletionIntroDialog");
    auto request = std::make_unique<WorkspaceDialogRequest>(
        WorkspaceDialogRequest::Question, key, QStringLiteral("Request account deletion?"),
        QStringLiteral("This will request deletion of your account and server-synchronized library data. Deletion "
                       "may take up to 30 days.\n\n"
                       "You will be logged out and normal sync access will be disabled while the request is "
                       "pending.\n\n"
                       "Back up anything you want to keep before continuing. This does not cancel subscriptions "
                       "managed by Apple, Google, or another store."),
        QList<WorkspaceDialogButton>{
            cancelButton(key, int(AccountDeletionIntroChoice::cancel)),
            {.label = QStringLiteral("Back up first"), .style = WorkspaceDialogButton::kOutlined,
             .key = key + QStringLiteral("BackupFirst"), .value = int(AccountDeletionIntroChoice::backupFirst)},
            {.label = QStringLiteral("Continue"), .style = WorkspaceDialogButton::kFilled,
             .key = key + QStringLiteral("Continue"), .value = int(AccountDeletionIntroChoice::continueRequest)}});
    const std::optional<QVariant> answer = co_await WorkspaceDialogHost::open(host, std::move(request));
    // The buttons stored their choice as int, so it is read back as int and turned into the enum
    // again. Pressing "Back up first" thus returns backupFirst, while closing without a button
    // counts as cancel.
    co_return answer ? AccountDeletionIntroChoice::Value(answer->toInt()) : AccountDeletionIntroChoice::cancel;
}

QCoro::Task<bool> showResetLocalLibraryDialog(WorkspaceDialogHost* host, bool hasSessionAccount)
{
    const QString key = QStringLiteral("libraryAccessResetLocalLibraryDialog");
    // Only the wording depends on the session; the buttons and the meaning of the answer are the
    // same in both cases.
    const QString message =
        hasSessionAccount
            ? QStringLiteral("This removes the local library from this device and starts the app from scratch, "
                             "loading your current account data.")
            : QStringLiteral("This removes the local library from this device and starts the app from scratch.\n"
                             "You can then sign in to load your account data, or continue with an empty workspace.");
    // The confirm button has a key of its own, which destructiveButton() could not give: it would
    // derive "libraryAccessResetLocalLibraryDialogConfirm" from the dialog's key.
    auto request = std::make_unique<WorkspaceDialogRequest>(
        WorkspaceDialogRequest::Question, key, QStringLiteral("Discard local library?"), message,
        QList<WorkspaceDialogButton>{
            cancelButton(key, false),
            {.label = QStringLiteral("Discard local library"), .style = WorkspaceDialogButton::kFilled,
             .destructive = true, .key = QStringLiteral("libraryAccessConfirmResetLocalLibraryButton"),
             .value = true}});
    const std::optional<QVariant> answer = co_await WorkspaceDialogHost::open(host, std::move(request));
    co_return answer && answer->toBool();
}

QCoro::Task<> showRenameConversationDialog(WorkspaceDialogHost* host, ConversationEditorService* editor,
                                           QString initialTitle, RenameConversationDialogOptions options)
{
    // open() would accept a null host, but host->toasts() below would not.
    if (!host) {
        co_return;
    }
    // A caller's own operation takes precedence, and the editor is then not used at all.
    TextEditorDialogRequest::SubmitOperation submit = options.onRenameSubmitted;
    if (!submit) {
        // Holds the bare editor pointer, so the service has to outlive the dialog and a save still
        // running. The returned task lets the request await the rename and show its error.
        submit = [editor](QString title) { return editor->renameSelectedConversation(std::move(title)); };
    }
    // A single-line editor, so plain Enter saves. The operation may run more than once, since a
    // failed save leaves the dialog open for another try.
    auto request = std::make_unique<TextEditorDialogRequest>(TextEditorDialogRequest::Options{
        .dialogKey = QStringLiteral("renameConversationDialog"),
        .title = QStringLiteral("Rename task"),
        .hint = QStringLiteral("Task title"),
        .initialText = std::move(initialTitle),
        .multiline = false,
        .submit = std::move(submit),
        .failurePrefix = QStringLiteral("Unable to rename task: "),
        .toasts = &host->toasts(),
    });
    const std::optional<QVariant> closed = co_await WorkspaceDialogHost::open(host, std::move(request));
    // Any closing value counts, kCancelled as well as kSaved; a close without one skips the
    // callback. options is the coroutine's own copy, so the callback is still there after the
    // wait.
    if (closed && options.onCompleted) {
        options.onCompleted();
    }
}

QCoro::Task<> showConversationTaskNotesDialog(WorkspaceDialogHost* host, ConversationEditorService* editor,
                                              QString conversationId, QString notes)
{
    if (!host) {
        co_return;
    }
    // Multi-line, so Enter adds a line and Control or Meta with Enter saves.
    auto request = std::make_unique<TextEditorDialogRequest>(TextEditorDialogRequest::Options{
        .dialogKey = QStringLiteral("conversationTaskNotesDialog"),
        .title = QStringLiteral("Task notes"),
        .hint = workspace_dialog_texts::kNotesHint,
        .initialText = std::move(notes),
        .multiline = true,
        .submit = [editor, conversationId](QString text) {
            // The id was copied when the dialog opened, so each try stores to that same
            // conversation, even if the selection changes meanwhile. The rename above passes no
            // id, only the title.
            return editor->setConversationTaskNotes(conversationId, std::move(text));
        },
        .failurePrefix = QStringLiteral("Unable to save task notes: "),
        .toasts = &host->toasts(),
    });
    // The closing value is dropped because the submit operation has already done the storing.
    co_await WorkspaceDialogHost::open(host, std::move(request));
}

}  // namespace corvane
