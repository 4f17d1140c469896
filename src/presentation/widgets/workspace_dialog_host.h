// The one layer the workspace's small modal dialogs open in: a question
// with buttons, or an editor of one text. An opener hands the host a
// request and awaits how it closed; the layer's view shows the current one.
// A sheet rising from the bottom edge may stay open under one dialog (the
// snippet editor over the snippet library).
#pragma once

#include "presentation/widgets/workspace_request.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class AppToastController;
class SnippetEditorDialogRequest;
class TextEditorDialogRequest;
class VersionHistorySheetRequest;

struct WorkspaceDialogButton {
    Q_GADGET
    QML_VALUE_TYPE(workspaceDialogButton)
    Q_PROPERTY(QString label MEMBER label)
    // "text", "outlined" or "filled".
    Q_PROPERTY(QString style MEMBER style)
    Q_PROPERTY(bool destructive MEMBER destructive)
    Q_PROPERTY(QString key MEMBER key)

public:
    static inline const QString kText = QStringLiteral("text");
    static inline const QString kOutlined = QStringLiteral("outlined");
    static inline const QString kFilled = QStringLiteral("filled");

    QString label{};
    QString style = kText;
    // Drawn in the error colours.
    bool destructive = false;
    QString key{};
    // What the dialog closes with when it is pressed.
    QVariant value{};
};

class WorkspaceDialogRequest : public corvane::WorkspaceRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the dialog openers")
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString dialogKey READ dialogKey CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QVariantList buttons READ buttonsVariant CONSTANT)
    // The request as a text editor; null for a question.
    Q_PROPERTY(corvane::TextEditorDialogRequest* asTextEditor READ asTextEditor CONSTANT)
    Q_MOC_INCLUDE("presentation/widgets/snippet_editor_dialog.h")
    Q_MOC_INCLUDE("presentation/widgets/version_history_sheet.h")
    Q_PROPERTY(corvane::SnippetEditorDialogRequest* asSnippetEditor READ asSnippetEditor CONSTANT)
    Q_PROPERTY(corvane::VersionHistorySheetRequest* asVersionHistory READ asVersionHistory CONSTANT)

public:
    enum Kind {
        Question,
        TextEditor,
        SnippetEditor,
        VersionHistory,
        NewTask,
        NewProject,
        ProjectDeletionSelection,
        TagSearch,
        SnippetLibrary,
        SyncRepair
    };
    Q_ENUM(Kind)

    WorkspaceDialogRequest(Kind kind, QString dialogKey, QString title, QString message,
                           QList<WorkspaceDialogButton> buttons);
    ~WorkspaceDialogRequest() override;

    Kind kind() const { return kind_; }
    QString dialogKey() const { return key_; }
    QString title() const { return title_; }
    QString message() const { return message_; }
    const QList<WorkspaceDialogButton>& buttons() const { return buttons_; }
    QVariantList buttonsVariant() const;
    // Sheets rise from the bottom edge; a dialog may open above one.
    bool isSheet() const { return kind_ == VersionHistory || kind_ == TagSearch || kind_ == SnippetLibrary; }
    TextEditorDialogRequest* asTextEditor();
    SnippetEditorDialogRequest* asSnippetEditor();
    VersionHistorySheetRequest* asVersionHistory();

    // A button closes the dialog with its value.
    Q_INVOKABLE virtual void pressButton(int index);

private:
    Kind kind_;
    QString key_;
    QString title_;
    QString message_;
    QList<WorkspaceDialogButton> buttons_;
};

// The rename and notes editors: the text as typed goes to the submit
// operation once per opening; the dialog closes when it is stored. When it
// fails the dialog stays open with the text, says why, and may be saved again.
class TextEditorDialogRequest : public corvane::WorkspaceDialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the dialog openers")
    Q_PROPERTY(QString initialText READ initialText CONSTANT)
    Q_PROPERTY(QString hint READ hint CONSTANT)
    Q_PROPERTY(bool multiline READ multiline CONSTANT)
    Q_PROPERTY(bool submitted READ submitted NOTIFY submittedChanged)

public:
    // The values a text editor closes with.
    static inline const QString kSaved = QStringLiteral("saved");
    static inline const QString kCancelled = QStringLiteral("cancelled");

    using SubmitOperation = std::function<QCoro::Task<>(QString)>;
    struct Options {
        QString dialogKey{};
        QString title{};
        QString hint{};
        QString initialText{};
        bool multiline = false;
        SubmitOperation submit{};
        // The toast's text before the error's own message.
        QString failurePrefix{};
        AppToastController* toasts = nullptr;
    };

    explicit TextEditorDialogRequest(Options options);

    QString initialText() const { return options_.initialText; }
    QString hint() const { return options_.hint; }
    bool multiline() const { return options_.multiline; }
    bool submitted() const { return submitted_; }

    // Button 0 cancels, button 1 saves the text the view hands over.
    void pressButton(int index) override;
    Q_INVOKABLE void submit(const QString& text);
    // Enter (or Control/Meta+Enter for a multi-line editor) submits.
    Q_INVOKABLE bool isSubmitKey(int key, int modifiers) const;
    // Awaitable form of submit (tests await it).
    QCoro::Task<> submitText(QString text);

signals:
    void submittedChanged();

private:
    static QCoro::Task<> runSubmit(TextEditorDialogRequest* self, LifetimeToken alive, SubmitOperation submit,
                                   QString text, QString failurePrefix, AppToastController* toasts);

    Options options_;
    bool submitted_ = false;
};

class WorkspaceDialogHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the workspace screen")
    // The topmost request: the dialog when one is open, else the sheet.
    Q_PROPERTY(corvane::WorkspaceDialogRequest* current READ current NOTIFY currentChanged)
    Q_PROPERTY(corvane::WorkspaceDialogRequest* dialog READ dialog NOTIFY currentChanged)
    Q_PROPERTY(corvane::WorkspaceDialogRequest* sheet READ sheet NOTIFY currentChanged)

public:
    explicit WorkspaceDialogHost(AppToastController* toasts = nullptr, QObject* parent = nullptr);
    ~WorkspaceDialogHost() override;

    WorkspaceDialogRequest* current() const { return dialog_ ? dialog_ : sheet_; }
    WorkspaceDialogRequest* dialog() const { return dialog_; }
    WorkspaceDialogRequest* sheet() const { return sheet_; }
    // Where the editors say that a save failed (the process-wide one when none was given).
    AppToastController& toasts() const;

    // Shows the request and completes with the value it closed with, or
    // nothing; at once with nothing once disposed. A sheet dismisses whatever
    // is open; a dialog dismisses only an open dialog, so a sheet stays under it.
    static QCoro::Task<std::optional<QVariant>> open(WorkspaceDialogHost* host,
                                                     std::unique_ptr<WorkspaceDialogRequest> request);
    // Dismisses the topmost request.
    Q_INVOKABLE void dismissCurrent();

    void dispose();
    bool isDisposed() const { return disposed_; }

signals:
    void currentChanged();

private:
    AppToastController* toasts_;
    WorkspaceDialogRequest* dialog_ = nullptr;
    WorkspaceDialogRequest* sheet_ = nullptr;
    bool disposed_ = false;
};

}  // namespace corvane
