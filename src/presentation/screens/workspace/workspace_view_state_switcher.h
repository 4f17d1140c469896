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
//   lifecycle:  the screen calls persistWorkspaceViewState() when the
//               application becomes inactive, paused or detached (closing
//               the window = detached).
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
#include "core/utils/lifetime_guard.h"
#include "core/utils/serial_queue.h"
#include "presentation/screens/workspace/workspace_view_state.h"
#include "presentation/screens/workspace/workspace_view_state_store.h"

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

// Restoring, switching and persisting the workspace's view: the switcher
// below through SwitcherViewStateHooks, or a test's own.
class WorkspaceViewStateHooks {
public:
    virtual ~WorkspaceViewStateHooks() = default;
    // The start-up restore: project filter and view, then the editor's start.
    virtual QCoro::Task<> restoreProjectFilterAndInitialize() = 0;
    // Writes the view state now.
    virtual QCoro::Task<> persist() = 0;
    // The one project-switching procedure.
    virtual QCoro::Task<> switchProject(std::optional<QString> projectId, bool resetConversationView) = 0;
    // A deleted project is no longer offered as the previous one.
    virtual void forgetPreviousProject(const QString& projectId) {}
    // A pending save is dropped, not written.
    virtual void dispose() {}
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

    // Cancels a pending save; every later step ends without touching a service.
    void dispose();
    bool isDisposed() const { return !guard_.alive(); }

private:
    bool isGone() const { return !guard_.alive() || !host_->isWorkspaceMounted(); }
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
    LifetimeGuard guard_;
};

// The stored per-project view: the switcher restores, switches and writes it.
class SwitcherViewStateHooks final : public WorkspaceViewStateHooks {
public:
    explicit SwitcherViewStateHooks(std::unique_ptr<WorkspaceProjectSwitcher> switcher);
    WorkspaceProjectSwitcher* switcher() { return switcher_.get(); }
    QCoro::Task<> restoreProjectFilterAndInitialize() override;
    QCoro::Task<> persist() override;
    QCoro::Task<> switchProject(std::optional<QString> projectId, bool resetConversationView) override;
    void forgetPreviousProject(const QString& projectId) override;
    void dispose() override;

private:
    std::unique_ptr<WorkspaceProjectSwitcher> switcher_;
};

}  // namespace corvane
