/*
 * Moves the workspace between project filters and brings each one's view back as it was last
 * saved. Start-up and switches run as jobs through one queue; a switch saves the view being left,
 * points editor and search at the new filter, restores that filter's stored view and saves again.
 * The controller's bundle links these steps: persisting replaces one entry in it, restoring reads
 * one. Coroutines take a lifetime token before they suspend and check it before touching members
 * again, because dispose() may run in between. The chosen filter is also mirrored under a
 * preferences key of its own, which start-up reads when no document is stored.
 */
#include "presentation/screens/workspace/workspace_view_state_switcher.h"

#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_service.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/preferences/preferences_store.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/project_repository.h"

#include <qcoro/qcorofuture.h>

#include <exception>

namespace corvane {

namespace {

QString mirrorKey()
{
    return QString::fromLatin1(WorkspaceProjectSwitcher::selectedProjectFilterKey);
}

// The id is copied into the query lambda, so a pending query does not lean on the caller's string.
QCoro::Task<std::optional<Conversation>> conversationById(AppDatabase* db, QString conversationId)
{
    return db->execute([conversationId](SqlConnection& c) { return ConversationRepository::getById(c, conversationId); });
}

QCoro::Task<std::optional<Project>> projectById(AppDatabase* db, QString projectId)
{
    return db->execute([projectId](SqlConnection& c) { return ProjectRepository::getById(c, projectId); });
}

}  // namespace

// The preferences and timers pointers are dereferenced here and must not be null. controller_
// keeps a reference to store_, so the two have to live equally long.
WorkspaceProjectSwitcher::WorkspaceProjectSwitcher(Collaborators collaborators, QObject* parent)
    : QObject(parent),
      editor_(collaborators.editor),
      search_(collaborators.search),
      quickSearch_(collaborators.quickSearch),
      preferences_(collaborators.preferences),
      db_(collaborators.db),
      host_(collaborators.host),
      store_(*collaborators.preferences),
      controller_(store_, *collaborators.timers)
{
}

WorkspaceProjectSwitcher::~WorkspaceProjectSwitcher()
{
    dispose();
}

void WorkspaceProjectSwitcher::dispose()
{
    // Coroutines that are still suspended find their token dead and stop. The current view is not
    // saved here; a caller who wants it kept persists first.
    guard_.end();
    controller_.dispose();
}

// --- capture, persist, restore ---------------------------------------------

WorkspaceProjectViewState WorkspaceProjectSwitcher::captureCurrentProjectViewState()
{
    // Nothing in this method suspends, so all parts of the snapshot belong to the same moment and
    // the same project.
    WorkspaceProjectViewState state;
    const WorkspaceLayoutFlags flags = host_->workspaceLayoutFlags();
    state.mobileShowsWorkspace = flags.mobileShowsWorkspace;
    state.mobileShowsWorkspaceBeforeKanban = flags.mobileShowsWorkspaceBeforeKanban;
    state.showKanbanBoard = flags.showKanbanBoard;

    state.search.query = search_->queryController()->text();
    state.search.isRegexMode = search_->isRegexMode();
    state.search.isCaseSensitive = search_->isCaseSensitive();
    state.search.isWholeWord = search_->isWholeWord();

    state.quickSearch.isVisible = quickSearch_->isVisible();
    state.quickSearch.query = quickSearch_->queryController()->text();
    state.quickSearch.isRegexMode = quickSearch_->isRegexMode();
    state.quickSearch.isCaseSensitive = quickSearch_->isCaseSensitive();
    state.quickSearch.isWholeWord = quickSearch_->isWholeWord();
    state.quickSearch.activeMatchListIndex = quickSearch_->activeMatchListIndex();

    state.sidebar = host_->captureSidebarViewState();
    // Without an editor context no dialog is open, and the pane is stored with no selected dialog.
    const std::optional<QString> dialogId =
        editor_->context() ? std::optional<QString>(editor_->context()->dialogId) : std::nullopt;
    state.pane = host_->capturePaneViewState(editor_->selectedConversationId(), dialogId);
    return state;
}

QCoro::Task<> WorkspaceProjectSwitcher::persistWorkspaceViewState()
{
    // Before the editor is initialized the screen does not show the restored view yet, and saving
    // it would replace the stored one.
    if (!guard_.alive() || !editor_->isInitialized()) {
        co_return;
    }
    const std::optional<QString> projectFilter = editor_->projectFilterId();
    // Starts from the whole bundle so that the other projects' entries survive. Only the entry of
    // the current filter is replaced; with no filter that is "__all__".
    WorkspaceViewStateBundle bundle = controller_.current();
    bundle.selectedProjectId = projectFilter;
    bundle.previousSelectedProjectId = previousSelectedProjectId_;
    bundle = bundle.withProjectState(projectFilter, captureCurrentProjectViewState());
    // flush() writes whatever the controller holds, so the update has to come first. Up to here
    // nothing has suspended, which lets switchProject() start this detached and change the filter
    // right afterwards.
    controller_.update(bundle);
    try {
        co_await controller_.flush();
    } catch (const std::exception& error) {
        // The preferences keep the new document in memory; the next persist
        // tries the file again.
        AppLogger::instance().warning(QStringLiteral("workspace view state write failed"), QStringLiteral("workspace"),
                                      {}, AppLogValue(QString::fromUtf8(error.what())));
    }
}

QCoro::Task<> WorkspaceProjectSwitcher::restoreProjectViewState(std::optional<QString> projectFilter)
{
    // A copy, so a save that replaces the controller's bundle during the suspension below does not
    // alter it. A project with no entry returns early and leaves search, sidebar and pane as they
    // are.
    const std::optional<WorkspaceProjectViewState> stored = controller_.current().stateForProject(projectFilter);
    if (!stored || isGone()) {
        co_return;
    }
    const WorkspaceProjectViewState state = *stored;
    host_->applyWorkspaceLayoutFlags(
        {state.mobileShowsWorkspace, state.mobileShowsWorkspaceBeforeKanban, state.showKanbanBoard});
    search_->restoreState(state.search.query,
                          {state.search.isRegexMode, state.search.isCaseSensitive, state.search.isWholeWord});
    host_->restoreSidebarViewState(state.sidebar);
    // The sidebar keeps separate quick actions for list and search, and the query decides which
    // status filter applies. A query of "fix" takes the search one; "  " trims to nothing and
    // takes the normal one.
    const bool searching = !state.search.query.trimmed().isEmpty();
    search_->setConversationStatusFilter(searching ? state.sidebar.searchQuickActions.statusFilter()
                                                   : state.sidebar.normalQuickActions.statusFilter());

    const LifetimeToken alive = guard_.token();
    // The selection comes first: the scroll offset and expanded dialogs applied after it belong to
    // the selected conversation.
    co_await restorePaneSelection(projectFilter, state.pane);
    if (!alive || isGone()) {
        co_return;
    }
    host_->restorePaneViewState(state.pane);
    const WorkspaceQuickSearchViewState& quick = state.quickSearch;
    quickSearch_->restoreState({.activeMatchListIndex = quick.activeMatchListIndex,
                                .modes = {quick.isRegexMode, quick.isCaseSensitive, quick.isWholeWord},
                                .isVisible = quick.isVisible,
                                .query = quick.query});
    // A hidden quick search must not take the keyboard focus.
    if (quick.isVisible) {
        host_->focusQuickSearchField();
    }
}

QCoro::Task<> WorkspaceProjectSwitcher::restorePaneSelection(std::optional<QString> projectFilter,
                                                             WorkspacePaneViewState pane)
{
    const LifetimeToken alive = guard_.token();
    // A view saved with nothing selected is restored as such; otherwise the conversation of the
    // project just left would stay open.
    if (!pane.selectedConversationId) {
        co_await editor_->resetSelectedConversationView();
        co_return;
    }
    // By id alone: a task still waiting for its delete to sync is found too.
    const std::optional<Conversation> conversation = co_await conversationById(db_, *pane.selectedConversationId);
    if (!alive || isGone()) {
        co_return;
    }
    // A task that is gone or moved to another project is not selected back.
    if (!conversation || (projectFilter && conversation->projectId != *projectFilter)) {
        // With filter A, a conversation now in project B ends here. With no filter the project is
        // not compared, so only a missing row does.
        co_await editor_->resetSelectedConversationView();
        co_return;
    }
    co_await editor_->selectConversation(conversation->id, pane.selectedDialogId);
}

// --- start-up --------------------------------------------------------------

std::optional<QString> WorkspaceProjectSwitcher::resolvedStartupProjectFilter() const
{
    // Relies on controller_.restore() having finished; before that the bundle is empty and names
    // no project.
    if (controller_.current().selectedProjectId) {
        return controller_.current().selectedProjectId;
    }
    // A document that names no project means "all projects" was current.
    if (preferences_->contains(store_.storageKey())) {
        // This also holds for a stored text that cannot be parsed, since reading leaves its key in
        // place.
        return std::nullopt;
    }
    const std::optional<QString> mirrored = preferences_->getString(mirrorKey());
    if (mirrored && !mirrored->isEmpty()) {
        return mirrored;
    }
    return ProjectRepository::defaultProjectId();
}

QCoro::Task<> WorkspaceProjectSwitcher::restoreProjectFilterAndInitialize()
{
    const LifetimeToken alive = guard_.token();
    // The job may wait behind others in the queue, so it checks the token when it starts and not
    // when it is queued.
    auto job = [self = this, alive]() -> QCoro::Task<> {
        if (alive) {
            co_await self->startUp();
        }
    };
    co_await runQueued(std::move(job));
}

QCoro::Task<> WorkspaceProjectSwitcher::startUp()
{
    const LifetimeToken alive = guard_.token();
    co_await controller_.restore();
    if (!alive || isGone()) {
        co_return;
    }
    // A living editor's filter wins over the stored one. The restore runs detached, so this job
    // ends without waiting for it.
    if (editor_->isInitialized()) {
        // The screen was built again while the editor lived on.
        search_->setProjectFilter(editor_->projectFilterId());
        runDetached(restoreProjectViewState(editor_->projectFilterId()), QStringLiteral("workspace view restore"));
        co_return;
    }
    const std::optional<QString> requested = resolvedStartupProjectFilter();
    editor_->setProjectFilter(requested);
    co_await editor_->initialize();
    if (!alive || isGone()) {
        co_return;
    }
    // Read back because the editor may settle on another filter than the requested one during
    // initialize().
    const std::optional<QString> current = editor_->projectFilterId();
    search_->setProjectFilter(current);
    // Has to precede the persist below, which writes this member into the bundle and would
    // otherwise replace the stored value with null.
    previousSelectedProjectId_ = controller_.current().previousSelectedProjectId;
    co_await restoreProjectViewState(current);
    if (!alive || isGone()) {
        co_return;
    }
    // If "p1" was requested and the editor settled on "p2", the mirror becomes "p2". If both
    // agree, it is left alone.
    if (!current) {
        preferences_->remove(mirrorKey());
    } else if (current != requested) {
        preferences_->setString(mirrorKey(), *current);
    }
    co_await persistWorkspaceViewState();
}

// --- switches --------------------------------------------------------------

QCoro::Task<> WorkspaceProjectSwitcher::runQueued(std::function<QCoro::Task<>()> job)
{
    co_await switches_.enqueue(std::move(job));
}

QCoro::Task<> WorkspaceProjectSwitcher::setKanbanProjectFilterSelection(std::optional<QString> projectFilter,
                                                                        bool resetConversationView)
{
    const LifetimeToken alive = guard_.token();
    // The filter is captured by value because the caller's argument may be gone when the job runs.
    auto job = [self = this, alive, projectFilter, resetConversationView]() -> QCoro::Task<> {
        if (alive) {
            co_await self->switchProject(projectFilter, resetConversationView, false);
        }
    };
    co_await runQueued(std::move(job));
}

QCoro::Task<> WorkspaceProjectSwitcher::setWorkspaceProjectFilterSelection(QString projectId)
{
    const LifetimeToken alive = guard_.token();
    auto job = [self = this, alive, projectId]() -> QCoro::Task<> {
        if (alive) {
            // Never resets the conversation view first; the restore inside the switch picks the
            // new selection.
            co_await self->switchProject(projectId, false, true);
        }
    };
    co_await runQueued(std::move(job));
}

QCoro::Task<> WorkspaceProjectSwitcher::selectProjectFromSidebar(std::optional<QString> projectFilter)
{
    const LifetimeToken alive = guard_.token();
    auto job = [self = this, alive, projectFilter]() -> QCoro::Task<> {
        if (alive) {
            // Decided when the switch runs: an earlier queued switch may have
            // moved to this project already.
            const bool changes = self->editor_->projectFilterId() != projectFilter;
            // For the project already shown, changes is false and the open conversation is not
            // reset first.
            co_await self->switchProject(projectFilter, changes, false);
        }
    };
    co_await runQueued(std::move(job));
}

QCoro::Task<> WorkspaceProjectSwitcher::switchProject(std::optional<QString> projectFilter,
                                                      bool resetConversationView, bool alwaysWriteMirror)
{
    const LifetimeToken alive = guard_.token();
    if (isGone()) {
        co_return;
    }
    // Must run while the editor still has the old filter, because the save takes its scope key
    // from there. Switching from A to B with nothing remembered first saves A's view with selected
    // A and previous null. Then A becomes the previous project, and the last persist stores B's
    // view with selected B and previous A.
    if (projectFilter != editor_->projectFilterId()) {
        // The project being left is saved under its own scope key. Its state
        // is taken now; the switch does not wait for the file to be written.
        runDetached(persistWorkspaceViewState(), QStringLiteral("workspace view state save"));
    }
    rememberPreviousProjectSelection(projectFilter);
    if (resetConversationView) {
        co_await editor_->resetSelectedConversationView();
        if (!alive || isGone()) {
            co_return;
        }
    }
    // Both change before the restore and the final save, so that save lands under the new
    // project's scope key.
    editor_->setProjectFilter(projectFilter);
    search_->setProjectFilter(projectFilter);
    if (alwaysWriteMirror && projectFilter) {
        preferences_->setString(mirrorKey(), *projectFilter);
    } else {
        writeProjectFilterMirror(projectFilter);
    }
    co_await restoreProjectViewState(projectFilter);
    if (!alive || isGone()) {
        co_return;
    }
    co_await persistWorkspaceViewState();
}

void WorkspaceProjectSwitcher::writeProjectFilterMirror(const std::optional<QString>& projectFilter)
{
    if (projectFilter) {
        preferences_->setString(mirrorKey(), *projectFilter);
    } else {
        // All projects is stored as an absent key, not as an empty text.
        preferences_->remove(mirrorKey());
    }
}

void WorkspaceProjectSwitcher::rememberPreviousProjectSelection(const std::optional<QString>& newFilter)
{
    // Call this before the editor's filter changes. Choosing the same project again keeps the
    // remembered one, which would otherwise become equal to the current. Leaving all projects
    // stores null.
    if (editor_->projectFilterId() != newFilter) {
        previousSelectedProjectId_ = editor_->projectFilterId();
    }
}

QCoro::Task<> WorkspaceProjectSwitcher::selectPreviousProject(bool fromBoard)
{
    const LifetimeToken alive = guard_.token();
    // Null stands for all projects as well as for nothing remembered. With null and project A
    // current, the call goes on to all projects; with both null it ends here.
    if (isGone() || previousSelectedProjectId_ == editor_->projectFilterId()) {
        co_return;
    }
    // A copy, because a switch may change the member while the lookup is under way.
    const std::optional<QString> previous = previousSelectedProjectId_;
    if (previous) {
        // By id alone: an archived project, or one whose delete is not synced yet, still counts.
        const std::optional<Project> row = co_await projectById(db_, *previous);
        if (!alive || isGone()) {
            co_return;
        }
        if (!row) {
            // Clears only the id that was looked up. If a switch has meanwhile remembered C, C
            // stays. Once cleared, the next call leads to all projects.
            if (previousSelectedProjectId_ == previous) {
                previousSelectedProjectId_.reset();
            }
            co_return;
        }
    }
    if (fromBoard) {
        // The switch remembers the project it leaves, so calling this twice from the board goes
        // from B to A and back to B.
        co_await setKanbanProjectFilterSelection(previous, true);
    } else {
        co_await host_->selectProjectInSidebar(previous);
    }
}

void WorkspaceProjectSwitcher::forgetPreviousProject(const QString& projectId)
{
    // Changes only the member; the stored document follows with the next persist.
    if (previousSelectedProjectId_ == projectId) {
        previousSelectedProjectId_.reset();
    }
}

// --- lifecycle -------------------------------------------------------------

SwitcherViewStateHooks::SwitcherViewStateHooks(std::unique_ptr<WorkspaceProjectSwitcher> switcher)
    : switcher_(std::move(switcher))
{
}

QCoro::Task<> SwitcherViewStateHooks::restoreProjectFilterAndInitialize()
{
    return switcher_->restoreProjectFilterAndInitialize();
}

QCoro::Task<> SwitcherViewStateHooks::persist()
{
    // Does not pass through the switch queue, so a save can start while a switch is suspended.
    return switcher_->persistWorkspaceViewState();
}

QCoro::Task<> SwitcherViewStateHooks::switchProject(std::optional<QString> projectId, bool resetConversationView)
{
    // True does not force a reset: the sidebar path resets only if the project differs when its
    // turn comes. False never resets beforehand.
    if (resetConversationView) {
        return switcher_->selectProjectFromSidebar(std::move(projectId));
    }
    return switcher_->setKanbanProjectFilterSelection(std::move(projectId), false);
}

void SwitcherViewStateHooks::forgetPreviousProject(const QString& projectId)
{
    switcher_->forgetPreviousProject(projectId);
}

void SwitcherViewStateHooks::dispose()
{
    // The switcher is ended but not destroyed; it stays allocated until the hooks go.
    switcher_->dispose();
}

}  // namespace corvane
