// Keeps the per-project view of the workspace across project switches and
// restarts, and runs the one procedure by which the current project changes.
//
// How the workspace screen uses it
// --------------------------------
// The screen owns one WorkspaceProjectSwitcher for its whole life and
// implements WorkspaceViewStateHost (its layout flags, the sidebar and pane
// handles, the quick-search focus, the sidebar's own project switch).
//
//   start:      runDetached(switcher.restoreProjectFilterAndInitialize())
//               once, when the screen is first shown; it sets the editor's
//               project filter, initialises the editor, restores the view of
//               that project and writes the document.
//   switches:   board:     setKanbanProjectFilterSelection(filter, reset)
//               sidebar:   selectProjectFromSidebar(filter)
//               drawer:    setWorkspaceProjectFilterSelection(projectId)
//                          (after deleting the selected project, board closed)
//               command:   selectPreviousProject(fromBoard)
//   lifecycle:  didChangeAppLifecycleState(state): inactive, paused and
//               detached write the document (closing the window = detached).
//   project deleted: forgetPreviousProject(projectId).
//   teardown:   dispose() before the services go; later awaits end silently.
//
// The document is written only at these moments: the end of the start-up
// restore, before (when the project really changes) and after every switch,
// and the three lifecycle states. Scrolling, typing or selecting never
// write it. Switches (and the start-up) run one after another in the order
// they were asked for, so each keeps its step order.
#pragma once

#include "application/services/conversation_editor_service.h"
#include "core/utils/serial_queue.h"
#include "presentation/screens/workspace_view_state.h"
#include "presentation/screens/workspace_view_state_store.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace corvane {

class AppDatabase;
class PreferencesStore;
class TimerFactory;
class WorkspaceQuickSearchService;
class WorkspaceSearchService;

// The three layout flags of the screen kept per project.
struct WorkspaceLayoutFlags {
    bool mobileShowsWorkspace = false;
    bool mobileShowsWorkspaceBeforeKanban = false;
    bool showKanbanBoard = false;
    bool operator==(const WorkspaceLayoutFlags&) const = default;
};

// What the switcher needs of the workspace screen.
class WorkspaceViewStateHost {
public:
    virtual ~WorkspaceViewStateHost() = default;
    // False once the screen is going away: restores then apply nothing.
    virtual bool isWorkspaceMounted() const = 0;
    virtual WorkspaceLayoutFlags workspaceLayoutFlags() const = 0;
    // Sets all three in one change.
    virtual void applyWorkspaceLayoutFlags(const WorkspaceLayoutFlags& flags) = 0;
    // The sidebar's list offset, badge flag and both quick-action modes; the
    // last known state while no sidebar view is attached.
    virtual WorkspaceSidebarViewState captureSidebarViewState() = 0;
    // Applied now, or kept until a sidebar view attaches.
    virtual void restoreSidebarViewState(const WorkspaceSidebarViewState& state) = 0;
    // The pane's state with the given selection; the last known state while
    // no pane view is attached.
    virtual WorkspacePaneViewState capturePaneViewState(const std::optional<QString>& conversationId,
                                                        const std::optional<QString>& dialogId) = 0;
    virtual void restorePaneViewState(const WorkspacePaneViewState& state) = 0;
    virtual void focusQuickSearchField() = 0;
    // The sidebar's project switch (it resets the selection when the project
    // changes). A sidebar without a switch of its own answers with
    // `co_await switcher.selectProjectFromSidebar(projectFilter)`.
    virtual QCoro::Task<> selectProjectInSidebar(std::optional<QString> projectFilter) = 0;
};

class WorkspaceProjectSwitcher : public QObject {
    Q_OBJECT
public:
    // Mirror of the current project filter, read by the sidebar too.
    static constexpr const char* selectedProjectFilterKey = "workspace.selectedProjectFilter";

    struct Collaborators {
        ConversationEditorService* editor = nullptr;
        WorkspaceSearchService* search = nullptr;
        WorkspaceQuickSearchService* quickSearch = nullptr;
        PreferencesStore* preferences = nullptr;
        AppDatabase* db = nullptr;
        TimerFactory* timers = nullptr;
        WorkspaceViewStateHost* host = nullptr;
    };

    // Everything given must outlive the switcher (or dispose() it first).
    explicit WorkspaceProjectSwitcher(Collaborators collaborators, QObject* parent = nullptr);
    ~WorkspaceProjectSwitcher() override;

    WorkspaceViewStateController& viewStateController() { return controller_; }
    const std::optional<QString>& previousSelectedProjectId() const { return previousSelectedProjectId_; }

    // --- capture, persist, restore -------------------------------------------
    WorkspaceProjectViewState captureCurrentProjectViewState();
    // Writes the current project's view into the document at once; nothing
    // before the editor is initialised. A failed write is logged, never
    // thrown: a full disk must not stop a project switch.
    QCoro::Task<> persistWorkspaceViewState();
    // Applies the stored view of the project filter; a filter never stored
    // leaves everything as it is.
    QCoro::Task<> restoreProjectViewState(std::optional<QString> projectFilter);

    // --- start-up ------------------------------------------------------------
    QCoro::Task<> restoreProjectFilterAndInitialize();
    // The filter the start-up asks the editor for (the editor drops a filter
    // whose project no longer exists).
    std::optional<QString> resolvedStartupProjectFilter() const;

    // --- switches ------------------------------------------------------------
    QCoro::Task<> setKanbanProjectFilterSelection(std::optional<QString> projectFilter,
                                                  bool resetConversationView = false);
    QCoro::Task<> setWorkspaceProjectFilterSelection(QString projectId);
    // The board route, resetting the selection when the project changes.
    QCoro::Task<> selectProjectFromSidebar(std::optional<QString> projectFilter);
    // Remembers the filter being left when newFilter differs from it.
    void rememberPreviousProjectSelection(const std::optional<QString>& newFilter);
    // Toggles between the last two project filters ("all projects" counts as
    // one); a previous project whose row is gone is forgotten.
    QCoro::Task<> selectPreviousProject(bool fromBoard);
    // After a project was deleted: it is no longer offered as the previous one.
    void forgetPreviousProject(const QString& projectId);

    // --- lifecycle -----------------------------------------------------------
    // inactive, paused and detached write the document (not awaited).
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Cancels a pending save; every later step ends without touching a service.
    void dispose();
    bool isDisposed() const { return disposed_; }

private:
    bool isGone() const { return disposed_ || !host_->isWorkspaceMounted(); }
    QCoro::Task<> runQueued(std::function<QCoro::Task<>()> job);
    QCoro::Task<> switchProject(std::optional<QString> projectFilter, bool resetConversationView,
                                bool alwaysWriteMirror);
    QCoro::Task<> restorePaneSelection(std::optional<QString> projectFilter, WorkspacePaneViewState pane);
    QCoro::Task<> startUp();
    void writeProjectFilterMirror(const std::optional<QString>& projectFilter);

    ConversationEditorService* editor_;
    WorkspaceSearchService* search_;
    WorkspaceQuickSearchService* quickSearch_;
    PreferencesStore* preferences_;
    AppDatabase* db_;
    WorkspaceViewStateHost* host_;
    SharedPreferencesWorkspaceViewPreferencesStore store_;
    WorkspaceViewStateController controller_;
    std::optional<QString> previousSelectedProjectId_;
    SerialQueue switches_;
    bool disposed_ = false;
};

}  // namespace corvane
