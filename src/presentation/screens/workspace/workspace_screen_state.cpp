/*
 * Builds the workspace screen's surfaces from the services it is given, wires them together and
 * takes them down again. The constructor creates the surfaces and restores the drawer's
 * preferences, start() launches the asynchronous restores, and dispose() ends everything once. In
 * between, the screen opens the pages that cover the workspace, rests the shortcut router while
 * one is shown, and saves view state on lifecycle changes. Surfaces receive plain pointers to
 * those built before them, so the order of building matters and dispose() largely reverses it.
 */
#include "presentation/screens/workspace/workspace_screen_state.h"

#include "application/services/app_lifecycle_events.h"
#include "application/services/conversation_editor_service.h"
#include "application/services/sync_conflict_service.h"
#include "application/services/workspace_quick_search_service.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "presentation/kanban/conversation_kanban_view_preferences_store.h"
#include "presentation/kanban/conversation_kanban_view_state_controller.h"
#include "application/sync_orchestration/sync_activity_controller.h"
#include "presentation/kanban/workspace_board_state.h"
#include "presentation/screens/drawer/drawer_selectors.h"
#include "presentation/screens/account/sync_account_screen_state.h"
#include "presentation/screens/legal/legal_documents_screen_state.h"
#include "presentation/screens/legal/open_source_notices_state.h"
#include "presentation/screens/sidebar/sync_now_button_state.h"
#include "presentation/theme/app_theme_selection.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/screens/drawer/workspace_drawer_state.h"
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/screens/search/sidebar_project_picker_state.h"
#include "presentation/screens/search/quick_search_overlay_state.h"
#include "presentation/screens/search/sidebar_search_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/sync_conflicts/sync_conflicts_screen_state.h"
#include "presentation/screens/workspace/conversation_task_commands.h"
#include "presentation/screens/workspace/workspace_banner_state.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_preferences.h"
#include "presentation/screens/workspace/workspace_project_list_model.h"
#include "presentation/screens/workspace/workspace_quick_search_state.h"
#include "presentation/shortcuts/workspace_shortcut_router.h"
#include "presentation/status_colors/status_color_settings_state.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/conversation_context_menu.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/workspace_menu_host.h"

#include <QtGui/QKeyEvent>

namespace corvane {

namespace {

// True when the service lists at least one unresolved conflict; the list is read afresh on each
// call.
QCoro::Task<bool> hasSyncAlerts(SyncConflictService* service)
{
    const std::vector<ConflictStagingEntry> entries = co_await service->listUnresolvedConflicts();
    co_return !entries.empty();
}

// Whether the "Sync alerts" page has something to show.
std::function<QCoro::Task<bool>()> syncAlertsCheck(SyncConflictService* service)
{
    // Without a conflict service the returned function itself is empty, which is different from a
    // check that answers no: the receiver has to test it before calling.
    if (!service) {
        return {};
    }
    return [service] { return hasSyncAlerts(service); };
}

}  // namespace

// The editor, search, preferences and projects services are dereferenced here, so they must be
// set. The lifecycle, timers, clock, view state, sync activity, session, binding and theme may be
// null: each then gets a fallback or leaves out the feature that depends on it.
WorkspaceScreenState::WorkspaceScreenState(WorkspaceScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services))
{
    ConversationEditorService& editor = *services_.editor;

    // The order of the screen's start: lifecycle, menus and dialogs, quick search
    // and highlights, preferences, view state, then the surfaces.
    if (services_.lifecycle) {
        // The connection is kept so that dispose() can cut it before anything else, and no
        // lifecycle save starts while the surfaces are going down.
        connections_.push_back(connect(services_.lifecycle, &AppLifecycleEvents::stateChanged, this,
                                       &WorkspaceScreenState::didChangeAppLifecycleState));
    }
    menus_ = std::make_unique<WorkspaceMenuHost>(services_.timers ? *services_.timers : TimerFactory::system());
    dialogs_ = std::make_unique<WorkspaceDialogHost>(services_.toasts);
    // The task commands are given pointers to the menu and dialog hosts, so both hosts are built
    // before them and disposed after them.
    taskCommands_ = std::make_unique<ConversationTaskCommands>(ConversationTaskCommands::Collaborators{
        .editor = &editor,
        .conversations = services_.conversations,
        .projects = services_.projects,
        .menus = menus_.get(),
        .dialogs = dialogs_.get(),
        .toasts = services_.toasts,
        .externalUrls = services_.externalUrls,
    });
    // The two controllers are members of the screen and exist before the sidebar and pane states.
    // Those states are given the same controllers further down, which is how a reveal sent through
    // a controller can reach a surface that is not built yet at this point.
    quickSearch_ = std::make_unique<WorkspaceQuickSearchState>(*services_.search, sidebarController_, &paneController_,
                                                               services_.theme);

    // The drawer's preferences are read now; the view state at start().
    preferences_ = std::make_unique<WorkspacePreferences>(*services_.preferences, editor);
    // The sidebar, pane, sidebar search and drawer are all handed this object below, so its stored
    // values are read before any of them is built.
    preferences_->restore();
    TimerFactory& timers = services_.timers ? *services_.timers : TimerFactory::system();
    // View-state hooks passed in from outside are used as they are, and no switcher is made. That
    // is why selectProjectInSidebar tests switcher_ before it uses it.
    if (services_.viewState) {
        viewState_ = services_.viewState;
    } else {
        WorkspaceProjectSwitcher::Collaborators c;
        c.editor = &editor;
        c.search = services_.search;
        c.quickSearch = &quickSearch_->service();
        c.preferences = services_.preferences;
        c.db = services_.database;
        c.timers = &timers;
        c.host = this;
        auto hooks = std::make_shared<SwitcherViewStateHooks>(std::make_unique<WorkspaceProjectSwitcher>(c));
        // Taken before the move on the next line, which leaves the local pointer empty. The hooks
        // hold the switcher, and viewState_ keeps the hooks alive, so switcher_ needs no ownership
        // of its own.
        switcher_ = hooks->switcher();
        viewState_ = std::move(hooks);
    }

    // One project list serves the sidebar, the project picker and the board, so the three show the
    // same rows from a single watch.
    projectList_ = std::make_unique<WorkspaceProjectListModel>(*services_.projects);
    navigation_ = std::make_unique<WorkspaceNavigationState>(WorkspaceNavigationState::Collaborators{
        .editor = &editor,
        .quickSearch = &quickSearch_->service(),
        .sidebar = &sidebarController_,
        .pane = &paneController_,
        .toasts = services_.toasts,
        .viewState = viewState_,
        .switcher = switcher_,
    });
    // The syncNow callback reads drawer_ when it is called, not when it is made: the drawer is
    // built much later in this constructor. The sidebar must therefore not call it while the
    // screen is still being built.
    sidebar_ = std::make_unique<WorkspaceSidebarState>(WorkspaceSidebarState::Collaborators{
        .editor = &editor,
        .conversations = services_.conversations,
        .projectRepository = services_.projects,
        .projects = projectList_.get(),
        .navigation = navigation_.get(),
        .controller = &sidebarController_,
        .statusFilterPicker = &statusFilterPickerController_,
        .search = services_.search,
        .preferences = services_.preferences,
        .pane = &paneController_,
        .menus = menus_.get(),
        .dialogs = dialogs_.get(),
        .toasts = services_.toasts,
        .quickSearch = &quickSearch_->service(),
        .workspacePreferences = preferences_.get(),
        .taskCommands = taskCommands_.get(),
        .theme = services_.theme,
        .statusColors = services_.statusColors,
        .timers = &timers,
        .clock = services_.clock,
        // The drawer's "Sync now", which the list's pull runs in the narrow layout.
        .syncNow = [this]() -> QCoro::Task<> { return drawer_->syncNowFromUserAction(); },
    });
    // Two different objects go by similar names here: .dialogs is the service passed in, while
    // .dialogLayer is the screen's own dialog host. In the sidebar's collaborators, .dialogs means
    // the host.
    pane_ = std::make_unique<WorkspacePaneState>(WorkspacePaneState::Collaborators{
        .editor = &editor,
        .conversations = services_.conversations,
        .dialogs = services_.dialogs,
        .quickSearch = &quickSearch_->service(),
        .highlights = &quickSearch_->highlights(),
        .preferences = preferences_.get(),
        .navigation = navigation_.get(),
        .controller = &paneController_,
        .theme = services_.theme,
        .timers = &timers,
        .clock = services_.clock,
        .database = services_.database,
        .layout = services_.layout,
        .attachments = services_.attachments,
        .clipboard = services_.clipboard,
        .attachmentOpener = services_.attachmentOpener,
        .attachmentImports = services_.attachmentImports,
        .statusColors = services_.statusColors,
        .toasts = services_.toasts,
        .taskCommands = taskCommands_.get(),
        .versions = services_.versions,
        .snippets = services_.snippets,
        .menus = menus_.get(),
        .dialogLayer = dialogs_.get(),
        .attachmentPickers = services_.attachmentPickers,
    });
    // Needs the finished sidebar state as well as its controller, so it follows sidebar_ here and
    // goes before it in dispose().
    sidebarSearch_ = std::make_unique<SidebarSearchState>(SidebarSearchState::Collaborators{
        .search = services_.search,
        .highlights = &quickSearch_->highlights(),
        .editor = &editor,
        .conversations = services_.conversations,
        .sidebar = sidebar_.get(),
        .sidebarController = &sidebarController_,
        .preferences = preferences_.get(),
        .navigation = navigation_.get(),
        .pane = &paneController_,
        .taskCommands = taskCommands_.get(),
        .theme = services_.theme,
        .statusColors = services_.statusColors,
        .toasts = services_.toasts,
        .clock = services_.clock,
        .dialogs = dialogs_.get(),
        .tags = services_.tags,
        .searchRepository = services_.searchRepository,
    });
    projectPicker_ = std::make_unique<SidebarProjectPickerState>(SidebarProjectPickerState::Collaborators{
        .editor = &editor,
        .projectRepository = services_.projects,
        .projects = projectList_.get(),
        .sidebar = sidebar_.get(),
        .navigation = navigation_.get(),
        .menus = menus_.get(),
    });
    // The board's view state is kept apart from viewState_: it has its own store on the shared
    // preferences, its own restore in start() and its own flush on lifecycle changes.
    kanbanViewState_ = std::make_unique<ConversationKanbanViewStateController>(
        std::make_shared<SharedPreferencesConversationKanbanViewPreferencesStore>(*services_.preferences), timers);
    board_ = std::make_unique<WorkspaceBoardState>(WorkspaceBoardState::Collaborators{
        .editor = &editor,
        .conversations = services_.conversations,
        .projectRepository = services_.projects,
        .projects = projectList_.get(),
        .navigation = navigation_.get(),
        .controller = &boardController_,
        .viewState = kanbanViewState_.get(),
        .menus = menus_.get(),
        .taskCommands = taskCommands_.get(),
        .clock = services_.clock,
    });
    // What the drawer uses: the runs it counts, its selectors and the pages it opens.
    syncActivity_ = services_.syncActivity;
    // Without a shared activity controller the screen makes and owns one. From here on
    // syncActivity_ is not null, which the sync button relies on when it dereferences it.
    if (!syncActivity_) {
        ownSyncActivity_ = std::make_unique<SyncActivityController>();
        syncActivity_ = ownSyncActivity_.get();
    }
    // Built even without a conflict service, because openSyncAlerts, updateRouteCurrent and
    // dispose() use the page without testing for it.
    syncConflicts_ = std::make_unique<SyncConflictsScreenState>(services_.syncConflicts, services_.toasts);
    legalDocuments_ = std::make_unique<LegalDocumentsScreenState>();
    // The account page needs both a session and a binding. If either is missing, syncAccount_
    // stays null, openSyncAccount finishes without showing anything, and the page is left out when
    // the covering pages are checked.
    if (services_.session && services_.binding) {
        syncAccount_ = std::make_unique<SyncAccountScreenState>(SyncAccountScreenServices{
            .session = services_.session,
            .binding = services_.binding,
            .access = services_.libraryAccess,
            .localLegal = services_.localLegal,
            .legalPage = legalDocuments_.get(),
            .runSync = services_.runSync,
            .deviceIds = services_.deviceIds,
            .toasts = services_.toasts,
            .clock = services_.clock,
            .timers = services_.timers,
        });
    }
    // Either both selectors are made or neither is, so the later test of themeSelector_ alone also
    // covers wallpaperSelector_. A theme with just one of the two controllers gets no selector at
    // all.
    if (services_.theme && services_.theme->themeController() && services_.theme->backgroundImageController()) {
        themeSelector_ =
            std::make_unique<DrawerThemeSelectorController>(*services_.theme->themeController(), menus_.get());
        wallpaperSelector_ = std::make_unique<DrawerBackgroundImageSelectorController>(
            *services_.theme->backgroundImageController(), menus_.get());
    }
    // Comes after the selectors, the legal page and the sync activity because it takes pointers to
    // them. Pages are opened through callbacks into the screen rather than directly, so the
    // screen's check of disposed_ applies to each request. The selectors may be null here.
    drawer_ = std::make_unique<WorkspaceDrawerState>(WorkspaceDrawerState::Collaborators{
        .editor = &editor,
        .projects = services_.projects,
        .database = services_.database,
        .layout = services_.layout,
        .preferences = services_.preferences,
        .session = services_.session,
        .manualSync = services_.manualSync,
        .toasts = services_.toasts,
        .clock = services_.clock,
        .reloadLocalData = services_.reloadLocalData,
        .externalUrls = services_.externalUrls,
        .workspacePreferences = preferences_.get(),
        .dialogs = dialogs_.get(),
        .navigation = navigation_.get(),
        .viewState = viewState_,
        .pendingMutations = services_.pendingMutations,
        .syncActivity = syncActivity_,
        .themeSelector = themeSelector_.get(),
        .wallpaperSelector = wallpaperSelector_.get(),
        .openStatusColorSettings = [this] { openStatusColorSettings(); },
        .openLegalDocuments = [this](LegalDocumentTab tab) { return openLegalDocuments(tab); },
        .openSyncAccount = [this](SyncAccountInitialMode mode) { return openSyncAccount(mode); },
        .openSyncAlerts = [this] { return openSyncAlerts(); },
        .checkSyncAlerts = syncAlertsCheck(services_.syncConflicts),
        .legalCloud = services_.legalCloud,
        .localLegal = services_.localLegal,
        .legalPage = legalDocuments_.get(),
        .libraryAccess = services_.libraryAccess,
        .runSync = services_.runSync,
        .syncResolution = services_.syncResolution,
    });
    connect(navigation_.get(), &WorkspaceNavigationState::navigationDrawerRequested, drawer_.get(),
            &WorkspaceDrawerState::openDrawer);
    // A setting that could not be written stays in effect; the user is told.
    const auto toastUnsaved = [this](const QString& message) {
        // The toast controller is chosen at the moment a save fails; without one among the
        // services, the shared instance shows the message.
        AppToastController& toasts = services_.toasts ? *services_.toasts : AppToastController::instance();
        toasts.show(message, AppToastController::defaultDurationMs, AppToastTone::Error);
    };
    connect(preferences_.get(), &WorkspacePreferences::saveFailed, this, toastUnsaved);
    if (themeSelector_) {
        connect(&themeSelector_->themes(), &AppThemeController::saveFailed, this, toastUnsaved);
        connect(&wallpaperSelector_->images(), &AppBackgroundImageController::saveFailed, this, toastUnsaved);
    }
    WorkspaceDrawerState* drawer = drawer_.get();
    // The button and the banner below capture the plain drawer pointer, so dispose() ends both of
    // them before it disposes the drawer.
    syncNowButton_ = std::make_unique<SyncNowButtonState>(*syncActivity_, [drawer] { drawer->syncNow(); });
    banner_ = std::make_unique<WorkspaceBannerState>(services_.libraryAccess, [this] {
        runDetached(openSyncAccount(SyncAccountInitialMode::reviewLibraryBinding), QStringLiteral("account review"));
    });
    banner_->setSyncResolution(services_.syncResolution, [drawer] { drawer->openPausedSyncResolution(); });
    // The callbacks capture the navigation, the project picker, the sidebar search and the board,
    // so those must exist by now. The call also has to come before the page connections below,
    // since updateRouteCurrent uses the router that is created in it.
    installShortcuts();
    statusColorSettings_ = std::make_unique<StatusColorSettingsState>(services_.statusColors);
    // The covering pages all report to the same slot, which asks each of them again. One page
    // closing does not prove that no other is still shown.
    connect(statusColorSettings_.get(), &StatusColorSettingsState::shownChanged, this,
            &WorkspaceScreenState::updateRouteCurrent);
    connect(syncConflicts_.get(), &SyncConflictsScreenState::shownChanged, this,
            &WorkspaceScreenState::updateRouteCurrent);
    connect(legalDocuments_.get(), &LegalDocumentsScreenState::shownChanged, this,
            &WorkspaceScreenState::updateRouteCurrent);
    if (syncAccount_) {
        connect(syncAccount_.get(), &SyncAccountScreenState::shownChanged, this,
                &WorkspaceScreenState::updateRouteCurrent);
    }
    // Done last, so that whatever the refresh announces finds the surfaces built and the shortcut
    // router connected.
    navigation_->refreshSelection();
}

WorkspaceScreenState::~WorkspaceScreenState()
{
    // Covers an owner that did not call dispose() itself; after an earlier call this returns at
    // once.
    dispose();
}

// Takes effect once, and not at all after dispose(). The three tasks are started one after the
// other without being awaited, so none of them may count on another having finished. An early
// first call is fine, since the constructor has already built all that they use.
void WorkspaceScreenState::start()
{
    if (started_ || disposed_) {
        return;
    }
    started_ = true;
    // Alerts staged by an earlier session (or a run before this screen
    // existed) are offered without waiting for the drawer to open.
    runDetached(drawer_->refreshVisibleSyncAlerts(), QStringLiteral("sync alerts flag"));
    runDetached(viewState_->restoreProjectFilterAndInitialize(), QStringLiteral("workspace start-up restore"));
    runDetached(restoreKanbanViewState(kanbanViewState_.get()), QStringLiteral("board view state restore"));
}

// The controller comes in as an argument, so the coroutine reads no member of the screen once it
// is running.
QCoro::Task<> WorkspaceScreenState::restoreKanbanViewState(ConversationKanbanViewStateController* controller)
{
    // The controller tells the board itself when the stored state lands.
    co_await controller->restore();
}

// Only the first call does the work. disposed_ is set before anything is taken down, so an opener
// or a delayed menu callback that runs in the meantime returns early.
void WorkspaceScreenState::dispose()
{
    if (disposed_) {
        return;
    }
    disposed_ = true;
    // In order: lifecycle, view state (a waiting save is dropped), keys, then
    // the surfaces in reverse order of building. The editor and the search
    // belong to the workspace scope and stay.
    for (const auto& connection : connections_) {
        disconnect(connection);
    }
    connections_.clear();
    viewState_->dispose();
    // A colour drag still open is written before the page goes.
    statusColorSettings_->disconnect(this);
    statusColorSettings_->dispose();
    // Like the page above, this one is disconnected before it is disposed. Otherwise a page that
    // hides itself on the way out would run updateRouteCurrent, which could hand the keys and the
    // focus back to a screen that is closing.
    syncConflicts_->disconnect(this);
    syncConflicts_->dispose();
    if (syncAccount_) {
        syncAccount_->disconnect(this);
        syncAccount_->dispose();
    }
    legalDocuments_->disconnect(this);
    legalDocuments_->dispose();
    syncNowButton_->dispose();
    // No key reaches the screen's commands any more.
    shortcuts_->setRouteCurrent(false);
    shortcuts_->disconnect(this);
    banner_->dispose();
    drawer_->dispose();
    board_->dispose();
    // A change younger than the save delay is dropped (a lifecycle flush came first).
    kanbanViewState_->dispose();
    projectPicker_->dispose();
    sidebarSearch_->dispose();
    pane_->dispose();
    sidebar_->dispose();
    navigation_->dispose();
    // The navigation, sidebar, pane and sidebar search were given this object's service or
    // highlights, so it goes after all four.
    quickSearch_->dispose();
    // A command waiting for an answer ends silently.
    taskCommands_->dispose();
    // The hosts go last because the surfaces above and the task commands hold pointers to them.
    dialogs_->dispose();
    menus_->dispose();
    // Sent once, when each surface has been disposed. The objects themselves are freed with the
    // screen and not here, so a listener can still reach them through their pointers.
    emit disposed();
}

void WorkspaceScreenState::openStatusColorSettings()
{
    if (disposed_) {
        return;
    }
    statusColorSettings_->open();
}

// The keys are live while none of the pages is shown. Focus returns only on the step from covered
// to uncovered, which is why the old flag is read before it is replaced. With two pages open,
// closing the first leaves the workspace covered and changes nothing; closing the second restores
// the focus.
void WorkspaceScreenState::updateRouteCurrent()
{
    // The workspace's keys rest while a page covers it.
    const bool covered = statusColorSettings_->shown() || syncConflicts_->shown() || legalDocuments_->shown()
                         || (syncAccount_ && syncAccount_->shown());
    const bool wasCurrent = shortcuts_->routeCurrentFlag();
    shortcuts_->setRouteCurrent(!covered);
    if (!covered && !wasCurrent) {
        navigation_->restoreMainShortcutFocus();
    }
}

QCoro::Task<> WorkspaceScreenState::openLegalDocuments(LegalDocumentTab initialTab)
{
    if (disposed_) {
        co_return;
    }
    LegalDocumentsScreenState* legal = legalDocuments_.get();
    co_await legal->showDocuments(initialTab);
}

QCoro::Task<> WorkspaceScreenState::openSyncAccount(SyncAccountInitialMode initialMode)
{
    if (disposed_) {
        co_return;
    }
    SyncAccountScreenState* account = syncAccount_.get();
    if (!account) {
        co_return;
    }
    co_await account->show(initialMode);
}

QCoro::Task<> WorkspaceScreenState::openSyncAlerts()
{
    if (disposed_) {
        co_return;
    }
    SyncConflictsScreenState* page = syncConflicts_.get();
    co_await page->show();
    // The screen can be disposed while the page is being awaited, so the flag is checked a second
    // time before the drawer is used.
    if (disposed_) {
        co_return;
    }
    // Acknowledged alerts may leave nothing to offer.
    WorkspaceDrawerState* drawer = drawer_.get();
    co_await drawer->refreshVisibleSyncAlerts();
}

void WorkspaceScreenState::openThemeMenuShortcut()
{
    openSelectorMenuShortcut(themeSelector_.get());
}

void WorkspaceScreenState::openBackgroundImageMenuShortcut()
{
    openSelectorMenuShortcut(wallpaperSelector_.get());
}

// Opens the selector's menu, opening the drawer first if it is shut. The selector is null when the
// theme service or one of its two controllers is missing, and the shortcut then does nothing.
void WorkspaceScreenState::openSelectorMenuShortcut(DrawerSelectorController* selector)
{
    // No drawer over the board, as for its own chord.
    if (disposed_ || !selector || navigation_->showKanbanBoard()) {
        return;
    }
    // With the drawer already open there is no frame to wait for.
    if (drawer_->isOpen()) {
        selector->openMenu();
        return;
    }
    // A drawer that was shut gets a frame to appear before the menu opens over it. The screen and
    // the selector are both tracked by QPointer, because either may be destroyed before that frame
    // ends.
    drawer_->openDrawer();
    QPointer<DrawerSelectorController> waiting(selector);
    menus_->frames().scheduleAfterFrame([this, waiting, alive = QPointer<WorkspaceScreenState>(this)] {
        // The order of the tests matters: disposed_ is a member of the screen and may be read only
        // after alive has shown that the screen still exists.
        if (alive && !disposed_ && waiting) {
            waiting->openMenu();
        }
    });
}

// Inactive, paused and detached write both the workspace's and the board's view state, hidden
// writes the board's alone, and resumed writes nothing. The flush matters because a board change
// may still be waiting out its save delay, and dispose() drops such a change. The writes are
// detached, so this method returns before they have finished.
void WorkspaceScreenState::didChangeAppLifecycleState(AppLifecycleState state)
{
    if (disposed_) {
        return;
    }
    switch (state) {
    case AppLifecycleState::inactive:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached: {
        // The hooks are shared: they stay valid while this write runs.
        std::shared_ptr<WorkspaceViewStateHooks> hooks = viewState_;
        runDetached(hooks->persist(), QStringLiteral("workspace view state on lifecycle change"));
        runDetached(kanbanViewState_->flush(), QStringLiteral("board view state on lifecycle change"));
        break;
    }
    case AppLifecycleState::hidden:
        runDetached(kanbanViewState_->flush(), QStringLiteral("board view state on lifecycle change"));
        break;
    case AppLifecycleState::resumed:
        break;
    }
}

// The switcher is given this screen as its host. This method and the capture and restore methods
// after it pass layout and view state to and from the navigation state and the controllers; the
// screen keeps no copy of its own.
WorkspaceLayoutFlags WorkspaceScreenState::workspaceLayoutFlags() const
{
    return navigation_->layoutFlags();
}

void WorkspaceScreenState::applyWorkspaceLayoutFlags(const WorkspaceLayoutFlags& flags)
{
    navigation_->applyLayoutFlags(flags);
}

WorkspaceSidebarViewState WorkspaceScreenState::captureSidebarViewState()
{
    return sidebarController_.captureViewState();
}

void WorkspaceScreenState::restoreSidebarViewState(const WorkspaceSidebarViewState& state)
{
    sidebarController_.restoreViewState(state);
}

WorkspacePaneViewState WorkspaceScreenState::capturePaneViewState(const std::optional<QString>& conversationId,
                                                                 const std::optional<QString>& dialogId)
{
    // Without a pane shown so far the stored view keeps only the selection.
    WorkspacePaneViewState state = paneController_.captureViewState(conversationId, dialogId).value_or(WorkspacePaneViewState{});
    // The caller's ids replace whatever the pane captured, so the stored selection is the one
    // asked for even if the pane reported another. An absent id clears the field.
    state.selectedConversationId = conversationId;
    state.selectedDialogId = dialogId;
    return state;
}

void WorkspaceScreenState::restorePaneViewState(const WorkspacePaneViewState& state)
{
    paneController_.restoreViewState(state);
}

void WorkspaceScreenState::focusQuickSearchField()
{
    quickSearch_->focusField();
}

// Not a coroutine itself: it hands the caller the task of whichever route applies. Hooks supplied
// from outside come without a switcher, so the change then goes through their switchProject.
QCoro::Task<> WorkspaceScreenState::selectProjectInSidebar(std::optional<QString> projectFilter)
{
    // The sidebar has no switch of its own: the switcher's sidebar route.
    return switcher_ ? switcher_->selectProjectFromSidebar(std::move(projectFilter))
                     : viewState_->switchProject(std::move(projectFilter), true);
}

// Creates the router, gives it one set of callbacks for the main view and one for the board, and
// then connects the signals that tell it which view is shown. The callbacks capture plain pointers
// to surfaces the screen owns. dispose() therefore takes the route away from the router before it
// disposes the surfaces they call.
void WorkspaceScreenState::installShortcuts()
{
    // The router only reads the clock.
    const Clock& clock = services_.clock ? *services_.clock : Clock::system();
    TimerFactory& timers = services_.timers ? *services_.timers : TimerFactory::system();
    shortcuts_ = std::make_unique<WorkspaceShortcutRouter>(const_cast<Clock&>(clock), timers);
    // The navigation state was built before the router existed, so it receives it here instead of
    // among its collaborators.
    navigation_->setShortcutRouter(shortcuts_.get());
    ConversationEditorService* editor = services_.editor;
    WorkspaceNavigationState* navigation = navigation_.get();
    // The shortcuts of surfaces still to come (tag search, the board's own
    // controls) stay unbound until their views handle them.
    MainViewShortcutCallbacks main;
    // A focused composer is enough for the task shortcuts; otherwise a task has to be selected.
    main.isTaskShortcutEnabled = [this, editor] {
        return shortcuts_->composerHasFocus() || editor->selectedConversationId().has_value();
    };
    // Prompt shortcuts ask for more than task shortcuts: an editor context whose dialog id is not
    // empty. With a task selected, an empty dialog id and no focus in the composer, task shortcuts
    // are enabled and prompt shortcuts are not.
    main.isPromptShortcutEnabled = [this, editor] {
        return shortcuts_->composerHasFocus() || (editor->context() && !editor->context()->dialogId.isEmpty());
    };
    main.quickSearch = [this] { quickSearch_->open(); };
    main.previousConversation = [navigation] { navigation->navigateToPreviousConversation(); };
    main.nextConversation = [navigation] { navigation->navigateToNextConversation(); };
    // The sidebar's chords go through its handle, which waits for no view.
    SidebarController* sidebar = &sidebarController_;
    // A shortcut callback cannot await, so coroutine commands such as this one are started through
    // runDetached. Commands that return at once, like the menu toggles, are called directly.
    main.newTask = [sidebar] { runDetached(sidebar->openNewTaskDialog(), QStringLiteral("new task")); };
    SidebarProjectPickerState* projectPicker = projectPicker_.get();
    main.projectMenu = [projectPicker] { projectPicker->toggleMenu(); };
    SidebarSearchState* sidebarSearch = sidebarSearch_.get();
    main.focusSidebarSearch = [sidebarSearch] { sidebarSearch->focusField(); };
    main.openTagSearch = [sidebarSearch] { sidebarSearch->openTagSearch(); };
    main.openStatusFilterMenu = [sidebar] { sidebar->toggleStatusFilterMenu(); };
    main.toggleStatusGrouping = [sidebar] { runDetached(sidebar->toggleStatusGrouping(), QStringLiteral("status groups")); };
    main.togglePriorityGrouping = [sidebar] {
        runDetached(sidebar->togglePriorityGrouping(), QStringLiteral("priority groups"));
    };
    main.togglePriorityNumbers = [sidebar] {
        runDetached(sidebar->togglePriorityNumbers(), QStringLiteral("priority numbers"));
    };
    main.copyInitialSnippets = [sidebar] {
        runDetached(sidebar->copyInitialSnippets(), QStringLiteral("copy initial snippets"));
    };
    // The main view passes false here and the board passes true for the same command, so the
    // navigation state can tell the two callers apart.
    main.previousProject = [navigation] { navigation->selectPreviousProject(false); };
    main.openNavigationDrawer = [navigation] { navigation->openNavigationDrawer(); };
    // The argument is a step through the sidebar's list: -1 selects the task above and 1 the task
    // below.
    main.selectConversationAbove = [sidebar] {
        runDetached(sidebar->selectAdjacentConversation(-1), QStringLiteral("task above"));
    };
    main.selectConversationBelow = [sidebar] {
        runDetached(sidebar->selectAdjacentConversation(1), QStringLiteral("task below"));
    };
    main.openKanbanBoard = [navigation] { navigation->openKanbanBoard(); };
    // This and the next command go through the screen rather than to a selector, since the drawer
    // may have to be opened first and the selector may not exist.
    main.openThemeMenu = [this] { openThemeMenuShortcut(); };
    main.openBackgroundImageMenu = [this] { openBackgroundImageMenuShortcut(); };
    // The pane's commands go through its controller, which waits for no view.
    WorkspacePaneController* pane = &paneController_;
    main.startNewPrompt = [pane] { runDetached(pane->startNewPrompt(), QStringLiteral("new prompt")); };
    main.renameConversation = [pane] {
        runDetached(pane->showRenameConversationDialog(), QStringLiteral("rename task"));
    };
    main.openTaskNotes = [pane] {
        runDetached(pane->showConversationTaskNotesDialog(), QStringLiteral("task notes"));
    };
    main.pinConversation = [pane] { runDetached(pane->toggleSelectedConversationPin(), QStringLiteral("pin task")); };
    main.openConversationContextMenu = [pane] {
        runDetached(pane->openConversationContextMenu(), QStringLiteral("task menu"));
    };
    main.openPriorityMenu = [pane] {
        runDetached(pane->openConversationSubmenu(ConversationSubmenu::Priority), QStringLiteral("priority menu"));
    };
    main.openChangeStatusMenu = [pane] {
        runDetached(pane->openConversationSubmenu(ConversationSubmenu::TaskStatus), QStringLiteral("status menu"));
    };
    main.openMarkAllPromptsOrChangeStatusMenu = [pane] {
        runDetached(pane->openConversationMarkAllPromptsOrChangeStatusMenu(), QStringLiteral("all prompts menu"));
    };
    main.openDialogReorderMenu = [pane] {
        runDetached(pane->openDialogReorderMenu(), QStringLiteral("reorder menu"));
    };
    main.openSnippetLibrary = [pane] { runDetached(pane->openSnippetLibrary(), QStringLiteral("snippet library")); };
    main.openTagEditor = [pane] { runDetached(pane->openTagEditor(), QStringLiteral("tag editor")); };
    main.openVersionHistory = [pane] {
        runDetached(pane->openVersionHistory(), QStringLiteral("version history"));
    };
    main.copyPrimary = [pane] { runDetached(pane->copyPrimary(), QStringLiteral("copy prompt")); };
    main.openCopyTargetMenu = [pane] {
        runDetached(pane->openCopyTargetMenu(), QStringLiteral("copy target menu"));
    };
    main.toggleComposerExpanded = [pane] {
        runDetached(pane->toggleComposerExpanded(), QStringLiteral("expand composer"));
    };
    main.toggleComposerMinimized = [pane] {
        runDetached(pane->toggleComposerMinimized(), QStringLiteral("minimize composer"));
    };
    main.saveVersion = [pane] { runDetached(pane->saveVersion(), QStringLiteral("save version")); };
    main.attachFiles = [pane] { runDetached(pane->attachFiles(), QStringLiteral("attach files")); };
    main.attachPhoto = [pane] { runDetached(pane->attachPhoto(), QStringLiteral("attach photo")); };
    shortcuts_->setMainCallbacks(main);

    KanbanViewShortcutCallbacks kanban;
    // Asked of the controller at the time of the call, so the answer follows the focus instead of
    // being fixed when the callbacks are installed.
    kanban.isSearchFieldFocused = [this] { return boardController_.isSearchFieldFocused(); };
    kanban.back = [navigation] { navigation->closeKanbanBoard(); };
    kanban.previousProject = [navigation] { navigation->selectPreviousProject(true); };
    WorkspaceBoardState* board = board_.get();
    kanban.focusSearchField = [board] { board->focusSearchField(); };
    kanban.toggleGroupingMode = [board] { board->toggleGroupingMode(); };
    kanban.toggleOrderMode = [board] { board->toggleOrderMode(); };
    kanban.openStatusFilterMenu = [board] { board->toggleStatusFilterMenu(); };
    kanban.openProjectMenu = [board] { board->toggleProjectMenu(); };
    kanban.expandAllGroups = [board] { board->expandAllGroups(); };
    kanban.collapseAllGroups = [board] { board->collapseAllGroups(); };
    shortcuts_->setKanbanCallbacks(kanban);

    // Control+K and Control+U in the search fields are the workspace's.
    WorkspaceShortcutRouter* router = shortcuts_.get();
    // The search fields pass a key and its modifiers as plain numbers, while the router takes key
    // events, so an equivalent key press is rebuilt here. The handler returns true only when the
    // router reports the key as handled.
    auto chords = [router](int key, int modifiers) {
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
        return router->handleSearchFieldKeyEvent(event) == KeyEventResult::handled;
    };
    sidebarSearch_->setWorkspaceChordHandler(chords);
    // The overlay's field shares the sidebar field's handler, so a chord is answered by the same
    // router from either place.
    quickSearch_->overlay()->setWorkspaceChordHandler(chords);

    // The router is the context object of this connection and the next, so both end with it even
    // though their lambdas read members of the screen. The flag is read from the navigation state
    // at each layout change, since the signal carries no value here.
    connect(navigation, &WorkspaceNavigationState::layoutChanged, shortcuts_.get(),
            [this] { shortcuts_->setKanbanShown(navigation_->showKanbanBoard()); });
    WorkspaceQuickSearchService* quickSearch = &quickSearch_->service();
    connect(quickSearch, &WorkspaceQuickSearchService::changed, shortcuts_.get(),
            [this, quickSearch] { shortcuts_->setQuickSearchVisible(quickSearch->isVisible()); });
    // Closing runs in a circle: the router asks for it, the service closes, and the service's
    // changed signal above tells the router whether quick search is still visible. The router does
    // not have to assume that its request took effect.
    connect(shortcuts_.get(), &WorkspaceShortcutRouter::quickSearchCloseRequested, quickSearch,
            &WorkspaceQuickSearchService::close);
}

}  // namespace corvane
