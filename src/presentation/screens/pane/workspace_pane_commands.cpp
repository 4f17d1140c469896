#include "presentation/screens/pane/workspace_pane_commands.h"

#include "application/services/conversation_editor_service.h"
#include "core/utils/detached_task.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "presentation/screens/pane/dialog_card_services.h"
#include "presentation/screens/search/snippet_library_sheet.h"
#include "presentation/screens/tag_editor_text_codec.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/dialog_prompt_menus.h"
#include "presentation/widgets/snippet_editor_dialog.h"
#include "presentation/widgets/version_history_sheet.h"
#include "presentation/widgets/workspace_dialog_host.h"

#include <QtQuick/QQuickItem>

#include <algorithm>
#include <exception>

namespace corvane {

namespace {

const QString kReorderButtonPrefix = QStringLiteral("dialogReorderMenuButton-");

QCoro::Task<> replaceTagsFromText(QPointer<ConversationEditorService> editor, QString text)
{
    if (!editor) {
        co_return;
    }
    co_await editor->replaceCurrentTags(TagEditorTextCodec::parse(text));
}

QCoro::Task<> saveSnippetDraft(SnippetRepository* snippets, SnippetDraft draft)
{
    co_await snippets->saveSnippet(std::move(draft));
}

QQuickItem* findItemNamed(QQuickItem* root, const QString& name)
{
    if (!root) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    const QList<QQuickItem*> children = root->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItemNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

WorkspacePaneCommands::WorkspacePaneCommands(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators))
{
}

WorkspacePaneCommands::~WorkspacePaneCommands()
{
    dispose();
}

void WorkspacePaneCommands::setHeaderAnchor(QQuickItem* item)
{
    header_ = item;
}

void WorkspacePaneCommands::openDialogReorderMenu()
{
    runDetached(openDialogReorderMenuTask(), QStringLiteral("reorder menu"));
}

void WorkspacePaneCommands::showSnippetLibrary()
{
    runDetached(showSnippetLibraryTask(), QStringLiteral("snippet library"));
}

void WorkspacePaneCommands::openTagEditor()
{
    runDetached(openTagEditorTask(), QStringLiteral("tag editor"));
}

void WorkspacePaneCommands::openVersionHistory()
{
    runDetached(openVersionHistoryTask(), QStringLiteral("version history"));
}

void WorkspacePaneCommands::showVersionHistory(const QString& dialogId)
{
    runDetached(showVersionHistoryTask(dialogId), QStringLiteral("version history"));
}

void WorkspacePaneCommands::togglePinnedSelectedConversation()
{
    runDetached(togglePinnedSelectedConversationTask(), QStringLiteral("pin task"));
}

void WorkspacePaneCommands::showDialogReorderMenu(const QString& dialogId, const QRectF& anchorSceneRect,
                                                  bool canMoveUp, bool canMoveDown, bool focusFirstOption)
{
    runDetached(showDialogReorderMenuTask(dialogId, anchorSceneRect, canMoveUp, canMoveDown, focusFirstOption),
                QStringLiteral("reorder menu"));
}

void WorkspacePaneCommands::showPromptStatusMenu(const QString& dialogId, const QString& currentStatus,
                                                 const QPointF& scenePoint, const QRectF& boundsSceneRect)
{
    runDetached(showPromptStatusMenuTask(dialogId, currentStatus, scenePoint, boundsSceneRect),
                QStringLiteral("prompt status menu"));
}

void WorkspacePaneCommands::showSnippetEditor(const QString& snippetId)
{
    const auto run = [](QPointer<WorkspacePaneCommands> self, LifetimeToken alive, SnippetRepository* snippets,
                        QString id) -> QCoro::Task<> {
        std::optional<Snippet> snippet;
        if (!id.isEmpty()) {
            snippet = co_await snippets->getById(id);
            if (!alive || !self || !snippet) {
                co_return;
            }
        }
        co_await self->showSnippetEditorTask(std::move(snippet));
    };
    if (!c_.snippets) {
        return;
    }
    runDetached(run(this, guard_.token(), c_.snippets, snippetId), QStringLiteral("snippet editor"));
}

QCoro::Task<> WorkspacePaneCommands::openDialogReorderMenuTask()
{
    const LifetimeToken alive = guard_.token();
    const std::optional<QString> conversationId = c_.editor->selectedConversationId();
    const QString dialogId = c_.editor->context() ? c_.editor->context()->dialogId : QString();
    if (!conversationId || dialogId.isEmpty() || !mounted()) {
        co_return;
    }
    // The task's visible prompts in their order: a draft not stored yet is not among them.
    const std::vector<Dialog> dialogs = co_await c_.dialogs->listVisibleDialogsForConversation(*conversationId);
    if (!alive || !mounted()) {
        co_return;
    }
    const auto found =
        std::find_if(dialogs.begin(), dialogs.end(), [&dialogId](const Dialog& d) { return d.id == dialogId; });
    if (found == dialogs.end()) {
        co_return;
    }
    const int index = int(found - dialogs.begin());
    const bool canMoveUp = index > 0;
    const bool canMoveDown = index < int(dialogs.size()) - 1;
    std::optional<QRectF> anchor = sceneRectOf(reorderButton(dialogId));
    if (!anchor && c_.cards) {
        anchor = c_.cards->cardAnchor(dialogId);
    }
    if (!anchor) {
        anchor = headerAnchor();
    }
    if (!anchor) {
        co_return;
    }
    co_await showDialogReorderMenuTask(dialogId, *anchor, canMoveUp, canMoveDown, true);
}

QCoro::Task<> WorkspacePaneCommands::showDialogReorderMenuTask(QString dialogId, QRectF anchor, bool canMoveUp,
                                                               bool canMoveDown, bool focusFirstOption)
{
    const LifetimeToken alive = guard_.token();
    if (!c_.menus || !mounted()) {
        co_return;
    }
    const std::optional<DialogReorderAction::Value> action =
        co_await corvane::showDialogReorderMenu(c_.menus, anchor, canMoveUp, canMoveDown, focusFirstOption);
    if (!action || !alive || !mounted()) {
        co_return;
    }
    ConversationEditorService* editor = c_.editor;
    if (*action == DialogReorderAction::moveUp) {
        co_await editor->moveDialogUp(dialogId);
    } else {
        co_await editor->moveDialogDown(dialogId);
    }
}

QCoro::Task<> WorkspacePaneCommands::showPromptStatusMenuTask(QString dialogId, QString currentStatus,
                                                              QPointF scenePoint, QRectF bounds)
{
    const LifetimeToken alive = guard_.token();
    // A view without a laid-out box opens nothing.
    if (!c_.menus || bounds.isEmpty() || !mounted()) {
        co_return;
    }
    const std::optional<QString> status =
        co_await showDialogStatusMenu(c_.menus, bounds, scenePoint, std::move(currentStatus));
    if (!status || !alive || !mounted()) {
        co_return;
    }
    ConversationEditorService* editor = c_.editor;
    AppToastController* toasts = c_.toasts ? c_.toasts : &AppToastController::instance();
    try {
        co_await editor->setDialogStatus(dialogId, *status);
    } catch (const std::exception& error) {
        if (alive) {
            toasts->show(QString::fromUtf8(error.what()), AppToastController::defaultDurationMs, AppToastTone::Error);
        }
    }
}

QCoro::Task<> WorkspacePaneCommands::showSnippetLibraryTask()
{
    if (!c_.dialogLayer || !c_.snippets || !mounted()) {
        co_return;
    }
    QPointer<WorkspacePaneCommands> self(this);
    LifetimeToken alive = guard_.token();
    SnippetLibrarySheetOptions options{
        .snippets = c_.snippets,
        .editor = c_.editor,
        .onEditSnippet = [self, alive](std::optional<Snippet> snippet) -> QCoro::Task<> {
            if (!self || !alive) {
                return []() -> QCoro::Task<> { co_return; }();
            }
            return self->showSnippetEditorTask(std::move(snippet));
        },
    };
    co_await showSnippetLibrarySheet(c_.dialogLayer, std::move(options));
}

QCoro::Task<> WorkspacePaneCommands::openTagEditorTask()
{
    if (!c_.dialogLayer || !mounted()) {
        co_return;
    }
    QPointer<ConversationEditorService> editor = c_.editor;
    auto request = std::make_unique<TextEditorDialogRequest>(TextEditorDialogRequest::Options{
        .dialogKey = QStringLiteral("tagEditorDialog"),
        .title = QStringLiteral("Edit tags"),
        .hint = QStringLiteral("comma, separated, tags"),
        .initialText = TagEditorTextCodec::format(editor->currentTagNames()),
        .multiline = false,
        .submit = [editor](QString text) { return replaceTagsFromText(editor, std::move(text)); },
        .failurePrefix = QStringLiteral("Unable to save tags: "),
        .toasts = &c_.dialogLayer->toasts(),
    });
    co_await WorkspaceDialogHost::open(c_.dialogLayer, std::move(request));
}

QCoro::Task<> WorkspacePaneCommands::openVersionHistoryTask()
{
    const QString dialogId = c_.editor->context() ? c_.editor->context()->dialogId : QString();
    if (dialogId.isEmpty()) {
        co_return;
    }
    co_await showVersionHistoryTask(dialogId);
}

QCoro::Task<> WorkspacePaneCommands::showVersionHistoryTask(QString dialogId)
{
    if (!c_.dialogLayer || !c_.versions || !mounted()) {
        co_return;
    }
    co_await showVersionHistorySheet(c_.dialogLayer, c_.versions->watchVersions(dialogId));
}

QCoro::Task<> WorkspacePaneCommands::togglePinnedSelectedConversationTask()
{
    const LifetimeToken alive = guard_.token();
    const std::optional<QString> selected = c_.editor->selectedConversationId();
    if (!selected || !c_.conversations) {
        co_return;
    }
    ConversationEditorService* editor = c_.editor;
    AppToastController* toasts = c_.toasts ? c_.toasts : &AppToastController::instance();
    try {
        const std::optional<Conversation> row = co_await c_.conversations->getById(*selected);
        if (!row || !alive) {
            co_return;
        }
        co_await editor->togglePinnedForConversation(row->id);
    } catch (const std::exception& error) {
        if (alive) {
            toasts->show(QString::fromUtf8(error.what()), AppToastController::defaultDurationMs, AppToastTone::Error);
        }
    }
}

QCoro::Task<> WorkspacePaneCommands::showSnippetEditorTask(std::optional<Snippet> snippet)
{
    if (!c_.dialogLayer || !c_.snippets || !mounted()) {
        co_return;
    }
    SnippetRepository* snippets = c_.snippets;
    SnippetEditorDialogRequest::SaveOperation save = [snippets](SnippetDraft draft) {
        return saveSnippetDraft(snippets, std::move(draft));
    };
    co_await showSnippetEditorDialog(c_.dialogLayer, std::move(snippet), std::move(save));
}

std::optional<QRectF> WorkspacePaneCommands::sceneRectOf(const QQuickItem* item)
{
    if (!item || !item->window() || !item->isVisible() || item->width() <= 0 || item->height() <= 0) {
        return std::nullopt;
    }
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

void WorkspacePaneCommands::dispose()
{
    guard_.end();
}

bool WorkspacePaneCommands::mounted() const
{
    return guard_.alive() && (!c_.mounted || c_.mounted());
}

std::optional<QRectF> WorkspacePaneCommands::headerAnchor() const
{
    return sceneRectOf(header_);
}

QQuickItem* WorkspacePaneCommands::reorderButton(const QString& dialogId) const
{
    return c_.cards ? findItemNamed(c_.cards->cardItem(dialogId), kReorderButtonPrefix + dialogId) : nullptr;
}

}  // namespace corvane
