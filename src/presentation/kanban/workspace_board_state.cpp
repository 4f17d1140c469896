/*
 * Turns the watched task list, the project rows and the board's view state into the columns, texts
 * and menus that a board view shows. Changes of attachment, selection, projects or summaries end
 * in rebuild(), which refreshes a stale task index, matches the filters, lays out the columns and
 * emits changed(). User changes to the view state go through adopt(), which stores the new state
 * and redraws if asked. Menus run as detached coroutines that test a lifetime token after their
 * wait, since the board may have closed meanwhile; dispose() ends the guard behind those tokens.
 */
#include "presentation/kanban/workspace_board_state.h"

#include "application/services/conversation_editor_service.h"
#include "core/conversation_priority.h"
#include "core/utils/background_job.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/heap_trim.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/project_repository.h"
#include "presentation/kanban/conversation_kanban_accents.h"
#include "presentation/kanban/conversation_kanban_view_state_controller.h"
#include "presentation/screens/workspace/conversation_task_commands.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_place_controller.h"
#include "presentation/screens/workspace/workspace_project_list_model.h"
#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/widgets/anchored_dropdown_menu.h"
#include "presentation/widgets/date_group_bulk_context_menu.h"
#include "presentation/widgets/menu_placement.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QMetaObject>
#include <QtCore/QThreadPool>
#include <QtCore/QVariantMap>

#include <algorithm>

namespace corvane {

namespace {

constexpr double kColumnGap = 14;
constexpr double kMinColumnWidth = 272;
constexpr double kMaxColumnWidth = 336;
// Menu value of the option without a project id. showProjectMenuTask() turns it back into an empty
// string, which selectProject() reads as no filter.
const QString kAllProjectsValue = QStringLiteral("__all__");

QString tasksText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks"));
}

}  // namespace

int ConversationKanbanColumnListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(entries_.size());
}

QVariant ConversationKanbanColumnListModel::data(const QModelIndex& index, int role) const
{
    // Rejects an invalid, foreign or out-of-range index before its row is used as an unchecked
    // subscript.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Entry& entry = entries_[size_t(index.row())];
    switch (role) {
    case ColumnIdRole:
        return entry.id;
    case ColumnRole:
        return QVariant::fromValue(entry.column);
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationKanbanColumnListModel::roleNames() const
{
    return {{ColumnIdRole, "columnId"}, {ColumnRole, "column"}};
}

void ConversationKanbanColumnListModel::setEntries(std::vector<Entry> next)
{
    applyKeyedRows(*this, entries_, std::move(next), [](const Entry& e) { return e.id; });
}

WorkspaceBoardState::WorkspaceBoardState(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators))
{
    connect(c_.controller, &WorkspacePlaceController::attachedChanged, this, &WorkspaceBoardState::followAttachment);
    connect(c_.projects, &WorkspaceProjectListModel::projectsChanged, this, [this] {
        // The options are built from these rows, so the cache goes before rebuild() announces the
        // change and a reader asks for them again.
        projectOptions_.reset();
        rebuild();
    });
    connect(c_.navigation, &WorkspaceNavigationState::selectionChanged, this, &WorkspaceBoardState::rebuild);
    // The list is asked for before the layout shows the board, so the worker
    // reads it while the board's views are made (QML hears of a layout
    // change before any C++ slot does).
    connect(c_.navigation, &WorkspaceNavigationState::kanbanBoardOpening, this, &WorkspaceBoardState::followLayout);
    connect(c_.navigation, &WorkspaceNavigationState::layoutChanged, this, &WorkspaceBoardState::followLayout);
    if (c_.viewState) {
        // The controller has already replaced its state by now, so there is nothing to adopt:
        // redraw first, then announce that the query and the horizontal offset changed from
        // outside the view.
        connect(c_.viewState, &ConversationKanbanViewStateController::restored, this, [this] {
            rebuild();
            emit queryRestored();
            emit horizontalRestoreRequested();
        });
    }
    for (ConversationKanbanPickerController* picker : {&projectPicker_, &statusPicker_}) {
        connect(picker, &ConversationKanbanPickerController::closeRequested, this, [this] {
            if (c_.menus) {
                c_.menus->dismissCurrent();
            }
        });
    }
    rebuild();
}

WorkspaceBoardState::~WorkspaceBoardState()
{
    dispose();
}

// Does its work once; a second call, such as the destructor's after an explicit one, returns at
// the guard. The collaborators must still exist when it first runs, because the connections are
// cut through their pointers. Ending the guard first makes rebuild() and adopt() do nothing from
// here on.
void WorkspaceBoardState::dispose()
{
    if (!guard_.alive()) {
        return;
    }
    guard_.end();
    c_.controller->disconnect(this);
    c_.projects->disconnect(this);
    c_.navigation->disconnect(this);
    if (c_.viewState) {
        c_.viewState->disconnect(this);
    }
    summaries_.reset();
}

// The reference shows the live state, not a snapshot: after adopt() the same reference reads the
// new values. Copy what must survive a change.
const ConversationKanbanViewState& WorkspaceBoardState::viewState() const
{
    return c_.viewState ? c_.viewState->state() : ownViewState_;
}

// The board's own changes enter the view state here. An equal state stops at the first test, so it
// causes neither a save nor a rebuild. With a controller the state is saved after its delay;
// without one it lives in ownViewState_ as long as this object does. Pass redraw as false for
// values the view already shows, such as scroll offsets, which would otherwise redo the layout at
// each step.
void WorkspaceBoardState::adopt(const ConversationKanbanViewState& next, bool redraw)
{
    if (next == viewState() || !guard_.alive()) {
        return;
    }
    if (c_.viewState) {
        c_.viewState->update(next);
    } else {
        ownViewState_ = next;
    }
    if (redraw) {
        rebuild();
    }
}

// The editor's filter counts only while a listed project has that id; otherwise the board behaves
// as if all projects were chosen. rebuild() compares this result with the raw filter to notice a
// project that has vanished.
std::optional<QString> WorkspaceBoardState::selectedProjectId() const
{
    const auto& filter = c_.editor->projectFilterId();
    if (!filter) {
        return std::nullopt;
    }
    const auto& projects = c_.projects->rows();
    const bool listed = std::any_of(projects.begin(), projects.end(), [&](const Project& p) { return p.id == *filter; });
    return listed ? filter : std::nullopt;
}

// An empty cache means stale: changes of the project rows or the task list reset it, and the next
// reader builds it again. The returned reference is therefore good only until such a reset.
const std::vector<ConversationKanbanProjectOption>& WorkspaceBoardState::projectOptions() const
{
    if (!projectOptions_) {
        projectOptions_ = buildConversationKanbanProjectOptions(c_.projects->rows(), summaries());
    }
    return *projectOptions_;
}

QString WorkspaceBoardState::projectLabel() const
{
    if (const auto selected = selectedProjectId()) {
        for (const Project& project : c_.projects->rows()) {
            if (project.id == *selected) {
                return project.name;
            }
        }
    }
    return QStringLiteral("All projects");
}

ConversationKanbanProjectOption WorkspaceBoardState::selectedOption() const
{
    return selectedConversationKanbanProjectOption(projectOptions(), selectedProjectId());
}

// A list that is not being watched counts as loading too, so a detached board without tasks
// reports "loading" rather than "empty".
bool WorkspaceBoardState::loading() const
{
    return !c_.projects->loaded() || !summaries_ || !summaries_->hasValue();
}

// tasks_ is null before the first result and after a detachment. The static empty list lets
// callers hold a reference in those cases as well.
const std::vector<ConversationSummary>& WorkspaceBoardState::summaries() const
{
    static const std::vector<ConversationSummary> none;
    return tasks_ ? *tasks_ : none;
}

// Attaching starts the watch and asks the view to take up its horizontal offset. Detaching drops
// the watch, the index, the list and the option cache and detaches both pickers. followLayout()
// calls it as well when the board closes before a view attached; the detached branch then does the
// same cleanup.
void WorkspaceBoardState::followAttachment()
{
    if (!guard_.alive()) {
        return;
    }
    // Held until the columns let go of it too.
    ConversationKanbanTaskList retired;
    if (!c_.controller->attached()) {
        summaries_.reset();
        index_ = {};
        retired = std::move(tasks_);
        tasks_.reset();
        // Makes the next rebuild() treat the list as changed and match afresh, instead of starting
        // from a filtered_ that describes the retired list.
        indexStale_ = true;
        projectOptions_.reset();
        projectPicker_.detach();
        statusPicker_.detach();
    } else {
        watchSummaries();
        emit horizontalRestoreRequested();
    }
    rebuild();
    if (c_.controller->attached()) {
        return;
    }
    // The closed board's index and rows are freed by now, the list (unless
    // the repository keeps it) on the pool. The first opening also freed
    // the temporaries of building its views (several MB). The allocator
    // keeps all of it resident unless asked: hand the pages back, at most
    // once a minute, since the walk holds the heaps' locks for tens of
    // milliseconds and a board opened again at once would wait on them.
    const bool trim = !lastHeapTrim_.isValid() || lastHeapTrim_.elapsed() >= kHeapTrimIntervalMs;
    // The interval counts from the last trim that was scheduled, so skipped closings do not extend
    // it. With one minute, closings at 0, 30 and 70 seconds trim at 0 and at 70.
    if (trim) {
        lastHeapTrim_.start();
    }
    QThreadPool::globalInstance()->start([retired = std::move(retired), trim]() mutable {
        // The list reference has to go before the trim. Left to the lambda's destructor, the list
        // would be freed after the walk and its pages would miss it.
        retired.reset();
        if (trim) {
            returnFreedHeapMemory();
        }
    });
}

// Covers the gap in which the layout and the attachment disagree; once a view is attached,
// followAttachment() is in charge. Both the opening and the layout signal can arrive for one
// opening, and the second finds the watch already running.
void WorkspaceBoardState::followLayout()
{
    if (!guard_.alive() || c_.controller->attached()) {
        return;
    }
    if (c_.navigation->showKanbanBoard()) {
        watchSummaries();
    } else if (summaries_) {
        // Closed before a view showed it: let go as a view's detachment does.
        followAttachment();
    }
}

// Starting the watch does not rebuild by itself. The list reaches the board through the changed
// signal, or through the rebuild at the end of followAttachment() if a value is there already.
void WorkspaceBoardState::watchSummaries()
{
    // Repeated calls during one opening keep the first watch and its single connection.
    if (summaries_) {
        return;
    }
    summaries_ = c_.conversations->watchSharedConversationSummaries();
    connect(summaries_.get(), &WatchedQueryBase::changed, this, &WorkspaceBoardState::summariesChanged);
}

// The new value is not read here: rebuild() takes it from the watch when it finds the index stale.
void WorkspaceBoardState::summariesChanged()
{
    indexStale_ = true;
    projectOptions_.reset();
    rebuild();
}

// The steps depend on each other in this order: the index needs the list, the match needs the
// index, the layout needs the match, and the columns need the layout. Work whose inputs did not
// change is skipped, so calling it too often costs a layout but not a new index.
void WorkspaceBoardState::rebuild()
{
    if (!guard_.alive()) {
        return;
    }
    const ConversationKanbanViewState& state = viewState();
    const bool listChanged = indexStale_;
    // The index points into its list: the list before stays until the new
    // index, which reads it, is made, and until every column let go of it.
    ConversationKanbanTaskList before;
    if (indexStale_) {
        before = tasks_;
        // A watch without a value yet leaves tasks_ as it is, so tasks already shown stay until a
        // result replaces them.
        if (summaries_ && summaries_->hasValue()) {
            tasks_ = summaries_->value();
        }
        if (tasks_ != before || index_.size() != summaries().size()) {
            // Search texts of unchanged tasks carry over from the list before.
            index_ = ConversationKanbanTaskIndex(summaries(), std::move(index_));
            // The flag keeps a burst of list changes from queueing several passes. The queued call
            // runs from the event loop, after this rebuild has finished.
            if (!searchTextsQueued_ && !index_.hasSearchTexts()) {
                searchTextsQueued_ = true;
                QMetaObject::invokeMethod(this, &WorkspaceBoardState::prepareSomeSearchTexts, Qt::QueuedConnection);
            }
        }
        indexStale_ = false;
    }
    // Fetched after the refresh above, which may have put another list behind tasks_.
    const std::vector<ConversationSummary>& tasks = summaries();
    ConversationKanbanFilters filters{state.statusFilter(), selectedProjectId(), state.query()};
    // A change of grouping or order alone leaves the list, filters and total as they were, so the
    // earlier match is reused and only the layout is redone.
    if (listChanged || !(filters == filtered_.filters) || filtered_.totalCount != int(tasks.size())) {
        // A keystroke only scans: the texts are made once per list, between
        // frames unless a search comes before they are.
        if (filters.hasQuery()) {
            index_.prepareSearchTexts();
        }
        // The earlier result is passed on only while the list is the same; after a list change its
        // matches belong to the former one.
        filtered_ = listChanged ? ConversationKanbanFilterEngine::match(index_, filters)
                                : ConversationKanbanFilterEngine::match(index_, filters, filtered_);
    }
    board_ = ConversationKanbanOrganizer::layout(tasks, index_, &filtered_.matched, state.groupingMode(),
                                                 state.orderMode());
    rebuildColumns();
    // Given up only now that the index and the columns have moved to the new list or let go of the
    // old one.
    releaseOnPool(std::move(before));
    emit changed();

    // A filter naming a project whose row is gone falls back to all
    // projects, checked once per missing id.
    const auto& filter = c_.editor->projectFilterId();
    // Before the projects are loaded a filter would look vanished merely because its row has not
    // arrived, hence the first test.
    if (!c_.projects->loaded() || !filter || selectedProjectId() || filter == lastCheckedMissingProjectId_) {
        return;
    }
    // Noted before the task starts, because rebuild() may run again while the repository is being
    // asked and would otherwise start a second check.
    lastCheckedMissingProjectId_ = filter;
    runDetached(clearMissingProjectFilter(this, guard_.token(), c_.projectRepository, *filter),
                QStringLiteral("clear a vanished project filter"));
}

// columnStates_ owns one state per column id and keeps it when the column leaves the board;
// columns_ lists those of the current grouping. Switching from status to priority and back thus
// finds the earlier column objects again, with their connections in place, though released in
// between.
void WorkspaceBoardState::rebuildColumns()
{
    // Cards exist only while a view shows the board.
    const bool shown = c_.controller->attached() && body() == QLatin1String("columns");
    columnsShown_ = shown;
    if (!shown) {
        // A hidden board keeps no rows of cards; its columns stay listed,
        // so the views of the last columns are reused when it shows again.
        for (const auto& entry : columns_.entries()) {
            entry.column->release();
        }
        return;
    }
    const ConversationKanbanViewState& state = viewState();
    std::vector<ConversationKanbanColumnListModel::Entry> entries;
    {
        const Clock& clock = c_.clock ? *c_.clock : Clock::system();
        for (const auto& data : board_.columns) {
            auto& slot = columnStates_[data.id];
            // The connections are made only along with the object, so a reused column does not
            // report the same change twice.
            if (!slot) {
                slot = std::make_unique<ConversationKanbanColumnState>(data.id, clock);
                connect(slot.get(), &ConversationKanbanColumnState::scrollOffsetChanged, this,
                        [this](const QString& id, double offset) {
                            // No redraw: the value comes from the column itself, and a rebuild
                            // would feed it back through setInputs() while the column is still
                            // emitting.
                            adopt(viewState().withCurrentColumnScrollOffset(id, offset), false);
                        });
                connect(slot.get(), &ConversationKanbanColumnState::collapsedGroupsChanged, this,
                        [this](const QString& id, const QStringList& ids) {
                            adopt(viewState().withCurrentCollapsedGroupIds(id, ids), false);
                        });
            }
            // Offset and collapsed groups are passed again at each rebuild, not just at creation,
            // because another layout or a restore can bring different stored values for the same
            // column id.
            slot->setInputs({.tasks = tasks_,
                             .column = data,
                             .showsSectionHeaders = board_.showsSecondaryGrouping,
                             .groupingMode = state.groupingMode(),
                             .orderMode = state.orderMode(),
                             .selectedConversationId = state.lastSelectedConversationId(),
                             .initialScrollOffset = state.currentColumnScrollOffset(data.id),
                             .initialCollapsedGroupIds = state.currentCollapsedGroupIds(data.id)});
            entries.push_back({data.id, slot.get()});
        }
    }
    // The entries carry plain pointers to states owned by columnStates_. Nothing here erases from
    // that map, so a listed pointer keeps its target; code that starts erasing must unlist the
    // column first.
    columns_.setEntries(std::move(entries));
    // Columns no longer listed (another grouping) hold nothing either.
    for (auto& [id, column] : columnStates_) {
        const bool listed = std::any_of(columns_.entries().begin(), columns_.entries().end(),
                                        [&](const auto& e) { return e.column == column.get(); });
        if (!listed) {
            column->release();
        }
    }
}

// The tests go from the widest cause to the narrowest, and the first that applies wins. With 40
// tasks, 12 in scope and 0 matching the search the answer is "queryEmpty"; with 0 in scope it is
// "scopeEmpty". While a new list loads, tasks already held stay visible, since "loading" also
// requires an empty list. rebuildColumns() gives out cards only for "columns", so a new answer
// here affects it too.
QString WorkspaceBoardState::body() const
{
    if (loading() && summaries().empty()) {
        return QStringLiteral("loading");
    }
    if (filtered_.totalCount == 0) {
        return QStringLiteral("empty");
    }
    if (filtered_.scopedCount == 0) {
        return QStringLiteral("scopeEmpty");
    }
    if (filtered_.matchedCount == 0) {
        return QStringLiteral("queryEmpty");
    }
    return QStringLiteral("columns");
}

// The key changes with the layout or either count. Grouping by status in order of recent activity,
// with a board total of 12 and 12 matches, ends in ":12:12"; one task fewer in both gives
// ":11:11".
QString WorkspaceBoardState::columnsKey() const
{
    return QStringLiteral("workspaceKanbanColumns:%1:%2:%3:%4")
        .arg(groupingMode(), orderMode())
        .arg(board_.totalCount)
        .arg(filtered_.matchedCount);
}

// Reads the filters stored with the last match rather than the live view state, so the counts and
// the words describe the same result. A search matching 3 of 12 tasks in scope starts with
// "Showing 3 of 12 tasks", and without a search it starts with "12 tasks". The plural follows the
// scoped count, so one task in scope reads "1 task".
QString WorkspaceBoardState::summaryText() const
{
    const ConversationKanbanFilters& filters = filtered_.filters;
    const int scoped = filtered_.scopedCount;
    QStringList parts;
    if (filters.hasQuery()) {
        parts.append(QStringLiteral("Showing %1 of %2").arg(filtered_.matchedCount).arg(tasksText(scoped)));
    } else {
        parts.append(tasksText(scoped));
    }
    if (filters.projectId()) {
        parts.append(projectLabel());
    }
    if (filters.hasStatusFilter()) {
        parts.append(filters.statusFilter().selectionDescription());
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString WorkspaceBoardState::groupingMode() const
{
    return conversationKanbanGroupingModeName(viewState().groupingMode());
}

QString WorkspaceBoardState::orderMode() const
{
    return conversationKanbanOrderModeName(viewState().orderMode());
}

QString WorkspaceBoardState::secondaryOrderLabel() const
{
    return conversationKanbanOrderModeLabel(ConversationKanbanOrderMode::secondaryGrouping, viewState().groupingMode());
}

QString WorkspaceBoardState::statusTooltip() const
{
    return conversationKanbanStatusFilterTooltip(viewState().statusFilter());
}

QVariantList WorkspaceBoardState::statusShortcuts() const
{
    QVariantList list;
    for (const auto& shortcut : ConversationKanbanStatusFilterShortcut::options()) {
        list.append(QVariantMap{{QStringLiteral("id"), shortcut.id},
                                {QStringLiteral("label"), shortcut.label},
                                {QStringLiteral("active"), shortcut.isActive(viewState().statusFilter())}});
    }
    return list;
}

QString WorkspaceBoardState::emptyExplanation() const
{
    const bool byPriority = viewState().groupingMode() == ConversationKanbanGroupingMode::priority;
    return QStringLiteral("Once tasks exist, this board will arrange them into %1 columns and %2 sections.")
        .arg(byPriority ? QStringLiteral("priority") : QStringLiteral("status"),
             byPriority ? QStringLiteral("status") : QStringLiteral("priority"));
}

// Names only the restrictions in force: a project P with the statuses a and b selected gives
// "Nothing matches P · a, b.". The search is left out, as this text belongs to a scope that is
// empty before any search.
QString WorkspaceBoardState::scopeEmptyExplanation() const
{
    QStringList parts;
    if (selectedProjectId()) {
        parts.append(projectLabel());
    }
    if (!viewState().statusFilter().areAllSelected()) {
        parts.append(viewState().statusFilter().selectedStatuses().join(QStringLiteral(", ")));
    }
    if (parts.isEmpty()) {
        return QStringLiteral("Adjust the current filters to reveal more tasks.");
    }
    return QStringLiteral("Nothing matches ") + parts.join(QStringLiteral(" \u00B7 ")) + QLatin1Char('.');
}

QString WorkspaceBoardState::queryEmptyTitle() const
{
    return QStringLiteral("No tasks match \"") + TextNormalizer::trimmed(viewState().query()) + QLatin1Char('"');
}

// Also finds columns of another grouping, whose states stay in the map after release. A caller
// that needs a column on the board must look in columns_ as well.
ConversationKanbanColumnState* WorkspaceBoardState::column(const QString& columnId) const
{
    const auto found = columnStates_.find(columnId);
    return found == columnStates_.end() ? nullptr : found->second.get();
}

void WorkspaceBoardState::close()
{
    c_.navigation->closeKanbanBoard();
}

void WorkspaceBoardState::setQuery(const QString& text)
{
    adopt(viewState().copyWith({.query = text}), true);
}

void WorkspaceBoardState::clearSearch()
{
    if (!viewState().query().isEmpty()) {
        setQuery(QString());
        // setQuery() does not signal, so the clearing is announced here, as a restore does; the
        // text changed without being typed.
        emit queryRestored();
    }
}

// An unknown name yields no mode and is ignored. The offset is asked for after adopt(), because
// each layout keeps its own and by then the columns have been rebuilt for the new one.
void WorkspaceBoardState::setGroupingMode(const QString& name)
{
    const auto mode = conversationKanbanGroupingModeNamed(name);
    if (mode && *mode != viewState().groupingMode()) {
        adopt(viewState().copyWith({.groupingMode = *mode}), true);
        emit horizontalRestoreRequested();
    }
}

void WorkspaceBoardState::setOrderMode(const QString& name)
{
    const auto mode = conversationKanbanOrderModeNamed(name);
    if (mode && *mode != viewState().orderMode()) {
        adopt(viewState().copyWith({.orderMode = *mode}), true);
        emit horizontalRestoreRequested();
    }
}

void WorkspaceBoardState::toggleGroupingMode()
{
    // Unlike setGroupingMode(), the toggle does nothing while no view shows the board.
    if (!c_.controller->attached()) {
        return;
    }
    setGroupingMode(viewState().groupingMode() == ConversationKanbanGroupingMode::status
                        ? QStringLiteral("priority")
                        : QStringLiteral("status"));
}

void WorkspaceBoardState::toggleOrderMode()
{
    if (!c_.controller->attached()) {
        return;
    }
    setOrderMode(viewState().orderMode() == ConversationKanbanOrderMode::recentActivity
                     ? QStringLiteral("secondaryGrouping")
                     : QStringLiteral("recentActivity"));
}

void WorkspaceBoardState::setStatusFilter(const ConversationStatusFilter& filter)
{
    adopt(viewState().copyWith({.statusFilter = filter}), true);
}

void WorkspaceBoardState::showAllStatuses()
{
    setStatusFilter(ConversationStatusFilter::all());
}

void WorkspaceBoardState::toggleStatus(const QString& status)
{
    // Removing the only selected status gives the same filter: nothing happens.
    setStatusFilter(viewState().statusFilter().toggle(status));
}

void WorkspaceBoardState::applyStatusShortcut(const QString& shortcutId)
{
    if (const auto* shortcut = ConversationKanbanStatusFilterShortcut::find(shortcutId)) {
        setStatusFilter(shortcut->apply(viewState().statusFilter()));
    }
    // Reached for an unknown id too, so the menu closes either way.
    if (c_.menus) {
        c_.menus->dismissCurrent();
    }
}

// An empty id stands for all projects. Choosing the project already selected still calls
// switchProject(), with the flag telling it that the filter does not change.
void WorkspaceBoardState::selectProject(const QString& projectId)
{
    std::optional<QString> target = projectId.isEmpty() ? std::nullopt : std::optional<QString>(projectId);
    // Compared before target is moved into the call below.
    const bool changes = target != c_.editor->projectFilterId();
    runDetached(c_.navigation->switchProject(std::move(target), changes), QStringLiteral("switch project from board"));
}

void WorkspaceBoardState::setHorizontalScrollOffset(double offset)
{
    // Offsets reported without an attached view are dropped, so a view being taken down cannot
    // overwrite the stored position.
    if (c_.controller->attached()) {
        adopt(viewState().withCurrentHorizontalScrollOffset(offset), false);
    }
}

// Splits what the gaps leave evenly, then clamps. Four columns in 1400 get (1400 - 42) / 4 =
// 339.5, cut to 336; in 1000 they get 239.5, raised to 272. A count of 0 is taken as 1, which
// avoids dividing by zero.
double WorkspaceBoardState::columnWidthFor(double availableWidth, int columnCount)
{
    const int n = std::max(1, columnCount);
    return std::clamp((availableWidth - (n - 1) * kColumnGap) / n, kMinColumnWidth, kMaxColumnWidth);
}

// Exceeds the available width only when the minimum column width forces it. Four columns in 1000
// need 4 * 272 + 42 = 1130, so the content is wider than the view; in 1400 they need 1386 and the
// result stays 1400.
double WorkspaceBoardState::contentWidthFor(double availableWidth, int columnCount)
{
    const int n = std::max(1, columnCount);
    return std::max(availableWidth, n * columnWidthFor(availableWidth, n) + (n - 1) * kColumnGap);
}

QColor WorkspaceBoardState::statusAccent(StatusColorVisuals* colors, const QString& status) const
{
    return colors ? colors->visual(status).accent : StatusColorResolver().resolve(status).accent;
}

QColor WorkspaceBoardState::priorityAccent(int priority)
{
    return QColor::fromRgba(ConversationPriority::accentColorHex(priority));
}

// What a column id means depends on the grouping, so the mode goes along with it, and the callback
// supplies the colour where a status is asked for.
QColor WorkspaceBoardState::columnAccent(StatusColorVisuals* colors, const QString& columnId) const
{
    return kanbanColumnAccentColor(viewState().groupingMode(), columnId,
                                   [&](const QString& s) { return statusAccent(colors, s); });
}

QColor WorkspaceBoardState::sectionAccent(StatusColorVisuals* colors, const QString& sectionId) const
{
    return kanbanSectionAccentColor(viewState().groupingMode(), sectionId,
                                    [&](const QString& s) { return statusAccent(colors, s); });
}

// The task is recorded before the navigation starts: the redraw hands its id to the columns as the
// selected one, and the view state keeps it for the next time the board is shown.
void WorkspaceBoardState::openConversation(const QString& conversationId, bool wide)
{
    adopt(viewState().copyWith({.lastSelectedConversationId = std::optional<QString>(conversationId)}), true);
    runDetached(c_.navigation->openConversationFromKanbanTask(conversationId, wide),
                QStringLiteral("open task from board"));
}

void WorkspaceBoardState::showConversationMenu(const QString& conversationId, QPointF scenePoint)
{
    if (c_.taskCommands) {
        c_.taskCommands->showContextMenu(conversationId, scenePoint);
    }
}

void WorkspaceBoardState::showColumnBulkMenu(const QString& columnId, QPointF scenePoint)
{
    runDetached(showColumnBulkMenuTask(columnId, scenePoint), QStringLiteral("board column menu"));
}

// The id is a value because the coroutine outlives the call that started it. The column is looked
// up by id again after the wait, and must be both listed and shown, before the choice is applied.
QCoro::Task<> WorkspaceBoardState::showColumnBulkMenuTask(QString columnId, QPointF scenePoint)
{
    ConversationKanbanColumnState* target = column(columnId);
    const auto config = target ? target->bulkMenuConfig() : std::nullopt;
    if (!config || !c_.menus) {
        co_return;
    }
    // Taken before the wait, so the code after it can tell whether this object still exists before
    // reading a member.
    const LifetimeToken alive = guard_.token();
    const DateGroupBulkMenuLabels labels{config->expandLabel, config->collapseLabel};
    const auto choice =
        co_await showDateGroupBulkContextMenu(c_.menus, config->itemKeyPrefix, config->menuKey, scenePoint, labels);
    // The column may have left the board while the menu was open.
    if (!alive || !choice || !c_.controller->attached()) {
        co_return;
    }
    ConversationKanbanColumnState* still = column(columnId);
    const bool shown = std::any_of(columns_.entries().begin(), columns_.entries().end(),
                                   [&](const auto& e) { return e.column == still; });
    if (!still || !shown || !columnsShown_) {
        co_return;
    }
    const bool collapse = *choice == DateGroupBulkMenuSelection::collapseAll;
    // config is the one the menu was opened with, so the choice goes to the kind of groups its
    // labels named, even if the column has changed since.
    if (config->kind == ConversationKanbanBulkMenuConfig::Kind::doneDates) {
        collapse ? still->collapseAllDateGroups() : still->expandAllDateGroups();
    } else {
        collapse ? still->collapseAllSectionGroups() : still->expandAllSectionGroups();
    }
}

void WorkspaceBoardState::collapseAllGroups()
{
    if (!columnsShown_) {
        return;
    }
    // A column's change of groups reaches adopt() without a redraw, so columns_ is not replaced
    // while this loop walks it. Released columns of another grouping are not touched.
    for (const auto& entry : columns_.entries()) {
        entry.column->setAllGroupsCollapsed(true);
    }
}

void WorkspaceBoardState::expandAllGroups()
{
    if (!columnsShown_) {
        return;
    }
    for (const auto& entry : columns_.entries()) {
        entry.column->setAllGroupsCollapsed(false);
    }
}

void WorkspaceBoardState::toggleProjectMenu()
{
    // A pending open passes as well, so the toggle still reaches the picker before a view has
    // attached.
    if (c_.controller->attached() || projectPicker_.hasPendingOpen()) {
        projectPicker_.toggleMenu();
    }
}

void WorkspaceBoardState::toggleStatusFilterMenu()
{
    if (c_.controller->attached() || statusPicker_.hasPendingOpen()) {
        statusPicker_.toggleMenu();
    }
}

void WorkspaceBoardState::focusSearchField()
{
    if (c_.controller->attached()) {
        emit searchFocusRequested();
    }
}

void WorkspaceBoardState::setSearchFieldFocused(bool focused)
{
    c_.controller->setSearchFieldFocused(focused);
}

bool WorkspaceBoardState::isSearchFieldFocused() const
{
    return c_.controller->isSearchFieldFocused();
}

void WorkspaceBoardState::showProjectMenu(QRectF anchor, QQmlComponent* row)
{
    runDetached(showProjectMenuTask(anchor, row), QStringLiteral("board project menu"));
}

// Opens the menu and waits for the choice. A dismissal gives none and leaves the project as it is,
// but the picker is still marked closed.
QCoro::Task<> WorkspaceBoardState::showProjectMenuTask(QRectF anchor, QQmlComponent* row)
{
    if (!c_.menus || !c_.controller->attached()) {
        co_return;
    }
    const LifetimeToken alive = guard_.token();
    const std::optional<QString> selected = selectedProjectId();
    QList<AnchoredDropdownMenuEntry> entries;
    // The options are copied into entries before the wait, because the cache behind
    // projectOptions() can be reset while the menu is open.
    for (const auto& option : projectOptions()) {
        const QString value = option.projectId.value_or(kAllProjectsValue);
        const bool isSelected = option.projectId == selected;
        // Total first, then active: 12 tasks of which 3 are active give " (12/3)". The option for
        // all projects shows no counts.
        const QString counts =
            option.projectId ? QStringLiteral(" (%1/%2)").arg(option.totalCount).arg(option.activeCount) : QString();
        entries.append({.value = value,
                        .label = option.name,
                        .key = QStringLiteral("workspaceKanbanProjectMenuItem-") + value,
                        .data = {{QStringLiteral("name"), option.name},
                                 {QStringLiteral("counts"), counts},
                                 {QStringLiteral("selected"), isSelected}}});
    }
    AnchoredDropdownMenuOptions options;
    options.dismissShortcutActivators = {QKeyCombination(Qt::ControlModifier, Qt::Key_5),
                                         QKeyCombination(Qt::MetaModifier, Qt::Key_5)};
    options.menuKey = QStringLiteral("workspaceKanbanProjectMenu");
    options.menuWidth = 260;
    options.rowDelegate = row;
    const QString label = QStringLiteral("Kanban project menu");
    const QVariant selectedValue = selected.value_or(kAllProjectsValue);
    projectPicker_.setMenuOpen(true);
    const auto choice = co_await showAnchoredDropdownMenu(c_.menus, anchor, label, selectedValue, entries, options);
    if (!alive) {
        co_return;
    }
    projectPicker_.setMenuOpen(false);
    if (choice) {
        const QString value = choice->toString();
        selectProject(value == kAllProjectsValue ? QString() : value);
    }
}

// The font is turned into a height here, so the coroutine need not hold a reference to it across
// its wait. The focus flag is set before the task starts and is thus current when the surface
// opens.
void WorkspaceBoardState::showStatusMenu(QRectF anchor, const QFont& chipFont, bool focusFirstOption,
                                         QQmlComponent* content)
{
    statusMenuFocusFirst_ = focusFirstOption;
    runDetached(showStatusMenuTask(anchor, conversationStatusFilterShortcutSectionHeight(chipFont), content),
                QStringLiteral("board status menu"));
}

QCoro::Task<> WorkspaceBoardState::showStatusMenuTask(QRectF anchor, double chipSectionHeight, QQmlComponent* content)
{
    if (!c_.menus || !content || !c_.controller->attached()) {
        co_return;
    }
    const LifetimeToken alive = guard_.token();
    // The card sits where conversationKanbanStatusMenuRect says: the same
    // right-aligned placement as every dropdown, at this height.
    const double height = conversationKanbanStatusMenuRect({1e6, 1e6}, anchor, chipSectionHeight).height();
    statusPicker_.setMenuOpen(true);
    const QString label = QStringLiteral("Task status filter menu");
    const QString menuKey = QStringLiteral("workspaceKanbanStatusMenu");
    // Nothing is taken from the result: the filter changes through the status methods while the
    // surface is open, and the wait only serves to mark the picker closed afterwards.
    co_await showAnchoredDropdownSurface(c_.menus, anchor, label, content, menuKey, kMenuWidth, height);
    if (alive) {
        statusPicker_.setMenuOpen(false);
    }
}

void WorkspaceBoardState::prepareSomeSearchTexts()
{
    // Cleared first, so that this slice or a later rebuild() can queue the next one. A search may
    // have made the texts since this call was queued, in which case nothing is left to do.
    searchTextsQueued_ = false;
    if (!guard_.alive() || index_.hasSearchTexts()) {
        return;
    }
    // A few milliseconds at a time: a frame or a keystroke waits for one
    // such slice at most. Made here rather than on a pool thread, whose
    // memory arena would keep the freed texts of every list it made.
    constexpr qint64 kSliceNs = 3'000'000;
    QElapsedTimer slice;
    slice.start();
    // The clock is read after each batch of 64, so a slice overruns its 3 ms by one batch at most.
    // The loop ends by itself when a call returns 0.
    while (index_.prepareSearchTexts(64) > 0) {
        if (slice.nsecsElapsed() >= kSliceNs) {
            // The rest waits for another turn of the event loop. If the list changes before then,
            // the next slice works on the index that is current at that time.
            searchTextsQueued_ = true;
            QMetaObject::invokeMethod(this, &WorkspaceBoardState::prepareSomeSearchTexts, Qt::QueuedConnection);
            return;
        }
    }
}

// Asks the repository before clearing, since a project can be absent from the rows and still
// exist; its filter is then kept. self is passed explicitly and may be gone after each wait, so
// alive is tested before it is used.
QCoro::Task<> WorkspaceBoardState::clearMissingProjectFilter(WorkspaceBoardState* self, LifetimeToken alive,
                                                             ProjectRepository* projects, QString missing)
{
    const std::optional<Project> found = co_await projects->getById(missing);
    // The wait leaves time for another choice, so the filter must still name the missing id. When
    // the project is found, the id stays remembered and later rebuilds do not ask again.
    if (!alive || self->lastCheckedMissingProjectId_ != missing || found
        || self->c_.editor->projectFilterId() != missing) {
        co_return;
    }
    // Forgotten only once the switch landed, so that the refreshes it
    // causes meanwhile do not check (and clear) the same id again.
    co_await self->c_.navigation->switchProject(std::nullopt, false);
    if (alive) {
        self->lastCheckedMissingProjectId_.reset();
    }
}

}  // namespace corvane
