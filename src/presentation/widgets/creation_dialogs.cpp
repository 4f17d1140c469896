#include "presentation/widgets/creation_dialogs.h"

#include "core/conversation_priority.h"
#include "core/utils/detached_task.h"
#include "presentation/widgets/app_toast_controller.h"

#include <QtCore/QVariantMap>

namespace corvane {

namespace {

WorkspaceDialogButton button(const QString& label, const QString& style, const QString& key)
{
    return {.label = label, .style = style, .key = key};
}

QCoro::Task<> nothing()
{
    co_return;
}

}  // namespace

QValidator::State PriorityRangeValidator::validate(QString& input, int&) const
{
    if (input.isEmpty()) {
        return Acceptable;
    }
    if (input.size() == 1 && input[0] >= QLatin1Char('1') && input[0] <= QLatin1Char('5')) {
        return Acceptable;
    }
    return Invalid;
}

NewTaskDialogRequest::NewTaskDialogRequest()
    : WorkspaceDialogRequest(NewTask, kDialogKey, QStringLiteral("Task title"), QString(),
                             {button(QStringLiteral("Cancel"), WorkspaceDialogButton::kText,
                                     kDialogKey + QStringLiteral("Cancel")),
                              button(QStringLiteral("Confirm"), WorkspaceDialogButton::kFilled,
                                     kDialogKey + QStringLiteral("Confirm"))})
{
}

void NewTaskDialogRequest::pressButton(int index)
{
    if (index == 0) {
        finish(std::nullopt);
    }
}

void NewTaskDialogRequest::confirm(const QString& title, const QString& priorityText)
{
    if (isFinished()) {
        return;
    }
    bool parsed = false;
    const qint64 priority = priorityText.trimmed().toLongLong(&parsed);
    const int normalized =
        parsed && priority >= ConversationPriority::minimum && priority <= ConversationPriority::maximum
            ? ConversationPriority::normalize(priority)
            : ConversationPriority::normalize(std::nullopt);
    finish(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("priority"), normalized}});
}

std::optional<NewTaskDialogResult> NewTaskDialogRequest::resultFrom(const std::optional<QVariant>& closed)
{
    if (!closed || !closed->canConvert<QVariantMap>()) {
        return std::nullopt;
    }
    const QVariantMap map = closed->toMap();
    return NewTaskDialogResult{map.value(QStringLiteral("title")).toString(),
                               map.value(QStringLiteral("priority")).toInt()};
}

QCoro::Task<std::optional<NewTaskDialogResult>> showNewTaskDialog(WorkspaceDialogHost* host)
{
    const std::optional<QVariant> closed =
        co_await WorkspaceDialogHost::open(host, std::make_unique<NewTaskDialogRequest>());
    co_return NewTaskDialogRequest::resultFrom(closed);
}

NewProjectDialogRequest::NewProjectDialogRequest(CreateOperation create, AppToastController* toasts)
    : WorkspaceDialogRequest(NewProject, kDialogKey, QStringLiteral("New project"), QString(),
                             {button(QStringLiteral("Cancel"), WorkspaceDialogButton::kText,
                                     kDialogKey + QStringLiteral("Cancel")),
                              button(QStringLiteral("Create"), WorkspaceDialogButton::kFilled,
                                     kDialogKey + QStringLiteral("Create"))}),
      create_(std::move(create)),
      toasts_(toasts)
{
}

void NewProjectDialogRequest::pressButton(int index)
{
    if (index == 0) {
        finish(std::nullopt);
    }
}

bool NewProjectDialogRequest::isDialogSubmitKey(int key, int modifiers) const
{
    return (key == Qt::Key_Return || key == Qt::Key_Enter)
           && (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0;
}

void NewProjectDialogRequest::create(const QString& text)
{
    runDetached(createText(text), QStringLiteral("new project"));
}

QCoro::Task<> NewProjectDialogRequest::createText(QString text)
{
    if (creating_ || isFinished() || !create_) {
        return nothing();
    }
    const QString name = text.trimmed();
    if (name.isEmpty()) {
        if (!showValidation_) {
            showValidation_ = true;
            emit showValidationChanged();
        }
        emit fieldFocusRequested();
        return nothing();
    }
    creating_ = true;
    emit creatingChanged();
    return runCreate(this, guard_.token(), create_, name, toasts_);
}

QCoro::Task<> NewProjectDialogRequest::runCreate(NewProjectDialogRequest* self, LifetimeToken alive,
                                                 CreateOperation create, QString name, AppToastController* toasts)
{
    QString failure;
    try {
        co_await create(name);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        if (failure.isEmpty()) {
            failure = QStringLiteral("Unknown error.");
        }
    }
    if (!alive) {
        co_return;
    }
    self->creating_ = false;
    emit self->creatingChanged();
    if (failure.isNull()) {
        self->finish(name);
        co_return;
    }
    // The name stays in the open dialog; Create may try again.
    AppToastController& target = toasts ? *toasts : AppToastController::instance();
    target.show(QStringLiteral("Unable to create project: ") + failure, AppToastController::defaultDurationMs,
                AppToastTone::Error);
}

QCoro::Task<std::optional<QString>> showNewProjectDialog(WorkspaceDialogHost* host,
                                                        NewProjectDialogRequest::CreateOperation create)
{
    AppToastController* toasts = host ? &host->toasts() : nullptr;
    const std::optional<QVariant> closed = co_await WorkspaceDialogHost::open(
        host, std::make_unique<NewProjectDialogRequest>(std::move(create), toasts));
    if (!closed) {
        co_return std::nullopt;
    }
    co_return closed->toString();
}

}  // namespace corvane
