// The dialogs that create a task or a project. Each is a request on the
// workspace's dialog layer; the opener awaits how it closed.
//  - New task: a title and a priority from 1 to 5; it confirms at most once
//    per opening, however Enter reaches it.
//  - New project: a required name; the create runs while the dialog stays
//    open, once at a time, and a failure keeps the typed name there.
#pragma once

#include "presentation/widgets/workspace_dialog_host.h"

#include <QtGui/QValidator>

#include <functional>

namespace corvane {

// A priority field's text: empty, or one digit from 1 to 5. Anything else
// typed leaves the field as it was.
class PriorityRangeValidator : public QValidator {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PriorityRangeValidator(QObject* parent = nullptr) : QValidator(parent) {}
    State validate(QString& input, int& pos) const override;
};

struct NewTaskDialogResult {
    QString title;  // as typed: may be empty or blank
    int priority = 3;
};

class NewTaskDialogRequest : public corvane::WorkspaceDialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by showNewTaskDialog")
    Q_PROPERTY(QString defaultPriorityText READ defaultPriorityText CONSTANT)
    Q_PROPERTY(QString titleLabel READ titleLabel CONSTANT)
    Q_PROPERTY(QString priorityLabel READ priorityLabel CONSTANT)
    Q_PROPERTY(QString priorityHelp READ priorityHelp CONSTANT)

public:
    static inline const QString kDialogKey = QStringLiteral("newTaskDialog");

    NewTaskDialogRequest();

    QString defaultPriorityText() const { return QStringLiteral("3"); }
    QString titleLabel() const { return QStringLiteral("Title"); }
    QString priorityLabel() const { return QStringLiteral("Priority"); }
    QString priorityHelp() const { return QStringLiteral("1-5"); }
    // Cancel closes with nothing; Confirm needs the fields, which the view hands to confirm().
    void pressButton(int index) override;
    // Closes with the result; later calls in the same opening do nothing.
    Q_INVOKABLE void confirm(const QString& title, const QString& priorityText);

    // The value the dialog closed with, read back.
    static std::optional<NewTaskDialogResult> resultFrom(const std::optional<QVariant>& closed);
};

QCoro::Task<std::optional<NewTaskDialogResult>> showNewTaskDialog(WorkspaceDialogHost* host);

class NewProjectDialogRequest : public corvane::WorkspaceDialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by showNewProjectDialog")
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(QString validationMessage READ validationMessage CONSTANT)
    // Once a blank name was submitted, the field says it is required.
    Q_PROPERTY(bool showValidation READ showValidation NOTIFY showValidationChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY creatingChanged)

public:
    static inline const QString kDialogKey = QStringLiteral("newProjectDialog");
    // Creates the project with the trimmed name; throws with the user's message.
    using CreateOperation = std::function<QCoro::Task<>(QString)>;

    NewProjectDialogRequest(CreateOperation create, AppToastController* toasts);

    QString hint() const { return QStringLiteral("Project name"); }
    QString validationMessage() const { return QStringLiteral("Project name is required"); }
    bool showValidation() const { return showValidation_; }
    bool creating() const { return creating_; }

    // Button 0 cancels; button 1 needs the text: the view calls create().
    void pressButton(int index) override;
    Q_INVOKABLE void create(const QString& text);
    // Awaitable form (tests await it).
    QCoro::Task<> createText(QString text);
    // Ctrl/Meta+Enter anywhere in the dialog creates; plain Enter only from the field.
    Q_INVOKABLE bool isDialogSubmitKey(int key, int modifiers) const;

signals:
    void showValidationChanged();
    void creatingChanged();
    // A blank name: the focus goes back into the field.
    void fieldFocusRequested();

private:
    static QCoro::Task<> runCreate(NewProjectDialogRequest* self, LifetimeToken alive, CreateOperation create,
                                   QString name, AppToastController* toasts);

    CreateOperation create_;
    AppToastController* toasts_ = nullptr;
    bool showValidation_ = false;
    bool creating_ = false;
};

// Completes when the dialog closed: with the created project's name, or nothing when cancelled.
QCoro::Task<std::optional<QString>> showNewProjectDialog(WorkspaceDialogHost* host,
                                                        NewProjectDialogRequest::CreateOperation create);

}  // namespace corvane
