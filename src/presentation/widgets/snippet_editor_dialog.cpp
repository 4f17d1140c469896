#include "presentation/widgets/snippet_editor_dialog.h"

#include "core/utils/detached_task.h"
#include "core/utils/text_normalizer.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/required_trimmed_text_validator.h"

#include <exception>

namespace corvane {

namespace {

QList<WorkspaceDialogButton> snippetEditorButtons()
{
    const QString key = SnippetEditorDialogRequest::kDialogKey;
    return {WorkspaceDialogButton{.label = QStringLiteral("Cancel"),
                                  .style = WorkspaceDialogButton::kText,
                                  .key = key + QStringLiteral("Cancel"),
                                  .value = SnippetEditorDialogRequest::kCancelled},
            WorkspaceDialogButton{.label = QStringLiteral("Save"),
                                  .style = WorkspaceDialogButton::kFilled,
                                  .key = key + QStringLiteral("Save"),
                                  .value = SnippetEditorDialogRequest::kSaved}};
}

}  // namespace

SnippetEditorDialogRequest::SnippetEditorDialogRequest(std::optional<Snippet> snippet, SaveOperation save,
                                                       AppToastController* toasts)
    : WorkspaceDialogRequest(SnippetEditor, kDialogKey, snippet ? kEditTitle : kNewTitle, QString(),
                             snippetEditorButtons()),
      save_(std::move(save)),
      toasts_(toasts)
{
    if (snippet) {
        snippetId_ = snippet->id;
        title_ = snippet->title;
        content_ = snippet->content;
        include_ = snippet->includeInNewPrompts;
        if (snippet->includeOrder) {
            order_ = QString::number(*snippet->includeOrder);
        }
    }
}

void SnippetEditorDialogRequest::setTitleText(const QString& text)
{
    if (title_ != text) {
        title_ = text;
        emit textsChanged();
        emit errorsChanged();
    }
}

void SnippetEditorDialogRequest::setContentText(const QString& text)
{
    if (content_ != text) {
        content_ = text;
        emit textsChanged();
        emit errorsChanged();
    }
}

void SnippetEditorDialogRequest::setIncludeOrderText(const QString& text)
{
    if (order_ != text) {
        order_ = text;
        emit textsChanged();
        emit errorsChanged();
    }
}

void SnippetEditorDialogRequest::setIncludeInNewTasks(bool include)
{
    if (include_ != include) {
        include_ = include;
        emit textsChanged();
        emit errorsChanged();
    }
}

QString SnippetEditorDialogRequest::titleError() const
{
    return requiredTrimmedTextError(title_, showErrors_, kTitleRequired);
}

QString SnippetEditorDialogRequest::contentError() const
{
    return requiredTrimmedTextError(content_, showErrors_, kContentRequired);
}

QString SnippetEditorDialogRequest::includeOrderError() const
{
    return showErrors_ && !validOrder() ? kOrderNotInteger : QString();
}

std::optional<std::optional<qint64>> SnippetEditorDialogRequest::validOrder() const
{
    const QString trimmed = TextNormalizer::trimmed(order_);
    if (!include_ || trimmed.isEmpty()) {
        return std::optional<qint64>();
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return std::optional<qint64>(value);
}

void SnippetEditorDialogRequest::pressButton(int index)
{
    if (index == 0) {
        finish(kCancelled);
    } else if (index == 1) {
        save();
    }
}

bool SnippetEditorDialogRequest::isSaveKey(int key, int modifiers) const
{
    return (key == Qt::Key_Return || key == Qt::Key_Enter) &&
           (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

void SnippetEditorDialogRequest::save()
{
    runDetached(saveTask(), QStringLiteral("snippet editor save"));
}

QCoro::Task<> SnippetEditorDialogRequest::saveTask()
{
    if (saving_ || isFinished() || !save_) {
        return []() -> QCoro::Task<> { co_return; }();
    }
    const QString title = TextNormalizer::trimmed(title_);
    const std::optional<std::optional<qint64>> order = validOrder();
    if (title.isEmpty() || TextNormalizer::trimmed(content_).isEmpty() || !order) {
        showErrors_ = true;
        emit stateChanged();
        emit errorsChanged();
        return []() -> QCoro::Task<> { co_return; }();
    }
    setSaving(true);
    return runSave(this, guard_.token(), save_,
                   SnippetDraft{.title = title,
                                .content = content_,
                                .includeInNewPrompts = include_,
                                .includeOrder = *order,
                                .snippetId = snippetId_},
                   toasts_);
}

QCoro::Task<> SnippetEditorDialogRequest::runSave(SnippetEditorDialogRequest* self, LifetimeToken alive,
                                                  SaveOperation save, SnippetDraft draft,
                                                  AppToastController* toasts)
{
    QString failure;
    try {
        co_await save(std::move(draft));
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        if (failure.isEmpty()) {
            failure = QStringLiteral("Unknown error.");
        }
    }
    if (!alive) {
        co_return;
    }
    if (failure.isNull()) {
        self->finish(kSaved);
        co_return;
    }
    // What was typed stays; Save may be tried again.
    self->setSaving(false);
    AppToastController& target = toasts ? *toasts : AppToastController::instance();
    target.show(kFailurePrefix + failure, AppToastController::defaultDurationMs, AppToastTone::Error);
}

void SnippetEditorDialogRequest::setSaving(bool saving)
{
    if (saving_ != saving) {
        saving_ = saving;
        emit stateChanged();
    }
}

QCoro::Task<> showSnippetEditorDialog(WorkspaceDialogHost* host, std::optional<Snippet> snippet,
                                      SnippetEditorDialogRequest::SaveOperation save)
{
    if (!host) {
        co_return;
    }
    AppToastController* toasts = &host->toasts();
    co_await WorkspaceDialogHost::open(
        host, std::make_unique<SnippetEditorDialogRequest>(std::move(snippet), std::move(save), toasts));
}

}  // namespace corvane
