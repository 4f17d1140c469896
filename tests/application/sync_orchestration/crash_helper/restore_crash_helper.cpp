// Killed at random moments by the restore crash test. One installation signs
// in to the peer the test runs and then, by its one argument:
// - "reset": syncs a library that carries an active restore-reset marker,
//   which re-seeds the cloud from it (start, the local reset, the baseline in
//   slices, the completion);
// - "replace": replaces its library by the cloud's, which another device
//   reset (the safety backup, the wipe, the re-bind, the pull), printing
//   "STEP <n>" after each step of the reload. Given a step's number as a
//   second argument, it stops right there (the main thread asleep, nothing
//   else under way) until the test kills it, so the kill lands exactly
//   after that step.
// It prints "READY" once signed in and "DONE <disposition> <ms>" if the run
// ends first.
#include "app/storage_scope.h"
#include "application/sync_orchestration/stale_sync_generation_reload_service.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "support/crash_child.h"
#include "support/test_helpers.h"

#include <QtCore/QElapsedTimer>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace corvane;
using namespace corvane::testing;

int main(int argc, char** argv)
{
    return runCrashChild(argc, argv, 1, [](CrashChild& child) {
        const bool replace = child.arguments().value(0) == QStringLiteral("replace");
        bool holds = false;
        const int holdAt = child.arguments().value(1).toInt(&holds);
        SyncOrchestratorRequest request{.trigger = SyncOrchestratorTrigger::manualSync};
        if (replace) {
            child.device().storage().setReloadStepObserver([holds, holdAt](StaleSyncGenerationReloadStep step) {
                CrashChild::say(QStringLiteral("STEP %1").arg(static_cast<int>(step)));
                if (holds && static_cast<int>(step) == holdAt) {
                    // Waits for the kill; a test that never sends it fails on the exit.
                    std::this_thread::sleep_for(std::chrono::minutes(2));
                    std::_Exit(3);
                }
            });
            request = {.trigger = SyncOrchestratorTrigger::resolutionAction,
                       .resolutionAction = SyncOrchestratorResolutionAction::replaceLocalFromCloud};
        }
        CrashChild::say(QStringLiteral("READY"));
        QElapsedTimer elapsed;
        elapsed.start();
        const SyncOrchestratorRunResult run = await(child.device().storage().syncOrchestrator().run(request));
        CrashChild::say(QStringLiteral("DONE %1 %2").arg(static_cast<int>(run.disposition)).arg(elapsed.elapsed()));
        return 0;
    });
}
