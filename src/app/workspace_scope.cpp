/*
 * Builds the repositories and services behind the workspace screen on demand and releases them in
 * reverse order. Accessors hand members_ a slot, a factory and, where an object has something to
 * stop, a disposer. Factories fetch what they need through other accessors, so a dependency is
 * built before its user and released after it; asking for the screen state brings up most of the
 * scope. Database, clock, timers and sync controllers are borrowed from the storage and
 * application scopes, which must live longer. Without a push address there is no pull bridge or
 * restore trigger, and automatic sync is disabled.
 */
#include "app/workspace_scope.h"

#include "app/app_entry.h"
#include "app/app_scope.h"
#include "app/storage_scope.h"
#include "application/sync_orchestration/post_import_restore_reset_trigger.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/foreground_pull_lifecycle_bridge.h"
#include "application/sync_orchestration/local_foreground_auto_sync_dispatcher.h"
#include "infrastructure/network/api_endpoints.h"
#include "application/services/conversation_editor_service.h"
#include "application/services/foreground_auto_sync_dispatcher.h"
#include "application/services/sync_conflict_service.h"
#include "application/sync_orchestration/manual_sync_outcome.h"
#include "application/sync_orchestration/sync_activity_controller.h"
#include "application/sync_orchestration/sync_orchestrator.h"
#include "application/sync_orchestration/sync_resolution_state_controller.h"
#include "core/utils/detached_task.h"
#include "infrastructure/clipboard/prompt_clipboard_service.h"
#include "infrastructure/media/attachment_intake.h"
#include "infrastructure/media/attachment_open_service.h"
#include "infrastructure/navigation/external_url_open_service.h"
#include "application/services/workspace_search_service.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "application/sync_orchestration/library_sync_binding_controller.h"
#include "application/services/local_legal_acceptance_controller.h"
#include "infrastructure/preferences/sync_device_id_provider.h"
#include "infrastructure/storage/attachment_storage_service.h"
#include "presentation/screens/workspace/workspace_screen_state.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/search_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "infrastructure/repositories/tag_repository.h"
#include "presentation/screens/attachments/attachment_preview_presenter.h"

namespace corvane {

namespace {

// The attachment store is the storage scope's, which outlives the workspace.
QCoro::Task<> deleteStoredFiles(AttachmentStorageService* files, QStringList paths)
{
    // Files are deleted one after another. The list is taken by value so that it lives in the
    // coroutine's frame across the suspensions; a reference could dangle once the caller returns.
    // An exception from one deletion would leave the later paths unprocessed.
    for (const QString& path : paths) {
        co_await files->deleteStoredFile(path);
    }
}

}  // namespace

// Nothing is built here: the slots stay empty until an accessor is called, which leaves the shell
// time to set the post-import generation first.
WorkspaceScope::WorkspaceScope(StorageScope& storage, std::function<void()> reloadLocalData, QObject* parent)
    : QObject(parent), storage_(storage), reloadLocalData_(std::move(reloadLocalData))
{
}

WorkspaceScope::~WorkspaceScope()
{
    // Tears down explicitly while the slots and the storage reference are still valid, because the
    // disposers and the objects they stop may still use both.
    members_.tearDown();
}

AppScope& WorkspaceScope::appScope()
{
    return storage_.appScope();
}

QString WorkspaceScope::libraryPath() const
{
    // The QML property for this path is declared constant, so bindings are not told of a change;
    // another library needs another scope.
    return storage_.layout().appRootPath();
}

ProjectRepository& WorkspaceScope::projectRepository()
{
    // The pattern the other accessors follow: members_ gets the slot and a factory that captures
    // this, and the caller gets a reference to the scope's one instance. The reference is borrowed
    // and must not be kept past the teardown.
    return members_.get(projectRepository_, [this] {
        return std::make_unique<ProjectRepository>(storage_.database(), appScope().idGenerator(),
                                                   appScope().clock());
    });
}

ConversationRepository& WorkspaceScope::conversationRepository()
{
    return members_.get(conversationRepository_, [this] {
        return std::make_unique<ConversationRepository>(storage_.database(), appScope().idGenerator(),
                                                        appScope().clock());
    });
}

DialogRepository& WorkspaceScope::dialogRepository()
{
    return members_.get(dialogRepository_, [this] { return std::make_unique<DialogRepository>(storage_.database()); });
}

DialogVersionRepository& WorkspaceScope::dialogVersionRepository()
{
    return members_.get(dialogVersionRepository_,
                        [this] { return std::make_unique<DialogVersionRepository>(storage_.database()); });
}

TagRepository& WorkspaceScope::tagRepository()
{
    return members_.get(tagRepository_, [this] {
        return std::make_unique<TagRepository>(storage_.database(), appScope().idGenerator(),
                                               appScope().clock());
    });
}

AttachmentRepository& WorkspaceScope::attachmentRepository()
{
    return members_.get(attachmentRepository_,
                        [this] { return std::make_unique<AttachmentRepository>(storage_.database()); });
}

SearchRepository& WorkspaceScope::searchRepository()
{
    // The search service and the screen state both use this one instance.
    return members_.get(searchRepository_, [this] { return std::make_unique<SearchRepository>(storage_.database()); });
}

SnippetRepository& WorkspaceScope::snippetRepository()
{
    return members_.get(snippetRepository_, [this] {
        return std::make_unique<SnippetRepository>(storage_.database(), appScope().idGenerator(),
                                                   appScope().clock());
    });
}

PendingMutationRepository& WorkspaceScope::pendingMutationRepository()
{
    // Shared on purpose: the auto-sync dispatcher uses this instance as its outbox, and the screen
    // state gets the same one.
    return members_.get(pendingMutationRepository_,
                        [this] { return std::make_unique<PendingMutationRepository>(storage_.database()); });
}

ForegroundAutoSyncDispatcher& WorkspaceScope::foregroundAutoSyncDispatcher()
{
    // Without a push address, outbox changes wait for a manual sync.
    return members_.get(
        foregroundAutoSyncDispatcher_,
        [this]() -> std::unique_ptr<ForegroundAutoSyncDispatcher> {
            // The choice is made when the dispatcher is built, so an address configured later does
            // not replace a disabled dispatcher already in the slot. The lambda spells out its
            // return type because the two branches create different classes.
            if (!configuredSyncPushUri(storage_.endpointSettings())) {
                return std::make_unique<DisabledForegroundAutoSyncDispatcher>();
            }
            // The outbox accessor runs inside this factory, so the repository exists before the
            // dispatcher and is still there when the dispatcher is disposed.
            return std::make_unique<LocalForegroundAutoSyncDispatcher>(LocalForegroundAutoSyncDispatcher::Collaborators{
                .database = &storage_.database(),
                .outbox = &pendingMutationRepository(),
                .clock = &appScope().clock(),
                .timers = &appScope().timers(),
                .run = storage_.syncRunner(),
            });
        },
        [](ForegroundAutoSyncDispatcher& dispatcher) { dispatcher.dispose(); });
}

PostImportRestoreResetTrigger* WorkspaceScope::postImportRestoreResetTrigger()
{
    // Checked before members_ is touched: without an address nothing is built, and callers must be
    // ready for null.
    if (!configuredSyncPushUri(storage_.endpointSettings())) {
        return nullptr;
    }
    return &members_.get(
        postImportRestoreResetTrigger_,
        [this] {
            // The generation is read at this moment. Building the screen leads here through the
            // pull bridge, so a value set after that comes too late for this trigger.
            return std::make_unique<PostImportRestoreResetTrigger>(
                PostImportRestoreResetTrigger::Collaborators{
                    .marker = &storage_.restoreResetMarkerStore(),
                    .activity = &storage_.syncActivityController(),
                    .timers = &appScope().timers(),
                    .run = storage_.syncRunner(),
                },
                postImportResetGeneration_);
        },
        [](PostImportRestoreResetTrigger& trigger) { trigger.dispose(); });
}

ForegroundPullLifecycleBridge* WorkspaceScope::foregroundPullLifecycleBridge()
{
    if (!configuredSyncPushUri(storage_.endpointSettings())) {
        return nullptr;
    }
    // Not null here, because the same address check has just passed. Fetching the trigger before
    // the bridge's own slot is filled also makes it the older member, so it outlives the bridge
    // that listens to it.
    PostImportRestoreResetTrigger* trigger = postImportRestoreResetTrigger();
    return &members_.get(
        foregroundPullLifecycleBridge_,
        [this, trigger] {
            // The last argument is the initial enabled state: a pending reset starts the bridge
            // disabled, no pending reset starts it enabled. The connection below keeps the two
            // opposite from then on.
            auto bridge = std::make_unique<ForegroundPullLifecycleBridge>(
                ForegroundPullLifecycleBridge::Collaborators{
                    .lifecycle = &appScope().lifecycleEvents(),
                    .clock = &appScope().clock(),
                    .timers = &appScope().timers(),
                    .run = storage_.syncRunner(),
                },
                !trigger->isPending());
            // The unique_ptr is moved out on return, so the slot's connection needs the plain
            // address, which stays the same. As the connection's context object it also ends the
            // connection when the bridge is destroyed.
            ForegroundPullLifecycleBridge* raw = bridge.get();
            QObject::connect(trigger, &PostImportRestoreResetTrigger::pendingChanged, raw,
                             [raw](bool pending) { raw->setEnabled(!pending); });
            // Scheduled only after the connection exists; a pendingChanged emitted during this
            // call would otherwise be missed and leave the bridge in the wrong state.
            trigger->schedule();
            return bridge;
        },
        [](ForegroundPullLifecycleBridge& bridge) { bridge.dispose(); });
}

PromptClipboardService& WorkspaceScope::promptClipboardService()
{
    // The return type names the interface because the slot holds the base class while the factory
    // creates the platform implementation.
    return members_.get(promptClipboardService_, [this]() -> std::unique_ptr<PromptClipboardService> {
        return std::make_unique<PlatformPromptClipboardService>(
            buildDefaultPromptClipboardCopies(storage_.layout()), hostMessenger());
    });
}

ExternalUrlOpenService& WorkspaceScope::externalUrlOpenService()
{
    return members_.get(externalUrlOpenService_, [] {
        return std::make_unique<ExternalUrlOpenService>(std::make_shared<PlatformExternalUrlOpener>());
    });
}

AttachmentImportActivity& WorkspaceScope::attachmentImportActivity()
{
    return members_.get(attachmentImportActivity_, [] { return std::make_unique<AttachmentImportActivity>(); });
}

AttachmentPreviewPresenter* WorkspaceScope::attachmentPreviewPresenter()
{
    // Closing the preview when the scope goes ends the launcher's wait.
    return &members_.get(
        attachmentPreviewPresenter_, [] { return std::make_unique<AttachmentPreviewPresenter>(); },
        [](AttachmentPreviewPresenter& presenter) { presenter.close(); });
}

AttachmentOpenService& WorkspaceScope::attachmentOpenService()
{
    return members_.get(attachmentOpenService_, [this] {
        const AppStorageLayout& layout = storage_.layout();
        // The launcher gets the presenter as a plain pointer. Calling the accessor here builds the
        // presenter first, so it is released after this service; it is also the same object the
        // QML property shows, which is how a launched preview reaches the window.
        return std::make_unique<AttachmentOpenService>(
            std::make_shared<NavigatorAttachmentPreviewLauncher>(AttachmentPreviewPayloadLoader(layout),
                                                                 attachmentPreviewPresenter()),
            std::make_shared<PlatformAttachmentExternalOpener>(layout));
    });
}

ConversationEditorService& WorkspaceScope::conversationEditorService()
{
    return members_.get(
        conversationEditorService_,
        [this] {
            ConversationEditorService::Collaborators c;
            c.db = &storage_.database();
            c.ids = &appScope().idGenerator();
            c.clock = &appScope().clock();
            c.timers = &appScope().timers();
            // Building the editor brings up the dispatcher too, disabled or not, so this pointer
            // is not null and stays valid while the editor is being disposed.
            c.dispatcher = &foregroundAutoSyncDispatcher();
            AttachmentStorageService* files = &storage_.attachmentStorageService();
            // The lambda is not a coroutine itself; it passes the pointer and the list into a free
            // function whose frame keeps its own copies. A deletion still running therefore
            // depends neither on this lambda nor on the workspace scope, only on the store.
            c.deleteStoredFiles = [files](QStringList paths) { return deleteStoredFiles(files, std::move(paths)); };
            c.attachmentFiles = files;
            c.lifecycle = &appScope().lifecycleEvents();
            auto editor = std::make_unique<ConversationEditorService>(std::move(c));
            // A sync may have removed prompts the editor still keeps undo histories of.
            SyncActivityController* activity = &storage_.syncActivityController();
            ConversationEditorService* raw = editor.get();
            // The activity controller belongs to the storage scope and outlives the editor. Naming
            // the editor as context object makes Qt drop the connection with it, so the captured
            // pointer is not used after the editor is gone.
            QObject::connect(activity, &SyncActivityController::syncingChanged, raw, [activity, raw] {
                // The signal reports both the start and the end of a sync. Only the end matters,
                // since removals are not complete before it. The clean-up is a coroutine and a
                // slot cannot await it, so it runs detached under a name.
                if (!activity->isSyncing()) {
                    runDetached(raw->forgetRemovedDialogs(), QStringLiteral("forget_removed_dialogs"));
                }
            });
            return editor;
        },
        [](ConversationEditorService& editor) { editor.dispose(); });
}

// The result is a shared_ptr with an empty owner and a use count of zero: dropping copies deletes
// nothing, and holding one does not keep the service alive. It must not be used to start a run
// after the scope is torn down.
std::shared_ptr<ManualSyncService> WorkspaceScope::manualSyncService()
{
    OrchestratorManualSyncService& service = members_.get(manualSyncService_, [this] {
        return std::make_unique<OrchestratorManualSyncService>(
            storage_.syncOrchestrator(), &storage_.syncResolutionStateController(), storage_.database());
    });
    // Owned by the scope; a run that outlives it touches nothing of the service after it started.
    return std::shared_ptr<ManualSyncService>(std::shared_ptr<void>(), &service);
}

SyncConflictService& WorkspaceScope::syncConflictService()
{
    return members_.get(syncConflictService_, [this] {
        // Fetching the editor here builds it before the conflict service, so the reference stays
        // valid until the conflict service has been released.
        return std::make_unique<SyncConflictService>(conversationEditorService(), storage_.database(),
                                                     appScope().clock());
    });
}

WorkspaceSearchService& WorkspaceScope::workspaceSearchService()
{
    return members_.get(
        workspaceSearchService_,
        [this] { return std::make_unique<WorkspaceSearchService>(searchRepository(), appScope().timers()); },
        [](WorkspaceSearchService& search) { search.dispose(); });
}

WorkspaceScreenState* WorkspaceScope::screenState()
{
    // The factory calls the accessors of everything the screen uses, so those objects are all
    // older than the screen and still alive during its dispose(). An accessor first called after
    // the screen was built would create a newer member, released before the screen; a new service
    // the screen needs therefore has to be fetched in here.
    return &members_.get(
        screenState_,
        [this] {
            // The bridge wraps the screen: built before it, released after it.
            foregroundPullLifecycleBridge();
            WorkspaceScreenServices services;
            services.editor = &conversationEditorService();
            services.search = &workspaceSearchService();
            services.projects = &projectRepository();
            services.conversations = &conversationRepository();
            services.dialogs = &dialogRepository();
            services.versions = &dialogVersionRepository();
            services.snippets = &snippetRepository();
            services.tags = &tagRepository();
            services.searchRepository = &searchRepository();
            services.database = &storage_.database();
            services.layout = storage_.layout();
            services.preferences = &appScope().preferences();
            services.session = &storage_.authSessionManager();
            services.lifecycle = &appScope().lifecycleEvents();
            services.libraryAccess = &storage_.libraryAccessController();
            services.clock = &appScope().clock();
            services.timers = &appScope().timers();
            // Copied from the constructor argument, which defaults to an empty function. Calling
            // an empty std::function throws, so it has to be tested before use.
            services.reloadLocalData = reloadLocalData_;
            services.externalUrls = &externalUrlOpenService();
            // The theme and the status colours belong to the application scope, so they carry over
            // when the workspace is released and built again.
            services.theme = theme();
            services.attachments = &attachmentRepository();
            services.clipboard = &promptClipboardService();
            services.attachmentOpener = &attachmentOpenService();
            services.attachmentImports = &attachmentImportActivity();
            services.statusColors = appScope().statusColorSettingsController();
            services.pendingMutations = &pendingMutationRepository();
            services.binding = &storage_.librarySyncBindingController();
            services.localLegal = &appScope().localLegalAcceptanceController();
            services.deviceIds = &storage_.syncDeviceIdProvider();
            services.runSync = storage_.syncRunner();
            services.syncResolution = &storage_.syncResolutionStateController();
            // This pointer does not own the service, so the screen state cannot prolong its life
            // beyond the scope.
            services.manualSync = manualSyncService();
            services.syncActivity = &storage_.syncActivityController();
            services.legalCloud = &storage_.legalCloudAccessController();
            services.syncConflicts = &syncConflictService();
            return std::make_unique<WorkspaceScreenState>(std::move(services));
        },
        [](WorkspaceScreenState& state) { state.dispose(); });
}

AppToastController* WorkspaceScope::toasts()
{
    // One instance for the whole process, held outside members_, so the scope's teardown does not
    // release it.
    return &AppToastController::instance();
}

AppThemeState* WorkspaceScope::theme()
{
    return appScope().themeState();
}

}  // namespace corvane
