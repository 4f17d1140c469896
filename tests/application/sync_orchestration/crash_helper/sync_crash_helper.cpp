// Killed at random moments by the sync crash test: one installation, signed
// in to the peer the test runs, writes tasks with a prompt each through the
// editor and syncs after every one, again and again. It prints
// "EDIT <task id> <title> <prompt id>" once a task's writes have committed
// and "SYNCED <disposition>" after each run, so the test knows what must
// reach the peer and when the peer has something new to send back.
#include "app/workspace_scope.h"
#include "application/services/conversation_editor_service.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/app_logger.h"
#include "support/sync_device.h"
#include "support/test_helpers.h"

#include <QtGui/QGuiApplication>

#include <cstdio>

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
    SyncOrchestrator& orchestrator = device.storage().syncOrchestrator();
    const SyncOrchestratorRunResult first =
        await(orchestrator.run({.trigger = SyncOrchestratorTrigger::postAuth}));
    say(QStringLiteral("READY %1").arg(static_cast<int>(first.disposition)));

    WorkspaceScope workspace(device.storage());
    ConversationEditorService& editor = workspace.conversationEditorService();
    await(editor.initialize());
    for (int n = 0;; ++n) {
        await(editor.createConversation(3));
        const QString taskId = editor.selectedConversationId().value_or(QString());
        const QString title = QStringLiteral("%1-task-%2").arg(args[5]).arg(n);
        await(editor.renameConversation(taskId, title));
        // Tagging the new task's empty prompt makes the prompt.
        const QString promptId = editor.context() ? editor.context()->dialogId : QString();
        await(editor.replaceCurrentTags({QStringLiteral("crash")}));
        await(editor.flushPendingWork());
        say(QStringLiteral("EDIT %1 %2 %3").arg(taskId, title, promptId));
        const SyncOrchestratorRunResult run = await(orchestrator.run({.trigger = SyncOrchestratorTrigger::manualSync}));
        say(QStringLiteral("SYNCED %1").arg(static_cast<int>(run.disposition)));
    }
}
