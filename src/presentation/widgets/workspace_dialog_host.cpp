/*
 * Shows requests in two slots, one for a dialog and one for a sheet, and lets the opener wait for
 * the closing value. open() places a request in its slot and awaits its future; a button, a save
 * or a dismissal finishes the request, whose finished signal empties the slot and schedules
 * deletion. The text editor adds a save step between the button and the close, run as a coroutine
 * that may outlive the request. After dispose() the host accepts no more requests.
 */
#include "presentation/widgets/workspace_dialog_host.h"

#include "core/utils/detached_task.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/snippet_editor_dialog.h"
#include "presentation/widgets/version_history_sheet.h"

#include <qcoro/qcorofuture.h>

#include <exception>

namespace corvane {

WorkspaceDialogRequest::WorkspaceDialogRequest(Kind kind, QString dialogKey, QString title, QString message,
                                               QList<WorkspaceDialogButton> buttons)
    : kind_(kind),
      key_(std::move(dialogKey)),
      title_(std::move(title)),
      message_(std::move(message)),
      buttons_(std::move(buttons))
{
}

// Closed here, while the host can still tell a dialog from a sheet.
WorkspaceDialogRequest::~WorkspaceDialogRequest()
{
    finish(std::nullopt);
}

// Like the two casts below, gives null when the request is of another class, so a view can test
// the result to pick its content.
TextEditorDialogRequest* WorkspaceDialogRequest::asTextEditor()
{
    return qobject_cast<TextEditorDialogRequest*>(this);
}

SnippetEditorDialogRequest* WorkspaceDialogRequest::asSnippetEditor()
{
    return qobject_cast<SnippetEditorDialogRequest*>(this);
}

VersionHistorySheetRequest* WorkspaceDialogRequest::asVersionHistory()
{
    return qobject_cast<VersionHistorySheetRequest*>(this);
}

QVariantList WorkspaceDialogRequest::buttonsVariant() const
{
    QVariantList list;
    for (const WorkspaceDialogButton& button : buttons_) {
        list.append(QVariant::fromValue(button));
    }
    return list;
}

void WorkspaceDialogRequest::pressButton(int index)
{
    // An index outside the list is ignored and the dialog stays open.
    if (index >= 0 && index < buttons_.size()) {
        finish(buttons_[index].value);
    }
}

// The base is built before options_, so options is still whole when the title and keys are read
// and is moved only at the end. A dialogKey of "notes" gives the button keys "notesCancel" and
// "notesSave".
TextEditorDialogRequest::TextEditorDialogRequest(Options options)
    : WorkspaceDialogRequest(TextEditor, options.dialogKey, options.title, QString(),
                             {WorkspaceDialogButton{.label = QStringLiteral("Cancel"),
                                                    .style = WorkspaceDialogButton::kText,
                                                    .key = options.dialogKey + QStringLiteral("Cancel"),
                                                    .value = kCancelled},
                              WorkspaceDialogButton{.label = QStringLiteral("Save"),
                                                    .style = WorkspaceDialogButton::kFilled,
                                                    .key = options.dialogKey + QStringLiteral("Save"),
                                                    .value = kSaved}}),
      options_(std::move(options))
{
}

// Replaces the base behaviour, which would close with kSaved on button 1 without storing anything.
void TextEditorDialogRequest::pressButton(int index)
{
    // Save needs the text, which only the view has: it calls submit().
    if (index == 0) {
        finish(kCancelled);
    }
}

bool TextEditorDialogRequest::isSubmitKey(int key, int modifiers) const
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        return false;
    }
    if (!options_.multiline) {
        return true;
    }
    // A plain Enter must stay free for line breaks here, so only Enter with Control or Meta
    // submits; other modifiers alone do not count.
    return (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

void TextEditorDialogRequest::submit(const QString& text)
{
    runDetached(submitText(text), QStringLiteral("text dialog save"));
}

QCoro::Task<> TextEditorDialogRequest::submitText(QString text)
{
    // A repeated Save, a closed dialog or a missing operation yields a task that does nothing, so
    // the caller can await the result in each case.
    if (submitted_ || isFinished() || !options_.submit) {
        return []() -> QCoro::Task<> { co_return; }();
    }
    // Set before the save starts, so that a second press during it stops at the test above.
    submitted_ = true;
    emit submittedChanged();
    return runSubmit(this, guard_.token(), options_.submit, std::move(text), options_.failurePrefix, options_.toasts);
}

// Static, with what it needs passed by value, because the request may be destroyed while the save
// is pending. self may be used only after alive has been checked.
QCoro::Task<> TextEditorDialogRequest::runSubmit(TextEditorDialogRequest* self, LifetimeToken alive,
                                                 SubmitOperation submit, QString text, QString failurePrefix,
                                                 AppToastController* toasts)
{
    QString failure;
    try {
        co_await submit(std::move(text));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        // A null failure means success further down, so an error without a message gets a text for
        // the toast to show.
        if (failure.isEmpty()) {
            failure = QStringLiteral("Unknown error.");
        }
    }
    // The request went away during the save: there is nothing to close, and a failure is not
    // reported.
    if (!alive) {
        co_return;
    }
    if (failure.isNull()) {
        self->finish(kSaved);
        co_return;
    }
    // The text stays in the field; another Save may try again.
    self->submitted_ = false;
    emit self->submittedChanged();
    AppToastController& target = toasts ? *toasts : AppToastController::instance();
    target.show(failurePrefix + failure, AppToastController::defaultDurationMs, AppToastTone::Error);
}

WorkspaceDialogHost::WorkspaceDialogHost(AppToastController* toasts, QObject* parent)
    : QObject(parent), toasts_(toasts)
{
}

WorkspaceDialogHost::~WorkspaceDialogHost()
{
    // Closes what is open while the slots and currentChanged still exist; QObject's own destructor
    // would delete the children only after that.
    dispose();
}

AppToastController& WorkspaceDialogHost::toasts() const
{
    return toasts_ ? *toasts_ : AppToastController::instance();
}

QCoro::Task<std::optional<QVariant>> WorkspaceDialogHost::open(WorkspaceDialogHost* host,
                                                               std::unique_ptr<WorkspaceDialogRequest> request)
{
    // The unopened request is destroyed along with the coroutine's parameters.
    if (!host || host->disposed_) {
        co_return std::nullopt;
    }
    // Taken now because the wait below must not depend on the request, which is deleted after it
    // finishes.
    const QFuture<std::optional<QVariant>> result = request->result();
    const bool sheet = request->isSheet();
    // An open dialog gives way to either kind of request, a sheet only to another sheet.
    if (host->dialog_) {
        host->dialog_->dismiss();
    }
    if (sheet && host->sheet_) {
        host->sheet_->dismiss();
    }
    WorkspaceDialogRequest* shown = request.release();
    // Ownership passes from the unique_ptr to the host as QObject parent.
    shown->setParent(host);
    (sheet ? host->sheet_ : host->dialog_) = shown;
    connect(shown, &WorkspaceDialogRequest::finished, host, [host, shown] {
        WorkspaceDialogRequest*& slot = shown->isSheet() ? host->sheet_ : host->dialog_;
        // The slot may already hold a newer request, which an older one's finish must not remove.
        if (slot == shown) {
            slot = nullptr;
            emit host->currentChanged();
        }
        // The request is still emitting its signal here, so it cannot be deleted on the spot.
        shown->deleteLater();
    });
    // Announced after the handler is connected, so a view that closes the request at once still
    // empties the slot.
    emit host->currentChanged();
    // The host is not touched after this wait, so it may be gone by the time the request closes.
    const std::optional<QVariant> closed = co_await result;
    co_return closed;
}

void WorkspaceDialogHost::dismissCurrent()
{
    // With a dialog over a sheet, the first call closes the dialog and a second one the sheet.
    if (WorkspaceDialogRequest* top = current()) {
        top->dismiss();
    }
}

void WorkspaceDialogHost::dispose()
{
    if (disposed_) {
        return;
    }
    // Set before the dismissals, so that code reacting to them cannot open a new request on this
    // host.
    disposed_ = true;
    if (dialog_) {
        dialog_->dismiss();
    }
    if (sheet_) {
        sheet_->dismiss();
    }
}

}  // namespace corvane
