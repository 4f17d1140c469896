/*
 * Turns the search service's results into measured rows for the sidebar and carries out what the
 * user does with them. Changes of the search, the sidebar, the preferences and the theme lead to
 * compose(), which compares its inputs with those of the last layout and builds the rows again
 * only when they differ. Highlights are counted apart, since they change a row's texts but not its
 * height. While there is a query, the conversation summaries are watched and handed to the
 * organiser with the hits. dispose() ends the lifetime guard, whose token the coroutines test
 * after each wait before they use the object again.
 */
#include "presentation/screens/search/sidebar_search_state.h"

#include "application/services/conversation_editor_service.h"
#include "application/services/workspace_search_highlight_service.h"
#include "application/services/workspace_search_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/time_utils.h"
#include "domain/models/workspace_search_results_organizer.h"
#include "core/dialog_status.h"
#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "presentation/screens/pane/workspace_pane_controller.h"
#include "presentation/screens/search/sidebar_search_results_model.h"
#include "presentation/screens/search/tag_search_sheet.h"
#include "presentation/screens/sidebar/sidebar_controller.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_metrics.h"
#include "presentation/screens/sidebar/sidebar_conversation_list_state.h"
#include "presentation/screens/sidebar/workspace_sidebar_state.h"
#include "presentation/screens/workspace/conversation_task_commands.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_preferences.h"
#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/match_highlight.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// Lets the state work without a theme state: the catalogue's vibing theme stands in.
const AppThemeData& themeData(AppThemeState* theme)
{
    return theme ? theme->theme() : AppThemeCatalog::of(AppThemeId::vibing).themeData;
}

QString stripMarks(QString text)
{
    text.remove(QStringLiteral("<mark>"));
    text.remove(QStringLiteral("</mark>"));
    return text;
}

// Gives a QVariant so that the list can be a value in the maps of shellLooks(); glowShadows()
// unwraps it.
QVariant shadowsVariant(const std::vector<BoxShadow>& shadows)
{
    QVariantList list;
    for (const BoxShadow& shadow : shadows) {
        list.append(QVariant::fromValue(shadow));
    }
    return list;
}

QString foundText(qsizetype count)
{
    return QString::number(count) + QStringLiteral(" found");
}

}  // namespace

// The search service is required, as it is used here without a check; the highlights, sidebar,
// preferences and theme may be null. The palette and the metrics are made from c_, and the window
// refers to *model_, so c_ and model_ must be initialised before them.
SidebarSearchState::SidebarSearchState(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators)),
      palette_(SearchAttentionFocusPalette::resolve(themeData(c_.theme))),
      metrics_(std::make_unique<SidebarTileLayoutMetrics>(
          SidebarTileLayoutMetrics::fromTheme(themeData(c_.theme), c_.clock ? c_.clock : &Clock::system()))),
      statusColorVisuals_(std::make_unique<StatusColorVisuals>()),
      model_(std::make_unique<SidebarSearchResultsModel>()),
      window_(std::make_unique<SidebarSearchResultsWindowModel>(*model_))
{
    statusColorVisuals_->setController(c_.statusColors);
    model_->setDecorator([this](SidebarSearchResultsRow& row) { decorate(row); });
    connect(c_.search, &WorkspaceSearchService::changed, this, &SidebarSearchState::onSearchChanged);
    if (c_.highlights) {
        connect(c_.highlights, &WorkspaceSearchHighlightService::changed, this, [this] {
            // Has its own counter instead of going through inputsChanged(): compose() can then
            // refill the window's texts and leave the layout alone.
            ++highlightRevision_;
            compose();
        });
    }
    if (c_.sidebar) {
        // Group toggles and the filter of the search mode.
        connect(c_.sidebar, &WorkspaceSidebarState::quickActionsChanged, this, &SidebarSearchState::inputsChanged);
        connect(c_.sidebar->list(), &SidebarConversationListState::settingsChanged, this,
                &SidebarSearchState::inputsChanged);
    }
    if (c_.preferences) {
        connect(c_.preferences, &WorkspacePreferences::changed, this, &SidebarSearchState::inputsChanged);
    }
    if (c_.theme) {
        connect(c_.theme, &AppThemeState::changed, this, [this] {
            // The palette and the metrics are renewed before the signal and the new layout, which
            // read them. The theme is not among the compared inputs, so inputsChanged() is what
            // makes compose() measure again.
            palette_ = SearchAttentionFocusPalette::resolve(themeData(c_.theme));
            *metrics_ = SidebarTileLayoutMetrics::fromTheme(themeData(c_.theme), c_.clock ? c_.clock : &Clock::system());
            emit paletteChanged();
            inputsChanged();
        });
    }
    // The search may hold a query already, so the first layout and the summaries watch start here,
    // not with its next change.
    onSearchChanged();
}

SidebarSearchState::~SidebarSearchState()
{
    dispose();
}

// May be called ahead of the destructor, which calls it again; the ended guard makes the second
// call return at once. The guard ends first, so that compose() and waiting coroutines find the
// state closed from then on.
void SidebarSearchState::dispose()
{
    if (!guard_.alive()) {
        return;
    }
    guard_.end();
    for (QObject* source : {static_cast<QObject*>(c_.search), static_cast<QObject*>(c_.highlights),
                            static_cast<QObject*>(c_.sidebar), static_cast<QObject*>(c_.preferences),
                            static_cast<QObject*>(c_.theme)}) {
        if (source) {
            source->disconnect(this);
        }
    }
    // The list is an object of its own with its own connection, which disconnecting the sidebar
    // does not end.
    if (c_.sidebar) {
        c_.sidebar->list()->disconnect(this);
    }
    // Lets go of the watch, whose signal leads back into this object.
    summariesWatch_.reset();
}

QString SidebarSearchState::query() const
{
    return c_.search->queryController()->text();
}

bool SidebarSearchState::hasQuery() const
{
    return c_.search->hasQuery();
}

bool SidebarSearchState::caseSensitive() const
{
    return c_.search->isCaseSensitive();
}

bool SidebarSearchState::wholeWord() const
{
    return c_.search->isWholeWord();
}

bool SidebarSearchState::regex() const
{
    return c_.search->isRegexMode();
}

QVariantList SidebarSearchState::glowShadows() const
{
    return shadowsVariant(palette_.glowShadows).toList();
}

// Index 0 is the shell at rest, 1 hovered and 2 focused. The focused look is taken with hovered
// set as well, so there is no separate one for focus without the pointer.
QVariantList SidebarSearchState::shellLooks() const
{
    const AppThemeData& theme = themeData(c_.theme);
    QVariantList looks;
    for (const auto& [focused, hovered] : {std::pair{false, false}, std::pair{false, true}, std::pair{true, true}}) {
        const DesktopControlShellLook look =
            desktopControlShellLook(theme, focused, hovered, palette_.focusColor, palette_.focusShadows);
        looks.append(QVariantMap{{QStringLiteral("fill"), look.fill},
                                 {QStringLiteral("border"), look.border},
                                 {QStringLiteral("shadows"), shadowsVariant(look.shadows)}});
    }
    return looks;
}

// Taken from the metrics that compose() measures with, so that text drawn in these styles fits the
// extents given to the rows. A style that sets no line height gives 0.0.
QVariantMap SidebarSearchState::tileStyles() const
{
    using Style = SidebarTileLayoutMetrics::Style;
    auto map = [this](Style s) {
        const TextStyle& t = metrics_->style(s);
        return QVariantMap{{QStringLiteral("fontSize"), t.fontSize},
                           {QStringLiteral("fontWeight"), t.fontWeight},
                           {QStringLiteral("letterSpacing"), t.letterSpacing},
                           {QStringLiteral("lineHeight"), t.height.value_or(0.0)},
                           {QStringLiteral("color"), t.color}};
    };
    return {
        {QStringLiteral("title"), map(Style::titleBold)},
        {QStringLiteral("preview"), map(Style::preview)},
        {QStringLiteral("label"), map(Style::activity)},
        {QStringLiteral("priorityNumber"), map(Style::priorityNumber)},
        {QStringLiteral("previewHeight"), metrics_->previewHeight()},
        // A tile with a label and no metadata (the tag search's).
        {QStringLiteral("labelTitleRowHeight"),
         std::max(metrics_->oneLineHeight(Style::titleBold), metrics_->oneLineHeight(Style::activity))},
    };
}

double SidebarSearchState::totalExtent() const
{
    return model_->totalExtent();
}

void SidebarSearchState::setQueryText(const QString& text)
{
    // Text equal to the current one is not set again, so a field that echoes the query back starts
    // no further round.
    if (guard_.alive() && text != c_.search->queryController()->text()) {
        c_.search->queryController()->setText(text);
    }
}

void SidebarSearchState::clearQuery()
{
    setQueryText(QString());
}

// The result says whether there was a query to clear; with false nothing was changed.
bool SidebarSearchState::clearOnEscape()
{
    if (!guard_.alive() || !c_.search->hasQuery()) {
        return false;
    }
    clearQuery();
    return true;
}

void SidebarSearchState::toggleCaseSensitive()
{
    c_.search->toggleCaseSensitiveMode();
}

void SidebarSearchState::toggleWholeWord()
{
    // In regex mode the request is ignored and the whole-word setting keeps its value.
    if (!regex()) {
        c_.search->toggleWholeWordMode();
    }
}

void SidebarSearchState::toggleRegex()
{
    c_.search->toggleRegexMode();
}

void SidebarSearchState::focusField()
{
    if (guard_.alive()) {
        emit focusRequested();
    }
}

// No one awaits this task, so showTagSearch() itself has to cope with the state ending while the
// sheet is open.
void SidebarSearchState::openTagSearch()
{
    runDetached(showTagSearch(), QStringLiteral("tag search"));
}

QCoro::Task<> SidebarSearchState::showTagSearch()
{
    if (!guard_.alive() || !c_.dialogs) {
        co_return;
    }
    // Taken before the first wait. It is a local of the coroutine, so it can still be asked when
    // the state is gone.
    const LifetimeToken alive = guard_.token();
    emit tagSearchRequested();
    // The sheet keeps the filters the search holds now; it does not follow them.
    TagSearchSheetOptions options{.projectId = c_.search->projectFilter(),
                                  .statusFilter = c_.search->conversationStatusFilter(),
                                  .tags = c_.tags,
                                  .search = c_.searchRepository,
                                  .tileStyles = tileStyles()};
    WorkspaceDialogHost* dialogs = c_.dialogs;
    const std::optional<DialogSearchResult> chosen = co_await showTagSearchSheet(dialogs, std::move(options));
    // The token is tested after the wait and before any member is read. No choice means that there
    // is nothing to open.
    if (!alive || !chosen) {
        co_return;
    }
    if (c_.sidebarController) {
        c_.sidebarController->revealTagSearchConversation(chosen->conversationId);
    }
    ConversationEditorService* editor = c_.editor;
    co_await editor->selectConversation(chosen->conversationId, chosen->dialogId);
    if (!alive) {
        co_return;
    }
    if (c_.pane) {
        c_.pane->revealAndFocusComposer();
    }
    if (c_.navigation) {
        c_.navigation->showPaneInNarrowLayout();
    }
}

void SidebarSearchState::onSearchChanged()
{
    if (!guard_.alive()) {
        return;
    }
    // The summaries are watched only while results show.
    const bool wanted = c_.search->hasQuery() && c_.conversations;
    // Starts only on the change from no query to a query; further typing keeps the running watch
    // and its summaries.
    if (wanted && !watching_) {
        watching_ = true;
        summariesArrived_ = false;
        summaries_.clear();
        indexedProject_.reset();
        summariesWatch_ = c_.conversations->watchConversationSummaries();
        // The raw pointer to the watch is used only by the watch's own signal, and that connection
        // ends with its sender.
        connect(summariesWatch_.get(), &WatchedQueryBase::changed, this,
                [this, watch = summariesWatch_.get()] { onSummaries(watch->value()); });
    } else if (!wanted && watching_) {
        // The summaries are dropped along with the watch, so the next query begins as not yet
        // arrived and does not work from old ones.
        watching_ = false;
        summariesWatch_.reset();
        summaries_.clear();
        indexedProject_.reset();
        summariesArrived_ = false;
    }
    // Emitted whether or not the rows change, because compose() returns early when its inputs are
    // the same.
    emit searchChanged();
    compose();
}

// Resetting the indexed project makes the next layout index the new summaries. They are not
// compared by compose() themselves, so the delivery has to go through inputsChanged() to be
// noticed.
void SidebarSearchState::onSummaries(const std::vector<ConversationSummary>& summaries)
{
    summaries_ = summaries;
    indexedProject_.reset();
    summariesArrived_ = true;
    inputsChanged();
}

// For changes that compose() does not compare one by one: the raised counter makes the inputs
// differ while results show. In the other states the counter is left out, and nothing is laid out
// again for it.
void SidebarSearchState::inputsChanged()
{
    ++inputRevision_;
    compose();
}

// Called by the model for a row the view is about to show, on a copy of the stored row. It must
// not change the extent, because the tops of the rows below are already summed.
void SidebarSearchState::decorate(SidebarSearchResultsRow& row) const
{
    if (row.kind != QStringLiteral("task") && row.kind != QStringLiteral("snippet")) {
        return;
    }
    auto highlights = [this](const QString& entryId, const QString& text) {
        QList<TextMatchHighlight> list;
        // With no highlight service, or after dispose(), the list stays empty and the text is
        // shown plain.
        if (c_.highlights && guard_.alive()) {
            for (const WorkspaceSearchHighlightEntryMatch& match : c_.highlights->entryMatches(entryId, text)) {
                list.append(TextMatchHighlight{.range = match.range, .isActive = false, .isModified = match.isModified});
            }
        }
        return highlightsToVariant(list);
    };
    // The highlight entries are named after the hit's key (the row's key).
    const bool snippet = row.kind == QStringLiteral("snippet");
    row.titleHighlights = highlights(WorkspaceSearchHighlightService::resultTitleEntryId(snippet, row.key), row.title);
    // The marks go before the matches are looked up, since the ranges count characters of the text
    // as shown. In "a <mark>cat</mark>" the word starts at 8 in the source but at 2 in the
    // preview.
    row.preview = row.previewMarked ? stripMarks(row.previewSource) : row.previewSource;
    row.previewHighlights =
        highlights(WorkspaceSearchHighlightService::resultPreviewEntryId(snippet, row.key), row.preview);
    // The text is made at this moment and does not move on by itself; it is renewed when the row
    // is decorated again.
    row.activityLabel = row.activityAt ? formatRelativeTime(*row.activityAt, metrics_->clock()) : QString();
}

// Collects the inputs, stops if they are those of the last layout, and otherwise builds the full
// list of rows with their extents. The tops are left to setRows(). Each state but "results" ends
// with an empty list, which clears the model.
void SidebarSearchState::compose()
{
    if (!guard_.alive()) {
        return;
    }
    const WorkspaceSearchService& search = *c_.search;
    LayoutInputs inputs;
    inputs.hasQuery = search.hasQuery();
    inputs.searching = search.isSearching();
    inputs.error = search.errorText();
    // Without a query, while searching or after an error, these fields keep their defaults, so a
    // changed filter or group causes no layout then. When the results come, the inputs differ
    // anyway and the current values are read.
    if (inputs.hasQuery && !inputs.searching && !inputs.error) {
        inputs.results = search.resultsRevision();
        inputs.statusFilter = search.conversationStatusFilter();
        inputs.project = c_.editor ? c_.editor->projectFilterId() : std::nullopt;
        inputs.inputs = inputRevision_;
    }
    if (laidOut_ == inputs) {
        // The rows are the same and only their highlights may be older than the service's. If
        // those are current too, there is nothing to do.
        if (decoratedHighlights_ != highlightRevision_) {
            decoratedHighlights_ = highlightRevision_;
            window_->redecorate();
        }
        return;
    }
    laidOut_ = std::move(inputs);
    // The new layout makes the window decorate its rows afresh, so the current highlights count as
    // shown and need no second pass.
    decoratedHighlights_ = highlightRevision_;
    std::vector<SidebarSearchResultsRow> rows;
    QString state;
    QString message;
    qsizetype taskCount = 0;
    if (!search.hasQuery()) {
        state.clear();
    } else if (search.isSearching()) {
        state = QStringLiteral("loading");
    } else if (search.errorText()) {
        state = QStringLiteral("error");
        message = *search.errorText();
    } else {
        const std::optional<QString>& project = c_.editor ? c_.editor->projectFilterId() : std::nullopt;
        // Indexed once per delivery and project, not on every keystroke.
        if (!indexedProject_ || *indexedProject_ != project) {
            // The index holds one project's summaries, so another filter makes it unfit, and so
            // does a delivery, which resets indexedProject_.
            summaryPositions_.clear();
            summariesById_.clear();
            summaryPositions_.reserve(qsizetype(summaries_.size()));
            summariesById_.reserve(qsizetype(summaries_.size()));
            for (const ConversationSummary& summary : summaries_) {
                if (project && summary.projectId != *project) {
                    continue;
                }
                // The size before the insertion is the next free position, so the numbers have no
                // gaps. If the second of three summaries belongs to another project, the first
                // gets 0 and the third gets 1.
                summaryPositions_.insert(summary.id, summaryPositions_.size());
                summariesById_.insert(summary.id, summary);
            }
            indexedProject_ = project;
        }
        const QHash<QString, qsizetype>& positions = summaryPositions_;
        const QHash<QString, ConversationSummary>& byId = summariesById_;
        const WorkspaceSidebarQuickActionController* quickActions =
            c_.sidebarController ? &c_.sidebarController->quickActions() : nullptr;
        WorkspaceSearchResultsOrganizerConfig config;
        config.statusFilter = search.conversationStatusFilter();
        // Without a sidebar controller the configuration keeps its own defaults for grouping and
        // collapsed groups.
        if (quickActions) {
            config.statusGrouping = quickActions->isStatusGroupingEnabled();
            config.priorityGrouping = quickActions->isPriorityGroupingEnabled();
            config.collapsedStatuses = QSet<QString>(quickActions->collapsedStatuses().cbegin(),
                                                     quickActions->collapsedStatuses().cend());
            config.collapsedDoneDayKeys = QSet<QString>(quickActions->collapsedDoneDayKeys().cbegin(),
                                                        quickActions->collapsedDoneDayKeys().cend());
        }
        config.orderingMode = config.priorityGrouping ? WorkspaceSearchResultsOrderingMode::repository
                                                      : WorkspaceSearchResultsOrderingMode::classic;
        config.showStatusSeparators = c_.preferences ? c_.preferences->statusSeparatorVisibility() : true;
        config.showPrioritySeparators = c_.preferences ? c_.preferences->prioritySeparatorVisibility() : true;
        // Before the first delivery the index is empty and no hit can be matched with a summary,
        // so unmatched ones are let in until then. With no conversation repository no summaries
        // arrive, and it stays that way.
        config.includeUnresolved = !summariesArrived_;
        const WorkspaceSearchResultsViewData view =
            WorkspaceSearchResultsOrganizer::build(config, positions, byId, search.dialogResults());
        // The entries include separators as well, so their number would not do for the header's
        // count.
        taskCount = view.resultCount;
        const std::vector<SnippetSearchResult>& snippets = search.snippetResults();
        if (taskCount == 0 && snippets.empty()) {
            state = QStringLiteral("empty");
            message = QStringLiteral("No matches");
        } else {
            state = QStringLiteral("results");
            const bool showPriority = c_.sidebar ? c_.sidebar->list()->showConversationPriorityBadges() : true;
            const double titleLine = metrics_->oneLineHeight(SidebarTileLayoutMetrics::Style::titleBold);
            const double labelLine = metrics_->oneLineHeight(SidebarTileLayoutMetrics::Style::activity);
            const double previewBox = metrics_->previewHeight();
            auto header = [&](const QString& key, const QString& title, qsizetype count, double padTop) {
                SidebarSearchResultsRow row;
                row.kind = QStringLiteral("header");
                row.key = key;
                row.title = title;
                row.countText = foundText(count);
                row.padTop = padTop;
                // Rounded up to a whole number, so a line of 17.3 takes 18.
                row.titleRowHeight = std::ceil(metrics_->oneLineHeight(SidebarTileLayoutMetrics::Style::titleRegular));
                row.extent = padTop + row.titleRowHeight + kTileGap;
                rows.push_back(std::move(row));
            };
            // The right-hand column stacks the label and the metadata row, with a gap of 2 only
            // when both are there. A label of 14 and metadata of 16 make 32, which beats a title
            // line of 20; metadata alone makes 16, and the title's 20 counts.
            auto measureTile = [&](SidebarSearchResultsRow& row) {
                double column = row.trailingLabel.isEmpty() ? 0 : labelLine;
                if (row.hasMetadata) {
                    column += (row.trailingLabel.isEmpty() ? 0 : 2) + metrics_->activityRowHeight(row.showPriorityNumber);
                }
                row.titleRowHeight = std::max(titleLine, column);
                // The preview box counts in full even for an empty preview, so the extent is known
                // before any shown text is made.
                row.extent = kTilePaddingVertical + row.titleRowHeight + kTitlePreviewGap + previewBox
                             + kTilePaddingVertical + kTileGap;
            };
            if (taskCount > 0) {
                header(QStringLiteral("header:tasks"), QStringLiteral("Tasks"), taskCount, 0);
                // Tells the separators that they stand right below the header, where they take no
                // extra space above.
                bool first = true;
                const WorkspaceSearchResultsEntry* previous = nullptr;
                for (const WorkspaceSearchResultsEntry& entry : view.entries) {
                    SidebarSearchResultsRow row;
                    if (const auto* dialog = std::get_if<WorkspaceSearchResultsDialogEntry>(&entry)) {
                        const WorkspaceSearchDialogTileData& tile = dialog->tile;
                        row.kind = QStringLiteral("task");
                        // Has to be the hit's own key: decorate() builds the names of the
                        // highlight entries from it, and activateTask() finds the row by it.
                        row.key = tile.result.stableKey();
                        row.title = tile.title;
                        row.conversationId = tile.result.conversationId;
                        // An empty string stands for no dialog, and activateTask() turns it back
                        // into an empty optional.
                        row.dialogId = tile.result.dialogId.value_or(QString());
                        row.previewSource = tile.preview;
                        row.previewMarked = true;
                        // The project's name is shown only when no project is filtered; under a
                        // filter it would be the same on each tile.
                        row.trailingLabel = project ? QString() : tile.projectName;
                        row.status = tile.status;
                        // A hit without a summary stays a plain tile: no metadata row, no menu,
                        // and the row's default priority.
                        if (tile.summary) {
                            row.hasMetadata = true;
                            row.activityAt = tile.summary->lastActivityAt;
                            row.priority = tile.summary->priority;
                            row.showPriorityNumber = showPriority;
                            row.pinned = tile.summary->pinned;
                            row.hasMenu = true;
                        }
                        measureTile(row);
                    } else if (const auto* status = std::get_if<WorkspaceSearchResultsStatusSeparatorEntry>(&entry)) {
                        row.kind = QStringLiteral("status");
                        row.key = QStringLiteral("status:") + status->status;
                        row.status = status->status;
                        row.label = DialogStatus::displayLabel(status->status);
                        row.count = int(status->count);
                        row.collapsed = status->collapsed;
                        // The first separator has 6 of spacing and later ones 16, the extra 10
                        // setting the group off from the rows above.
                        row.extent = SidebarTileLayoutMetrics::kStatusSeparatorHeight + 6 + (first ? 0 : 10);
                    } else if (const auto* priority = std::get_if<WorkspaceSearchResultsPrioritySeparatorEntry>(&entry)) {
                        row.kind = QStringLiteral("priority");
                        // The same priority can come up again under another status, so the row's
                        // position is added to keep the keys apart: priority 1 right after the
                        // header and a status separator is "priority:1:2". Rows added or removed
                        // above therefore change this key.
                        row.key = QStringLiteral("priority:") + QString::number(priority->priority) + QLatin1Char(':')
                                  + QString::number(rows.size());
                        row.priority = priority->priority;
                        // A priority right below its status separator belongs to it, so the two
                        // stand closer: 4 of extra space instead of 10.
                        const bool afterStatus =
                            previous && std::holds_alternative<WorkspaceSearchResultsStatusSeparatorEntry>(*previous);
                        row.extent = SidebarTileLayoutMetrics::kPrioritySeparatorHeight + 6
                                     + (first ? 0 : (afterStatus ? 4 : 10));
                    } else if (const auto* day = std::get_if<WorkspaceSearchResultsDoneDaySeparatorEntry>(&entry)) {
                        row.kind = QStringLiteral("doneDay");
                        row.key = QStringLiteral("day:") + day->dayKey;
                        row.dayKey = day->dayKey;
                        row.label = day->label;
                        row.count = int(day->count);
                        row.collapsed = day->collapsed;
                        // Unlike the other separators, its spacing does not depend on what comes
                        // before it.
                        row.extent = SidebarTileLayoutMetrics::kDoneDaySeparatorHeight + 12;
                    }
                    rows.push_back(std::move(row));
                    previous = &entry;
                    first = false;
                }
            }
            if (!snippets.empty()) {
                // The section gap separates the snippets from the tasks; with no tasks this header
                // is the first row and starts at the top.
                header(QStringLiteral("header:snippets"), QStringLiteral("Snippets"), qsizetype(snippets.size()),
                       taskCount > 0 ? kSectionGap : 0);
                for (const SnippetSearchResult& snippet : snippets) {
                    SidebarSearchResultsRow row;
                    row.kind = QStringLiteral("snippet");
                    row.key = snippet.stableKey();
                    row.snippetId = snippet.snippetId;
                    row.title = snippet.title;
                    row.previewSource = snippet.preview;
                    row.previewMarked = true;
                    // Snippet tiles have no metadata, so this label alone makes up the right-hand
                    // column that measureTile() weighs against the title.
                    row.trailingLabel = QStringLiteral("Insert");
                    measureTile(row);
                    rows.push_back(std::move(row));
                }
            }
        }
    }
    // Set before setRows(), which emits the model's own layoutChanged: whoever reads the state on
    // that signal finds the one that goes with the new rows.
    taskResultCount_ = taskCount;
    resultsState_ = state;
    fillMessage_ = message;
    model_->setRows(std::move(rows));
    emit layoutChanged();
}

void SidebarSearchState::setViewport(double offset, double height)
{
    window_->setViewport(offset, height);
}

void SidebarSearchState::activate(const QString& key)
{
    runDetached(activateTask(key), QStringLiteral("open search result"));
}

// Takes the key by value, because the coroutine's frame can outlive the caller's string.
QCoro::Task<> SidebarSearchState::activateTask(QString key)
{
    // The pointer leads into the model's rows, which a new layout may replace during a wait. What
    // is needed from the row is therefore copied before each co_await, and the row is not read
    // after one.
    const SidebarSearchResultsRow* row = model_->rowByKey(key);
    if (!guard_.alive() || !row || !c_.editor) {
        co_return;
    }
    LifetimeToken token = guard_.token();
    ConversationEditorService* editor = c_.editor;
    if (row->kind == QStringLiteral("snippet")) {
        const QString snippetId = row->snippetId;
        // A failed insertion ends in a toast, if the state still lives, and the pane is not
        // brought forward.
        try {
            co_await editor->insertSnippet(snippetId);
        } catch (const std::exception& error) {
            if (token) {
                toast(QString::fromUtf8(error.what()));
            }
            co_return;
        }
        if (token && c_.navigation) {
            c_.navigation->showPaneInNarrowLayout();
        }
        co_return;
    }
    // Headers and separators have keys too, but there is nothing to open behind them.
    if (row->kind != QStringLiteral("task")) {
        co_return;
    }
    const QString conversationId = row->conversationId;
    const std::optional<QString> dialogId = row->dialogId.isEmpty() ? std::nullopt : std::optional<QString>(row->dialogId);
    co_await editor->selectConversation(conversationId, dialogId);
    if (!token) {
        co_return;
    }
    // Comes after the wait, so the composer gets the focus once the selection has finished.
    if (c_.pane) {
        c_.pane->revealAndFocusComposer();
    }
    if (c_.navigation) {
        c_.navigation->showPaneInNarrowLayout();
    }
}

void SidebarSearchState::showMenu(const QString& key, QPointF scenePoint)
{
    // The row may have gone since the view drew it; the lookup then gives null and the click has
    // no effect. Only tasks with a summary have a menu.
    const SidebarSearchResultsRow* row = model_->rowByKey(key);
    if (guard_.alive() && row && row->hasMenu && c_.taskCommands) {
        c_.taskCommands->showContextMenu(row->conversationId, scenePoint, false, 0);
    }
}

void SidebarSearchState::toggleStatusGroup(const QString& status)
{
    // The list's toggle acts on the current mode, the search mode here.
    if (guard_.alive() && c_.sidebar) {
        // Nothing is laid out here: the rows follow when one of the sidebar's signals connected in
        // the constructor runs inputsChanged().
        c_.sidebar->list()->toggleStatusGroup(status);
    }
}

void SidebarSearchState::toggleDoneDayGroup(const QString& dayKey)
{
    if (guard_.alive() && c_.sidebar) {
        c_.sidebar->list()->toggleDoneDayGroup(dayKey);
    }
}

void SidebarSearchState::toast(const QString& message)
{
    // Without a controller among the collaborators, the shared one shows the message.
    AppToastController& toasts = c_.toasts ? *c_.toasts : AppToastController::instance();
    toasts.show(message.isEmpty() ? QStringLiteral("Unknown error.") : message, AppToastController::defaultDurationMs,
                AppToastTone::Error);
}

}  // namespace corvane
