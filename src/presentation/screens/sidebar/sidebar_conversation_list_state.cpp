/*
 * Turns the delivered task records into the sidebar list's rows and decides where that list is
 * scrolled. Records, filters and grouping mode give ordered_, a list of plain pointers into
 * records_; from it come the entries, then the rows in model_, of which window_ holds those near
 * the viewport. A change goes either through compose(), which orders and groups everything again,
 * or through a narrower path that patches rows; orderedFrom_ names the record list ordered_ points
 * into, and the narrow paths check it first. Scroll wishes wait in pendingReveal_ or
 * pendingOffset_ and are carried out after a frame, once rows and viewport exist. Callbacks and
 * coroutines that run later hold a token of guard_ and stop when it has ended, and a raised
 * generation_ voids the scroll callbacks scheduled before it.
 */
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"

#include "application/services/conversation_editor_service.h"
#include "application/services/workspace_search_service.h"
#include "core/utils/background_job.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_normalizer.h"
#include "core/utils/time_utils.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_metrics.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_model.h"
#include "presentation/screens/sidebar/sidebar_quick_action_controller.h"
#include "presentation/screens/workspace/conversation_task_commands.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_preferences.h"
#include "presentation/screens/workspace/workspace_project_list_model.h"
#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/date_group_bulk_context_menu.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>

namespace corvane {

namespace {

const QString kDone = QStringLiteral("DONE");

// Without a theme state the metrics come from the vibing theme, so rows can still be measured.
const AppThemeData& themeData(AppThemeState* theme)
{
    return theme ? theme->theme() : AppThemeCatalog::of(AppThemeId::vibing).themeData;
}

// The marks of one entry (a task's title or its preview), in the order the service lists its
// matches. Hidden quick search gives none, which is how a row that had marks loses them.
QList<TextMatchHighlight> entryHighlights(const WorkspaceQuickSearchService* quickSearch, const QString& entryId)
{
    if (!quickSearch || !quickSearch->isVisible()) {
        return {};
    }
    const QList<WorkspaceQuickSearchEntryMatch> matches = quickSearch->entryMatches(entryId);
    if (matches.isEmpty()) {
        return {};
    }
    // Read once for the entry: the mark whose global index equals the current match's becomes the
    // active one, and without a current match no mark is active.
    const std::optional<WorkspaceQuickSearchMatch> current = quickSearch->currentMatch();
    QList<TextMatchHighlight> highlights;
    for (const WorkspaceQuickSearchEntryMatch& match : matches) {
        highlights.append({match.range, current && current->globalIndex == match.globalIndex, match.isModified});
    }
    return highlights;
}

// The tasks whose card (title or preview) holds a quick-search match.
QSet<QString> conversationsWithCardMatches(const WorkspaceQuickSearchService* quickSearch)
{
    QSet<QString> ids;
    // A search without a query or with an error counts as no matches, so
    // updateQuickSearchHighlights() then clears the rows that were marked before.
    if (!quickSearch || !quickSearch->isVisible() || !quickSearch->hasQuery() || quickSearch->errorText()) {
        return ids;
    }
    for (const WorkspaceQuickSearchMatch& match : quickSearch->matches()) {
        if (match.target == WorkspaceQuickSearchTarget::conversationCardTitle
            || match.target == WorkspaceQuickSearchTarget::conversationCardPreview) {
            // A set, because a task with matches in both title and preview is to be handled once.
            ids.insert(match.conversationId);
        }
    }
    return ids;
}

}  // namespace

// Wires each collaborator that is present; a missing one leaves its default behaviour in place.
// The values seen so far are read before the matching signal is connected, so a first signal that
// changes none of them starts no build.
SidebarConversationListState::SidebarConversationListState(Collaborators collaborators, QObject* parent)
    : QObject(parent),
      c_(std::move(collaborators)),
      frames_(c_.timers ? *c_.timers : TimerFactory::system()),
      metrics_(std::make_unique<SidebarTileLayoutMetrics>(
          SidebarTileLayoutMetrics::fromTheme(themeData(c_.theme), c_.clock ? c_.clock : &Clock::system())))
{
    // The measuring function keeps a plain pointer to the metrics, so they are made before the
    // model and the object must stay at its address as long as the model measures.
    model_ = std::make_unique<SidebarConversationListModel>(
        [metrics = metrics_.get()](const SidebarConversationListRow& row, bool first,
                                   const ConversationListEntry* previous, double width) {
            return metrics->measure(row, first, previous, width);
        });
    window_ = std::make_unique<SidebarConversationListWindowModel>(*model_);
    statusColorVisuals_ = std::make_unique<StatusColorVisuals>();
    statusColorVisuals_->setController(c_.statusColors);
    connect(model_.get(), &SidebarConversationListModel::layoutChanged, this,
            &SidebarConversationListState::layoutChanged);
    connect(window_.get(), &SidebarConversationListWindowModel::rowsArrived, this,
            &SidebarConversationListState::watchSummariesInView);
    // Rows leaving can empty the window of tasks, and then the watch on their summaries is ended.
    connect(window_.get(), &QAbstractItemModel::rowsRemoved, this, &SidebarConversationListState::watchSummariesInView);
    // Rows scrolled into view get their relative times as of now (a partial
    // refresh leaves rows out of view as they were); after the window's own
    // change, not inside it.
    connect(window_.get(), &SidebarConversationListWindowModel::rowsArrived, this,
            &SidebarConversationListState::refreshActivityLabelsInView, Qt::QueuedConnection);

    if (c_.theme) {
        // The new metrics are assigned into the existing object because the model's measuring
        // function points at it. Styles are announced before the rows are measured again, so
        // listeners can take the new styles before the new extents arrive.
        connect(c_.theme, &AppThemeState::changed, this, [this] {
            *metrics_ = SidebarTileLayoutMetrics::fromTheme(themeData(c_.theme), c_.clock ? c_.clock : &Clock::system());
            emit stylesChanged();
            model_->remeasure();
        });
    }
    if (c_.editor) {
        seenSelection_ = c_.editor->selectedConversationId();
        seenProjectFilter_ = c_.editor->projectFilterId();
        seenRevealSignal_ = c_.editor->revealSignal();
        connect(c_.editor, &ConversationEditorService::changed, this, &SidebarConversationListState::onEditorChanged);
    }
    if (c_.search) {
        seenHasQuery_ = c_.search->hasQuery();
        seenStatuses_ = c_.search->conversationStatusFilter().selectedStatuses();
        connect(c_.search, &WorkspaceSearchService::changed, this, &SidebarConversationListState::onSearchChanged);
    }
    if (c_.quickSearch) {
        connect(c_.quickSearch, &WorkspaceQuickSearchService::changed, this,
                &SidebarConversationListState::onQuickSearchChanged);
    }
    if (c_.preferences) {
        // The rows carry preference values (previews, separators), so a changed preference needs a
        // full build.
        connect(c_.preferences, &WorkspacePreferences::changed, this, [this] {
            emit settingsChanged();
            compose();
        });
    }
    if (c_.projects) {
        connect(c_.projects, &WorkspaceProjectListModel::projectsChanged, this, &SidebarConversationListState::compose);
    }
    if (c_.conversations) {
        // The records reach this object only through this watch; until its first delivery
        // recordsArrived_ is false and the offset restore waits.
        watch_ = c_.conversations->watchConversationListOrder(&reduceSidebarConversationListOrderRecords);
        connect(watch_.get(), &WatchedQueryBase::changed, this, [this] { onRecords(watch_->value()); });
    }
    // Quick search may already be open at this point, and its next signal could be long in coming.
    // This starts the watch of its cards; without rows the highlight part returns early.
    onQuickSearchChanged();
}

// Ending the guard turns its tokens false, so frame callbacks and coroutines still waiting return
// before they touch a member.
SidebarConversationListState::~SidebarConversationListState()
{
    guard_.end();
}

// Detaches the object while it still exists. The guard ends first, which makes compose() and the
// delayed callbacks return at once, and the sources are disconnected before the quick-search scope
// is cleared, so a signal from that call does not come back here.
void SidebarConversationListState::dispose()
{
    guard_.end();
    watch_.reset();
    summariesWatch_.reset();
    scopeCardsWatch_.reset();
    for (QObject* source : std::initializer_list<QObject*>{c_.editor, c_.search, c_.quickSearch, c_.preferences,
                                                           c_.projects, c_.theme}) {
        if (source) {
            // Cuts only the connections that end in this object, the lambdas with it as context
            // included; other listeners of the source keep theirs.
            source->disconnect(this);
        }
    }
    if (c_.quickSearch) {
        c_.quickSearch->clearSidebarScope(false);
    }
    pendingReveal_.reset();
    pendingOffset_.reset();
}

// --- properties ------------------------------------------------------------------

double SidebarConversationListState::totalExtent() const
{
    return model_->totalExtent();
}

QVariantMap SidebarConversationListState::tileStyles() const
{
    return metrics_->tileStyles();
}

// Where the rows begin in content coordinates. The model's tops count from the first row, so a row
// at top 100 under a header of 40 lies at 140 + kInset, and an offset must have this value taken
// off before the model or the window can use it.
double SidebarConversationListState::listTop() const
{
    return headerExtent_ + kInset;
}

// The inset is counted above and below the rows. With no rows, or with search results in their
// place, only the header remains.
double SidebarConversationListState::contentHeight() const
{
    if (isEmpty() || showingSearchResults_) {
        return headerExtent_;
    }
    return listTop() + model_->totalExtent() + kInset;
}

// The furthest scroll position: content of 900 in a view of 600 gives 300, content of 400 gives 0.
// The floor at 0 also keeps the clamp in the offset restore valid, whose lower bound must not
// exceed its upper one.
double SidebarConversationListState::maxOffset() const
{
    return std::max(0.0, contentHeight() - height_);
}

// Counts the task rows present; the tasks of a collapsed group have no row and are not counted.
int SidebarConversationListState::taskCount() const
{
    const SidebarConversationListRows& rows = model_->rows();
    return int(std::count_if(rows.begin(), rows.end(), [](const SidebarConversationListRow& row) {
        return row.entry.kind == ConversationListEntry::Kind::task;
    }));
}

bool SidebarConversationListState::isEmpty() const
{
    return model_->rows().empty();
}

// Title, icon and hint hang together: the title's exact wording chooses the icon, and the icon's
// name chooses the hint. Rewording the title means changing this comparison too.
QString SidebarConversationListState::emptyIcon() const
{
    return emptyTitle() == QStringLiteral("No tasks yet") ? QStringLiteral("tasks") : QStringLiteral("filter");
}

QString SidebarConversationListState::emptyTitle() const
{
    const ConversationStatusFilter filter =
        c_.search ? c_.search->conversationStatusFilter() : ConversationStatusFilter::all();
    // projectScopedCount_ is taken before the status filter, so 0 means the project has no tasks
    // at all and the filter is not the reason for the empty list.
    if (filter.areAllSelected() || projectScopedCount_ == 0) {
        return QStringLiteral("No tasks yet");
    }
    // A single chosen status is named: DONE alone gives "No DONE tasks".
    if (filter.selectedStatuses().size() == 1) {
        return QStringLiteral("No ") + filter.selectedStatuses().front() + QStringLiteral(" tasks");
    }
    return QStringLiteral("No tasks match the selected statuses");
}

QString SidebarConversationListState::emptyHint() const
{
    if (emptyIcon() == QStringLiteral("tasks")) {
        return QStringLiteral("Start a compact workspace and the corvane will keep every draft in SQLite.");
    }
    return QStringLiteral("Show all statuses to reveal the rest of the list.");
}

bool SidebarConversationListState::headerPinned() const
{
    return !c_.preferences || c_.preferences->pinSidebarHeader();
}

// The height a pinned header gets. From kPinnedHeaderScrollsBelow upwards it is the natural
// height; in a lower sidebar at most half of the shared height, so with 400 shared a natural 300
// becomes 200 and a natural 120 stays 120. Negative heights count as 0.
double SidebarConversationListState::pinnedHeaderExtent(double naturalHeight, double sidebarHeight,
                                                        double sharedHeight)
{
    const double natural = std::max(0.0, naturalHeight);
    if (sidebarHeight >= kPinnedHeaderScrollsBelow) {
        return natural;
    }
    return std::min(natural, std::max(0.0, sharedHeight) / 2);
}

bool SidebarConversationListState::pullToSyncEnabled() const
{
    return narrow_ && bool(c_.syncNow);
}

void SidebarConversationListState::setShowConversationPriorityBadges(bool show)
{
    if (show == showPriorityBadges_) {
        return;
    }
    showPriorityBadges_ = show;
    emit settingsChanged();
    // Each row holds a copy of this flag from makeRow(), so the rows must be made again to follow
    // it.
    compose();
}

QString SidebarConversationListState::selectedConversationId() const
{
    return c_.editor ? c_.editor->selectedConversationId().value_or(QString()) : QString();
}

void SidebarConversationListState::setNarrowLayout(bool narrow)
{
    if (narrow == narrow_) {
        return;
    }
    // No row depends on the narrow layout, so the signal is enough and nothing is built.
    narrow_ = narrow;
    emit settingsChanged();
}

// --- the list's build ------------------------------------------------------------

const QStringList& SidebarConversationListState::doneDayKeys() const
{
    // Made on the first request and kept. The keys derive from ordered_, so whatever replaces
    // ordered_ has to reset them as well, or the menu would work on days of an earlier list.
    if (!doneDayKeys_) {
        doneDayKeys_ = doneDayKeysForBulkMenu(ordered_, currentMode(), days_);
    }
    return *doneDayKeys_;
}

// Takes a delivery, tries to patch the rows and falls back to a full build. A delivery without
// records is dropped, so records_ goes on pointing at a list, which compose() dereferences.
void SidebarConversationListState::onRecords(const ConversationListOrderDelivery& delivery)
{
    // Repeats are dropped on the worker: a delivery is a changed list.
    if (!delivery.records || (recordsArrived_ && delivery.records == records_)) {
        return;
    }
    // The old list must live until the build is over: ordered_ still holds plain pointers into it,
    // and composeChanges() finds a record's index by its distance from the start of that list.
    std::shared_ptr<const ConversationRecords> previous = std::move(records_);
    records_ = delivery.records;
    const bool first = !recordsArrived_;
    recordsArrived_ = true;
    emit recordsChanged(delivery);
    // composeChanges() leaves the rows and ordered_ untouched when it returns false, so the full
    // build can start from there. The first delivery has no earlier rows to patch.
    if (first || !composeChanges(delivery, previous)) {
        compose();
    }
    // Freeing 10,000 records takes milliseconds: the last holder of the old
    // list (the rows moved to the new one) lets go of it off this thread.
    releaseOnPool(std::move(previous));
}

// The editor has one signal for many changes, so the three values this list depends on are
// compared with those last seen and the rest is ignored.
void SidebarConversationListState::onEditorChanged()
{
    const auto& selection = c_.editor->selectedConversationId();
    const auto& project = c_.editor->projectFilterId();
    const auto& signal = c_.editor->revealSignal();
    if (selection == seenSelection_ && project == seenProjectFilter_ && signal == seenRevealSignal_) {
        return;
    }
    const bool selectionChangedNow = selection != seenSelection_;
    const bool projectChanged = project != seenProjectFilter_;
    // Stored before any signal goes out, so a listener that changes the editor in turn is compared
    // with the new values.
    seenSelection_ = selection;
    seenProjectFilter_ = project;
    seenRevealSignal_ = signal;
    if (selectionChangedNow) {
        emit selectionChanged();
    }
    // A new selection or an autosave's bump moves no row: the rows' selected
    // marks and the trackers follow without a build.
    if (projectChanged || showingSearchResults_ || !recordsArrived_ || orderedFrom_ != records_.get()) {
        compose();
        return;
    }
    if (!guard_.alive()) {
        return;
    }
    if (selectionChangedNow) {
        model_->setSelectedConversation(selection.value_or(QString()));
    }
    // The trackers run first because they may set a reveal; the steps after them then open a
    // collapsed group for it and schedule the scrolling.
    updateRevealTrackers();
    resolvePendingRevealVisibility();
    schedulePendingReveal();
    scheduleOffsetRestore();
}

// Only whether there is a query counts, not its text: going from "a" to "ab" leaves hasQuery()
// true and builds nothing, since the results are not rows of this list.
void SidebarConversationListState::onSearchChanged()
{
    const bool hasQuery = c_.search->hasQuery();
    const QStringList statuses = c_.search->conversationStatusFilter().selectedStatuses();
    if (hasQuery == seenHasQuery_ && statuses == seenStatuses_) {
        return;
    }
    seenHasQuery_ = hasQuery;
    seenStatuses_ = statuses;
    compose();
}

void SidebarConversationListState::refresh()
{
    compose();
}

// The grouping as it is set right now. Compared with composedMode_, it tells whether the rows on
// hand still fit.
ConversationListMode SidebarConversationListState::currentMode() const
{
    ConversationListMode mode;
    if (c_.quickActions) {
        mode.statusGrouping = c_.quickActions->isStatusGroupingEnabled();
        mode.priorityGrouping = c_.quickActions->isPriorityGroupingEnabled();
        mode.collapsedStatuses = c_.quickActions->collapsedStatuses();
        mode.collapsedDoneDayKeys = c_.quickActions->collapsedDoneDayKeys();
    }
    if (c_.preferences) {
        mode.showStatusSeparators = c_.preferences->statusSeparatorVisibility();
        mode.showPrioritySeparators = c_.preferences->prioritySeparatorVisibility();
    }
    return mode;
}

// What the rows of one build share, gathered once by rowContext() and passed through the makeRow()
// calls. The "last" fields are a memory of the previous row and change with each call, so a
// context belongs to a single build.
struct SidebarConversationListState::RowContext {
    std::optional<QString> projectFilter;
    std::optional<QString> selected;
    bool showPreviews = false;
    bool highlighting = false;
    const Clock* clock = nullptr;
    QHash<QString, QString> projectNames;
    // Rows of one project share its name, rows of one age their label.
    QString lastProjectId;
    // A null name means that no project has been looked up yet.
    QString lastProjectName;
    // One label per step of age, as of one instant.
    qint64 nowMicros = 0;
    // Points at activityLabels_, which outlives the build: a step labelled once is not formatted
    // again by later builds.
    QHash<qint64, QString>* activityLabels = nullptr;
    // Rows in order of activity mostly follow a row of the same age.
    std::optional<qint64> lastStep;
    QString lastActivityLabel;
};

SidebarConversationListState::RowContext SidebarConversationListState::rowContext() const
{
    RowContext context;
    context.projectFilter = c_.editor ? c_.editor->projectFilterId() : std::nullopt;
    context.selected = c_.editor ? c_.editor->selectedConversationId() : std::nullopt;
    context.showPreviews = c_.preferences && c_.preferences->showConversationDescriptions();
    context.highlighting = c_.quickSearch && c_.quickSearch->isVisible();
    context.clock = c_.clock ? c_.clock : &Clock::system();
    // One reading of the clock for the whole build, so two tasks with the same last activity
    // cannot end up with different labels.
    context.nowMicros = context.clock->nowMicros();
    context.activityLabels = &activityLabels_;
    if (c_.projects) {
        for (const Project& project : c_.projects->rows()) {
            context.projectNames.insert(project.id, project.name);
        }
    }
    return context;
}

// Fills a row from its entry and record. The record must lie in records_, because the row shares
// ownership of that list through it; a pointer into another list would not be kept alive. The
// row's extent and top are left for the model to lay out.
SidebarConversationListRow SidebarConversationListState::makeRow(ConversationListEntry&& entry, int index,
                                                                 const ConversationListOrderRecord* record,
                                                                 RowContext& context) const
{
    SidebarConversationListRow row;
    // The key is read before the next line moves the entry away.
    row.key = entry.key(index);
    row.entry = std::move(entry);
    // Separators come without a record and need nothing beyond key and entry.
    if (!record) {
        return row;
    }
    // Held through the list's records: no copy per row.
    row.record = std::shared_ptr<const ConversationListOrderRecord>(records_, record);
    // Neighbouring rows of one project reuse the name without a hash look-up. The null test forces
    // the first look-up even when the first record's project id equals the initial empty one.
    if (record->projectId != context.lastProjectId || context.lastProjectName.isNull()) {
        context.lastProjectId = record->projectId;
        context.lastProjectName = context.projectNames.value(record->projectId, kUnknownProject);
    }
    row.projectName = context.lastProjectName;
    row.selected = context.selected && *context.selected == record->id;
    row.showPreviews = context.showPreviews;
    // Under a project filter the rows belong to the same project, so its name is left off.
    row.showProjectName = !context.projectFilter;
    row.showPriorityNumber = showPriorityBadges_;
    // Ages are sorted into steps and the label is made per step: three tasks in one step cost one
    // formatting. lastStep starts empty and so differs from the first row's step.
    const qint64 step = relativeTimeStep(record->lastActivityAt, context.nowMicros);
    if (step != context.lastStep) {
        auto known = context.activityLabels->constFind(step);
        context.lastActivityLabel = known != context.activityLabels->constEnd()
                                        ? *known
                                        : *context.activityLabels->insert(step, formatRelativeTimeStep(step));
        context.lastStep = step;
    }
    row.activityLabel = context.lastActivityLabel;
    if (context.highlighting) {
        row.titleHighlights =
            entryHighlights(c_.quickSearch, WorkspaceQuickSearchService::conversationCardTitleEntryId(record->id));
        row.previewHighlights =
            entryHighlights(c_.quickSearch, WorkspaceQuickSearchService::conversationCardPreviewEntryId(record->id));
    }
    // Summaries that arrived earlier are kept by id, so a rebuilt row shows its values at once
    // rather than waiting for the watch to report again.
    if (!summaries_.isEmpty()) {
        auto summary = summaries_.constFind(record->id);
        if (summary != summaries_.constEnd()) {
            // The summary's text is taken only if the record itself has a preview; a summary held
            // from before may still carry a text the record has since lost.
            row.previewText = context.showPreviews && !record->previewText.isEmpty() ? summary->previewText : QString();
            row.openDialogCount = summary->openDialogCount;
            // A name that came with the summary goes before the one from the project list; an
            // empty one leaves that in place.
            if (!summary->projectName.isEmpty()) {
                row.projectName = summary->projectName;
            }
        }
    }
    return row;
}

// Hands the selected task's record and place to the two trackers and stores the reveal they ask
// for. ordered_ must be up to date first. It also holds the tasks of collapsed groups, so such a
// task is found here although it has no row; a task filtered out gives no record.
void SidebarConversationListState::updateRevealTrackers()
{
    const std::optional<QString> selected = c_.editor ? c_.editor->selectedConversationId() : std::nullopt;
    std::optional<int> selectedIndex;
    const ConversationListOrderRecord* selectedRecord = nullptr;
    if (selected) {
        for (size_t i = 0; i < ordered_.size(); ++i) {
            if (ordered_[i]->id == *selected) {
                selectedIndex = int(i);
                selectedRecord = ordered_[i];
                break;
            }
        }
    }
    if (auto request = statusTracker_.update(selectedRecord, selected)) {
        setPendingReveal(*request);
    }
    // Both trackers are updated each time to keep their own state current; when both ask, this
    // request replaces the one above.
    if (auto request = autosaveTracker_.update(c_.editor ? c_.editor->revealSignal() : std::nullopt, selectedRecord,
                                               selected, selectedIndex)) {
        setPendingReveal(*request);
    }
}

// The common end of a full build and a patch. The flag is cleared first because contentHeight()
// and refreshQuickSearchScope() read it, and the scroll steps come last, when the rows stand.
void SidebarConversationListState::finishCompose()
{
    showingSearchResults_ = false;
    emit contentChanged();
    emit layoutChanged();
    refreshQuickSearchScope();
    resolvePendingRevealVisibility();
    schedulePendingReveal();
    scheduleOffsetRestore();
}

// The full build: filter by project, then by status, order, group into entries, and write the
// entries into the model's rows. While a search query is active the list is emptied instead.
void SidebarConversationListState::compose()
{
    if (!guard_.alive()) {
        return;
    }
    ++fullBuilds_;
    const std::optional<QString> projectFilter = c_.editor ? c_.editor->projectFilterId() : std::nullopt;
    const ConversationRecords& all = *records_;
    ConversationRecordRefs scoped;
    scoped.reserve(all.size());
    // Collected from the whole list, before the filters: a task is then known to have conflict
    // copies even when the copies themselves are filtered out.
    packIds_.clear();
    for (const ConversationListOrderRecord& record : all) {
        if (record.conflictGroupId) {
            packIds_.insert(*record.conflictGroupId);
        }
        if (!projectFilter || record.projectId == *projectFilter) {
            scoped.push_back(&record);
        }
    }
    // Counted ahead of the status filter, since emptyTitle() needs the number of tasks the filter
    // could have hidden.
    projectScopedCount_ = qsizetype(scoped.size());
    // Stays null until the new order is complete, and throughout a search. The narrow paths
    // compare it with the record list and then decline.
    orderedFrom_ = nullptr;

    if (c_.search && c_.search->hasQuery()) {
        // The search results stand in the list's place; nothing of the list
        // is scrolled or restored until it shows again.
        statusTracker_.reset();
        autosaveTracker_.reset();
        showingSearchResults_ = true;
        // Kept, these pointers would outlive their records, because the next delivery lets go of
        // the list they point into.
        ordered_.clear();
        doneDayKeys_.reset();
        model_->setRows({});
        refreshQuickSearchScope();
        emit contentChanged();
        emit layoutChanged();
        return;
    }

    if (c_.search) {
        std::erase_if(scoped, [search = c_.search](const ConversationListOrderRecord* record) {
            return !search->matchesConversationStatusFilter(record->status);
        });
    }
    const ConversationListMode mode = currentMode();
    ordered_ = orderConversations(scoped, mode);
    orderedFrom_ = records_.get();
    composedMode_ = mode;
    // Works from ordered_ and not from the rows, so it can run before they are made;
    // finishCompose() then acts on the reveal it may have set.
    updateRevealTrackers();

    // The entries live on in the rows only: a second copy of 10,000 of them
    // would be most of the list's memory.
    ConversationRecordRefs entryRecords;
    ConversationEntries entries = buildConversationListEntries(ordered_, mode, days_, &entryRecords);
    doneDayKeys_.reset();

    RowContext context = rowContext();
    // Remembers which tasks may carry marks, so a later change of the search can clear exactly
    // those rows without a build.
    highlightedIds_ = context.highlighting ? conversationsWithCardMatches(c_.quickSearch) : QSet<QString>();
    // Row by row into the model's slots: no buffer of every row per build.
    model_->setRows(entries.size(), [&](size_t i) {
        // makeRow() empties entries[i], so an index has to be asked for only once.
        return makeRow(std::move(entries[i]), int(i), entryRecords[i], context);
    });
    finishCompose();
}

namespace {

using Record = ConversationListOrderRecord;

// A record belongs to a pack when it has a group, when it has an origin task, or when its own id
// is the group id that other records name.
bool inConflictPack(const Record& record, const QSet<QString>& packIds)
{
    return record.conflictGroupId || record.conflictOriginConversationId || packIds.contains(record.id);
}

// The key that a task and its copies share: the copies' group id is the task's own id. A task A
// with two copies of group A gives A three times; a task without copies gives its own id.
const QString& packKeyOf(const Record& record)
{
    return record.conflictGroupId ? *record.conflictGroupId : record.id;
}

// Activity below 0 counts as 0, as the full ordering counts it.
qint64 orderingActivity(const Record& record)
{
    return std::max<qint64>(0, effectiveActivityTime(record));
}

// The end of the pack that starts at ordered[first]: its members are adjacent,
// the task itself (when there) ahead of its copies.
size_t packEnd(const ConversationRecordRefs& ordered, size_t first)
{
    const QString& key = packKeyOf(*ordered[first]);
    // The first record counts without a test, so a lone task gives a pack of one. For A, two
    // copies of A, then B, the pack from 0 ends at 3 and the one from 3 ends at 4.
    size_t end = first + 1;
    while (end < ordered.size() && ordered[end]->conflictGroupId && *ordered[end]->conflictGroupId == key) {
        ++end;
    }
    return end;
}

// Whether the pack ordered[first, end) comes before `record` (a pack of its
// own) in the classic order: pinned packs first, then the latest activity,
// the lowest lower-cased title and the pack's key.
bool packOrdersBefore(const ConversationRecordRefs& ordered, size_t first, size_t end, const Record& record)
{
    bool pinned = false;
    qint64 latest = 0;
    for (size_t i = first; i < end; ++i) {
        pinned = pinned || ordered[i]->pinned;
        // A pack stands where its most recent member would: activities 5 and 9 count as 9, which
        // puts the pack ahead of a task at 7.
        latest = std::max(latest, orderingActivity(*ordered[i]));
    }
    if (pinned != record.pinned) {
        return pinned;
    }
    const qint64 activity = orderingActivity(record);
    if (latest != activity) {
        return latest > activity;
    }
    // Titles are lowered only on a tie of activity; making a new string for each member would be
    // wasted work otherwise.
    QString lowest;
    for (size_t i = first; i < end; ++i) {
        QString lowered = ordered[i]->derivedTitle.toLower();
        // The test for the first member is needed because the empty starting string sorts below
        // any real title and would win.
        if (i == first || lowered < lowest) lowest = std::move(lowered);
    }
    const QString title = record.derivedTitle.toLower();
    if (lowest != title) {
        return lowest < title;
    }
    return packKeyOf(*ordered[first]) < record.id;
}

// The same order between two tasks outside any pack.
bool recordOrdersBefore(const Record* a, const Record* b)
{
    // The id decides last, so two different ids never compare as equal, and a record compared with
    // itself gives false, as std::sort requires.
    if (a->pinned != b->pinned) {
        return a->pinned;
    }
    const qint64 aActivity = orderingActivity(*a);
    const qint64 bActivity = orderingActivity(*b);
    if (aActivity != bActivity) {
        return aActivity > bActivity;
    }
    const QString aTitle = a->derivedTitle.toLower();
    const QString bTitle = b->derivedTitle.toLower();
    if (aTitle != bTitle) {
        return aTitle < bTitle;
    }
    return a->id < b->id;
}

// The kept records (in order) and the changed ones merged in one pass: the
// changed ones sorted among themselves, each placed ahead of the first pack
// that does not come before it. O(n + k log k), not k searches and inserts.
ConversationRecordRefs mergeInClassicOrder(const ConversationRecordRefs& kept, ConversationRecordRefs placed)
{
    // The kept records must already be in order, and the placed ones must lie outside any pack,
    // for recordOrdersBefore() knows nothing of packs.
    std::sort(placed.begin(), placed.end(), recordOrdersBefore);
    ConversationRecordRefs ordered;
    ordered.reserve(kept.size() + placed.size());
    size_t next = 0;
    size_t first = 0;
    while (first < kept.size() && next < placed.size()) {
        const size_t end = packEnd(kept, first);
        // With kept activities 9, 6, 3 and placed 7, 1: the 9 comes before 7 and is copied, the 6
        // does not, so 7 goes in ahead of it; 6 and 3 follow, and 1 is left for the end. Insertion
        // happens only at a pack's start, so no pack is split.
        while (next < placed.size() && !packOrdersBefore(kept, first, end, *placed[next])) {
            ordered.push_back(placed[next++]);
        }
        ordered.insert(ordered.end(), kept.begin() + qsizetype(first), kept.begin() + qsizetype(end));
        first = end;
    }
    // The loop ends when one side has run out, so at least one of these two tails is empty.
    ordered.insert(ordered.end(), kept.begin() + qsizetype(first), kept.end());
    ordered.insert(ordered.end(), placed.begin() + qsizetype(next), placed.end());
    return ordered;
}

// With status grouping: the group a record stands in (none: the pinned tasks).
std::optional<QString> groupOfRecord(const Record& record)
{
    return record.pinned ? std::nullopt : std::optional<QString>(record.status);
}

bool inGroup(const Record& record, const std::optional<QString>& group)
{
    // The same answer as comparing groupOfRecord(record) with the group, without making a string
    // for each record.
    return record.pinned ? !group : group && *group == record.status;
}

// Where a group stands: the pinned tasks, the known statuses in their
// order, then the others (as they stood).
int groupRank(const std::optional<QString>& group)
{
    // Pinned tasks rank -1, ahead of the first known status. Unknown statuses share the highest
    // rank, and a stable sort then keeps them in the order they had.
    if (!group) {
        return -1;
    }
    const int rank = conversationStatusGroupRank(*group);
    return rank >= 0 ? rank : std::numeric_limits<int>::max();
}

// One group's run of entries in the list.
struct GroupRun {
    // Half open: rows from begin up to but not including end. An empty group value stands for the
    // pinned tasks.
    std::optional<QString> group;
    size_t begin = 0;
    size_t end = 0;
};

// The runs of a status-grouped list; none when it is not one (a group met twice).
std::optional<std::vector<GroupRun>> groupRuns(const SidebarConversationListRows& rows)
{
    using Kind = ConversationListEntry::Kind;
    // Walks the rows once and extends the last run or starts a new one. A pinned task, an X
    // separator, an X task, a DONE separator and a day separator give the runs [0,1), [1,3) and
    // [3,5).
    std::vector<GroupRun> runs;
    for (size_t k = 0; k < rows.size(); ++k) {
        const ConversationListEntry& entry = rows[k].entry;
        bool same = false;
        if (!runs.empty()) {
            const std::optional<QString>& current = runs.back().group;
            switch (entry.kind) {
            case Kind::task:
                same = entry.scopeStatus == current;
                break;
            case Kind::doneDaySeparator:
                same = current && *current == kDone;
                break;
            // A status separator leaves `same` false, because it opens its group's run.
            case Kind::statusSeparator:
                break;
            case Kind::prioritySeparator:
                return std::nullopt;
            }
        }
        if (same) {
            runs.back().end = k + 1;
            continue;
        }
        std::optional<QString> group = entry.kind == Kind::task             ? entry.scopeStatus
                                       : entry.kind == Kind::statusSeparator ? std::optional<QString>(entry.status)
                                                                             : std::optional<QString>(kDone);
        // A group met a second time would have two ranges, while the caller replaces a group as
        // one range. Without runs it compares the whole list instead.
        if (entry.kind == Kind::prioritySeparator
            || std::any_of(runs.begin(), runs.end(), [&group](const GroupRun& run) { return run.group == group; })) {
            return std::nullopt;
        }
        runs.push_back(GroupRun{std::move(group), k, k + 1});
    }
    return runs;
}

// The new entries of a piece of the list: `entries` (with the record of each
// task entry beside it), then, for a group of plain tasks, one task entry
// per record of `tasks` in the group `scope`, made only when a row needs it:
// a group of thousands rebuilt at each delivery costs more than the change.
struct FreshPiece {
    // Index j runs over `entries` first and then over `tasks`: with one separator and three tasks
    // the size is 4, and j = 2 is tasks[1]. The piece holds only references and pointers, so the
    // buffers behind it must stay filled while it is used.
    const ConversationEntries& entries;
    const ConversationRecordRefs& entryRecords;
    const ConversationRecordRefs* tasks = nullptr;
    std::optional<QString> scope;

    size_t size() const { return entries.size() + (tasks ? tasks->size() : 0); }
    bool isTask(size_t j) const
    {
        return j >= entries.size() || entries[j].kind == ConversationListEntry::Kind::task;
    }
    const Record* record(size_t j) const
    {
        return j < entries.size() ? entryRecords[j] : (*tasks)[j - entries.size()];
    }
    // The entry as appendConversationListGroupEntries makes it.
    ConversationListEntry entry(size_t j) const
    {
        if (j < entries.size()) {
            return entries[j];
        }
        ConversationListEntry task;
        task.conversationId = record(j)->id;
        task.scopeStatus = scope;
        return task;
    }
};

}  // namespace

// Patches the rows for a delivery instead of building them all. The old order is carried over to
// the new records by index, the changed records are merged in, and the resulting entries are
// compared with the rows to find what leaves, comes or changes. Until the commit near the end
// everything is held in locals and work buffers, so returning false leaves the list to compose()
// as it was.
bool SidebarConversationListState::composeChanges(const ConversationListOrderDelivery& delivery,
                                                  const std::shared_ptr<const ConversationRecords>& previous)
{
    // Up to this many changes always take this path; more while they stay
    // under a third of the list (past it, ordering anew costs about the same).
    static constexpr size_t kFewChanges = 64;
    // The delivery's index map describes the step from one particular list to the next. It fits
    // only if the rows and ordered_ were made from that very list and no delivery between was
    // missed; and without a width the new rows could not be measured.
    if (!guard_.alive() || !previous || delivery.previous.lock() != previous || orderedFrom_ != previous.get()
        || showingSearchResults_ || (c_.search && c_.search->hasQuery()) || !model_->hasWidth()
        || delivery.nextIndexOfPrevious.size() != previous->size()) {
        return false;
    }
    const ConversationListMode mode = currentMode();
    // The merge and the comparison below know the classic order and the status groups, not the
    // order by priority.
    if (mode.priorityGrouping) {
        return false;
    }
    const ConversationRecords& before = *previous;
    const ConversationRecords& after = *records_;
    const SidebarConversationListRows& rows = model_->rows();
    std::vector<int> gone;
    for (size_t j = 0; j < before.size(); ++j) {
        if (delivery.nextIndexOfPrevious[j] < 0) {
            gone.push_back(int(j));
        }
    }
    // A changed record is both gone (its old version) and changed (its new one).
    const size_t changes = std::max(gone.size(), delivery.changedInNext.size());
    // With 300 tasks, 100 changes still take this path and 101 (303 > 300) do not; 64 or fewer
    // stay on it however short the list is.
    if (changes > kFewChanges && changes * 3 > after.size()) {
        return false;
    }
    // A pack is placed by all of its members together, so one changed member could move the
    // others. The old versions are tested here, the new ones next. As no record of a pack gets
    // past these tests, packIds_ stays right without being gathered again.
    for (int j : gone) {
        if (inConflictPack(before[size_t(j)], packIds_)) return false;
    }
    for (int i : delivery.changedInNext) {
        if (inConflictPack(after[size_t(i)], packIds_)) return false;
    }

    // The order: records that stay keep their places, changed ones are merged in.
    const std::optional<QString> projectFilter = c_.editor ? c_.editor->projectFilterId() : std::nullopt;
    auto inScope = [&projectFilter](const Record& r) { return !projectFilter || r.projectId == *projectFilter; };
    // Two different tests: inScope() decides what projectScopedCount_ counts, shown() what stands
    // in ordered_.
    auto shown = [this, &inScope](const Record& r) {
        return inScope(r) && (!c_.search || c_.search->matchesConversationStatusFilter(r.status));
    };
    ConversationRecordRefs kept;
    kept.reserve(ordered_.size());
    for (const Record* record : ordered_) {
        // ordered_ holds addresses inside the previous list, so the distance from its start is the
        // record's old index, which the delivery maps to the new one. An address outside the list
        // means the map cannot be used.
        const ptrdiff_t at = record - before.data();
        if (at < 0 || size_t(at) >= before.size()) {
            return false;
        }
        const int next = delivery.nextIndexOfPrevious[size_t(at)];
        if (next >= 0) {
            kept.push_back(&after[size_t(next)]);
        }
    }
    // Kept in a local until the commit. A changed record is taken off as its old version and added
    // as its new one, which cancels out unless it moved to or from the filtered project.
    qsizetype scopedCount = projectScopedCount_;
    for (int j : gone) {
        if (inScope(before[size_t(j)])) --scopedCount;
    }
    ConversationRecordRefs placed;
    for (int i : delivery.changedInNext) {
        const Record& record = after[size_t(i)];
        if (!inScope(record)) {
            continue;
        }
        // Counted before the status filter is asked, as in compose().
        ++scopedCount;
        if (shown(record)) {
            placed.push_back(&record);
        }
    }

    // With status grouping only the groups a change touches are made again;
    // the others keep their entries and rows. A group of another status
    // stands where it is first met, so touching one regroups the list.
    std::vector<std::optional<QString>> touched;
    bool regroupAll = !mode.statusGrouping;
    // Notes a group once. A task that goes from X to DONE touches both, the first through its old
    // version and the second through its new one.
    auto touch = [&touched, &regroupAll](const Record& record) {
        std::optional<QString> group = groupOfRecord(record);
        if (group && conversationStatusGroupRank(*group) < 0) {
            regroupAll = true;
        }
        if (std::find(touched.begin(), touched.end(), group) == touched.end()) {
            touched.push_back(std::move(group));
        }
    };
    for (int j : gone) {
        if (shown(before[size_t(j)])) touch(before[size_t(j)]);
    }
    for (const Record* record : placed) {
        touch(*record);
    }
    ConversationRecordRefs ordered = mergeInClassicOrder(kept, std::move(placed));

    // Which rows stay: a task row whose record stayed, a separator whose key
    // is in both lists. Rows that stay keep their order.
    std::vector<char> staysInAfter(after.size(), 0);
    for (int next : delivery.nextIndexOfPrevious) {
        if (next >= 0) staysInAfter[size_t(next)] = 1;
    }
    // The index of the row's record in the previous list, or -1 for a separator or a record from
    // elsewhere. For a task row, -1 makes the comparison give up.
    auto beforeIndex = [&before](const SidebarConversationListRow& row) -> ptrdiff_t {
        const Record* record = row.record.get();
        if (!record || record < before.data() || record >= before.data() + before.size()) return -1;
        return record - before.data();
    };
    // records_ is already the new list, so rows made from here on share ownership of that one.
    RowContext context = rowContext();
    std::vector<int> removed;
    std::vector<SidebarConversationListModel::PlacedRow> inserted;
    std::vector<SidebarConversationListModel::PlacedRow> replaced;
    // The rows [i, iEnd) against the new entries `fresh`, which start at
    // index `base` of the new list: what leaves, what comes, what changes.
    // False when they disagree (a full build then).
    auto diffRows = [&](size_t i, size_t iEnd, const FreshPiece& fresh, size_t base) {
        // Separators are matched by key across the range, as they have no record to follow; the
        // keys of both sides are gathered first so that one look tells whether a separator leaves,
        // comes or stays.
        QSet<QString> separatorsBefore;
        for (size_t k = i; k < iEnd; ++k) {
            if (rows[k].entry.isSeparator()) separatorsBefore.insert(rows[k].key);
        }
        QSet<QString> separatorsAfter;
        for (size_t k = 0; k < fresh.entries.size(); ++k) {
            if (fresh.entries[k].isSeparator()) separatorsAfter.insert(fresh.entries[k].key(int(base + k)));
        }
        const size_t freshSize = fresh.size();
        size_t j = 0;
        // Each turn steps past a leaving old row, a new entry, or a pair that stays. Old rows S a
        // b against new entries S c a: S pairs, c is inserted at 1, a pairs, and b is removed at
        // 2. Removals carry old indexes and insertions new ones, both ascending, as
        // applyRowChanges() expects.
        while (i < iEnd || j < freshSize) {
            if (i < iEnd) {
                const SidebarConversationListRow& row = rows[i];
                if (row.entry.kind == ConversationListEntry::Kind::task) {
                    const ptrdiff_t at = beforeIndex(row);
                    if (at < 0) return false;
                    if (delivery.nextIndexOfPrevious[size_t(at)] < 0) {
                        removed.push_back(int(i++));
                        continue;
                    }
                } else if (!separatorsAfter.contains(row.key)) {
                    removed.push_back(int(i++));
                    continue;
                }
            }
            if (j < freshSize) {
                const bool task = fresh.isTask(j);
                const bool isNew = task ? !staysInAfter[size_t(fresh.record(j) - after.data())]
                                        : !separatorsBefore.contains(fresh.entries[j].key(int(base + j)));
                if (isNew) {
                    inserted.emplace_back(int(base + j), makeRow(fresh.entry(j), int(base + j), fresh.record(j), context));
                    ++j;
                    continue;
                }
            }
            // Past the leaving and the new ones, what is left on both sides has to pair up; a row
            // without a partner means the two lists do not match.
            if (i >= iEnd || j >= freshSize) {
                return false;
            }
            const SidebarConversationListRow& row = rows[i];
            const bool task = fresh.isTask(j);
            if ((row.entry.kind == ConversationListEntry::Kind::task) != task) {
                return false;
            }
            if (task) {
                // Both sides must mean the same record, not merely two records that stay;
                // otherwise staying tasks would have changed their order, which a patch cannot
                // express.
                if (delivery.nextIndexOfPrevious[size_t(beforeIndex(row))] != int(fresh.record(j) - after.data())) {
                    return false;
                }
            } else {
                // A task that stayed has the same entry (its record, so its group, is unchanged).
                const ConversationListEntry& entry = fresh.entries[j];
                if (row.entry.kind != entry.kind || row.key != entry.key(int(base + j))) {
                    return false;
                }
                // A separator with the same key can still have a new count or collapsed state. It
                // is replaced in its place rather than removed and inserted, so its row keeps its
                // identity.
                if (!(row.entry == entry)) {
                    replaced.emplace_back(int(base + j), makeRow(ConversationListEntry(entry), int(base + j), nullptr, context));
                }
            }
            ++i;
            ++j;
        }
        return true;
    };

    std::optional<std::vector<GroupRun>> runs;
    if (!regroupAll) {
        runs = groupRuns(rows);
        regroupAll = !runs;
    }
    if (regroupAll) {
        ConversationRecordRefs entryRecords;
        const ConversationEntries entries = buildConversationListEntries(ordered, mode, days_, &entryRecords);
        if (!diffRows(0, rows.size(), FreshPiece{entries, entryRecords, nullptr, std::nullopt}, 0)) {
            return false;
        }
    } else {
        std::vector<std::optional<QString>> groups;
        for (const GroupRun& run : *runs) {
            groups.push_back(run.group);
        }
        for (const std::optional<QString>& group : touched) {
            if (std::find(groups.begin(), groups.end(), group) == groups.end()) groups.push_back(group);
        }
        // Groups that appear for the first time were added at the end and move to their rank here.
        // The sort is stable because the unknown statuses tie and must stay as they stood.
        std::stable_sort(groups.begin(), groups.end(), [](const std::optional<QString>& a,
                                                          const std::optional<QString>& b) {
            return groupRank(a) < groupRank(b);
        });
        // The touched groups' records, in the new order.
        std::vector<ConversationRecordRefs> members(touched.size());
        // One pass hands each record to its touched group, and the order inside a group follows
        // from the order of the whole list.
        for (const Record* record : ordered) {
            for (size_t t = 0; t < touched.size(); ++t) {
                if (inGroup(*record, touched[t])) {
                    members[t].push_back(record);
                    break;
                }
            }
        }
        // The new list in pieces: runs kept from the last list, groups made
        // anew (only these are compared with the rows they replace).
        size_t newSize = 0;
        size_t oldReached = 0;
        for (const std::optional<QString>& group : groups) {
            const auto run = std::find_if(runs->begin(), runs->end(), [&group](const GroupRun& r) { return r.group == group; });
            const bool hasRun = run != runs->end();
            // The old runs must be met from top to bottom. If the new group order takes them
            // otherwise, rows that stay would have to move past each other, and only a full build
            // can do that.
            if (hasRun && run->begin < oldReached) {
                return false;
            }
            // A group without a run keeps the empty range [0, 0), so each of its entries counts as
            // new.
            size_t oldBegin = 0;
            size_t oldEnd = 0;
            if (hasRun) {
                oldBegin = run->begin;
                oldEnd = run->end;
                oldReached = run->end;
            }
            const size_t t = size_t(std::find(touched.begin(), touched.end(), group) - touched.begin());
            if (t < touched.size()) {
                // Into the kept buffers: a group of thousands made anew in
                // fresh pages at each delivery costs more than making it.
                ConversationEntries& fresh = groupEntries_;
                ConversationRecordRefs& pieceRecords = groupRecords_;
                fresh.clear();
                pieceRecords.clear();
                FreshPiece piece{fresh, pieceRecords, nullptr, std::nullopt};
                // A touched group that lost its last task leaves the piece empty, and the
                // comparison then removes all of its rows, the separator included.
                if (!members[t].empty()) {
                    if (group && *group == kDone) {
                        // With room to grow: a pull's groups grow a little at each delivery.
                        const size_t needed = members[t].size() + 16;
                        if (fresh.capacity() < needed) {
                            // A quarter more than needed: 100 tasks ask for 116 places and get
                            // 145. Both buffers grow alike because they are filled side by side.
                            fresh.reserve(needed + needed / 4);
                            pieceRecords.reserve(needed + needed / 4);
                        }
                        appendConversationListGroupEntries(group, members[t], mode, days_, fresh, &pieceRecords);
                    } else {
                        // Plain tasks after the separator: only the rows that
                        // change need their entries.
                        bool collapsed = false;
                        // The pinned tasks have no separator. With separators switched off a
                        // status in the collapsed list still shows its tasks, since there would be
                        // no row left to open it by.
                        if (group && mode.showStatusSeparators) {
                            collapsed = mode.collapsedStatuses.contains(*group);
                            fresh.push_back(ConversationListEntry::statusSeparator(*group, int(members[t].size()),
                                                                                   collapsed));
                            // Keeps the records in step with the entries; a separator has none.
                            pieceRecords.push_back(nullptr);
                        }
                        if (!collapsed) {
                            piece.tasks = &members[t];
                            piece.scope = group;
                        }
                    }
                }
                const bool agrees = diffRows(oldBegin, oldEnd, piece, newSize);
                // Must come before the buffers are cleared, because size() counts the entries
                // through a reference.
                newSize += piece.size();
                // The entries share the records' texts: none is held past the build.
                fresh.clear();
                pieceRecords.clear();
                if (!agrees) {
                    return false;
                }
            } else {
                // An untouched group's rows stay as they are; its length only moves the place
                // where the next group starts.
                newSize += oldEnd - oldBegin;
            }
        }
    }

    // Committed: nothing below can fall back to a full build.
    ordered_ = std::move(ordered);
    orderedFrom_ = records_.get();
    composedMode_ = mode;
    doneDayKeys_.reset();
    projectScopedCount_ = scopedCount;
    updateRevealTrackers();
    // The rows that stay let go of the previous list before the window copies them.
    if (context.highlighting && !inserted.empty()) {
        // Added to the earlier ids and not put in their place: rows that stay may still carry
        // marks, and their ids are needed to clear them later.
        highlightedIds_.unite(conversationsWithCardMatches(c_.quickSearch));
    }
    // Runs before the row changes, since it finds the rows by their records in the old list. The
    // inserted and replaced rows need no move; they were made from the new one.
    model_->moveRecords(before, records_, delivery.nextIndexOfPrevious);
    model_->applyRowChanges(std::move(removed), std::move(inserted), std::move(replaced));
    // Rows that stayed kept their old relative times, so those in view are brought up to now.
    refreshActivityLabelsInView();
    finishCompose();
    return true;
}

// Touches the rows the window holds, and nothing while it is empty (first index -1).
void SidebarConversationListState::refreshActivityLabelsInView()
{
    if (guard_.alive() && window_->firstIndex() >= 0) {
        model_->refreshActivityLabels(window_->firstIndex(), window_->lastIndex(),
                                      c_.clock ? *c_.clock : Clock::system());
    }
}

// --- tile summaries ----------------------------------------------------------------

void SidebarConversationListState::watchSummariesInView()
{
    if (!c_.conversations || !guard_.alive()) {
        return;
    }
    // The views a jump keeps out of sight are not the rows in view.
    const std::span<const SidebarConversationListRow> inView(window_->rows().data(), window_->shownCount());
    // anyTask is set before the loop stops at the first unwatched task, so stopping early is not
    // mistaken for a window without tasks.
    bool covered = true;
    bool anyTask = false;
    for (const SidebarConversationListRow& row : inView) {
        if (row.entry.kind == ConversationListEntry::Kind::task) {
            anyTask = true;
            if (!summaryIdSet_.contains(row.entry.conversationId)) {
                covered = false;
                break;
            }
        }
    }
    if (!anyTask) {
        // The ids are forgotten together with the watch; if they stayed, a task that came back
        // would seem to be watched already.
        summaryIds_.clear();
        summaryIdSet_.clear();
        summariesWatch_.reset();
        return;
    }
    if (covered) {
        return;
    }
    // The rows about two windows above and below are watched too: a new
    // watch (and its read) every few screens of scrolling, not every frame.
    const SidebarConversationListRows& all = model_->rows();
    const int first = window_->firstIndex();
    const int last = window_->lastIndex();
    // With 20 rows in view and the window on rows 50 to 69, the margin is 40 and rows 10 to 109
    // are watched. Scrolling within them finds every task covered and starts no new watch.
    const int margin = 2 * int(inView.size());
    QStringList ids;
    if (first >= 0 && last >= first) {
        for (int i = std::max(0, first - margin); i <= std::min(int(all.size()) - 1, last + margin); ++i) {
            if (all[size_t(i)].entry.kind == ConversationListEntry::Kind::task) {
                ids.append(all[size_t(i)].entry.conversationId);
            }
        }
    } else {
        // Without usable list indexes only the window's own rows are watched.
        for (const SidebarConversationListRow& row : inView) {
            if (row.entry.kind == ConversationListEntry::Kind::task) {
                ids.append(row.entry.conversationId);
            }
        }
    }
    // The same tasks are watched already; starting again would repeat the read for the same
    // result.
    if (ids == summaryIds_) {
        return;
    }
    summaryIds_ = ids;
    summaryIdSet_ = QSet<QString>(ids.begin(), ids.end());
    summariesWatch_ = c_.conversations->watchConversationSummariesByIds(ids);
    // The connection ends with the watch that sends the signal, so the plain pointer is not used
    // once the next watch has taken its place.
    connect(summariesWatch_.get(), &WatchedQueryBase::changed, this,
            [this, watch = summariesWatch_.get()] { applySummaries(watch->value()); });
}

// Writes the summaries into the present rows and keeps them in summaries_, from which makeRow()
// fills rows built later.
void SidebarConversationListState::applySummaries(const std::vector<ConversationSummary>& summaries)
{
    const bool showPreviews = c_.preferences && c_.preferences->showConversationDescriptions();
    QHash<QString, SidebarConversationListModel::SummaryValues> values;
    for (const ConversationSummary& summary : summaries) {
        TileSummary tile{TextNormalizer::previewText(summary.previewText), summary.openDialogCount,
                         summary.projectName};
        // Rows get an empty text while previews are hidden, but the tile stored below keeps the
        // full one, so switching previews on needs a build and no new read. The values are copied
        // out here before the tile is moved.
        values.insert(summary.id, {showPreviews ? tile.previewText : QString(), tile.openDialogCount,
                                   tile.projectName});
        summaries_.insert(summary.id, std::move(tile));
    }
    model_->applySummaryValues(values);
}

// --- reveal ------------------------------------------------------------------------

void SidebarConversationListState::requestReveal(const SidebarRevealRequest& request)
{
    // The same wish is already waiting; setting it again would raise the generation and void the
    // callback that is to carry it out.
    if (pendingReveal_ == request) {
        return;
    }
    setPendingReveal(request);
    // The rows stand as the last build made them: a reveal needs only the
    // steps that follow a build, not a new build of 10,000 rows. Behind
    // search results it waits for the list to show again.
    if (showingSearchResults_) {
        return;
    }
    resolvePendingRevealVisibility();
    schedulePendingReveal();
    scheduleOffsetRestore();
}

// Navigation and tag search wait for the frame after; a quick-search match may jump at once. Only
// the match's task id is filled in because revealQuickSearchMatch() reads nothing else.
void SidebarConversationListState::revealConversation(const QString& conversationId, RevealKind kind)
{
    if (conversationId.isEmpty()) {
        return;
    }
    switch (kind) {
    case RevealKind::Navigation:
        requestReveal(SidebarRevealRequest::navigation(conversationId));
        return;
    case RevealKind::TagSearch:
        requestReveal(SidebarRevealRequest::tagSearch(conversationId));
        return;
    case RevealKind::QuickSearch: {
        WorkspaceQuickSearchMatch match;
        match.conversationId = conversationId;
        revealQuickSearchMatch(match);
        return;
    }
    }
}

// Stores a wish and voids the scroll callbacks scheduled for earlier ones. The waiting offset is
// dropped because the two would scroll to different places. Nothing is scheduled here; the caller
// goes on to the steps that do, or to compose().
void SidebarConversationListState::setPendingReveal(SidebarRevealRequest request)
{
    ++generation_;
    pendingOffset_.reset();
    pendingReveal_ = std::move(request);
}

// When the wanted task has no row, finds after the next frame which collapsed group hides it and
// opens that. Does nothing if the row exists or a callback is already under way.
void SidebarConversationListState::resolvePendingRevealVisibility()
{
    if (!pendingReveal_ || resolutionScheduled_ || revealRowIndex(*pendingReveal_) >= 0) {
        return;
    }
    resolutionScheduled_ = true;
    frames_.scheduleAfterFrame([this, alive = guard_.token(), generation = generation_, request = *pendingReveal_] {
        if (!alive) {
            return;
        }
        // Cleared before the checks below, so a callback that has become void does not block later
        // ones.
        resolutionScheduled_ = false;
        if (generation != generation_ || pendingReveal_ != request) {
            return;
        }
        SidebarQuickActionFacts facts;
        const ConversationListMode mode = currentMode();
        facts.statusGrouping = mode.statusGrouping;
        facts.priorityGrouping = mode.priorityGrouping;
        facts.collapsedStatuses = mode.collapsedStatuses;
        facts.collapsedDoneDayKeys = mode.collapsedDoneDayKeys;
        // Looked up in ordered_ because the rows lack the very tasks that a collapsed group hides.
        QHash<QString, const ConversationListOrderRecord*> recordsById;
        recordsById.reserve(qsizetype(ordered_.size()));
        for (const ConversationListOrderRecord* record : ordered_) {
            recordsById.insert(record->id, record);
        }
        const SidebarRevealExpansionPlan plan = revealExpansionPlan(request, recordsById, facts);
        if (plan.isEmpty()) {
            // No group to open can bring the row in, so the wish is given up rather than tried
            // again after each build.
            pendingReveal_.reset();
            return;
        }
        if (c_.quickActions) {
            if (plan.statusToExpand) c_.quickActions->expandCurrentCollapsedStatus(*plan.statusToExpand);
            if (plan.doneDayKeyToExpand) c_.quickActions->expandCurrentCollapsedDoneDay(*plan.doneDayKeyToExpand);
        }
        emit quickActionsChanged();
        // The build makes the row appear, and its last steps schedule the scrolling to it.
        compose();
    });
}

// The row to scroll to, or -1. For the DONE group that is its status separator; where the list has
// none, the first day separator stands in.
int SidebarConversationListState::revealRowIndex(const SidebarRevealRequest& request) const
{
    if (!request.isDoneGroup()) {
        return model_->indexOfConversation(request.conversationId);
    }
    const int status = model_->indexOfKey(QStringLiteral("status:") + kDone);
    if (status >= 0) {
        return status;
    }
    const SidebarConversationListRows& rows = model_->rows();
    const auto day = std::find_if(rows.begin(), rows.end(), [](const SidebarConversationListRow& row) {
        return row.entry.kind == ConversationListEntry::Kind::doneDaySeparator;
    });
    return day == rows.end() ? -1 : int(day - rows.begin());
}

// Moves the window before the view is told, so the rows at the target are there when it scrolls.
// The window counts from the first row: with the list's top at 120, a jump to 0 gives it -120.
void SidebarConversationListState::jumpTo(double contentY)
{
    offset_ = contentY;
    window_->jumpViewport(contentY - listTop(), height_);
    emit jumpRequested(contentY);
}

// Carries out the waiting reveal after the next frame, when the view has had time to take up the
// new rows. One callback at a time is enough, as it reads the wish that is current when it runs.
void SidebarConversationListState::schedulePendingReveal()
{
    if (revealScheduled_ || !pendingReveal_) {
        return;
    }
    revealScheduled_ = true;
    frames_.scheduleAfterFrame([this, alive = guard_.token(), generation = generation_] {
        if (!alive) {
            return;
        }
        revealScheduled_ = false;
        if (generation != generation_ || !pendingReveal_) {
            return;
        }
        const int index = revealRowIndex(*pendingReveal_);
        // No row yet, or no view to scroll: the next build or viewport tries again.
        if (index < 0 || height_ <= 0 || !offset_) {
            return;
        }
        const SidebarConversationListRow& row = model_->rows()[size_t(index)];
        const double top = listTop() + row.top;
        // Some wishes only want the task to be seen; if it is in view already, the list stays
        // where it is.
        if (pendingReveal_->revealOnlyWhenHidden
            && revealTargetIsVisible(top, row.extent, height_, *offset_, maxOffset())) {
            pendingReveal_.reset();
            return;
        }
        const double target = revealOffset(top, row.extent, height_, pendingReveal_->alignment, maxOffset());
        jumpTo(target);
        // The reached offset is what a rebuild keeps.
        pendingReveal_.reset();
        // Kept until after the next frame. If the list has become shorter or the view has moved
        // off by then, the restore jumps again; otherwise it only clears the value.
        pendingOffset_ = target;
        scheduleOffsetRestore();
    });
}

// With a row and a sized view the jump happens at once, without waiting for a frame. Otherwise, as
// when the task is in a collapsed group, it becomes an ordinary reveal.
void SidebarConversationListState::revealQuickSearchMatch(const WorkspaceQuickSearchMatch& match)
{
    if (match.conversationId.isEmpty()) {
        return;
    }
    const int index = model_->indexOfConversation(match.conversationId);
    if (index >= 0 && height_ > 0 && offset_) {
        const SidebarConversationListRow& row = model_->rows()[size_t(index)];
        const SidebarRevealRequest request = SidebarRevealRequest::quickSearch(match.conversationId);
        jumpTo(revealOffset(listTop() + row.top, row.extent, height_, request.alignment, maxOffset()));
        return;
    }
    requestReveal(SidebarRevealRequest::quickSearch(match.conversationId));
}

// --- offset restore and view state ---------------------------------------------------

void SidebarConversationListState::scheduleOffsetRestore()
{
    if (restoreScheduled_ || !pendingOffset_) {
        return;
    }
    restoreScheduled_ = true;
    frames_.scheduleAfterFrame([this, alive = guard_.token(), generation = generation_] {
        if (!alive) {
            return;
        }
        restoreScheduled_ = false;
        if (generation != generation_ || !pendingOffset_) {
            return;
        }
        // Without a view, or before the first records, a clamp would cut the
        // offset short: the viewport or the build schedules the restore again.
        if (height_ <= 0 || !offset_ || !recordsArrived_) {
            return;
        }
        const double wanted = *pendingOffset_;
        // A list that has become shorter may not reach the wanted offset: 900 with a maximum of
        // 640 becomes 640.
        const double clamped = std::clamp(wanted, 0.0, maxOffset());
        // Differences of up to half a pixel are left alone, so rounding in the view does not cause
        // a jump.
        if (std::abs(*offset_ - clamped) > 0.5) {
            jumpTo(clamped);
        }
        // The jump sends a signal, and a listener may have set another wish meanwhile; only the
        // value restored here is cleared.
        if (generation == generation_ && pendingOffset_ == wanted) {
            pendingOffset_.reset();
        }
    });
}

// The offset to remember. Before the view has a size the waiting offset is returned, so saving
// that early does not lose a position still to be restored.
double SidebarConversationListState::captureListOffset() const
{
    if (offset_ && height_ > 0) {
        return *offset_;
    }
    return pendingOffset_.value_or(0);
}

// Takes over a saved view state. It replaces any earlier scroll wish, and an offset of 0 or less
// means the top, which needs no restore.
void SidebarConversationListState::restoreListViewState(double conversationListOffset,
                                                        bool showConversationPriorityBadges)
{
    ++generation_;
    pendingReveal_.reset();
    if (conversationListOffset > 0) {
        pendingOffset_ = conversationListOffset;
    } else {
        pendingOffset_.reset();
    }
    const bool badgesChanged = showConversationPriorityBadges != showPriorityBadges_;
    if (badgesChanged) {
        showPriorityBadges_ = showConversationPriorityBadges;
        emit settingsChanged();
    }
    // Restored modes equal to those the rows were made with keep the rows
    // (as when the workspace starts): ten thousand tasks are not ordered and
    // grouped again only to wait for the offset.
    if (!badgesChanged && recordsArrived_ && !showingSearchResults_ && orderedFrom_ == records_.get()
        && composedMode_ == currentMode()) {
        resolvePendingRevealVisibility();
        schedulePendingReveal();
        scheduleOffsetRestore();
        return;
    }
    compose();
}

// --- the view's reports ----------------------------------------------------------------

void SidebarConversationListState::setViewport(double width, double height, double headerExtent)
{
    const bool headerMoved = headerExtent != headerExtent_;
    width_ = width;
    height_ = height;
    headerExtent_ = std::max(0.0, headerExtent);
    // Comes before the window's update: a changed width measures the rows again, and the window
    // picks its rows by their tops.
    model_->setWidth(std::max(0.0, width - 2 * kInset));
    // An empty offset means that no view has reported yet, and reveals and restores wait for that.
    // The first report starts at the top.
    if (!offset_) {
        offset_ = 0;
    }
    window_->setViewport(*offset_ - listTop(), height_);
    if (headerMoved) {
        emit layoutChanged();
    }
    // Wishes that came before the view had a size get their chance here.
    schedulePendingReveal();
    scheduleOffsetRestore();
}

// Ordinary scrolling, so the window keeps its buffer, unlike in jumpTo(). A waiting offset is not
// cleared, because the view's own jumps are reported here too.
void SidebarConversationListState::reportOffset(double contentY)
{
    offset_ = contentY;
    window_->setViewport(contentY - listTop(), height_);
}

// Scrolling by hand ends a waiting restore, which would otherwise pull the list back.
void SidebarConversationListState::userScrolled()
{
    pendingOffset_.reset();
}

// --- row actions ---------------------------------------------------------------------------

void SidebarConversationListState::openConversation(const QString& conversationId)
{
    if (c_.navigation) {
        c_.navigation->selectTask(conversationId);
    }
}

// The constructor connects to no signal of the quick actions, so each method that changes them
// announces it and builds the list itself.
void SidebarConversationListState::toggleStatusGroup(const QString& status)
{
    if (c_.quickActions) {
        c_.quickActions->toggleCurrentCollapsedStatus(status);
        emit quickActionsChanged();
        compose();
    }
}

void SidebarConversationListState::toggleDoneDayGroup(const QString& dayKey)
{
    if (c_.quickActions) {
        c_.quickActions->toggleCurrentCollapsedDoneDay(dayKey);
        emit quickActionsChanged();
        compose();
    }
}

void SidebarConversationListState::showTaskMenu(const QString& conversationId, QPointF scenePoint)
{
    if (c_.taskCommands) {
        c_.taskCommands->showContextMenu(conversationId, scenePoint, false, 0);
    }
}

void SidebarConversationListState::selectAdjacentConversation(int delta)
{
    if (delta == 0 || showingSearchResults_ || !c_.editor) {
        return;
    }
    const std::optional<QString> selected = c_.editor->selectedConversationId();
    if (!selected) {
        return;
    }
    // Taken from the rows, so the tasks of collapsed groups are skipped and the neighbour is the
    // one seen on screen.
    QStringList ids;
    for (const SidebarConversationListRow& row : model_->rows()) {
        if (row.entry.kind == ConversationListEntry::Kind::task) {
            ids.append(row.entry.conversationId);
        }
    }
    const qsizetype at = ids.indexOf(*selected);
    // No wrapping around: with three tasks and the last one selected, a delta of 1 gives 3 and
    // nothing happens.
    if (at < 0 || at + delta < 0 || at + delta >= ids.size()) {
        return;
    }
    const QString neighbour = ids[at + delta];
    requestReveal(SidebarRevealRequest::navigation(neighbour));
    openConversation(neighbour);
}

void SidebarConversationListState::requestDoneDayBulkMenu(double contentY, QPointF scenePoint)
{
    runDetached(openDoneDayBulkMenu(contentY, scenePoint), QStringLiteral("sidebar done-day menu"));
}

// Opens the menu that collapses or expands all DONE days, if the point lies on a place that
// belongs to them, and applies the choice. It needs status grouping without priority grouping, and
// at least one day.
QCoro::Task<> SidebarConversationListState::openDoneDayBulkMenu(double contentY, QPointF scenePoint)
{
    const ConversationListMode mode = currentMode();
    if (!mode.statusGrouping || mode.priorityGrouping || doneDayKeys().isEmpty() || !c_.menus) {
        co_return;
    }
    const std::optional<SidebarConversationListModel::Hit> hit = model_->hitTest(contentY - listTop());
    if (!hit) {
        co_return;
    }
    const SidebarConversationListRows& rows = model_->rows();
    const ConversationListEntry& entry = rows[size_t(hit->index)].entry;
    using Kind = ConversationListEntry::Kind;
    bool supported = false;
    // The day separators and the DONE separator count, and so does the gap between two DONE tasks;
    // a point on a task itself does not.
    if (!hit->inGap) {
        supported = entry.kind == Kind::doneDaySeparator || (entry.kind == Kind::statusSeparator && entry.status == kDone);
    } else if (size_t(hit->index) + 1 < rows.size()) {
        const ConversationListEntry& next = rows[size_t(hit->index) + 1].entry;
        supported = entry.kind == Kind::task && next.kind == Kind::task && entry.scopeStatus == kDone
                    && next.scopeStatus == kDone;
    }
    if (!supported) {
        co_return;
    }
    // A copy, because a build while the menu is open can reset the kept keys.
    const QStringList keys = doneDayKeys();
    const LifetimeToken alive = guard_.token();
    const std::optional<DateGroupBulkMenuSelection::Value> choice =
        co_await showDateGroupBulkContextMenu(c_.menus, QStringLiteral("conversation-done-day-bulk-context"),
                                              QStringLiteral("conversation-done-day-bulk-context-menu"), scenePoint);
    // The list may have been disposed of while the menu was open, so the token is tested before
    // any member is read.
    if (!alive || !choice || !c_.quickActions) {
        co_return;
    }
    if (*choice == DateGroupBulkMenuSelection::collapseAll) {
        if (keys.isEmpty()) {
            co_return;
        }
        for (const QString& key : keys) {
            // A toggle would open a day that is already collapsed, so those are left out.
            if (!c_.quickActions->collapsedDoneDayKeys().contains(key)) {
                c_.quickActions->toggleCurrentCollapsedDoneDay(key);
            }
        }
        // The rows near the view may vanish with the collapse, so the DONE group is brought into
        // view; compose() below schedules it.
        setPendingReveal(SidebarRevealRequest::doneGroup());
    } else {
        // A copy, as each expansion changes the list of collapsed days while the loop runs.
        const QStringList collapsed = c_.quickActions->collapsedDoneDayKeys();
        if (collapsed.isEmpty()) {
            co_return;
        }
        for (const QString& key : collapsed) {
            c_.quickActions->expandCurrentCollapsedDoneDay(key);
        }
    }
    emit quickActionsChanged();
    // One build after the last day instead of one for each.
    compose();
}

void SidebarConversationListState::pullToSync()
{
    runDetached(pullToSyncTask(), QStringLiteral("sidebar pull to sync"));
}

// Runs one sync at a time: a second pull while syncing_ is set returns at once.
QCoro::Task<> SidebarConversationListState::pullToSyncTask()
{
    if (!pullToSyncEnabled() || syncing_) {
        co_return;
    }
    syncing_ = true;
    emit syncingChanged();
    const LifetimeToken alive = guard_.token();
    // The local copy lives in the coroutine's frame, so the function and what it captured last
    // through the wait even if this object goes away.
    std::function<QCoro::Task<>()> sync = c_.syncNow;
    co_await sync();
    if (!alive) {
        co_return;
    }
    syncing_ = false;
    emit syncingChanged();
}

// --- quick search ----------------------------------------------------------------------------

void SidebarConversationListState::onQuickSearchChanged()
{
    if (!c_.quickSearch || !guard_.alive()) {
        return;
    }
    const bool visible = c_.quickSearch->isVisible();
    // Only opening and closing start or end the watch; other changes go straight to the
    // highlights.
    if (visible != quickSearchVisible_) {
        // Set before the calls below, so a signal they cause is not taken for another opening or
        // closing.
        quickSearchVisible_ = visible;
        if (visible && c_.conversations) {
            scopeCardsWatch_ = c_.conversations->watchConversationSidebarScopeCards();
            connect(scopeCardsWatch_.get(), &WatchedQueryBase::changed, this, [this] {
                scopeCards_ = scopeCardsWatch_->value();
                refreshQuickSearchScope();
            });
        } else if (!visible) {
            scopeCardsWatch_.reset();
            scopeCards_.clear();
            // Emptying the reported scope also voids a report still waiting for its frame, and
            // lets the next opening report the same cards again.
            reportedScope_ = WorkspaceQuickSearchSidebarScope{};
            c_.quickSearch->clearSidebarScope();
        }
    }
    updateQuickSearchHighlights();
}

void SidebarConversationListState::updateQuickSearchHighlights()
{
    // Only the highlights moved: the order, groups and every other row stay,
    // so no build; the rows that had matches or have them now take their
    // new highlights (and measure their titles again where the ranges moved).
    QSet<QString> now = conversationsWithCardMatches(c_.quickSearch);
    if (showingSearchResults_ || model_->rows().empty()) {
        // There are no rows to mark; the next build gathers the marked tasks afresh.
        highlightedIds_.clear();
        return;
    }
    std::vector<SidebarConversationListModel::Highlights> changes;
    changes.reserve(size_t(now.size() + highlightedIds_.size()));
    auto add = [this, &changes](const QString& id) {
        const int index = model_->indexOfConversation(id);
        // A match in a collapsed group has no row to mark; the row gets its marks when a build
        // makes it.
        if (index < 0) {
            return;
        }
        changes.push_back({index,
                           entryHighlights(c_.quickSearch, WorkspaceQuickSearchService::conversationCardTitleEntryId(id)),
                           entryHighlights(c_.quickSearch, WorkspaceQuickSearchService::conversationCardPreviewEntryId(id))});
    };
    for (const QString& id : now) {
        add(id);
    }
    // Tasks that had matches and lost them: their entries now give no marks, which clears the row.
    for (const QString& id : std::as_const(highlightedIds_)) {
        if (!now.contains(id)) {
            add(id);
        }
    }
    highlightedIds_ = std::move(now);
    model_->applyHighlights(std::move(changes));
}

// Tells quick search which cards the list shows, in the order of the rows, so its matches can
// follow the list from top to bottom. Without rows, during a search or before the cards have
// arrived the scope is empty.
void SidebarConversationListState::refreshQuickSearchScope()
{
    if (!c_.quickSearch) {
        return;
    }
    WorkspaceQuickSearchSidebarScope scope;
    if (!showingSearchResults_ && !model_->rows().empty() && !scopeCards_.empty()) {
        QHash<QString, const ConversationSidebarScopeCard*> cards;
        cards.reserve(qsizetype(scopeCards_.size()));
        for (const ConversationSidebarScopeCard& card : scopeCards_) {
            cards.insert(card.id, &card);
        }
        const bool showPreviews = c_.preferences && c_.preferences->showConversationDescriptions();
        for (const SidebarConversationListRow& row : model_->rows()) {
            const ConversationListEntry& entry = row.entry;
            if (entry.kind != ConversationListEntry::Kind::task) {
                continue;
            }
            // A task whose card has not arrived is left out; the watch calls this again when the
            // cards change.
            if (const ConversationSidebarScopeCard* card = cards.value(entry.conversationId)) {
                scope.cards.append({card->id, card->derivedTitle,
                                    showPreviews ? TextNormalizer::previewText(card->previewText) : QString()});
            }
        }
    }
    // Builds often leave the cards as they were, and an equal scope is not reported twice.
    if (reportedScope_ == scope) {
        return;
    }
    reportedScope_ = scope;
    frames_.scheduleAfterFrame([this, alive = guard_.token(), scope] {
        // Of several scopes set before the frame ends only the latest is passed on; the callbacks
        // of the others find that reportedScope_ has moved on.
        if (alive && reportedScope_ == scope) {
            c_.quickSearch->updateSidebarScope(scope);
        }
    });
}

}  // namespace corvane
