// The pane's commands that open its menus and editors: the prompt reorder
// and status menus, the tag editor, the snippet editor and library, the
// version history, and pinning the selected task. The keyboard reaches them
// through the pane controller, the cards and the composer toolbar directly.
// Each reads the selected task and the active prompt from the editor when it
// runs and does nothing once the pane has gone.
#pragma once

#include "core/utils/lifetime_guard.h"
#include "infrastructure/database/app_database_tables.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QQuickItem;

namespace corvane {

class AppToastController;
class ConversationEditorService;
class ConversationRepository;
class DialogCardServices;
class DialogRepository;
class DialogVersionRepository;
class SnippetRepository;
class WorkspaceDialogHost;
class WorkspaceMenuHost;

class WorkspacePaneCommands : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the pane state")

public:
    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        ConversationRepository* conversations = nullptr;
        DialogRepository* dialogs = nullptr;
        DialogVersionRepository* versions = nullptr;
        SnippetRepository* snippets = nullptr;
        WorkspaceMenuHost* menus = nullptr;
        WorkspaceDialogHost* dialogLayer = nullptr;
        // The cards' registry: a prompt's card item, for anchors.
        DialogCardServices* cards = nullptr;
        AppToastController* toasts = nullptr;  // the process-wide one when null
        // Whether the pane is on screen; commands started before it left stop.
        std::function<bool()> mounted{};
    };

    explicit WorkspacePaneCommands(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspacePaneCommands() override;

    // The view the keyboard's reorder menu anchors to when the prompt's own
    // card is not on screen: the pane's header row.
    Q_INVOKABLE void setHeaderAnchor(QQuickItem* item);

    // Keyboard and toolbar entry points.
    Q_INVOKABLE void openDialogReorderMenu();
    Q_INVOKABLE void showSnippetLibrary();
    Q_INVOKABLE void openTagEditor();
    Q_INVOKABLE void openVersionHistory();
    Q_INVOKABLE void showVersionHistory(const QString& dialogId);
    Q_INVOKABLE void togglePinnedSelectedConversation();
    // A card's reorder button (its rectangle in scene coordinates).
    Q_INVOKABLE void showDialogReorderMenu(const QString& dialogId, const QRectF& anchorSceneRect, bool canMoveUp,
                                           bool canMoveDown, bool focusFirstOption);
    // A right click on a card's status badge: the menu stays inside the card's rectangle.
    Q_INVOKABLE void showPromptStatusMenu(const QString& dialogId, const QString& currentStatus,
                                          const QPointF& scenePoint, const QRectF& boundsSceneRect);
    // An empty id opens a new snippet.
    Q_INVOKABLE void showSnippetEditor(const QString& snippetId);

    // The coroutines behind them, public for tests to await.
    QCoro::Task<> openDialogReorderMenuTask();
    QCoro::Task<> showSnippetLibraryTask();
    QCoro::Task<> openTagEditorTask();
    QCoro::Task<> openVersionHistoryTask();
    QCoro::Task<> showVersionHistoryTask(QString dialogId);
    QCoro::Task<> togglePinnedSelectedConversationTask();
    QCoro::Task<> showDialogReorderMenuTask(QString dialogId, QRectF anchor, bool canMoveUp, bool canMoveDown,
                                            bool focusFirstOption);
    QCoro::Task<> showPromptStatusMenuTask(QString dialogId, QString currentStatus, QPointF scenePoint,
                                           QRectF bounds);
    QCoro::Task<> showSnippetEditorTask(std::optional<Snippet> snippet);

    // The rectangle of an item on screen, in scene coordinates; none when it is not laid out.
    static std::optional<QRectF> sceneRectOf(const QQuickItem* item);

    void dispose();

private:
    bool mounted() const;
    std::optional<QRectF> headerAnchor() const;
    QQuickItem* reorderButton(const QString& dialogId) const;

    Collaborators c_;
    LifetimeGuard guard_;
    QPointer<QQuickItem> header_;
};

}  // namespace corvane
