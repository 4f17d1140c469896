// Killed at random moments by the restore crash test: one installation,
// whose library carries an active restore-reset marker, signs in to the peer
// the test runs and syncs, which re-seeds the cloud from the library (start,
// the local reset, the baseline in slices, the completion). It prints
// "READY" once signed in and "DONE <disposition> <ms>" if the run ends first.
#include "application/sync_orchestration/sync_orchestrator.h"
#include "support/crash_child.h"
#include "support/test_helpers.h"

#include <QtCore/QElapsedTimer>

using namespace corvane;
using namespace corvane::testing;

int main(int argc, char** argv)
{
    return runCrashChild(argc, argv, 0, [](CrashChild& child) {
        CrashChild::say(QStringLiteral("READY"));
        QElapsedTimer elapsed;
        elapsed.start();
        const SyncOrchestratorRunResult run =
            await(child.device().storage().syncOrchestrator().run({.trigger = SyncOrchestratorTrigger::manualSync}));
        CrashChild::say(QStringLiteral("DONE %1 %2").arg(static_cast<int>(run.disposition)).arg(elapsed.elapsed()));
        return 0;
    });
}
