// The snippet editor: title, content, whether new tasks start with the
// snippet and in which order. Its state lives from opening to closing; a
// refused save shows the failing fields' errors, a failed one keeps what was
// typed open and says why.
#pragma once

#include "infrastructure/repositories/snippet_repository.h"
#include "presentation/widgets/workspace_dialog_host.h"

namespace corvane {

class SnippetEditorDialogRequest : public corvane::WorkspaceDialogRequest {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showSnippetEditorDialog")
    Q_PROPERTY(QString titleText READ titleText WRITE setTitleText NOTIFY textsChanged)
    Q_PROPERTY(QString contentText READ contentText WRITE setContentText NOTIFY textsChanged)
    Q_PROPERTY(QString includeOrderText READ includeOrderText WRITE setIncludeOrderText NOTIFY textsChanged)
    Q_PROPERTY(bool includeInNewTasks READ includeInNewTasks WRITE setIncludeInNewTasks NOTIFY textsChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY stateChanged)
    Q_PROPERTY(bool showErrors READ showErrors NOTIFY stateChanged)
    // Each field's error text, empty while it has none (or before a refused save).
    Q_PROPERTY(QString titleError READ titleError NOTIFY errorsChanged)
    Q_PROPERTY(QString contentError READ contentError NOTIFY errorsChanged)
    Q_PROPERTY(QString includeOrderError READ includeOrderError NOTIFY errorsChanged)

public:
    static inline const QString kDialogKey = QStringLiteral("snippetEditorDialog");
    static inline const QString kNewTitle = QStringLiteral("New snippet");
    static inline const QString kEditTitle = QStringLiteral("Edit snippet");
    static inline const QString kTitleRequired = QStringLiteral("Title is required");
    static inline const QString kContentRequired = QStringLiteral("Content is required");
    static inline const QString kOrderNotInteger = QStringLiteral("Include order must be an integer");
    static inline const QString kFailurePrefix = QStringLiteral("Unable to save snippet: ");
    static inline const QString kSaved = QStringLiteral("saved");
    static inline const QString kCancelled = QStringLiteral("cancelled");

    using SaveOperation = std::function<QCoro::Task<>(SnippetDraft)>;

    // The snippet to edit, or none for a new one.
    SnippetEditorDialogRequest(std::optional<Snippet> snippet, SaveOperation save, AppToastController* toasts);

    QString titleText() const { return title_; }
    QString contentText() const { return content_; }
    QString includeOrderText() const { return order_; }
    bool includeInNewTasks() const { return include_; }
    bool saving() const { return saving_; }
    bool showErrors() const { return showErrors_; }
    void setTitleText(const QString& text);
    void setContentText(const QString& text);
    void setIncludeOrderText(const QString& text);
    void setIncludeInNewTasks(bool include);
    QString titleError() const;
    QString contentError() const;
    QString includeOrderError() const;

    // Button 0 cancels, button 1 saves.
    void pressButton(int index) override;
    Q_INVOKABLE void save();
    // Control or Command with Enter (or the keypad's Enter).
    Q_INVOKABLE bool isSaveKey(int key, int modifiers) const;
    QCoro::Task<> saveTask();

signals:
    void textsChanged();
    void stateChanged();
    void errorsChanged();

private:
    static QCoro::Task<> runSave(SnippetEditorDialogRequest* self, LifetimeToken alive, SaveOperation save,
                                 SnippetDraft draft, AppToastController* toasts);
    // The include order when it is valid: none when off or empty.
    std::optional<std::optional<qint64>> validOrder() const;
    void setSaving(bool saving);

    std::optional<QString> snippetId_;
    SaveOperation save_;
    AppToastController* toasts_;
    QString title_;
    QString content_;
    QString order_;
    bool include_ = false;
    bool saving_ = false;
    bool showErrors_ = false;
};

QCoro::Task<> showSnippetEditorDialog(WorkspaceDialogHost* host, std::optional<Snippet> snippet,
                                      SnippetEditorDialogRequest::SaveOperation save);

}  // namespace corvane
