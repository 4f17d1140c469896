// The "Sync account" page's state over a real storage scope pointed at the
// test cloud peer, with its own legal page, toasts and fake time.
#pragma once

#include "application/services/local_legal_acceptance_controller.h"
#include "application/sync_orchestration/account_fixture.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "application/sync_orchestration/library_sync_binding_controller.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "infrastructure/preferences/sync_device_id_provider.h"
#include "presentation/screens/account/sync_account_screen_state.h"
#include "presentation/screens/legal/legal_documents_screen_state.h"
#include "presentation/screens/legal/open_source_notices_state.h"
#include "presentation/widgets/app_toast_controller.h"
#include "core/utils/detached_task.h"

#include <QtCore/QCoreApplication>

namespace corvane::testing {

// Wires the page state to the services of an open storage scope and to a peer, clock and timers
// that the tests control. A test calls open() first, because openPage() takes its services from
// the current scope, and may then call openPage() again to reopen the same page object. The page's
// show() runs detached, with its end recorded in a flag, while the helpers turn toasts and fact
// lines into plain comparisons.
class SyncAccountFlows : public AccountFixture {
protected:
    SyncAccountFlows() : toasts(timers) {}
    // Runs before the base class is torn down, so the page is disposed while the scope it points
    // into still exists. The legal page follows, because the page holds a pointer to it.
    ~SyncAccountFlows() override
    {
        if (page) {
            page->dispose();
        }
        page.reset();
        legalPage.dispose();
    }

    // The page's state over the storage scope opened last (one per test).
    void openPage(SyncAccountInitialMode mode)
    {
        if (!page) {
            StorageScope& scope = *storage;
            SyncOrchestrator* orchestrator = &scope.syncOrchestrator();
            page = std::make_unique<SyncAccountScreenState>(SyncAccountScreenServices{
                .session = &scope.authSessionManager(),
                .binding = &scope.librarySyncBindingController(),
                .access = &scope.libraryAccessController(),
                .localLegal = &app->localLegalAcceptanceController(),
                .legalPage = &legalPage,
                .runSync = [orchestrator](SyncOrchestratorRequest request) { return orchestrator->run(request); },
                .deviceIds = &scope.syncDeviceIdProvider(),
                .toasts = &toasts,
                .clock = &clock,
                .timers = &timers,
            });
            // Session first, then binding, and both before show(), so the page opens on restored
            // state.
            await(scope.authSessionManager().restore());
            await(scope.librarySyncBindingController().restore());
        }
        // A fresh flag for each opening; a coroutine left from an earlier one holds its own
        // pointer and cannot mark the new opening as closed.
        pageClosed = std::make_shared<bool>(false);
        runDetached(keepCompletion(page->show(mode), pageClosed));
        // The device id is filled in after show() has started. The result is not checked, so a
        // timeout here surfaces in the test's own expectations.
        processEventsUntil([&] { return page->deviceIdText() != QStringLiteral("Unavailable"); }, 2000);
    }

    static QCoro::Task<> keepCompletion(QCoro::Task<> task, std::shared_ptr<bool> done)
    {
        co_await std::move(task);
        *done = true;
    }

    // The tone is compared as an int and the message is printed with it, so a wrong tone also
    // tells which toast was up.
    void expectToast(const char* message, int tone)
    {
        EXPECT_TRUE(toasts.hasToast());
        EXPECT_EQ(toasts.message(), QString::fromUtf8(message));
        EXPECT_EQ(toasts.tone(), tone) << toasts.message().toStdString();
    }

    // A label "Status:" with the value "authenticated" becomes "Status: authenticated"; a line
    // without a label is its value alone.
    static QStringList factTexts(const QVariantList& facts)
    {
        QStringList lines;
        for (const QVariant& fact : facts) {
            const auto line = fact.value<SyncAccountFactLine>();
            lines << (line.label.isEmpty() ? line.value : line.label + QStringLiteral(" ") + line.value);
        }
        return lines;
    }

    AppToastController toasts;
    LegalDocumentsScreenState legalPage;
    // Declared after the toasts and the legal page it points to, so it is destroyed before them.
    std::unique_ptr<SyncAccountScreenState> page;
    std::shared_ptr<bool> pageClosed;
};

}  // namespace corvane::testing
