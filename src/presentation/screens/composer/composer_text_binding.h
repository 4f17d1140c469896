// Keeps a Qt Quick TextArea and a ComposerTextController in step, both ways:
// text, selection (with its direction) and the input method's composing
// text. The controller's search highlights and a composing range it holds
// are drawn into the area's document by a syntax highlighter (character
// formats on the text layout: no rich text, caret and hit testing stay the
// text engine's), and tab stops fall every 4 columns of the area's font.
// It also takes the composer's own keys before the area sees them: Tab and
// Shift+Tab indent and outdent (focus never leaves through them), the undo
// and redo chords go to the editor's history (the area's own is off), and
// End, Super+Right and their Shift forms stop before trailing blank lines
// (Control+Right stays the area's word move).
#pragma once

#include "application/services/composer_text_controller.h"
#include "presentation/shortcuts/workspace_shortcut_router.h"

#include <QtCore/QPointer>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextCharFormat>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QtGui/QKeyEvent>
#include <QtQuick/QQuickItem>

#include <optional>
#include <vector>

namespace corvane {

class ComposerTextBinding;

// Lets the pane bring a range of the composer's text into view; the editor
// shown at the time attaches to it.
class ComposerTextEditorViewController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the pane state")
public:
    using QObject::QObject;
    void attach(ComposerTextBinding* binding) { binding_ = binding; }
    // Only the editor attached at the time detaches.
    void detach(ComposerTextBinding* binding);
    ComposerTextBinding* attached() const { return binding_; }
    // Scrolls the start of the range into view (clamped to the text); nothing
    // without an editor.
    void revealRange(const TextRange& range);

private:
    QPointer<ComposerTextBinding> binding_;
};

// One formatted run of the document, in document positions.
struct ComposerFormatRun {
    int start = 0;
    int length = 0;
    ComposerHighlightKind highlight = ComposerHighlightKind::none;
    bool underline = false;
    bool operator==(const ComposerFormatRun& other) const = default;
};

// Paints the runs into the blocks they cross.
class ComposerSpanHighlighter : public QSyntaxHighlighter {
public:
    explicit ComposerSpanHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

    // Repaints only when the runs differ from the current ones.
    void setRuns(std::vector<ComposerFormatRun> runs);

protected:
    void highlightBlock(const QString& text) override;

private:
    std::vector<ComposerFormatRun> runs_;  // sorted by start, not overlapping
};

class ComposerTextBinding : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(corvane::ComposerTextController* controller READ controller WRITE setController NOTIFY controllerChanged)
    // The TextArea (or TextEdit) to bind.
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    // The workspace's router: the bound area runs the composer shortcuts.
    Q_PROPERTY(corvane::WorkspaceShortcutRouter* shortcutRouter READ shortcutRouter WRITE setShortcutRouter NOTIFY
                   shortcutRouterChanged)
    Q_PROPERTY(corvane::ComposerTextEditorViewController* viewController READ viewController WRITE setViewController
                   NOTIFY viewControllerChanged)

public:
    explicit ComposerTextBinding(QObject* parent = nullptr);
    ~ComposerTextBinding() override;

    ComposerTextController* controller() const { return controller_; }
    void setController(ComposerTextController* controller);
    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);
    WorkspaceShortcutRouter* shortcutRouter() const { return router_; }
    void setShortcutRouter(WorkspaceShortcutRouter* router);
    ComposerTextEditorViewController* viewController() const { return viewController_; }
    void setViewController(ComposerTextEditorViewController* controller);

    // The composer's own key handling; true when it took the key.
    bool handleKey(const QKeyEvent& event);
    // The index of the first character to bring into view.
    void revealOffset(qsizetype offset);

    void classBegin() override {}
    void componentComplete() override;
    // Puts the controller's value into the target and from then on hands the
    // target's edits to the controller. Call it once the target is complete
    // (ComposerTextEditor does): a TextEdit takes its text only then, with the
    // caret at 0, which must not reach the controller.
    Q_INVOKABLE void sync();

signals:
    void controllerChanged();
    void targetChanged();
    void shortcutRouterChanged();
    void viewControllerChanged();
    // A change the person typed, pasted or cut (not indent, undo or a text
    // set from outside).
    void textEdited(const QString& text);
    void undoRequested();
    void redoRequested();
    // The view scrolls this rectangle of the area into view.
    void revealRequested(const QRectF& rectangle);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onViewChanged();
    void updateTabStops();

private:
    struct Preedit {
        int position = 0;
        int length = 0;
    };

    void rebind();
    void unbind();
    void onControllerChanged();
    void updateRuns();
    void applyShortcutRouter();
    void applyCommand(const ComposerValue& next);
    bool moveToLineEnd(bool extend, bool fallBackToEnd);
    // The area's value as the controller models it: composing text in place.
    ComposerValue viewValue(std::optional<Preedit>* preedit) const;
    QTextDocument* document() const;

    QPointer<ComposerTextController> controller_;
    QPointer<QQuickItem> target_;
    QPointer<WorkspaceShortcutRouter> router_;
    QPointer<ComposerTextEditorViewController> viewController_;
    QPointer<ComposerSpanHighlighter> highlighter_;
    std::vector<QMetaObject::Connection> connections_;
    std::optional<Preedit> viewPreedit_;  // the area's composing text, when the controller holds it
    bool complete_ = false;
    bool ready_ = false;  // the target is complete: its edits count
    bool applying_ = false;
    bool passingOn_ = false;  // a key sent on to the area's own handling
};

}  // namespace corvane
