// Killed at random moments by the sync crash test: one installation, signed
// in to the peer the test runs, writes tasks with a prompt each through the
// editor and syncs after every one, again and again. It prints
// "EDIT <task id> <title> <prompt id>" once a task's writes have committed
// and "SYNCED <disposition>" after each run, so the test knows what must
// reach the peer and when the peer has something new to send back.
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "support/crash_child.h"
#include "support/test_helpers.h"

using namespace corvane;
using namespace corvane::testing;

// Its own argument: a tag for titles.
int main(int argc, char** argv)
{
    return runCrashChild(argc, argv, 1, [](CrashChild& child) {
        const QString tag = child.arguments().at(0);
        SyncOrchestrator& orchestrator = child.device().storage().syncOrchestrator();
        const SyncOrchestratorRunResult first =
            await(orchestrator.run({.trigger = SyncOrchestratorTrigger::postAuth}));
        CrashChild::say(QStringLiteral("READY %1").arg(static_cast<int>(first.disposition)));

        WorkspaceScope workspace(child.device().storage());
        ConversationEditorService& editor = workspace.conversationEditorService();
        await(editor.initialize());
        for (int n = 0;; ++n) {
            await(editor.createConversation(3));
            const QString taskId = editor.selectedConversationId().value_or(QString());
            const QString title = QStringLiteral("%1-task-%2").arg(tag).arg(n);
            await(editor.renameConversation(taskId, title));
            // Tagging the new task's empty prompt makes the prompt.
            const QString promptId = editor.context() ? editor.context()->dialogId : QString();
            await(editor.replaceCurrentTags({QStringLiteral("crash")}));
            await(editor.flushPendingWork());
            CrashChild::say(QStringLiteral("EDIT %1 %2 %3").arg(taskId, title, promptId));
            const SyncOrchestratorRunResult run =
                await(orchestrator.run({.trigger = SyncOrchestratorTrigger::manualSync}));
            CrashChild::say(QStringLiteral("SYNCED %1").arg(static_cast<int>(run.disposition)));
        }
        return 0;
    });
}
