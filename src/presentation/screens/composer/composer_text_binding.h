// Keeps a Qt Quick TextArea and a ComposerTextController in step, both ways:
// text, selection (with its direction) and the input method's composing
// text. The controller's search highlights and a composing range it holds
// are drawn into the area's document by a syntax highlighter (character
// formats on the text layout: no rich text, caret and hit testing stay the
// text engine's), and tab stops fall every 4 columns of the area's font.
#pragma once

#include "application/services/composer_text_controller.h"

#include <QtCore/QPointer>
#include <QtGui/QSyntaxHighlighter>
#include <QtGui/QTextCharFormat>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <optional>
#include <vector>

namespace corvane {

class WorkspaceShortcutRouter;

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
    const std::vector<ComposerFormatRun>& runs() const { return runs_; }

protected:
    void highlightBlock(const QString& text) override;

private:
    std::vector<ComposerFormatRun> runs_;  // sorted by start, not overlapping
};

class ComposerTextBinding : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("presentation/shortcuts/workspace_shortcut_router.h")
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(corvane::ComposerTextController* controller READ controller WRITE setController NOTIFY controllerChanged)
    // The TextArea (or TextEdit) to bind.
    Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
    // The workspace's router: the bound area runs the composer shortcuts.
    Q_PROPERTY(corvane::WorkspaceShortcutRouter* shortcutRouter READ shortcutRouter WRITE setShortcutRouter NOTIFY
                   shortcutRouterChanged)

public:
    explicit ComposerTextBinding(QObject* parent = nullptr);
    ~ComposerTextBinding() override;

    ComposerTextController* controller() const { return controller_; }
    void setController(ComposerTextController* controller);
    QQuickItem* target() const { return target_; }
    void setTarget(QQuickItem* target);
    WorkspaceShortcutRouter* shortcutRouter() const { return router_; }
    void setShortcutRouter(WorkspaceShortcutRouter* router);

    void classBegin() override {}
    void componentComplete() override;
    // Puts the controller's value into the target and from then on hands the
    // target's edits to the controller. Call it once the target is complete
    // (ComposerTextArea does): a TextEdit takes its text only then, with the
    // caret at 0, which must not reach the controller.
    Q_INVOKABLE void sync();

    // The runs last painted (document positions), for tests.
    std::vector<ComposerFormatRun> paintedRuns() const;

signals:
    void controllerChanged();
    void targetChanged();
    void shortcutRouterChanged();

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
    // The area's value as the controller models it: composing text in place.
    ComposerValue viewValue(std::optional<Preedit>* preedit) const;
    QTextDocument* document() const;

    QPointer<ComposerTextController> controller_;
    QPointer<QQuickItem> target_;
    QPointer<WorkspaceShortcutRouter> router_;
    QPointer<ComposerSpanHighlighter> highlighter_;
    std::vector<QMetaObject::Connection> connections_;
    std::optional<Preedit> viewPreedit_;  // the area's composing text, when the controller holds it
    bool complete_ = false;
    bool ready_ = false;  // the target is complete: its edits count
    bool applying_ = false;
};

}  // namespace corvane
