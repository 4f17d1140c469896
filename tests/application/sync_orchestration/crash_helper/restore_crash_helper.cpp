// Killed at random moments by the restore crash test: one installation,
// whose library carries an active restore-reset marker, signs in to the peer
// the test runs and syncs, which re-seeds the cloud from the library (start,
// the local reset, the baseline in slices, the completion). It prints
// "READY" once signed in and "DONE <disposition> <ms>" if the run ends first.
#include "application/sync_orchestration/sync_orchestrator.h"
#include "core/utils/app_logger.h"
#include "support/sync_device.h"
#include "support/test_helpers.h"

#include <QtCore/QElapsedTimer>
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

// Arguments: the installation's folder, the peer's port, e-mail and password.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        return 2;
    }
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(args[2]);
    const SyncEndpointSettings endpoints{.syncPushUrl = base + QStringLiteral("/api/v1/sync/push"),
                                         .syncPullUrl = base + QStringLiteral("/api/v1/sync/pull")};
    AppLogger logger([] { return nullptr; }, Clock::system(), [](const QString&) {});
    testing::SyncDevice device(args[1], endpoints, Clock::system(), TimerFactory::system(), logger);
    device.signIn(args[3], args[4]);
    say(QStringLiteral("READY"));
    QElapsedTimer elapsed;
    elapsed.start();
    const SyncOrchestratorRunResult run =
        await(device.storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::manualSync}));
    say(QStringLiteral("DONE %1 %2").arg(static_cast<int>(run.disposition)).arg(elapsed.elapsed()));
    return 0;
}
