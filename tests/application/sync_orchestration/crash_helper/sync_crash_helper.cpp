// Killed at random moments by the sync crash test: one installation, signed
// in to the peer the test runs, writes tasks with a prompt each through the
// editor and syncs after every one, again and again. Every other round it
// first renames one of its recent tasks, which the other device renames too
// now and then (so pulls and pushes fork conflict copies), and every fourth
// round it closes its library and opens it again, as the app's reload does.
// It prints "EDIT <task id> <title> <prompt id>" once a task's writes have
// committed, "RENAME <task id> <title>" once a rename has, "RELOADED" and
// "SYNCED <disposition>" after each run, so the test knows what must reach
// the peer and when the peer has something new to send back.
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/app_logger.h"
#include "support/sync_device.h"
#include "support/test_helpers.h"

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace corvane;
using corvane::testing::await;

namespace {

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

// Arguments: the installation's folder, the peer's port, e-mail, password and a tag for titles.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        return 2;
    }
    const QString folder = args[1];
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(args[2]);
    const SyncEndpointSettings endpoints{.syncPushUrl = base + QStringLiteral("/api/v1/sync/push"),
                                         .syncPullUrl = base + QStringLiteral("/api/v1/sync/pull")};
    AppLogger logger([] { return nullptr; }, Clock::system(), [](const QString&) {});
    testing::SyncDevice device(folder, endpoints, Clock::system(), TimerFactory::system(), logger);
    device.signIn(args[3], args[4]);
    const SyncOrchestratorRunResult first =
        await(device.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::postAuth}));
    say(QStringLiteral("READY %1").arg(static_cast<int>(first.disposition)));

    auto workspace = std::make_unique<WorkspaceScope>(device.storage());
    await(workspace->conversationEditorService().initialize());
    std::vector<QString> tasks;
    for (int n = 0;; ++n) {
        if (n > 0 && n % 4 == 0) {
            workspace.reset();
            device.open();
            workspace = std::make_unique<WorkspaceScope>(device.storage());
            await(workspace->conversationEditorService().initialize());
            say(QStringLiteral("RELOADED"));
        }
        ConversationEditorService& editor = workspace->conversationEditorService();
        SyncOrchestrator& orchestrator = device.storage().syncOrchestrator();
        if (n % 2 == 1 && !tasks.empty()) {
            const QString task = tasks[tasks.size() - 1 - size_t(n / 2) % std::min<size_t>(tasks.size(), 4)];
            const QString title = QStringLiteral("%1-rename-%2").arg(args[5]).arg(n);
            await(editor.renameConversation(task, title));
            await(editor.flushPendingWork());
            say(QStringLiteral("RENAME %1 %2").arg(task, title));
        }
        await(editor.createConversation(3));
        const QString taskId = editor.selectedConversationId().value_or(QString());
        const QString title = QStringLiteral("%1-task-%2").arg(args[5]).arg(n);
        await(editor.renameConversation(taskId, title));
        // Tagging the new task's empty prompt makes the prompt.
        const QString promptId = editor.context() ? editor.context()->dialogId : QString();
        await(editor.replaceCurrentTags({QStringLiteral("crash")}));
        await(editor.flushPendingWork());
        say(QStringLiteral("EDIT %1 %2 %3").arg(taskId, title, promptId));
        tasks.push_back(taskId);
        const SyncOrchestratorRunResult run = await(orchestrator.run({.trigger = SyncOrchestratorTrigger::manualSync}));
        say(QStringLiteral("SYNCED %1").arg(static_cast<int>(run.disposition)));
    }
}
