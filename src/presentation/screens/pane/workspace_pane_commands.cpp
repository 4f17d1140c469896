#include "presentation/screens/pane/workspace_pane_commands.h"

#include "core/utils/detached_task.h"

#include <QtQuick/QQuickItem>

namespace corvane {

WorkspacePaneCommands::WorkspacePaneCommands(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators))
{
}

WorkspacePaneCommands::~WorkspacePaneCommands()
{
    dispose();
}

void WorkspacePaneCommands::setHeaderAnchor(QQuickItem* item) { header_ = item; }
void WorkspacePaneCommands::setComposerAnchor(QQuickItem* item) { composer_ = item; }

void WorkspacePaneCommands::openDialogReorderMenu() {}
void WorkspacePaneCommands::showSnippetLibrary() {}
void WorkspacePaneCommands::openTagEditor() {}
void WorkspacePaneCommands::openVersionHistory() {}
void WorkspacePaneCommands::showVersionHistory(const QString&) {}
void WorkspacePaneCommands::togglePinnedSelectedConversation() {}
void WorkspacePaneCommands::showDialogReorderMenu(const QString&, const QRectF&, bool, bool, bool) {}
void WorkspacePaneCommands::showPromptStatusMenu(const QString&, const QString&, const QPointF&, const QRectF&) {}
void WorkspacePaneCommands::showSnippetEditor(const QString&) {}

QCoro::Task<> WorkspacePaneCommands::openDialogReorderMenuTask() { co_return; }
QCoro::Task<> WorkspacePaneCommands::showSnippetLibraryTask() { co_return; }
QCoro::Task<> WorkspacePaneCommands::openTagEditorTask() { co_return; }
QCoro::Task<> WorkspacePaneCommands::openVersionHistoryTask() { co_return; }
QCoro::Task<> WorkspacePaneCommands::showVersionHistoryTask(QString) { co_return; }
QCoro::Task<> WorkspacePaneCommands::togglePinnedSelectedConversationTask() { co_return; }
QCoro::Task<> WorkspacePaneCommands::showDialogReorderMenuTask(QString, QRectF, bool, bool, bool) { co_return; }
QCoro::Task<> WorkspacePaneCommands::showPromptStatusMenuTask(QString, QString, QPointF, QRectF) { co_return; }
QCoro::Task<> WorkspacePaneCommands::showSnippetEditorTask(std::optional<Snippet>) { co_return; }

std::optional<QRectF> WorkspacePaneCommands::sceneRectOf(const QQuickItem* item)
{
    if (!item || !item->window() || !item->isVisible()) {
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

std::optional<QRectF> WorkspacePaneCommands::headerAnchor() const { return sceneRectOf(header_); }
std::optional<QRectF> WorkspacePaneCommands::composerAnchor() const { return sceneRectOf(composer_); }
QQuickItem* WorkspacePaneCommands::reorderButton(const QString&) const { return nullptr; }

}  // namespace corvane
