/*
 * Runs the workspace screen: it follows the editor's selection, feeds the task, prompt, project
 * and board models, and turns shortcuts, board picks and drawer commands into detached coroutines.
 * Editor changes pass through one handler, which updates the navigation history and the models,
 * then emits the signals. Orders to the views go through place controllers, which drop them or
 * keep them while no view is attached. A shared alive flag, cleared by dispose(), tells coroutines
 * and queued calls after a wait that the screen is finished. The constructor does the wiring;
 * start() must follow to restore the saved view.
 */
#include "presentation/screens/workspace_screen_state.h"

#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_highlight_service.h"
#include "application/services/workspace_search_service.h"
#include "application/sync_orchestration/auth_session_manager.h"
#include "application/sync_orchestration/library_access_controller.h"
#include "core/utils/detached_task.h"
#include "infrastructure/backup/app_data_backup_service.h"
#include "infrastructure/navigation/external_url_open_service.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/screens/manual_sync_messages.h"
#include "presentation/widgets/app_toast_controller.h"

#include <QtCore/QFileInfo>
#include <QtCore/QUrlQuery>
#include <QtGui/QGuiApplication>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace corvane {

namespace {

// The stored per-project view: the switcher restores, switches and writes it.
class SwitcherViewStateHooks final : public WorkspaceViewStateHooks {
public:
    // Takes sole ownership of the switcher, so it lives exactly as long as the hooks do, including
    // while a running save or switch still holds them.
    explicit SwitcherViewStateHooks(std::unique_ptr<WorkspaceProjectSwitcher> switcher)
        : switcher_(std::move(switcher))
    {
    }
    // A borrowed pointer for the screen's switcher_; it stays valid only while these hooks live,
    // which the screen ensures by keeping them in viewState_.
    WorkspaceProjectSwitcher* switcher() { return switcher_.get(); }
    QCoro::Task<> restoreProjectFilterAndInitialize() override { return switcher_->restoreProjectFilterAndInitialize(); }
    QCoro::Task<> persist() override { return switcher_->persistWorkspaceViewState(); }
    // The flag picks the route: true goes through the sidebar's selection, false through the
    // board's filter selection. Either way the inner task is handed straight back, without a
    // coroutine of its own.
    QCoro::Task<> switchProject(std::optional<QString> projectId, bool resetConversationView) override
    {
        if (resetConversationView) {
            return switcher_->selectProjectFromSidebar(std::move(projectId));
        }
        return switcher_->setKanbanProjectFilterSelection(std::move(projectId), false);
    }
    void forgetPreviousProject(const QString& projectId) override { switcher_->forgetPreviousProject(projectId); }
    void dispose() override { switcher_->dispose(); }

private:
    std::unique_ptr<WorkspaceProjectSwitcher> switcher_;
};

// Reads what() as UTF-8, so that messages with non-ASCII text reach the toasts intact.
QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

}  // namespace

// The clock, timers and toasts fall back to the shared system instances when the services bring
// none. Their initializers read services_, so it must be declared ahead of them in the class:
// members are initialized in declaration order, not in the order of this list.
WorkspaceScreenState::WorkspaceScreenState(WorkspaceScreenServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      clock_(services_.clock ? *services_.clock : Clock::system()),
      timers_(services_.timers ? *services_.timers : TimerFactory::system()),
      toasts_(services_.toasts ? *services_.toasts : AppToastController::instance())
{
    if (!services_.manualSync) {
        services_.manualSync = std::make_shared<NotConfiguredManualSyncService>();
    }
    // The editor has no fallback: it is dereferenced here and almost everywhere below, so the
    // caller must supply it and keep it alive longer than the screen.
    ConversationEditorService& editor = *services_.editor;

    // The order of the screen's start: lifecycle, editor listener, quick
    // search and highlights, then the models the places show.
    observeApplicationLifecycle();
    // Connections to objects that outlive the screen's work go into connections_, so that
    // dispose() can cut them one by one while the editor carries on.
    connections_.push_back(
        connect(&editor, &ConversationEditorService::changed, this, &WorkspaceScreenState::handleEditorSelectionChanged));
    connections_.push_back(connect(editor.composerController(), &ComposerTextController::changed, this,
                                   &WorkspaceScreenState::composerChanged));

    quickSearch_ = std::make_unique<WorkspaceQuickSearchService>();
    connections_.push_back(connect(quickSearch_.get(), &WorkspaceQuickSearchService::changed, this,
                                   &WorkspaceScreenState::handleQuickSearchChanged));
    // The highlights are built on the quick search, so they come after it here and are disposed
    // before it.
    searchHighlights_ = std::make_unique<WorkspaceSearchHighlightService>(*services_.search, *quickSearch_);
    // The starting point for handleQuickSearchChanged(), which compares against it to tell an
    // opening or closing from a move between matches.
    lastQuickSearchVisible_ = quickSearch_->isVisible();

    // The drawer's preferences are read now; the view state at start().
    preferences_ = std::make_unique<WorkspacePreferences>(*services_.preferences, editor);
    // Restored before the connection below is made, so reading the stored values does not announce
    // itself as a change.
    preferences_->restore();
    connect(preferences_.get(), &WorkspacePreferences::changed, this, &WorkspaceScreenState::preferencesChanged);
    // Supplied hooks replace the switcher altogether. switcher_ is set only in the other branch,
    // which is why code that uses it tests it first.
    if (services_.viewState) {
        viewState_ = services_.viewState;
    } else {
        WorkspaceProjectSwitcher::Collaborators c;
        c.editor = &editor;
        c.search = services_.search;
        c.quickSearch = quickSearch_.get();
        c.preferences = services_.preferences;
        c.db = services_.database;
        c.timers = &timers_;
        c.host = this;
        auto hooks = std::make_shared<SwitcherViewStateHooks>(std::make_unique<WorkspaceProjectSwitcher>(c));
        // Taken before the move: afterwards the local hooks pointer is empty.
        switcher_ = hooks->switcher();
        viewState_ = std::move(hooks);
    }

    tasks_ = std::make_unique<WorkspaceTaskListModel>(*services_.conversations);
    // New rows may let a waiting step finish. The step is taken out before it is tried, so a try
    // that still finds no row can store it afresh. If it was stored for task A and the user has
    // since picked B, it is dropped rather than applied to B.
    connect(tasks_.get(), &WorkspaceTaskListModel::countChanged, this, [this] {
        if (const std::optional<PendingAdjacentStep> step = std::exchange(pendingAdjacentStep_, std::nullopt)) {
            const auto& selected = services_.editor->selectedConversationId();
            if (selected && *selected == step->from) {
                selectAdjacentConversation(step->offset);
            }
        }
    });
    prompts_ = std::make_unique<WorkspacePromptListModel>(*services_.dialogs);
    projectList_ = std::make_unique<WorkspaceProjectListModel>(*services_.projects);
    // The board's data is watched only while a board view is attached; this signal starts and ends
    // that watch.
    connect(&kanbanBoardController_, &WorkspacePlaceController::attachedChanged, this,
            &WorkspaceScreenState::followBoardAttachment);
    // The project rows decide both the board's filter and the shown project name, so a rename or
    // removal has to refresh the two together.
    connect(projectList_.get(), &WorkspaceProjectListModel::projectsChanged, this, [this] {
        refreshKanban();
        emit currentProjectChanged();
    });
    // Needs quickSearch_ to exist already, because it connects the router to its signals.
    installShortcuts();
    if (services_.libraryAccess) {
        connections_.push_back(connect(services_.libraryAccess, &LibraryAccessController::changed, this,
                                       &WorkspaceScreenState::bannerChanged));
    }
    // The first pass is made by hand, as the editor may have a selection already and would not
    // signal it again. It touches the task, prompt and project models, so it must stay after their
    // creation.
    handleEditorSelectionChanged();
}

WorkspaceScreenState::~WorkspaceScreenState()
{
    // Covers an owner that never called dispose(); after an earlier call this returns at once.
    dispose();
}

void WorkspaceScreenState::start()
{
    // Runs once per screen and not after dispose(). The flag is set before the restore begins, so
    // a second call during the restore does not start another.
    if (dependenciesInitialized_ || !*alive_) {
        return;
    }
    dependenciesInitialized_ = true;
    runDetached(viewState_->restoreProjectFilterAndInitialize(), QStringLiteral("workspace start-up restore"));
}

void WorkspaceScreenState::dispose()
{
    // The flag doubles as the guard against a second run. It is cleared before anything is torn
    // down, so handlers triggered by the teardown itself already see a finished screen.
    if (!*alive_) {
        return;
    }
    *alive_ = false;
    // In order: lifecycle, view state (a waiting save is dropped), listeners
    // and the screen's own services. The editor and the search belong to the
    // workspace scope and stay.
    for (const auto& connection : connections_) {
        disconnect(connection);
    }
    // Left empty, as the handles inside are spent once their connections are cut.
    connections_.clear();
    // Ends the view state while the quick search, which the switcher was given, still exists
    // undisposed.
    viewState_->dispose();
    // No key reaches the screen's commands any more.
    shortcuts_->setRouteCurrent(false);
    shortcuts_->disconnect(this);
    quickSearch_->disconnect(this);
    searchHighlights_->dispose();
    quickSearch_->dispose();
    tasks_->disconnect(this);
    projectList_->disconnect(this);
    // Releasing the watches ends their change signals to the screen; boardSummaries() and the
    // title getter cope with empty pointers from here on.
    boardSummaries_.reset();
    selectedSummary_.reset();
    selectedSummaryId_.reset();
    // A command waiting for an answer ends silently.
    if (pendingAnswer_) {
        // The waiting command resumes with a null answer, finds the alive flag false and returns
        // without touching the screen. The promise is moved out first so that no later answer can
        // finish it twice.
        auto pending = std::move(pendingAnswer_);
        pending->addResult(QVariant());
        pending->finish();
    }
    // Comes last, so listeners find the teardown complete.
    emit disposed();
}

void WorkspaceScreenState::observeApplicationLifecycle()
{
    // The cast yields null when no GUI application runs, for instance under a plain
    // QCoreApplication. The screen then works without saving on lifecycle changes.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) {
        return;
    }
    connections_.push_back(connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        didChangeAppLifecycleState(appLifecycleStateOf(state));
    }));
    // Quitting is treated as the detached state, which gives the view state one more save even if
    // no state change came before it.
    connections_.push_back(connect(app, &QCoreApplication::aboutToQuit, this,
                                   [this] { didChangeAppLifecycleState(AppLifecycleState::detached); }));
}

void WorkspaceScreenState::didChangeAppLifecycleState(AppLifecycleState state)
{
    // A lifecycle signal must not start a save on a view state that has been disposed.
    if (!*alive_) {
        return;
    }
    // Losing the foreground in these three ways starts a save; coming back or being hidden does
    // not. The save runs detached, so the signal handler returns without waiting for it to end.
    switch (state) {
    case AppLifecycleState::inactive:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
        runDetached(persistViewState(), QStringLiteral("workspace view state on lifecycle change"));
        break;
    case AppLifecycleState::resumed:
    case AppLifecycleState::hidden:
        break;
    }
}

QCoro::Task<> WorkspaceScreenState::persistViewState()
{
    // The hooks are shared: they stay valid while this write runs.
    std::shared_ptr<WorkspaceViewStateHooks> hooks = viewState_;
    co_await hooks->persist();
}

// --- reading -------------------------------------------------------------------------

bool WorkspaceScreenState::ready() const
{
    // Both tests are needed: an editor that is being initialized again counts as not ready even
    // though it was initialized before.
    return services_.editor->isInitialized() && !services_.editor->isInitializing();
}

QString WorkspaceScreenState::selectedConversationIdText() const
{
    // An empty string stands for no selection, since the caller gets a plain QString and not an
    // optional. The other id getters below follow the same rule.
    return services_.editor->selectedConversationId().value_or(QString());
}

QString WorkspaceScreenState::selectedDialogIdText() const
{
    const auto& context = services_.editor->context();
    return context ? context->dialogId : QString();
}

QString WorkspaceScreenState::projectFilterIdText() const
{
    return services_.editor->projectFilterId().value_or(QString());
}

QString WorkspaceScreenState::currentProjectName() const
{
    // No filter means all projects. A filter whose project row is not in the list gives an empty
    // name; the projectsChanged handler emits currentProjectChanged, so the name is read again
    // once rows arrive.
    const auto& filter = services_.editor->projectFilterId();
    if (!filter) {
        return QStringLiteral("All projects");
    }
    const auto project = projectList_->projectById(*filter);
    return project ? project->name : QString();
}

QString WorkspaceScreenState::selectedConversationTitle() const
{
    const auto& id = services_.editor->selectedConversationId();
    // Empty until the watch has delivered its first value.
    if (!id || !selectedSummary_ || !selectedSummary_->hasValue()) {
        return {};
    }
    const std::optional<ConversationSummary>& summary = selectedSummary_->value();
    // The summary must belong to the task selected now. The editor can already point at task B
    // while the watch still holds A, and without this test A's title would show for B.
    if (!summary || summary->id != *id) {
        return {};
    }
    return conversationDisplayTitle(summary->explicitTitle, summary->derivedTitle);
}

void WorkspaceScreenState::followSelectedSummary(const std::optional<QString>& conversationId)
{
    // The editor handler calls this on every editor change, not just on a new selection. Keeping
    // the running watch for an unchanged id spares a new query and stops the title from blinking
    // to empty each time.
    if (selectedSummaryId_ == conversationId) {
        return;
    }
    selectedSummaryId_ = conversationId;
    // The old watch goes first, so its title cannot be shown for the new task; the title stays
    // empty until the new watch has a value.
    selectedSummary_.reset();
    if (!conversationId) {
        return;
    }
    selectedSummary_ = services_.conversations->watchConversationSummaryById(*conversationId);
    connect(selectedSummary_.get(), &WatchedQueryBase::changed, this, &WorkspaceScreenState::selectedTitleChanged);
}

QString WorkspaceScreenState::composerText() const
{
    return services_.editor->composerController()->text();
}

ComposerTextController* WorkspaceScreenState::composerController() const
{
    return services_.editor->composerController();
}

int WorkspaceScreenState::composerCursor() const
{
    return services_.editor->composerController()->cursorPosition();
}

QString WorkspaceScreenState::saveErrorMessage() const
{
    return services_.editor->saveErrorMessage();
}

WorkspaceLayoutFlags WorkspaceScreenState::workspaceLayoutFlags() const
{
    // The values are positional: their order must match the fields of WorkspaceLayoutFlags, and a
    // swapped pair would still compile.
    return {mobileShowsWorkspace_, mobileShowsWorkspaceBeforeKanban_, showKanbanBoard_};
}

void WorkspaceScreenState::applyWorkspaceLayoutFlags(const WorkspaceLayoutFlags& flags)
{
    // Setting the same flags again stays silent, so views do not lay themselves out for nothing.
    if (flags == workspaceLayoutFlags()) {
        return;
    }
    // The three flags change together and are announced once, so a view never lays out a
    // half-applied mix.
    mobileShowsWorkspace_ = flags.mobileShowsWorkspace;
    mobileShowsWorkspaceBeforeKanban_ = flags.mobileShowsWorkspaceBeforeKanban;
    showKanbanBoard_ = flags.showKanbanBoard;
    emit layoutChanged();
}

void WorkspaceScreenState::restoreSidebarViewState(const WorkspaceSidebarViewState& state)
{
    sidebarViewState_ = state;
    emit viewStateRestored();
}

// Writes the two given ids into the kept pane state and returns a copy. Its other fields keep what
// the last restore or capture left in them.
WorkspacePaneViewState WorkspaceScreenState::capturePaneViewState(const std::optional<QString>& conversationId,
                                                                 const std::optional<QString>& dialogId)
{
    paneViewState_.selectedConversationId = conversationId;
    paneViewState_.selectedDialogId = dialogId;
    return paneViewState_;
}

void WorkspaceScreenState::restorePaneViewState(const WorkspacePaneViewState& state)
{
    // Stores the state and announces it; no task or prompt is opened from the ids here.
    paneViewState_ = state;
    emit viewStateRestored();
}

// Not a coroutine itself: it passes on the task of the route it chose, and the caller must await
// or detach that. With supplied hooks the switch always asks for a reset of the conversation view.
QCoro::Task<> WorkspaceScreenState::selectProjectInSidebar(std::optional<QString> projectFilter)
{
    // The sidebar has no switch of its own: the switcher's sidebar route.
    return switcher_ ? switcher_->selectProjectFromSidebar(std::move(projectFilter))
                     : viewState_->switchProject(std::move(projectFilter), true);
}

QString WorkspaceScreenState::bannerText() const
{
    if (services_.libraryAccess) {
        const LibraryAccessStatus status = services_.libraryAccess->state().status;
        // Two blocked states produce the text; other states, and a screen without library access,
        // fall through to the empty string.
        if (status == LibraryAccessStatus::blockedAccountMismatch
            || status == LibraryAccessStatus::blockedLegacyConflict) {
            return QStringLiteral("Sync is paused because this library's account history needs review.");
        }
    }
    // The paused-sync banner needs the sync resolution state, which arrives
    // with the sync engine.
    return {};
}

QString WorkspaceScreenState::bannerActionLabel() const
{
    // The review opens the account screen, which this build does not have:
    // no action is offered rather than one that does nothing.
    return {};
}

// --- editor listener and navigation ---------------------------------------------------

void WorkspaceScreenState::handleEditorSelectionChanged()
{
    if (!*alive_) {
        return;
    }
    const std::optional<QString>& selected = services_.editor->selectedConversationId();
    // Decides what becomes of the back and forward history. Say A is selected and the sidebar
    // clears it: A becomes the anchor and the preserve flag is set. Changes that arrive while A is
    // still selected match the anchor and are skipped; the cleared selection then drops the anchor
    // and keeps the history. Picking B resets the flag and records B.
    if (!selected) {
        if (preserveNavigationHistoryOnClear_) {
            navigationAnchorConversationId_.reset();
        } else {
            // A selection cleared without preserveConversationNavigationHistory() beforehand takes
            // the history with it.
            navigationHistory_.clear();
        }
    } else if (selected != navigationAnchorConversationId_) {
        // A real new selection ends the preservation, so the next plain clear empties the history
        // again.
        navigationAnchorConversationId_.reset();
        preserveNavigationHistoryOnClear_ = false;
        navigationHistory_.registerSelection(*selected);
    }
    // The filter and the selection are pushed into the models before the signals below, so a view
    // that reads on a signal finds them already up to date.
    tasks_->setProjectFilter(services_.editor->projectFilterId());
    tasks_->setKeptId(selected);
    followSelectedSummary(selected);
    prompts_->setConversation(selected);
    // The board's selected project follows the editor's filter, which may have changed along with
    // the selection.
    refreshKanban();
    emit editorChanged();
    emit currentProjectChanged();
    emit selectedTitleChanged();
}

void WorkspaceScreenState::preserveConversationNavigationHistory()
{
    // Must run while the selection still stands: the anchor is what lets changes fired before the
    // clearing pass without ending the preservation.
    navigationAnchorConversationId_ = services_.editor->selectedConversationId();
    preserveNavigationHistoryOnClear_ = true;
    restoreMainShortcutFocus();
}

void WorkspaceScreenState::clearSelectionFromSidebar()
{
    // The history is protected before the reset starts. In the other order, the cleared selection
    // could reach the handler first and wipe it.
    preserveConversationNavigationHistory();
    runDetached(services_.editor->resetSelectedConversationView(), QStringLiteral("clear selection"));
}

void WorkspaceScreenState::navigateToNextConversation()
{
    const auto next = navigationHistory_.nextCandidate();
    if (!next) {
        return;
    }
    // A kept request, so that the reveal is not lost if the sidebar has no view attached; it is
    // handed over when one attaches.
    sidebarController_.requestKept(QStringLiteral("revealNavigatedConversation"), *next);
    runDetached(services_.editor->selectConversation(*next), QStringLiteral("navigate to next task"));
}

void WorkspaceScreenState::navigateToPreviousConversation()
{
    const auto previous = navigationHistory_.previousCandidate();
    if (!previous) {
        return;
    }
    sidebarController_.requestKept(QStringLiteral("revealNavigatedConversation"), *previous);
    runDetached(services_.editor->selectConversation(*previous), QStringLiteral("navigate to previous task"));
}

// Moves the selection by offset rows in the task list, -1 for the row above and 1 for the one
// below. Without a selection there is nothing to step from.
void WorkspaceScreenState::selectAdjacentConversation(int offset)
{
    const auto& selected = services_.editor->selectedConversationId();
    if (!selected) {
        return;
    }
    const auto target = tasks_->adjacentId(*selected, offset);
    if (!target) {
        // Keys held down can outrun the rows read past the selection: the
        // step waits for them instead of being lost.
        const int row = tasks_->rowOf(*selected);
        // Only downward steps wait, since further rows are added past the selection. With 50 of
        // 120 rows read, the selection on row 49 and an offset of 1, there is no target yet but 50
        // < 120, so the step is stored. Upward from row 0, or at the true end, it is dropped.
        if (offset > 0 && row >= 0 && tasks_->rowCount() < tasks_->totalCount()) {
            pendingAdjacentStep_ = PendingAdjacentStep{*selected, offset};
        }
        return;
    }
    // A step that succeeds replaces one still waiting, which would otherwise move the selection a
    // second time when rows arrive.
    pendingAdjacentStep_.reset();
    // Sent as a plain request: without a sidebar view the reveal is dropped, while the selection
    // below still happens.
    sidebarController_.request(QStringLiteral("revealConversation"), *target);
    selectTask(*target);
}

void WorkspaceScreenState::selectTask(const QString& conversationId)
{
    if (conversationId.isEmpty()) {
        return;
    }
    // Runs detached, so the pane is shown without waiting for the selection to complete.
    runDetached(services_.editor->selectConversation(conversationId), QStringLiteral("select task"));
    // Narrow layout: picking a task shows the pane.
    setMobileShowsWorkspace(true);
}

void WorkspaceScreenState::openPrompt(const QString& dialogId)
{
    if (dialogId.isEmpty()) {
        return;
    }
    runDetached(services_.editor->openDialogForEditing(dialogId), QStringLiteral("open prompt"));
    // Kept, because in a narrow layout the pane's view may not exist yet; the composer is revealed
    // and focused once it attaches.
    paneController_.requestKept(QStringLiteral("revealAndFocusComposer"));
}

void WorkspaceScreenState::startNewPrompt()
{
    // A prompt belongs to a task, so without a selected task the command does nothing.
    if (!services_.editor->selectedConversationId()) {
        return;
    }
    runDetached(services_.editor->startNewDialogInSelectedConversation(), QStringLiteral("new prompt"));
    paneController_.requestKept(QStringLiteral("revealAndFocusComposer"));
}

void WorkspaceScreenState::composerEdited(const QString& text, int cursorPosition)
{
    ComposerTextController* composer = services_.editor->composerController();
    // A field that mirrors the controller reports the same text and cursor back after an update.
    // Stopping here keeps that echo from setting the value again.
    if (composer->text() == text && composer->cursorPosition() == cursorPosition) {
        return;
    }
    ComposerValue value;
    value.text = text;
    // The cursor is forced into the text: with 5 characters, 9 becomes 5 and -1 becomes 0. The
    // selection is collapsed, so a range selected before is not carried over.
    value.selection = TextSelection::collapsed(std::clamp<qsizetype>(cursorPosition, 0, text.size()));
    composer->setValue(value);
}

WorkspaceScreenState::NewTaskCreationBehavior WorkspaceScreenState::captureNewTaskBehavior() const
{
    // When the user is typing in the composer, the new task is created without being selected and
    // the composer gets its focus back. Otherwise the new task is selected and revealed.
    if (paneController_.hasComposerFocus()) {
        return {false, false, true};
    }
    return {true, true, false};
}

void WorkspaceScreenState::createTask()
{
    runDetached(createTaskTask(), QStringLiteral("new task"));
}

QCoro::Task<> WorkspaceScreenState::createTaskTask()
{
    // The local copy keeps the flag itself alive even if the screen is destroyed during a wait.
    // After each co_await it must be read before any member is touched; the other coroutines here
    // follow the same rule.
    std::shared_ptr<bool> alive = alive_;
    // Read before the first wait, as the focus can move while the task is being created.
    const NewTaskCreationBehavior behavior = captureNewTaskBehavior();
    // Becomes null if the editor is destroyed meanwhile, so it is tested again after the wait.
    QPointer<ConversationEditorService> editor(services_.editor);
    try {
        if (behavior.selectCreatedTask) {
            co_await editor->createConversation(3);
        } else {
            co_await editor->createConversationWithoutSelection(3);
        }
    } catch (const std::exception& error) {
        // A failure after the screen has ended is not reported, as toast() would go through a
        // member of that screen.
        if (*alive) {
            toast(QStringLiteral("Unable to create task: ") + errorText(error), AppToastTone::Error);
        }
        co_return;
    }
    if (!*alive) {
        co_return;
    }
    if (behavior.restoreComposerFocus) {
        paneController_.requestKept(QStringLiteral("revealAndFocusComposer"));
        co_return;
    }
    // The new task's id comes from the editor's selection, which creation was asked to set. If
    // nothing is selected after all, the code falls through to giving the main shortcuts the
    // focus.
    if (behavior.revealCreatedTask && editor && editor->selectedConversationId()) {
        sidebarController_.requestKept(QStringLiteral("revealConversation"), *editor->selectedConversationId());
        setMobileShowsWorkspace(true);
        // A new task is there to be written: the composer takes the keys.
        paneController_.requestKept(QStringLiteral("revealAndFocusComposer"));
        co_return;
    }
    restoreMainShortcutFocus();
}

void WorkspaceScreenState::selectProject(const QString& projectId)
{
    // An empty id from the view stands for all projects and becomes nullopt, the form the editor's
    // filter uses.
    std::optional<QString> target = projectId.isEmpty() ? std::nullopt : std::optional<QString>(projectId);
    // Choosing the project that is already the filter gives false. The switch then still runs, but
    // by the route that does not reset the conversation view.
    const bool changes = target != services_.editor->projectFilterId();
    runDetached(selectProjectTask(std::move(target), changes), QStringLiteral("switch project"));
}

QCoro::Task<> WorkspaceScreenState::selectProjectTask(std::optional<QString> projectId, bool resetConversationView)
{
    std::shared_ptr<bool> alive = alive_;
    // Holding the hooks here keeps them, and the switcher inside, alive until the switch has
    // finished even if the screen goes first.
    std::shared_ptr<WorkspaceViewStateHooks> hooks = viewState_;
    if (resetConversationView) {
        // Recorded before the switch replaces the filter, and only for switches that reset the
        // view, so reapplying the same project does not overwrite the one visited before it.
        previousSelectedProjectId_ = services_.editor->projectFilterId();
    }
    co_await hooks->switchProject(std::move(projectId), resetConversationView);
    if (*alive) {
        // Called directly, so the models and the board match the new filter even if the switch
        // caused no editor signal.
        handleEditorSelectionChanged();
    }
}

void WorkspaceScreenState::showSidebarInNarrowLayout()
{
    setMobileShowsWorkspace(false);
}

void WorkspaceScreenState::setMobileShowsWorkspace(bool value)
{
    // The guard lets callers set this freely, for instance on each task pick, without a layout
    // signal every time.
    if (mobileShowsWorkspace_ != value) {
        mobileShowsWorkspace_ = value;
        emit layoutChanged();
    }
}

void WorkspaceScreenState::restoreMainShortcutFocus()
{
    emit mainShortcutFocusRequested();
    // The router is created late in the constructor, so it can still be empty when focus is asked
    // for.
    if (shortcuts_) {
        shortcuts_->restoreMainShortcutFocus();
    }
}

void WorkspaceScreenState::selectPreviousProject(bool fromBoard)
{
    // Only the built-in switcher offers this route; with supplied hooks the command does nothing.
    if (switcher_) {
        runDetached(switcher_->selectPreviousProject(fromBoard), QStringLiteral("previous project"));
    }
}

void WorkspaceScreenState::installShortcuts()
{
    // The router only reads the clock.
    shortcuts_ = std::make_unique<WorkspaceShortcutRouter>(const_cast<Clock&>(clock_), timers_);
    // Captured by value in the callbacks below, so the editor must outlive the router that holds
    // them.
    ConversationEditorService* editor = services_.editor;
    // These three helpers build callbacks that send a named command to a place. Only the char
    // pointer is captured, so pass string literals, never a temporary buffer. The commands go out
    // as plain requests, so pressing a key while the place has no view has no later effect.
    const auto sidebar = [this](const char* command) {
        return [this, command] { sidebarController_.request(QString::fromLatin1(command)); };
    };
    const auto pane = [this](const char* command) {
        return [this, command] { paneController_.request(QString::fromLatin1(command)); };
    };
    const auto board = [this](const char* command) {
        return [this, command] { kanbanBoardController_.request(QString::fromLatin1(command)); };
    };
    MainViewShortcutCallbacks main;
    // Task shortcuts work with a selected task, or while the composer has the focus. The check
    // runs when the router asks, so it reflects the selection of that moment.
    main.isTaskShortcutEnabled = [this, editor] {
        return shortcuts_->composerHasFocus() || editor->selectedConversationId().has_value();
    };
    main.isPromptShortcutEnabled = [this, editor] {
        // Stricter than the task test: the editor's context must also name a prompt, which a
        // selected task alone does not guarantee.
        return shortcuts_->composerHasFocus() || (editor->context() && !editor->context()->dialogId.isEmpty());
    };
    main.quickSearch = [this] { openQuickSearch(); };
    main.previousConversation = [this] { navigateToPreviousConversation(); };
    main.nextConversation = [this] { navigateToNextConversation(); };
    main.newTask = [this] { createTask(); };
    main.projectMenu = sidebar("toggleProjectMenu");
    // The argument tells the switcher where the command came from: false here, true in the board's
    // set below.
    main.previousProject = [this] { selectPreviousProject(false); };
    main.focusSidebarSearch = sidebar("focusSearchField");
    main.openNavigationDrawer = [this] { openNavigationDrawer(); };
    main.openTagSearch = sidebar("openTagSearch");
    main.selectConversationAbove = [this] { selectAdjacentConversation(-1); };
    main.selectConversationBelow = [this] { selectAdjacentConversation(1); };
    main.openStatusFilterMenu = sidebar("toggleStatusFilterMenu");
    main.toggleStatusGrouping = sidebar("toggleStatusGrouping");
    main.togglePriorityGrouping = sidebar("togglePriorityGrouping");
    main.togglePriorityNumbers = sidebar("togglePriorityNumbers");
    main.openKanbanBoard = [this] { openKanbanBoard(); };
    main.copyInitialSnippets = sidebar("copyInitialSnippets");
    // The theme and wallpaper menus live in the drawer.
    main.openThemeMenu = [this] { openNavigationDrawer(); };
    main.openBackgroundImageMenu = [this] { openNavigationDrawer(); };
    main.toggleComposerExpanded = pane("toggleComposerExpanded");
    main.toggleComposerMinimized = pane("toggleComposerMinimized");
    main.startNewPrompt = [this] { startNewPrompt(); };
    main.openConversationContextMenu = pane("openConversationContextMenu");
    main.pinConversation = pane("toggleSelectedConversationPin");
    main.renameConversation = pane("showRenameConversationDialog");
    main.openMarkAllPromptsOrChangeStatusMenu = pane("openConversationMarkAllPromptsOrChangeStatusMenu");
    main.openChangeStatusMenu = pane("openTaskStatusMenu");
    main.openPriorityMenu = pane("openPriorityMenu");
    main.openTaskNotes = pane("showConversationTaskNotesDialog");
    main.copyPrimary = pane("copyPrimary");
    main.openCopyTargetMenu = pane("openCopyTargetMenu");
    main.openVersionHistory = pane("openVersionHistory");
    main.openTagEditor = pane("openTagEditor");
    main.openSnippetLibrary = pane("openSnippetLibrary");
    main.saveVersion = pane("saveVersion");
    main.attachFiles = pane("attachFiles");
    main.attachPhoto = pane("attachPhoto");
    main.openDialogReorderMenu = pane("openDialogReorderMenu");
    shortcuts_->setMainCallbacks(main);

    KanbanViewShortcutCallbacks kanban;
    // Goes through the controller, which answers false when no board is attached, so a stale focus
    // flag cannot influence the keys.
    kanban.isSearchFieldFocused = [this] { return kanbanBoardController_.isSearchFieldFocused(); };
    kanban.back = [this] { closeKanbanBoard(); };
    kanban.focusSearchField = board("focusSearchField");
    kanban.toggleGroupingMode = board("toggleGroupingMode");
    kanban.toggleOrderMode = board("toggleOrderMode");
    kanban.openStatusFilterMenu = board("toggleStatusFilterMenu");
    kanban.openProjectMenu = board("toggleProjectMenu");
    kanban.previousProject = [this] { selectPreviousProject(true); };
    kanban.expandAllGroups = board("expandAllGroups");
    kanban.collapseAllGroups = board("collapseAllGroups");
    shortcuts_->setKanbanCallbacks(kanban);

    // The router learns of the board only through layoutChanged. Code that changes
    // showKanbanBoard_ must therefore emit it, or the router keeps working with the old state.
    connect(this, &WorkspaceScreenState::layoutChanged, shortcuts_.get(),
            [this] { shortcuts_->setKanbanShown(showKanbanBoard_); });
    connect(quickSearch_.get(), &WorkspaceQuickSearchService::changed, shortcuts_.get(),
            [this] { shortcuts_->setQuickSearchVisible(quickSearch_->isVisible()); });
    // The router only asks for the closing. The service closes itself, and its changed signal then
    // updates the router through the connection above.
    connect(shortcuts_.get(), &WorkspaceShortcutRouter::quickSearchCloseRequested, quickSearch_.get(),
            &WorkspaceQuickSearchService::close);
}

// --- quick search ---------------------------------------------------------------------

void WorkspaceScreenState::openQuickSearch()
{
    // Asking again while the search is open does not reopen it but brings the focus back to its
    // field.
    if (!quickSearch_->isVisible()) {
        quickSearch_->open();
    }
    focusQuickSearchField();
}

void WorkspaceScreenState::openNavigationDrawer()
{
    // The drawer is not offered while the board covers the workspace, although several shortcuts
    // lead here.
    if (*alive_ && !showKanbanBoard_) {
        emit navigationDrawerRequested();
    }
}

void WorkspaceScreenState::focusQuickSearchField()
{
    // The focus request is queued, so the view has returned to the event loop and can have created
    // the field first. Visibility is checked again there because the search may have closed in
    // between.
    std::shared_ptr<bool> alive = alive_;
    QMetaObject::invokeMethod(
        this,
        [this, alive] {
            if (*alive && quickSearch_->isVisible()) {
                emit quickSearchFocusRequested();
            }
        },
        Qt::QueuedConnection);
}

void WorkspaceScreenState::handleQuickSearchChanged()
{
    if (!*alive_) {
        return;
    }
    const auto current = quickSearch_->currentMatch();
    const std::optional<QString> key = current ? std::optional<QString>(current->stableKey()) : std::nullopt;
    // Opening or closing is handled apart from match changes: the match of that moment is recorded
    // without being revealed. Opening also arms the skip for the next new match.
    if (quickSearch_->isVisible() != lastQuickSearchVisible_) {
        lastQuickSearchVisible_ = quickSearch_->isVisible();
        lastQuickSearchMatchKey_ = key;
        skipNextQuickSearchReveal_ = lastQuickSearchVisible_;
        return;
    }
    // The service also signals changes that leave the current match where it was; those must not
    // scroll the views.
    if (key == lastQuickSearchMatchKey_) {
        return;
    }
    // The first new match after opening is recorded but not revealed. Opened without a match, the
    // search might find k1 first, which is skipped; moving on to k2 then queues a reveal.
    if (skipNextQuickSearchReveal_) {
        skipNextQuickSearchReveal_ = false;
        lastQuickSearchMatchKey_ = key;
        return;
    }
    lastQuickSearchMatchKey_ = key;
    // Losing the match is remembered above, so finding the same one again later counts as new and
    // is revealed.
    if (!key) {
        return;
    }
    std::shared_ptr<bool> alive = alive_;
    const QString expected = *key;
    QMetaObject::invokeMethod(
        this,
        [this, alive, expected] {
            if (!*alive) {
                return;
            }
            // By the time this runs the match may have moved from k2 to k3. The outdated reveal is
            // dropped, and k3 has queued its own.
            const auto match = quickSearch_->currentMatch();
            if (!match || match->stableKey() != expected) {
                return;
            }
            // Matches in a card's title or preview are shown by the sidebar; the rest go to the
            // pane. The task id tells the view where to look.
            const bool sidebar = match->target == WorkspaceQuickSearchTarget::conversationCardTitle
                                 || match->target == WorkspaceQuickSearchTarget::conversationCardPreview;
            (sidebar ? sidebarController_ : paneController_)
                .request(QStringLiteral("revealQuickSearchMatch"), match->conversationId);
        },
        Qt::QueuedConnection);
}

// --- board ------------------------------------------------------------------------------

void WorkspaceScreenState::openKanbanBoard()
{
    // Closed first, so the search does not stay open over a board it has no matches in.
    quickSearch_->close();
    // Remembers which side the narrow layout was showing, so that closing the board can return to
    // it.
    mobileShowsWorkspaceBeforeKanban_ = mobileShowsWorkspace_;
    showKanbanBoard_ = true;
    emit layoutChanged();
    restoreMainShortcutFocus();
}

void WorkspaceScreenState::closeKanbanBoard()
{
    showKanbanBoard_ = false;
    // Undoes what opening saved. Opening a task from the board does not use this value and chooses
    // the side by itself.
    mobileShowsWorkspace_ = mobileShowsWorkspaceBeforeKanban_;
    emit layoutChanged();
    restoreMainShortcutFocus();
}

void WorkspaceScreenState::openConversationFromKanban(const QString& conversationId, bool wide)
{
    runDetached(openConversationFromKanbanTask(conversationId, wide), QStringLiteral("open task from board"));
}

// The id is taken by value: the caller's string may be gone by the time the coroutine resumes.
QCoro::Task<> WorkspaceScreenState::openConversationFromKanbanTask(QString conversationId, bool wide)
{
    std::shared_ptr<bool> alive = alive_;
    QPointer<ConversationEditorService> editor(services_.editor);
    co_await editor->selectConversation(conversationId);
    if (!*alive) {
        co_return;
    }
    // The board may have been covering the sidebar, so the reveal is kept until the sidebar's view
    // attaches.
    sidebarController_.requestKept(QStringLiteral("revealKanbanConversation"), conversationId);
    showKanbanBoard_ = false;
    // In a narrow layout the pane has to come forward, or the user would land on the task list. In
    // a wide one the flag is left as it was.
    if (!wide) {
        mobileShowsWorkspace_ = true;
    }
    emit layoutChanged();
    restoreMainShortcutFocus();
}

// The board's way into the same switch as selectProject(): an empty id means all projects, and an
// unchanged project does not reset the conversation view.
void WorkspaceScreenState::setKanbanProjectFilterSelection(const QString& projectId)
{
    std::optional<QString> target = projectId.isEmpty() ? std::nullopt : std::optional<QString>(projectId);
    const bool changes = target != services_.editor->projectFilterId();
    runDetached(selectProjectTask(std::move(target), changes), QStringLiteral("switch project from board"));
}

std::optional<QString> WorkspaceScreenState::kanbanSelectedProjectId() const
{
    return resolveKanbanSelectedProjectId(projectList_->rows(), services_.editor->projectFilterId());
}

bool WorkspaceScreenState::kanbanLoading() const
{
    // Data has to arrive from two sides, the project list and the task summaries. With no board
    // attached there is no summary watch, so this counts as loading too.
    return !projectList_->loaded() || !boardSummaries_ || !boardSummaries_->hasValue();
}

const std::vector<ConversationSummary>& WorkspaceScreenState::boardSummaries() const
{
    // A static empty list lets the method return a reference when there is no data. The reference
    // into the watch is good only until the watch changes or is released, so use it at once and do
    // not store it.
    static const std::vector<ConversationSummary> none;
    return boardSummaries_ && boardSummaries_->hasValue() ? boardSummaries_->value() : none;
}

void WorkspaceScreenState::followBoardAttachment()
{
    if (!*alive_) {
        return;
    }
    // Releasing the watch with the board's view ends the stream of library changes to a board
    // nobody sees. The refresh below then empties the columns.
    if (!kanbanBoardController_.attached()) {
        boardSummaries_.reset();
    } else if (!boardSummaries_) {
        // Created only when none is running, so a repeated attach signal does not start the query
        // over.
        boardSummaries_ = services_.conversations->watchConversationSummaries();
        connect(boardSummaries_.get(), &WatchedQueryBase::changed, this, &WorkspaceScreenState::refreshKanban);
    }
    refreshKanban();
}

QVariantList WorkspaceScreenState::kanbanProjectOptions() const
{
    const auto& summaries = boardSummaries();
    const auto counts = buildKanbanProjectConversationCounts(summaries);
    // Counted over all tasks, not per project, for the entry that stands for all projects.
    int active = 0;
    for (const ConversationSummary& summary : summaries) {
        active += isKanbanActiveProjectStatus(summary.status) ? 1 : 0;
    }
    QVariantList list;
    for (const KanbanProjectOption& option :
         buildKanbanProjectOptions(projectList_->rows(), counts, active, int(summaries.size()))) {
        // An option without a project id gets an empty string, which
        // setKanbanProjectFilterSelection() turns back into no filter. A text reads, for example,
        // "Work · 12 tasks, 3 active".
        list.append(QVariantMap{{QStringLiteral("projectId"), option.projectId.value_or(QString())},
                                {QStringLiteral("label"), option.label},
                                {QStringLiteral("total"), option.total},
                                {QStringLiteral("active"), option.active},
                                {QStringLiteral("text"), QStringLiteral("%1  \u00B7  %2 tasks, %3 active")
                                                             .arg(option.label)
                                                             .arg(option.total)
                                                             .arg(option.active)}});
    }
    return list;
}

int WorkspaceScreenState::kanbanProjectOptionIndex() const
{
    const auto selected = kanbanSelectedProjectId();
    if (!selected) {
        return 0;
    }
    const auto& projects = projectList_->rows();
    for (size_t i = 0; i < projects.size(); ++i) {
        if (projects[i].id == *selected) {
            // Entry 0 stands for all projects, so each row is shifted by one: with projects p1 and
            // p2 and p2 selected, i is 1 and the index is 2. No selection, or one not among the
            // rows, gives 0.
            return int(i) + 1;
        }
    }
    return 0;
}

QVariantList WorkspaceScreenState::projectChoices() const
{
    QVariantList list;
    // Its empty id is what selectProject() understands as all projects.
    list.append(QVariantMap{{QStringLiteral("projectId"), QString()}, {QStringLiteral("name"), QStringLiteral("All projects")}});
    for (const Project& project : projectList_->rows()) {
        list.append(QVariantMap{{QStringLiteral("projectId"), project.id}, {QStringLiteral("name"), project.name}});
    }
    return list;
}

void WorkspaceScreenState::refreshKanban()
{
    // Data signals can still arrive during the teardown, when the watches are being released.
    if (!*alive_) {
        return;
    }
    // The board's cards are built while it shows: hidden, they would copy
    // every task of the library on each change.
    kanbanColumns_.setSummaries(boardSummaries(), kanbanSelectedProjectId());
    emit kanbanChanged();
    // A filter naming a project whose row is gone falls back to all
    // projects, checked once per missing id.
    const auto& filter = services_.editor->projectFilterId();
    // No check is made before the rows have loaded, since every filter would look as if its
    // project were gone. An id that was already checked is skipped as well; otherwise each refresh
    // would start another lookup.
    if (!projectList_->loaded() || !filter || kanbanSelectedProjectId() || filter == lastCheckedMissingProjectId_) {
        return;
    }
    // Set before the task starts, because the switch it makes leads back into this method.
    lastCheckedMissingProjectId_ = filter;
    runDetached(clearMissingProjectFilter(QPointer<WorkspaceScreenState>(this), alive_, services_.projects, *filter),
                QStringLiteral("clear a vanished project filter"));
}

// Takes what it needs as arguments and uses self only after the tests, so it can outlast the
// screen while the lookup runs.
QCoro::Task<> WorkspaceScreenState::clearMissingProjectFilter(QPointer<WorkspaceScreenState> self,
                                                              std::shared_ptr<bool> alive, ProjectRepository* projects,
                                                              QString missing)
{
    // The repository has the last word: the list can lag behind a project that was only just
    // created.
    const std::optional<Project> found = co_await projects->getById(missing);
    // Gives up if the project does exist, if another id is now under check, or if the user has
    // moved to a different filter meanwhile. The remembered id is left in place then, so an
    // existing project is not looked up on each refresh.
    if (!*alive || !self || self->lastCheckedMissingProjectId_ != missing || found
        || self->services_.editor->projectFilterId() != missing) {
        co_return;
    }
    // Forgotten only once the switch landed, so that the refreshes it
    // causes meanwhile do not check (and clear) the same id again.
    co_await self->selectProjectTask(std::nullopt, false);
    // Once cleared, the same id can be checked again should it ever become the filter later.
    if (*alive && self) {
        self->lastCheckedMissingProjectId_.reset();
    }
}

// --- questions --------------------------------------------------------------------------

QCoro::Task<QVariant> WorkspaceScreenState::ask(QString question, QString subject, QVariantList options)
{
    // One question at a time: a new one dismisses the old.
    if (pendingAnswer_) {
        // The dismissed command receives a null value, which reads as false or as an empty string;
        // the commands here take both as a cancel.
        auto old = std::move(pendingAnswer_);
        old->addResult(QVariant());
        old->finish();
    }
    // Shared between this frame and pendingAnswer_, so the promise lives on until whoever answers
    // has finished it.
    auto promise = std::make_shared<QPromise<QVariant>>();
    promise->start();
    // In place before questionChanged is emitted, so a listener that answers straight away finds a
    // promise to fulfil.
    pendingAnswer_ = promise;
    question_ = std::move(question);
    questionSubject_ = std::move(subject);
    questionOptions_ = std::move(options);
    emit questionChanged();
    const QFuture<QVariant> answered = promise->future();
    co_return co_await answered;
}

void WorkspaceScreenState::answerQuestion(const QVariant& answer)
{
    // An answer with no question open, such as a second click on the same button, is ignored.
    if (!pendingAnswer_) {
        return;
    }
    // The question is cleared and announced before the command resumes. A command may ask its next
    // question at once, as deleting a project does, and clearing afterwards would wipe that one.
    auto pending = std::move(pendingAnswer_);
    question_.clear();
    questionSubject_.clear();
    questionOptions_.clear();
    emit questionChanged();
    pending->addResult(answer);
    pending->finish();
}

// --- drawer commands ----------------------------------------------------------------------

void WorkspaceScreenState::toast(const QString& message, int tone, qint64 durationMs)
{
    // A duration of zero or less selects the controller's default.
    toasts_.show(message, durationMs > 0 ? durationMs : AppToastController::defaultDurationMs, tone);
}

void WorkspaceScreenState::setDataOperationMessage(std::optional<QString> message)
{
    if (dataOperationMessage_ == message) {
        return;
    }
    dataOperationMessage_ = std::move(message);
    // Each new message starts without a fraction: -1 means none is known yet, and reported
    // progress then runs from 0 to 1.
    dataOperationProgress_ = -1;
    emit dataOperationChanged();
}

void WorkspaceScreenState::backupData()
{
    runDetached(backupDataFromDrawer(), QStringLiteral("backup"));
}

void WorkspaceScreenState::importBackup()
{
    runDetached(importBackupFromDrawer(), QStringLiteral("backup import"));
}

void WorkspaceScreenState::deleteProject()
{
    runDetached(deleteProjectFromDrawer(), QStringLiteral("delete project"));
}

void WorkspaceScreenState::checkForUpdates()
{
    runDetached(openManualUpdateDownloadPage(QStringLiteral("macos")), QStringLiteral("check for updates"));
}

void WorkspaceScreenState::syncNow()
{
    runDetached(syncNowFromUserAction(), QStringLiteral("sync now"));
}

void WorkspaceScreenState::requestAccountDeletion()
{
    runDetached(requestAccountDeletionFromDrawer(), QStringLiteral("account deletion"));
}

AppDataBackupOptions WorkspaceScreenState::dataOperationProgressOptions()
{
    // The fraction reaches the overlay only while it shows and the screen lives.
    AppDataBackupOptions options;
    // The flag covers a screen that is disposed but still exists, the pointer one that is
    // destroyed. A total of 0 is skipped because it cannot be divided by; 50 of 200 gives 0.25,
    // and counts beyond the total stay at 1.
    options.progress = [self = QPointer<WorkspaceScreenState>(this), alive = alive_](qint64 done, qint64 total) {
        if (*alive && self && self->dataOperationMessage_ && total > 0) {
            self->dataOperationProgress_ = std::clamp(double(done) / double(total), 0.0, 1.0);
            emit self->dataOperationChanged();
        }
    };
    return options;
}

QCoro::Task<> WorkspaceScreenState::backupDataFromDrawer()
{
    std::shared_ptr<bool> alive = alive_;
    const AppDataBackupOptions options = dataOperationProgressOptions();
    // The service lives in this frame: a backup outlives the screen and
    // still completes, unseen.
    AppDataBackupService service(*services_.database, *services_.layout, AppStorageManager(), clock_, options);
    std::optional<QString> folder;
    try {
        folder = co_await service.pickBackupDestinationDirectory();
    } catch (const std::exception& error) {
        // A picker that cannot be shown is said, not swallowed.
        if (*alive) {
            toast(QStringLiteral("Unable to backup app data: ") + errorText(error), AppToastTone::Error);
        }
        co_return;
    }
    // No folder means the user closed the picker, which ends the command without a message.
    if (!folder || !*alive) {
        co_return;
    }
    // Must precede the work: progress reports are ignored while no message is set.
    setDataOperationMessage(QStringLiteral("Creating backup..."));
    std::optional<AppDataBackupResult> result;
    QString failure;
    try {
        result = co_await service.createBackupInDirectory(*folder);
    } catch (const std::exception& error) {
        // The text is only recorded here, so that the overlay is taken down first and both
        // outcomes are reported below.
        failure = errorText(error);
    }
    if (!*alive) {
        co_return;
    }
    if (dataOperationMessage_) {
        setDataOperationMessage(std::nullopt);
    }
    if (!result) {
        toast(QStringLiteral("Unable to backup app data: ") + failure, AppToastTone::Error);
        co_return;
    }
    toast(QStringLiteral("Created ") + result->fileName + QStringLiteral("."), AppToastTone::Success);
}

QCoro::Task<> WorkspaceScreenState::importBackupFromDrawer()
{
    std::shared_ptr<bool> alive = alive_;
    const AppDataBackupOptions options = dataOperationProgressOptions();
    AppDataBackupService service(*services_.database, *services_.layout, AppStorageManager(), clock_, options);
    // Copied up front so that it can be called at the end without depending on services_ after the
    // waits.
    std::function<void()> reload = services_.reloadLocalData;
    QPointer<ConversationEditorService> editor(services_.editor);

    std::optional<QString> archive;
    try {
        archive = co_await service.pickBackupArchiveFile();
    } catch (const std::exception& error) {
        if (*alive) {
            toast(QStringLiteral("Unable to choose backup file: ") + errorText(error), AppToastTone::Error);
        }
        co_return;
    }
    if (!archive || !*alive) {
        co_return;
    }
    // Shows only the file name, not its path. A dismissed question gives a null value, which
    // counts as no.
    const QVariant confirmed = co_await ask(QStringLiteral("importBackup"), QFileInfo(*archive).fileName(), {});
    if (!*alive || !confirmed.toBool()) {
        co_return;
    }
    setDataOperationMessage(QStringLiteral("Importing data..."));
    // What the user typed last is written before the library is replaced.
    if (editor) {
        // The edits must be in the database before the import replaces it; writing them afterwards
        // would put old text into the new library.
        co_await editor->flushPendingWork();
    }
    if (!*alive) {
        co_return;
    }
    std::optional<AppDataImportResult> result;
    QString failure;
    bool databaseClosed = false;
    try {
        result = co_await service.importBackupArchive(*archive);
    } catch (const AppDataImportException& error) {
        // This handler has to stand before the general one, which would catch the same exception
        // and leave databaseClosed false. The flag decides below whether a failed import still
        // needs a reload.
        failure = errorText(error);
        databaseClosed = true;
    } catch (const std::exception& error) {
        failure = errorText(error);
    }
    if (!*alive) {
        co_return;
    }
    if (dataOperationMessage_) {
        setDataOperationMessage(std::nullopt);
    }
    if (result) {
        toast(QStringLiteral("Imported ") + result->fileName + QStringLiteral("."), AppToastTone::Success);
        if (reload) {
            // The last step, after the overlay and the toast: nothing touches the screen once the
            // reload has been asked for.
            reload();
        }
        co_return;
    }
    toast(QStringLiteral("Unable to import backup: ") + failure, AppToastTone::Error);
    // Once the live database was closed, the workspace must not keep it.
    if (databaseClosed && reload) {
        reload();
    }
}

QCoro::Task<> WorkspaceScreenState::deleteProjectFromDrawer()
{
    std::shared_ptr<bool> alive = alive_;
    ProjectRepository* projects = services_.projects;
    QPointer<ConversationEditorService> editor(services_.editor);
    std::vector<Project> candidates;
    try {
        const Project defaultProject = co_await projects->getDefaultProject();
        const std::vector<Project> listed = co_await projects->listProjects();
        for (const Project& project : listed) {
            // The default project is left out of the choice; it is also where the workspace goes
            // when the current project is deleted.
            if (project.id != defaultProject.id) {
                candidates.push_back(project);
            }
        }
    } catch (const std::exception& error) {
        if (*alive) {
            toast(QStringLiteral("Unable to delete project: ") + errorText(error), AppToastTone::Error);
        }
        co_return;
    }
    if (!*alive) {
        co_return;
    }
    if (candidates.empty()) {
        // Used as a notice: the wait ends when the user dismisses it, and the answer is not looked
        // at.
        co_await ask(QStringLiteral("deleteProjectEmpty"), {}, {});
        co_return;
    }
    QVariantList options;
    for (const Project& project : candidates) {
        options.append(QVariantMap{{QStringLiteral("projectId"), project.id}, {QStringLiteral("name"), project.name}});
    }
    const QString chosenId = (co_await ask(QStringLiteral("deleteProjectChoice"), {}, options)).toString();
    // Dismissing the choice gives a null value, which turns into an empty id and ends the command.
    if (!*alive || chosenId.isEmpty()) {
        co_return;
    }
    QString chosenName;
    for (const Project& project : candidates) {
        if (project.id == chosenId) {
            chosenName = project.name;
        }
    }
    // Asked as a second question with the project's name, so the user sees what is about to be
    // deleted. Anything but a true answer stops here.
    const bool confirmed = (co_await ask(QStringLiteral("deleteProjectConfirm"), chosenName, {})).toBool();
    if (!*alive || !confirmed || !editor) {
        co_return;
    }
    // Compared before the deletion, which may change the editor's filter and hide that the project
    // was the current one.
    const bool wasCurrent = editor->projectFilterId() == chosenId;
    std::optional<ProjectDeletionResult> result;
    try {
        result = co_await editor->deleteProject(chosenId);
    } catch (const std::exception& error) {
        if (*alive) {
            toast(QStringLiteral("Unable to delete project: ") + errorText(error), AppToastTone::Error);
        }
        co_return;
    }
    if (!*alive || !result) {
        co_return;
    }
    // The deleted project must not remain as the one to go back to, neither here nor in the
    // switcher, which is told below.
    if (previousSelectedProjectId_ == result->project.id) {
        previousSelectedProjectId_.reset();
    }
    viewState_->forgetPreviousProject(result->project.id);
    if (wasCurrent) {
        const Project defaultProject = co_await projects->getDefaultProject();
        if (!*alive) {
            co_return;
        }
        // Awaited before the success toast, so the workspace already shows the default project
        // when the message appears. The true flag resets the conversation view, since its task may
        // have belonged to the deleted project.
        co_await selectProjectTask(defaultProject.id, true);
    }
    if (*alive) {
        toast(QStringLiteral("Deleted ") + result->project.name + QStringLiteral("."), AppToastTone::Success);
    }
}

// Builds the page address from the site, the platform's page and a query with the platform and the
// current version. Another platform name throws before anything is read from the preferences. In
// the query a version like a+b is written a%2Bb, because form decoding would turn a bare plus into
// a space.
QUrl WorkspaceScreenState::manualUpdateDownloadUrl(const QString& platform) const
{
    QString page;
    if (platform == QLatin1String("macos")) {
        page = QStringLiteral("/download-macos.html");
    } else if (platform == QLatin1String("windows")) {
        page = QStringLiteral("/download-windows.html");
    } else {
        throw std::invalid_argument("Invalid argument (platform): must be \"macos\" or \"windows\"");
    }
    QString site = QString::fromLatin1(kDefaultDownloadSite);
    if (services_.preferences) {
        const auto configured = services_.preferences->getString(QString::fromLatin1(kDownloadSitePreference));
        // A stored value made only of spaces counts as unset, so the default site stays in use.
        if (configured && !configured->trimmed().isEmpty()) {
            site = configured->trimmed();
        }
    }
    QUrl url(site);
    // Replaces whatever path the configured site carries; from that site the address keeps such
    // parts as scheme and host.
    url.setPath(page);
    // Form encoding: the "+" of the version must arrive as a plus sign.
    url.setQuery(QStringLiteral("from=app&platform=%1&current=%2")
                     .arg(platform, QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(kAppVersion)))),
                 QUrl::StrictMode);
    return url;
}

QCoro::Task<> WorkspaceScreenState::openManualUpdateDownloadPage(QString platform)
{
    const QUrl url = manualUpdateDownloadUrl(platform);
    const QString address = url.toString(QUrl::FullyEncoded);
    std::shared_ptr<bool> alive = alive_;
    // Lives in the coroutine frame, so the reference chosen next stays valid through the wait even
    // when the services bring no opener.
    const ExternalUrlOpenService desktop(std::make_shared<PlatformExternalUrlOpener>());
    const ExternalUrlOpenService& opener = services_.externalUrls ? *services_.externalUrls : desktop;
    const ExternalUrlOpenResult result = co_await opener.open(url);
    // Success is silent. On failure the toast shows the full address, so the user can open it by
    // hand.
    if (*alive && !result.opened) {
        toast(QStringLiteral("Could not open ") + address + QStringLiteral("."), AppToastTone::Error);
    }
    co_return;
}

QCoro::Task<> WorkspaceScreenState::syncNowFromUserAction()
{
    // The service is held by its own pointer below, so a running sync keeps it alive after the
    // screen has ended; the result is then not shown.
    std::shared_ptr<bool> alive = alive_;
    // No legal gate without a cloud: nothing leaves the device.
    std::shared_ptr<ManualSyncService> sync = services_.manualSync;
    const ManualSyncOutcome outcome = co_await sync->syncNow();
    if (!*alive) {
        co_return;
    }
    // Each outcome is reported, successful or not, with the text and tone both derived from the
    // same value.
    toast(manualSyncOutcomeMessage(outcome), manualSyncOutcomeTone(outcome));
}

QCoro::Task<> WorkspaceScreenState::requestAccountDeletionFromDrawer()
{
    // No session service and a service without a running session are treated alike: the user is
    // asked to log in first.
    if (!services_.session || !services_.session->hasRuntimeSession()) {
        toast(QStringLiteral("Log in before requesting account deletion."), AppToastTone::Error);
        co_return;
    }
    // A signed-in session needs the cloud account service, which this build
    // does not have; the stand-in session is never signed in.
    co_return;
}

}  // namespace corvane
