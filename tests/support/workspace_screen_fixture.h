// A real library in a temporary folder, opened through the real scopes on a
// fake clock and fake timers, and the workspace screen's state over it with
// its own toast controller and view-state hooks that record what they do.
#pragma once

#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "app/workspace_scope.h"
#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_service.h"
#include "application/services/sync_conflict_service.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "application/sync_orchestration/library_sync_binding_controller.h"
#include "application/sync_orchestration/sync_resolution_state_controller.h"
#include "application/services/local_legal_acceptance_controller.h"
#include "infrastructure/preferences/sync_device_id_provider.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/navigation/external_url_open_service.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/storage/app_storage_layout_loader.h"
#include "presentation/kanban/workspace_board_state.h"
#include "presentation/screens/drawer/workspace_drawer_state.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/screens/pane/dialog_timeline_model.h"
#include "presentation/screens/sidebar/sidebar_controller.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_preferences.h"
#include "presentation/screens/workspace/workspace_project_list_model.h"
#include "presentation/screens/workspace/workspace_quick_search_state.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "presentation/widgets/app_toast_controller.h"
#include "support/cloud_peer/cloud_peer.h"
#include "support/fake_time.h"
#include "support/in_memory_secure_value_store.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

namespace corvane::testing {

// Starts the editor like the basic hooks and counts every persist.
class RecordingViewStateHooks final : public WorkspaceViewStateHooks {
public:
    explicit RecordingViewStateHooks(ConversationEditorService& editor) : editor_(&editor) {}
    QCoro::Task<> restoreProjectFilterAndInitialize() override
    {
        // No filter is restored, despite the name; the editor is just initialized. The pointer is
        // copied into the coroutine frame, so nothing reads this hooks object after the await.
        QPointer<ConversationEditorService> editor(editor_);
        co_await editor->initialize();
    }
    QCoro::Task<> persist() override
    {
        // QCoro tasks start running at the call, so the count is up even before the caller awaits
        // the task. Nothing is written anywhere.
        ++persists;
        co_return;
    }
    QCoro::Task<> switchProject(std::optional<QString> projectId, bool resetConversationView) override
    {
        QPointer<ConversationEditorService> editor(editor_);
        // Recorded before the first suspension, so a test sees the switch even while the view
        // reset is still running. A missing project id is stored as an empty string.
        switches.push_back(projectId.value_or(QString()));
        if (resetConversationView) {
            co_await editor->resetSelectedConversationView();
        }
        // The filter changes after the optional view reset has finished, so the old selection is
        // dropped before the list is narrowed to the new project.
        editor->setProjectFilter(std::move(projectId));
    }
    void forgetPreviousProject(const QString& projectId) override { forgottenProjects.append(projectId); }
    void dispose() override { ++disposals; }

    int persists = 0;
    int disposals = 0;
    QStringList switches;
    QStringList forgottenProjects;

private:
    // Not owned: the editor belongs to the workspace scope, and closeLibrary() drops the screen
    // state before that scope.
    ConversationEditorService* editor_;
};

// Wraps a fixed answer in a task that finishes without suspending, for code that expects an
// asynchronous path. An empty optional passes through unchanged.
inline QCoro::Task<std::optional<QString>> answerPath(std::optional<QString> path)
{
    co_return path;
}

class WorkspaceScreenTest : public ::testing::Test {
protected:
    // GoogleTest runs SetUp after the constructors, so a derived fixture can fill in `endpoints`
    // and `secrets` in its constructor and have them used here.
    void SetUp() override { openLibrary(); }
    void TearDown() override
    {
        closeLibrary();
        // The default choosers are static and outlive the fixture, so they are cleared to keep one
        // test's chooser from answering in the next test of the same process.
        AppStorageManager::setDefaultFolderChooser({});
        AppDataBackupService::setDefaultFileChooser({});
    }

    QString root() const { return dir.filePath(QStringLiteral("library")); }

    // Can be called again after closeLibrary() to reopen the same library, as the folders and the
    // preferences file stay in `dir`. Close first: assigning `app` would otherwise destroy the old
    // AppScope while the scopes built on it still exist.
    void openLibrary()
    {
        app = std::make_unique<AppScope>(dir.filePath(QStringLiteral("preferences.json")));
        // The fake time and the secret store are put into the app scope before the storage scope
        // is built from it, so nothing there starts out on the real ones.
        app->setTimeSources(clock, timers);
        if (secrets) {
            app->setSecureValueStore(*secrets);
        }
        const AppStorageLayout layout =
            await(loadConfiguredAppStorageLayout(root(), dir.filePath(QStringLiteral("support"))));
        // The number passed rises with each opening: the first library gets 0 and a reopened one
        // gets 1.
        storage = endpoints ? std::make_unique<StorageScope>(*app, layout, generation++, nullptr, *endpoints)
                            : std::make_unique<StorageScope>(*app, layout, generation++);
        // A reload request is counted and not carried out; a test that wants the reload closes and
        // opens the library itself.
        workspace = std::make_unique<WorkspaceScope>(*storage, [this] { ++reloads; });
        state = makeState();
    }

    // Builds a fresh screen state over the open scopes. The services are mostly raw pointers into
    // the scopes and this fixture, so the state must be destroyed before them. To use other
    // pickers or another manual sync, a test sets those fields and assigns a new makeState() to
    // `state`.
    std::unique_ptr<WorkspaceScreenState> makeState()
    {
        WorkspaceScreenServices services;
        services.editor = &workspace->conversationEditorService();
        services.search = &workspace->workspaceSearchService();
        services.projects = &workspace->projectRepository();
        services.conversations = &workspace->conversationRepository();
        services.dialogs = &workspace->dialogRepository();
        services.versions = &workspace->dialogVersionRepository();
        services.snippets = &workspace->snippetRepository();
        services.tags = &workspace->tagRepository();
        services.searchRepository = &workspace->searchRepository();
        services.database = &storage->database();
        services.layout = storage->layout();
        services.preferences = &app->preferences();
        services.session = &storage->authSessionManager();
        services.lifecycle = &app->lifecycleEvents();
        services.libraryAccess = &storage->libraryAccessController();
        services.toasts = &toasts;
        services.clock = &clock;
        services.timers = &timers;
        // Shares its counter with the callback given to the workspace scope, so `reloads` is the
        // sum of both sources.
        services.reloadLocalData = [this] { ++reloads; };
        services.externalUrls = &urlOpener;
        services.theme = app->themeState();
        services.attachments = &workspace->attachmentRepository();
        services.clipboard = &workspace->promptClipboardService();
        services.attachmentOpener = &workspace->attachmentOpenService();
        services.attachmentImports = &workspace->attachmentImportActivity();
        services.statusColors = app->statusColorSettingsController();
        services.attachmentPickers = attachmentPickers;
        services.pendingMutations = &workspace->pendingMutationRepository();
        services.manualSync = manualSync ? manualSync : workspace->manualSyncService();
        services.binding = &storage->librarySyncBindingController();
        services.localLegal = &app->localLegalAcceptanceController();
        services.deviceIds = &storage->syncDeviceIdProvider();
        services.runSync = storage->syncRunner();
        services.syncResolution = &storage->syncResolutionStateController();
        services.syncActivity = &storage->syncActivityController();
        services.legalCloud = &storage->legalCloudAccessController();
        services.syncConflicts = &workspace->syncConflictService();
        // Each call makes new hooks with counters at zero, and `hooks` then refers to the newest
        // state's. The fixture shares ownership, so the counts can still be read after the state
        // is gone.
        hooks = std::make_shared<RecordingViewStateHooks>(workspace->conversationEditorService());
        services.viewState = hooks;
        return std::make_unique<WorkspaceScreenState>(std::move(services));
    }

    void closeLibrary()
    {
        // Reverse order of creation: the state points into the workspace and storage scopes, the
        // workspace stands on the storage, and the storage on the app.
        state.reset();
        workspace.reset();
        storage.reset();
        app.reset();
    }

    void startScreen()
    {
        state->start();
        // A failed ASSERT returns from startScreen() alone, so the calling test goes on unless it
        // checks for a fatal failure. Each of the two waits has its own limit of five seconds.
        ASSERT_TRUE(processEventsUntil([&] { return state->navigation()->ready(); }));
        ASSERT_TRUE(processEventsUntil(
            [&] { return state->sidebar()->list()->hasRecords() && state->projectList()->loaded(); }));
    }

    // Moves the fake time on and lets the started work reach the database.
    void advance(qint64 ms)
    {
        timers.advance(ms);
        // One database result can start further work that needs the database again, so several
        // rounds are run. The number is fixed: a longer chain of steps may need more settle()
        // calls or processEventsUntil.
        for (int i = 0; i < 6; ++i) {
            settle();
        }
    }

    void settle()
    {
        // One round trip through the database with an empty job, awaited on a nested event loop,
        // followed by a pass over the events that are pending by then.
        await(storage->database().execute([](SqlConnection&) {}));
        QCoreApplication::processEvents();
    }

    QString toastText() const { return toasts.current() ? toasts.current()->message : QString(); }
    // With no toast showing, the tone is -1 and the text above is a null string.
    int toastTone() const { return toasts.current() ? int(toasts.current()->tone) : -1; }

    QString createSelectedTask()
    {
        ConversationEditorService& editor = workspace->conversationEditorService();
        await(editor.createConversation(3));
        // The id is taken from the editor's selection, so this relies on the new task being
        // selected once the creation has finished. With no selection it returns an empty string.
        return editor.selectedConversationId().value_or(QString());
    }

    // Declaration order matters here. The timers take the clock and the toasts take the timers, so
    // each must come after what it uses; destruction runs backwards, with the state going first
    // and the folder last.
    QTemporaryDir dir;
    ManualClock clock;
    FakeTimerFactory timers{clock};
    AppToastController toasts{timers};
    int generation = 0;
    int reloads = 0;
    bool urlOpens = true;
    QList<QUrl> openedUrls;
    // The URL is recorded whatever the answer, and `urlOpens` is read at the time of the call, so
    // a test can switch it to false midway to have an opening fail.
    ExternalUrlOpenService urlOpener{std::make_shared<PlatformExternalUrlOpener>([this](const QUrl& url) {
        openedUrls.append(url);
        return urlOpens;
    })};
    std::unique_ptr<AppScope> app;
    std::unique_ptr<StorageScope> storage;
    std::unique_ptr<WorkspaceScope> workspace;
    std::shared_ptr<RecordingViewStateHooks> hooks;
    std::unique_ptr<WorkspaceScreenState> state;
    AttachmentPickers* attachmentPickers = nullptr;  // set before makeState()
    std::shared_ptr<ManualSyncService> manualSync;   // set before makeState(); the workspace's real one when null
    // Set before openLibrary() (in a constructor): a cloud (the test peer) and its secret store.
    std::optional<SyncEndpointSettings> endpoints;
    // Not owned. Left null, the app scope keeps the secret store it has by default.
    SecureValueStore* secrets = nullptr;
};

// The same screen over a storage scope pointed at the test cloud peer, with
// an in-memory secret store.
class CloudWorkspaceScreenTest : public WorkspaceScreenTest {
protected:
    static constexpr const char* kPassword = "analytical engine 1843";

    CloudWorkspaceScreenTest()
    {
        // The peer is started before its settings are read, because without a fixed port its
        // address can differ from run to run.
        peer.start();
        endpoints = peer.endpointSettings();
        secrets = &secretStore;
    }

    AuthSessionManager& session() { return storage->authSessionManager(); }
    // An account whose current terms the server already has.
    void signIn(const QString& email)
    {
        // The account is added just once, so the same email can sign in repeatedly. An account the
        // test made itself must use kPassword, as the login below sends that.
        if (!peer.account(email)) {
            peer.addVerifiedAccount(email, QString::fromLatin1(kPassword));
        }
        await(session().login(email, QString::fromLatin1(kPassword)));
    }
    int requestsTo(const QString& path) const
    {
        int count = 0;
        for (const PeerRequest& request : peer.requests()) {
            // The path must match exactly, and every request the peer still lists is counted,
            // including those from before the step under test.
            count += request.path == path ? 1 : 0;
        }
        return count;
    }

    // Derived members are destroyed before those of the base class, so the scopes have to be
    // closed by then; the base TearDown() does that. An override of TearDown() must still call it.
    InMemorySecureValueStore secretStore;
    CloudPeer peer{timers, clock};
};

}  // namespace corvane::testing
