/*
 * Holds what the pane shows of the selected task: its header, the timeline of notes and prompt
 * cards, the composer's size, and the scroll position. Changes in the editor, the search services,
 * the preferences and the watched queries lead to rebuild(), which rereads the task, reports the
 * search scopes and refills the timeline model. Focus requests, scope updates and pending scrolls
 * wait until after the frame and carry a lifetime token, since dispose() may come first. A pending
 * reveal or offset is a wish that stays until the layout can meet it; layout and viewport changes
 * try again.
 */
#include "presentation/screens/pane/workspace_pane_state.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "presentation/widgets/workspace_menu_host.h"

#include "application/services/composer_text_controller.h"
#include "application/services/conversation_editor_service.h"
#include "core/utils/detached_task.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "presentation/screens/composer/composer_panel_state.h"
#include "presentation/screens/composer/composer_text_binding.h"
#include "presentation/shortcuts/workspace_shortcut_router.h"
#include "presentation/screens/pane/dialog_card_services.h"
#include "presentation/screens/pane/dialog_timeline_metrics.h"
#include "presentation/screens/pane/dialog_timeline_model.h"
#include "presentation/status_colors/status_color_visuals.h"
#include "presentation/screens/pane/workspace_pane_commands.h"
#include "presentation/screens/pane/workspace_pane_controller.h"
#include "presentation/screens/workspace/conversation_task_commands.h"
#include "presentation/screens/workspace/workspace_navigation_state.h"
#include "presentation/screens/workspace/workspace_preferences.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_state.h"
#include "presentation/widgets/app_toast_controller.h"
#include "presentation/widgets/match_highlight.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// The cards' own measurement, with the current theme's styles.
WorkspacePaneState::ExtentFunction cardExtents(AppThemeState* theme, const Clock* clock)
{
    // The theme is read on each call, so a measurement after a theme change uses the new styles.
    // Both pointers are captured as they are and must stay valid as long as the timeline can
    // measure.
    return [theme, clock](const DialogTimelineEntry& entry, double width) {
        const AppThemeData& data = theme ? theme->theme() : AppThemeCatalog::of(AppThemeId::vibing).themeData;
        const DialogTimelineLayoutMetrics metrics =
            DialogTimelineLayoutMetrics::fromTheme(data, 1.0, clock ? clock : &Clock::system());
        switch (entry.kind) {
        case DialogTimelineEntry::Kind::hint:
            return metrics.hintExtentFor(width);
        case DialogTimelineEntry::Kind::notes:
            return metrics.notesExtentFor(entry.text, width);
        case DialogTimelineEntry::Kind::dialog:
            break;
        }
        // A dialog entry without its item has nothing to measure and takes no height.
        if (!entry.item) {
            return 0.0;
        }
        // The item is lent by address from the entry, for the length of this call.
        return metrics.dialogExtentFor({.item = &*entry.item,
                                        .effectivelyExpanded = entry.effectivelyExpanded,
                                        .attachmentsExpanded = entry.attachmentsExpanded,
                                        .showCreationDate = entry.showCreationDate},
                                       width);
    };
}

}  // namespace

// The editor, the quick search and the highlights are used without a null check and must be given.
// Preferences, theme, task commands and timers may be missing. frames_ reads c_.timers, so c_ has
// to be initialised before it.
WorkspacePaneState::WorkspacePaneState(Collaborators collaborators, QObject* parent)
    : QObject(parent),
      c_(std::move(collaborators)),
      frames_(c_.timers ? *c_.timers : TimerFactory::system())
{
    // An extents function among the collaborators takes the place of the cards' own measurement.
    timeline_ = std::make_unique<DialogTimelineModel>(c_.extents ? c_.extents : cardExtents(c_.theme, c_.clock));
    window_ = std::make_unique<DialogTimelineWindowModel>(*timeline_);
    statusColorVisuals_ = std::make_unique<StatusColorVisuals>();
    statusColorVisuals_->setController(c_.statusColors);
    DialogCardServices::Collaborators cards;
    cards.database = c_.database;
    cards.editor = c_.editor;
    cards.dialogs = c_.dialogs;
    cards.attachments = c_.attachments;
    cards.clipboard = c_.clipboard;
    cards.opener = c_.attachmentOpener;
    cards.importActivity = c_.attachmentImports;
    cards.preferences = c_.preferences;
    cards.toasts = c_.toasts;
    cards.quickSearch = c_.quickSearch;
    cards.highlights = c_.highlights;
    cards.statusColors = statusColorVisuals_.get();
    cards.storageLayout = c_.layout;
    // Passed as a question and not as a value, because the focus changes while the services live.
    cards.composerHasFocus = [this] { return composerHasFocus(); };
    cardServices_ = std::make_unique<DialogCardServices>(std::move(cards));
    // Takes a pointer to the card services, so those must already exist here.
    commands_ = std::make_unique<WorkspacePaneCommands>(WorkspacePaneCommands::Collaborators{
        .editor = c_.editor,
        .conversations = c_.conversations,
        .dialogs = c_.dialogs,
        .versions = c_.versions,
        .snippets = c_.snippets,
        .menus = c_.menus,
        .dialogLayer = c_.dialogLayer,
        .cards = cardServices_.get(),
        .toasts = c_.toasts,
        .mounted = [this] { return mounted(); },
    });
    composerView_ = std::make_unique<ComposerTextEditorViewController>();
    composer_ = std::make_unique<ComposerPanelState>(
        ComposerPanelState::Collaborators{.editor = c_.editor,
                                          .dialogs = c_.dialogs,
                                          .attachments = c_.attachments,
                                          .importActivity = c_.attachmentImports,
                                          .quickSearch = c_.quickSearch,
                                          .highlights = c_.highlights,
                                          .toasts = c_.toasts,
                                          .timers = c_.timers,
                                          .clock = c_.clock,
                                          .pickers = c_.attachmentPickers,
                                          .menus = c_.menus},
        *this, frames_);
    // New heights move the end of the list and the largest possible offset, so both waiting
    // scrolls get another try. The offset is left out while the composer is expanded or the list
    // is empty, since hasTimelineScrollPosition() would refuse it then.
    connect(timeline_.get(), &DialogTimelineModel::layoutChanged, this, [this] {
        schedulePendingReveal();
        if (!composerExpanded_ && hasEntries()) {
            schedulePendingOffsetRestore();
        }
    });

    // Read before the first rebuild, so the scope query starts at once when the search is already
    // open.
    quickSearchVisible_ = c_.quickSearch->isVisible();
    connect(c_.quickSearch, &WorkspaceQuickSearchService::changed, this, &WorkspacePaneState::handleQuickSearchChanged);
    connect(c_.highlights, &WorkspaceSearchHighlightService::changed, this, &WorkspacePaneState::handleHighlightsChanged);
    if (c_.preferences) {
        lastShowFullPrompt_ = c_.preferences->showFullPromptByDefault();
        connect(c_.preferences, &WorkspacePreferences::changed, this, [this] {
            // The overrides are relative to the default: a new default resets them.
            if (c_.preferences->showFullPromptByDefault() != lastShowFullPrompt_) {
                lastShowFullPrompt_ = c_.preferences->showFullPromptByDefault();
                promptExpansion_.clear();
            }
            // Runs for any preference change, not just the default above, since the placement of
            // the notes also shapes the entries.
            rebuild();
        });
    }
    if (c_.theme) {
        // The entries hold no styles, so measuring again is enough and no rebuild is needed.
        connect(c_.theme, &AppThemeState::changed, this, [this] { timeline_->remeasure(); });
    }
    if (c_.taskCommands) {
        // The rename dialog gives the keys back to the composer when it closes.
        connect(c_.taskCommands, &ConversationTaskCommands::composerFocusRequested, this,
                &WorkspacePaneState::focusComposerInput);
    }
    // Seeded from the editor; otherwise its first change signal would look like a switch to
    // another task, clear the expansions and ask for the focus.
    lastSelectedConversationId_ = c_.editor->selectedConversationId();
    lastActiveDialogId_ = c_.editor->context() ? std::optional<QString>(c_.editor->context()->dialogId) : std::nullopt;
    connect(c_.editor, &ConversationEditorService::changed, this, &WorkspacePaneState::handleEditorChanged);
    // No signal has announced the selection that already stands, so the first build is made by
    // hand.
    rebuild();
}

WorkspacePaneState::~WorkspacePaneState()
{
    dispose();
}

void WorkspacePaneState::dispose()
{
    // The destructor calls this too, so a second run after an explicit dispose() has to end here.
    if (!guard_.alive()) {
        return;
    }
    // Comes first because the controller captures the view state during the detach, which still
    // reads the timeline and the composer's size.
    detachView();
    // From here on rebuild() returns at once, so nothing triggered by the steps below builds the
    // pane again, and the tokens held by queued callbacks have ended.
    guard_.end();
    // Called on the sender with this object as the receiver: it cuts that sender's connections to
    // the pane and leaves its other listeners alone.
    c_.editor->disconnect(this);
    c_.quickSearch->disconnect(this);
    c_.highlights->disconnect(this);
    if (c_.preferences) {
        c_.preferences->disconnect(this);
    }
    if (c_.theme) {
        c_.theme->disconnect(this);
    }
    if (c_.taskCommands) {
        c_.taskCommands->disconnect(this);
    }
    conversationWatch_.reset();
    itemsWatch_.reset();
    quickScopeWatch_.reset();
    commands_->dispose();
    cardServices_->dispose();
    composer_->dispose();
    // Withdraws what reportScopes() handed over, so the searches do not go on working with the
    // text of a closed pane.
    c_.quickSearch->clearWorkspaceScope();
    c_.highlights->clearWorkspaceScope();
}

ComposerTextController* WorkspacePaneState::composerController() const
{
    return c_.editor->composerController();
}

QString WorkspacePaneState::saveErrorMessage() const
{
    return c_.editor->saveErrorMessage();
}

QString WorkspacePaneState::selectedDialogId() const
{
    return c_.editor->context() ? c_.editor->context()->dialogId : QString();
}

QString WorkspacePaneState::displayTitle() const
{
    if (!conversation_) {
        return {};
    }
    const QString title = conversation_->title.value_or(QString());
    // Trimming only decides whether the title counts as blank. A title of two spaces becomes
    // kUntitledTask, while " Plan " is shown with its spaces.
    return title.trimmed().isEmpty() ? kUntitledTask : title;
}

QVariantList WorkspacePaneState::titleHighlights() const
{
    if (!conversation_) {
        return {};
    }
    // Resolved against displayTitle(), the same text reportScopes() hands over, so the ranges fit
    // what is shown.
    return highlightsToVariant(
        resolvedHighlights(WorkspaceQuickSearchService::conversationTitleEntryId(conversation_->id), displayTitle()));
}

void WorkspacePaneState::setNarrowLayout(bool narrow)
{
    if (narrowLayout_ != narrow) {
        narrowLayout_ = narrow;
        emit layoutChanged();
        // The cards carry their creation date only in the wide layout, so the entries have to be
        // made again.
        rebuild();
    }
}

bool WorkspacePaneState::hasEntries() const
{
    return timeline_->rowCount() > 0;
}

// --- view ---------------------------------------------------------------------

void WorkspacePaneState::attachView()
{
    if (attached_ || !guard_.alive()) {
        return;
    }
    // Set before the controller is told, since its attach may replay a restore or a focus request
    // at once, and those check this flag.
    attached_ = true;
    if (c_.controller) {
        c_.controller->attach(this);
    }
}

void WorkspacePaneState::detachView()
{
    if (!attached_) {
        return;
    }
    // The capture inside this detach needs attached_ and the height as they still are. In the
    // other order hasTimelineScrollPosition() would be false and the saved offset would fall back
    // to the pending one or 0.
    if (c_.controller) {
        c_.controller->detach(this);
    }
    attached_ = false;
    composerFocused_ = false;
    // No scroll position without a view; the offset stays for the capture.
    timelineHeight_ = 0;
}

void WorkspacePaneState::setComposerHasFocus(bool focused)
{
    composerFocused_ = focused;
}

void WorkspacePaneState::setTimelineViewport(double width, double height)
{
    timelineWidth_ = width;
    // A height of 0 stands for a timeline that is not laid out, and a negative one is treated
    // alike.
    timelineHeight_ = std::max(0.0, height);
    timeline_->setWidth(std::max(0.0, width - 2 * kTimelinePadding));
    // The scroll offset counts from above the top padding, the model from the first card. At
    // offset 0 the window therefore starts at minus the padding.
    window_->setViewport(timelineOffset_ - kTimelinePadding, timelineHeight_);
    schedulePendingReveal();
    schedulePendingOffsetRestore();
}

void WorkspacePaneState::reportTimelineOffset(double offset)
{
    // Takes over the view's position without emitting a jump, so a report does not come back to
    // the view as another scroll.
    timelineOffset_ = offset;
    window_->setViewport(offset - kTimelinePadding, timelineHeight_);
}

void WorkspacePaneState::userScrolledTimeline()
{
    // The user's own scroll outranks a restore that still waits for content; otherwise the next
    // layout change would pull the list back.
    pendingOffset_.reset();
    pendingOffsetConversationId_.reset();
}

bool WorkspacePaneState::hasTimelineScrollPosition() const
{
    // The capture and the pending scrolls trust timelineOffset_ only when this holds. A detach
    // sets the height to 0, so an offset kept from an earlier view is not taken for a live one.
    return attached_ && timelineHeight_ > 0 && timeline_->hasWidth() && hasEntries() && !composerExpanded_;
}

double WorkspacePaneState::timelineMaxOffset() const
{
    // If the padding were 10, cards of 900 in a viewport of 500 would give 900 + 20 - 500 = 420. A
    // list shorter than the viewport gives 0.
    return std::max(0.0, timeline_->totalExtent() + 2 * kTimelinePadding - timelineHeight_);
}

void WorkspacePaneState::jumpTimelineTo(double offset)
{
    // Stored before the view has moved, so callers can compare timelineOffset_ with their target
    // right after the jump instead of waiting for the view's report.
    timelineOffset_ = offset;
    window_->setViewport(offset - kTimelinePadding, timelineHeight_);
    emit timelineJumpRequested(offset);
}

// --- building -----------------------------------------------------------------

void WorkspacePaneState::watchConversation(const std::optional<QString>& id)
{
    // Keeps the running query for an unchanged id. rebuild() calls this each time and is itself
    // run by the query's signal, so a new query on each call would throw away the value just
    // delivered. An id whose query is missing still goes on.
    if (conversationWatchId_ == id && (conversationWatch_ || !id)) {
        return;
    }
    conversationWatchId_ = id;
    conversationWatch_.reset();
    if (id) {
        conversationWatch_ = c_.conversations->watchById(*id);
        connect(conversationWatch_.get(), &WatchedQueryBase::changed, this, &WorkspacePaneState::rebuild);
    }
}

void WorkspacePaneState::watchDialogItems(const std::optional<QString>& id)
{
    if (itemsWatchId_ == id && (itemsWatch_ || !id)) {
        return;
    }
    itemsWatchId_ = id;
    itemsWatch_.reset();
    if (id) {
        itemsWatch_ = c_.dialogs->watchDialogsForConversation(*id);
        connect(itemsWatch_.get(), &WatchedQueryBase::changed, this, &WorkspacePaneState::rebuild);
    }
}

void WorkspacePaneState::watchQuickSearchScope()
{
    // The scope query runs only while the search is open, the composer is not expanded and the
    // task is loaded. Otherwise the empty id closes it.
    const std::optional<QString> id =
        quickSearchVisible_ && !composerExpanded_ && conversation_ ? std::optional<QString>(conversation_->id)
                                                                    : std::nullopt;
    if (quickScopeWatchId_ == id && (quickScopeWatch_ || !id)) {
        return;
    }
    quickScopeWatchId_ = id;
    quickScopeWatch_.reset();
    if (id) {
        quickScopeWatch_ = c_.dialogs->watchDialogQuickSearchScope(*id);
        connect(quickScopeWatch_.get(), &WatchedQueryBase::changed, this, &WorkspacePaneState::rebuild);
    }
}

void WorkspacePaneState::rebuild()
{
    if (!guard_.alive()) {
        return;
    }
    const std::optional<QString> selected = c_.editor->selectedConversationId();
    // The query is switched before its value is read. Right after a switch it may have none yet;
    // conversation_ then stays empty until the query's signal runs rebuild() again.
    watchConversation(selected);
    conversation_.reset();
    // A delivered result can itself be empty, so it is tested before its id is read. The id check
    // keeps another task's row out of this pane.
    if (selected && conversationWatch_ && conversationWatch_->hasValue() && conversationWatch_->value()
        && conversationWatch_->value()->id == *selected) {
        conversation_ = *conversationWatch_->value();
    }
    // Prompts are watched only for a loaded task. Without one the query is closed and items_ stays
    // empty.
    watchDialogItems(conversation_ ? selected : std::nullopt);
    items_.clear();
    if (conversation_ && itemsWatch_ && itemsWatch_->hasValue()) {
        items_ = itemsWatch_->value();
    }
    watchQuickSearchScope();
    // Reads conversation_, items_ and the scope query, so it has to come after all three are up to
    // date.
    reportScopes();
    rebuildEntries();
    // Sent after each rebuild without comparing, so listeners may be told of a header or selection
    // that is still the same.
    emit headerChanged();
    emit selectionChanged();
}

bool WorkspacePaneState::hasSelection() const
{
    // Follows the editor and not conversation_, so it is already true while the task is loading.
    return guard_.alive() && c_.editor->selectedConversationId().has_value();
}

QList<TextMatchHighlight> WorkspacePaneState::resolvedHighlights(const QString& entryId, const QString& text) const
{
    return resolvedEntryHighlights(entryId, *c_.quickSearch, *c_.highlights, text);
}

QString WorkspacePaneState::promptTarget() const
{
    return c_.preferences ? c_.preferences->promptTarget() : QString();
}

bool WorkspacePaneState::promptExpanded(const QString& dialogId) const
{
    const bool byDefault = c_.preferences && c_.preferences->showFullPromptByDefault();
    // The list holds the exceptions to the default. With prompts collapsed by default a listed one
    // is expanded; with prompts expanded by default a listed one is collapsed. Without preferences
    // the default is collapsed.
    return promptExpansion_.contains(dialogId) ? !byDefault : byDefault;
}

void WorkspacePaneState::rebuildEntries()
{
    std::vector<DialogTimelineEntry> entries;
    if (conversation_) {
        // Trimmed, so notes of nothing but spaces make no entry. reportScopes() trims them in the
        // same way, which keeps the highlight ranges in step with this text.
        const QString notes = conversation_->taskNotes.value_or(QString()).trimmed();
        const bool notesFirst =
            c_.preferences && c_.preferences->taskNotesPlacement() == TaskNotesPlacement::first;
        const QString notesId = WorkspaceSearchHighlightService::conversationNotesEntryId(conversation_->id);
        auto notesEntry = [&] {
            DialogTimelineEntry e;
            e.kind = DialogTimelineEntry::Kind::notes;
            e.key = QStringLiteral("notes");
            e.text = notes;
            e.highlights = resolvedHighlights(notesId, notes);
            return e;
        };
        if (notesFirst && !notes.isEmpty()) {
            entries.push_back(notesEntry());
        }
        const QString activeId = selectedDialogId();
        // Collects the results still in use and replaces the old map at the end, so those of
        // prompts that have left the list drop out.
        QHash<QString, ResolvedDialogEntry> resolved;
        resolved.reserve(qsizetype(items_.size()));
        for (size_t i = 0; i < items_.size(); ++i) {
            const DialogListItem& item = items_[i];
            DialogTimelineEntry e;
            e.kind = DialogTimelineEntry::Kind::dialog;
            e.key = item.dialog.id;
            e.item = item;
            e.index = int(i);
            e.promptCount = int(items_.size());
            e.promptExpanded = promptExpanded(item.dialog.id);
            const auto known = resolvedDialogEntries_.constFind(item.dialog.id);
            // A stored result holds only while everything it was made from is the same: the
            // highlight generation, the expansion and the item itself. Raising the generation thus
            // makes all stored results stale without clearing the map.
            if (known != resolvedDialogEntries_.cend() && known->highlightGeneration == highlightGeneration_
                && known->promptExpanded == e.promptExpanded && known->item == item) {
                e.highlights = known->highlights;
                e.effectivelyExpanded = known->effectivelyExpanded;
                resolved.insert(item.dialog.id, *known);
            } else {
                const QString body = dialogBodyText(item);
                e.highlights = resolvedHighlights(WorkspaceQuickSearchService::dialogTextEntryId(item.dialog.id), body);
                // A match in the part a collapsed card cuts off opens the card.
                e.effectivelyExpanded = dialogHasEffectivelyExpandedPrompt(e.promptExpanded, item, e.highlights);
                resolved.insert(item.dialog.id, {item, e.promptExpanded, highlightGeneration_, e.highlights,
                                                 e.effectivelyExpanded});
            }
            // Not part of the stored result, so these are set afresh for reused and newly resolved
            // cards alike.
            e.attachmentsExpanded = expandedAttachments_.contains(item.dialog.id);
            e.showCreationDate = !narrowLayout_;
            e.selected = item.dialog.id == activeId;
            e.dropTarget = e.selected && hoveredDropSurface_ == kSelectedDialogDropSurface;
            entries.push_back(std::move(e));
        }
        if (!notesFirst && !notes.isEmpty()) {
            entries.push_back(notesEntry());
        }
        // The hint stands below notes that have no prompts yet. With neither notes nor prompts the
        // timeline stays empty and hasEntries() is false.
        if (items_.empty() && !notes.isEmpty()) {
            DialogTimelineEntry e;
            e.kind = DialogTimelineEntry::Kind::hint;
            e.key = QStringLiteral("hint");
            e.text = kHintText;
            entries.push_back(std::move(e));
        }
        resolvedDialogEntries_ = std::move(resolved);
    } else {
        resolvedDialogEntries_.clear();
    }
    // The signal marks only the step between empty and filled: going from 0 entries to 1 emits it,
    // going from 3 to 5 does not.
    const bool had = hasEntries();
    timeline_->setEntries(std::move(entries));
    if (had != hasEntries()) {
        emit entriesChanged();
    }
}

void WorkspacePaneState::reportScopes()
{
    WorkspaceQuickSearchWorkspaceScope quick;
    WorkspaceSearchHighlightWorkspaceScope highlight;
    // Without a loaded task both scopes stay empty and are still reported, which replaces those of
    // the previous task.
    if (conversation_) {
        const QString title = displayTitle();
        const QString composer = c_.editor->composerController()->text();
        quick.conversationId = conversation_->id;
        quick.title = title;
        // These texts come from the scope query, which runs only while the search is open; until
        // it delivers, the list stays empty. The highlight scope below takes its texts from items_
        // instead.
        if (quickScopeWatch_ && quickScopeWatch_->hasValue()) {
            for (const DialogQuickSearchScopeItem& item : quickScopeWatch_->value()) {
                quick.dialogs.append({item.dialogId, item.sourceText});
            }
        }
        quick.composerText = composer;
        // A minimized composer shows no text, so its matches are left out. Toggling it counts as a
        // change of mode, which rebuilds and reports again.
        quick.includeComposer = !inputMinimized_;
        highlight.conversationId = conversation_->id;
        highlight.title = title;
        highlight.notes = conversation_->taskNotes.value_or(QString()).trimmed();
        for (const DialogListItem& item : items_) {
            highlight.dialogs.append({item.dialog.id, dialogBodyText(item)});
        }
        highlight.composerText = composer;
        highlight.includeComposer = !inputMinimized_;
    }
    // Handed over after the frame, and only when it changed.
    if (!reportedQuickScope_ || !(*reportedQuickScope_ == quick)) {
        // Remembered when queued and not when delivered, so a second rebuild within the frame
        // queues nothing more. It also ends the circle in which an update makes the service signal
        // a change and that signal rebuilds.
        reportedQuickScope_ = quick;
        // The callback holds its own copy of the scope. The generation rises before the update, so
        // a rebuild set off during that call already treats the stored highlights as stale.
        frames_.scheduleAfterFrame([this, alive = guard_.token(), quick] {
            if (alive) {
                // Matches may move without a signal of their own.
                ++highlightGeneration_;
                c_.quickSearch->updateWorkspaceScope(quick);
            }
        });
    }
    if (!reportedHighlightScope_ || !(*reportedHighlightScope_ == highlight)) {
        reportedHighlightScope_ = highlight;
        frames_.scheduleAfterFrame([this, alive = guard_.token(), highlight] {
            if (alive) {
                // Matches may move without a signal of their own.
                ++highlightGeneration_;
                c_.highlights->updateWorkspaceScope(highlight);
            }
        });
    }
}

// --- editor and search changes --------------------------------------------------

void WorkspacePaneState::handleEditorChanged()
{
    if (!guard_.alive()) {
        return;
    }
    const std::optional<QString> c = c_.editor->selectedConversationId();
    const std::optional<QString> d =
        c_.editor->context() ? std::optional<QString>(c_.editor->context()->dialogId) : std::nullopt;
    // Worked out before the remembered ids are overwritten. With task t1 and prompt p1 remembered,
    // a change to p2 in t1 gives true if p2 is the prompt the editor was asked for. A switch to
    // task t2 gives false.
    const bool appendLoaded = c && c == lastSelectedConversationId_ && d && d != lastActiveDialogId_
        && d == c_.editor->requestedDialogId();
    // An empty selection is no switch and goes on below, where it is remembered. Selecting the
    // same task again afterwards therefore does count as a switch.
    if (c && c != lastSelectedConversationId_) {
        lastSelectedConversationId_ = c;
        lastActiveDialogId_ = d;
        // The reveal and both expansion lists name prompts of the task just left.
        pendingReveal_.reset();
        promptExpansion_.clear();
        expandedAttachments_.clear();
        setHovered(QString());
        // A restored offset belongs to the task it was restored for.
        if (pendingOffset_ && pendingOffsetConversationId_ != c) {
            pendingOffset_.reset();
            pendingOffsetConversationId_.reset();
        }
        // Unless the size is to be remembered, each switch returns the composer to its normal mode
        // and drops the height override. This rebuilds by itself only when the mode changes, so
        // the call below is still needed.
        if (!c_.preferences || !c_.preferences->rememberComposerSize()) {
            setComposerSize(false, false, std::nullopt);
        }
        rebuild();
        focusComposerInput();
        return;
    }
    lastSelectedConversationId_ = c;
    // The same prompt is still open, so something else in the editor has changed and a rebuild is
    // enough.
    if (d == lastActiveDialogId_) {
        rebuild();
        return;
    }
    lastActiveDialogId_ = d;
    // A reveal belongs to one prompt and ends when a different one is opened.
    if (pendingReveal_ && pendingReveal_ != d) {
        pendingReveal_.reset();
    }
    setHovered(QString());
    rebuild();
    if (appendLoaded) {
        // The rebuild has merely queued the new scopes for after the frame; these two calls pass
        // the loaded text on at once.
        const QString text = c_.editor->composerController()->text();
        c_.quickSearch->appendComposerMatchesForLoadedDialog(text, *c, !inputMinimized_);
        c_.highlights->appendComposerHighlightsForLoadedDialog(text, *c, !inputMinimized_);
    }
}

void WorkspacePaneState::handleQuickSearchChanged()
{
    if (!guard_.alive()) {
        return;
    }
    // The flag and the generation must both be set before the rebuild: one opens or closes the
    // scope query, the other has the highlights resolved again.
    quickSearchVisible_ = c_.quickSearch->isVisible();
    ++highlightGeneration_;
    rebuild();
}

void WorkspacePaneState::handleHighlightsChanged()
{
    // Raised first, so the rebuild does not reuse highlights from before this change.
    ++highlightGeneration_;
    rebuild();
}

void WorkspacePaneState::setHovered(const QString& surface)
{
    // Leaves the timeline alone. Its callers follow up with a rebuild or with setDropTarget(),
    // which bring the cards into line.
    if (hoveredDropSurface_ != surface) {
        hoveredDropSurface_ = surface;
        emit hoveredDropSurfaceChanged();
    }
}

void WorkspacePaneState::setHoveredDropSurface(const QString& surface)
{
    if (surface != hoveredDropSurface_) {
        setHovered(surface);
        // Only the selected card's drop state follows the pointer.
        timeline_->setDropTarget(surface == kSelectedDialogDropSurface ? selectedDialogId() : QString());
    }
}

void WorkspacePaneState::handleDroppedAttachmentPaths(const QStringList& paths)
{
    if (!guard_.alive()) {
        return;
    }
    runDetached(composer_->importDroppedPaths(paths), QStringLiteral("attach dropped files"));
}

void WorkspacePaneState::rejectDroppedItems(const QStringList& reasons)
{
    // The reasons only decide whether a toast appears: an empty list shows none, and any other
    // list gives the same message.
    if (!guard_.alive() || reasons.isEmpty()) {
        return;
    }
    AppToastController* toasts = c_.toasts ? c_.toasts : &AppToastController::instance();
    toasts->show(ComposerPanelState::kDropNotAttached, AppToastController::defaultDurationMs, AppToastTone::Error);
}

// --- focus, reveal, new prompt ------------------------------------------------------

void WorkspacePaneState::focusComposerInput()
{
    frames_.scheduleAfterFrame([this, alive = guard_.token()] {
        // A dialog or menu opened meanwhile (Control+N right after a new
        // task) keeps the keys: the late request must not take them away.
        const bool layerOpen = (c_.dialogLayer && c_.dialogLayer->current()) || (c_.menus && c_.menus->current());
        // attached_ is read when the callback runs, so a request made just before the view goes is
        // dropped.
        if (alive && attached_ && !layerOpen) {
            emit composerFocusRequested();
        }
    });
}

void WorkspacePaneState::restoreComposerToNormalSizeIfMinimized()
{
    // An expanded composer stays expanded. A minimized one comes back with the height it had
    // before.
    if (inputMinimized_) {
        setComposerSize(false, false, composerBodyHeightOverride_);
    }
}

void WorkspacePaneState::setComposerSize(bool expanded, bool minimized, std::optional<double> bodyHeightOverride)
{
    if (composerExpanded_ == expanded && inputMinimized_ == minimized
        && composerBodyHeightOverride_ == bodyHeightOverride) {
        return;
    }
    // Has to be worked out before the fields take their new values.
    const bool modeChanged = composerExpanded_ != expanded || inputMinimized_ != minimized;
    composerExpanded_ = expanded;
    inputMinimized_ = minimized;
    composerBodyHeightOverride_ = bodyHeightOverride;
    emit composerSizeChanged();
    // The timeline and the composer's part in the search scopes follow the
    // mode; a new height alone (every frame of a drag) changes neither.
    if (modeChanged && guard_.alive()) {
        rebuild();
    }
}

void WorkspacePaneState::applyComposerResize(const ComposerResizeResult& result)
{
    // A result without a height keeps the stored one: with 240 stored, dragging to minimized
    // leaves 240 for the next time it opens. A drag also ends the expanded mode.
    setComposerSize(false, result.minimize, result.bodyHeight ? result.bodyHeight : composerBodyHeightOverride_);
}

void WorkspacePaneState::toggleInputMinimized()
{
    // Passing false for the other mode means neither toggle leaves the composer both expanded and
    // minimized.
    setComposerSize(false, !inputMinimized_, composerBodyHeightOverride_);
}

void WorkspacePaneState::toggleComposerExpanded()
{
    // From minimized this goes straight to expanded, without the normal size in between.
    setComposerSize(!composerExpanded_, false, composerBodyHeightOverride_);
}

void WorkspacePaneState::requestComposerFocusNow()
{
    // Unlike focusComposerInput(), this neither waits for the frame nor holds back while a dialog
    // or menu is open.
    if (guard_.alive() && attached_) {
        emit composerFocusRequested();
    }
}

void WorkspacePaneState::revealAndFocusComposer()
{
    restoreComposerToNormalSizeIfMinimized();
    focusComposerInput();
}

void WorkspacePaneState::revealAndFocusComposerAt(int offset)
{
    restoreComposerToNormalSizeIfMinimized();
    c_.editor->moveComposerCaretTo(offset);
    focusComposerInput();
}

void WorkspacePaneState::openDialogForEditing(const QString& dialogId)
{
    runDetached(openDialogForEditingTask(dialogId), QStringLiteral("open prompt for editing"));
}

// The id is taken by value because the detached coroutine can outlive the string the caller
// passed.
QCoro::Task<> WorkspacePaneState::openDialogForEditingTask(QString dialogId)
{
    // Taken before the await, since the pane may be disposed while the editor works. Afterwards
    // the token decides whether members may still be used.
    const LifetimeToken alive = guard_.token();
    restoreComposerToNormalSizeIfMinimized();
    ConversationEditorService* editor = c_.editor;
    co_await editor->openDialogForEditing(std::move(dialogId));
    if (alive) {
        focusComposerInput();
    }
}

void WorkspacePaneState::startNewPrompt()
{
    runDetached(startNewPromptTask(), QStringLiteral("new prompt"));
}

QCoro::Task<> WorkspacePaneState::startNewPromptTask()
{
    const LifetimeToken alive = guard_.token();
    ConversationEditorService* editor = c_.editor;
    co_await editor->startNewDialogInSelectedConversation();
    if (!alive) {
        co_return;
    }
    // The id exists only once the editor has made the prompt, so the reveal cannot be asked for
    // before the await.
    if (editor->context() && !editor->context()->dialogId.isEmpty()) {
        requestDialogTimelineReveal(editor->context()->dialogId);
    }
    restoreComposerToNormalSizeIfMinimized();
    focusComposerInput();
}

void WorkspacePaneState::back()
{
    if (narrowLayout_ && c_.navigation) {
        c_.navigation->showSidebarInNarrowLayout();
    }
}

void WorkspacePaneState::showRenameConversationDialog()
{
    if (c_.taskCommands) {
        c_.taskCommands->renameSelectedConversation();
    }
}

void WorkspacePaneState::requestConversationMenu(int submenu)
{
    // conversation_ is empty while a task is loading, so a request made then is dropped.
    if (conversation_) {
        emit conversationMenuRequested(submenu);
    }
}

QCoro::Task<> WorkspacePaneState::toggleSelectedConversationPinTask()
{
    // Not a coroutine itself: it hands back the commands' own task, and whoever awaits it waits
    // for that one.
    return commands_->togglePinnedSelectedConversationTask();
}

void WorkspacePaneState::showConversationTaskNotesDialog()
{
    if (conversation_ && c_.taskCommands) {
        c_.taskCommands->editSelectedTaskNotes();
    }
}

void WorkspacePaneState::openNotesLink(const QString& url)
{
    if (c_.taskCommands) {
        c_.taskCommands->openNotesLink(QUrl(url));
    }
}

void WorkspacePaneState::toggleDialogPromptExpanded(const QString& dialogId)
{
    // removeOne() reports whether the id was listed, so a single call both tests and removes it.
    if (!promptExpansion_.removeOne(dialogId)) {
        promptExpansion_.append(dialogId);
    }
    // Expansion affects the cards alone, so the queries and search scopes need not be gone through
    // again.
    rebuildEntries();
}

void WorkspacePaneState::expandAttachments(const QString& dialogId)
{
    // A repeated request makes no second entry and no rebuild. A task switch empties the list.
    if (!expandedAttachments_.contains(dialogId)) {
        expandedAttachments_.append(dialogId);
        rebuildEntries();
    }
}

void WorkspacePaneState::revealQuickSearchMatch(const WorkspaceQuickSearchMatch& match)
{
    switch (match.target) {
    case WorkspaceQuickSearchTarget::dialogText: {
        if (!match.dialogId) {
            return;
        }
        // A prompt without a row ends the request here; unlike the pending reveal, it is not tried
        // again later.
        const int row = timeline_->indexOfKey(*match.dialogId);
        if (row < 0) {
            return;
        }
        // The card's top goes to 8 % down the viewport, computed from the
        // totals; the view then brings the match itself on screen.
        const DialogTimelineEntry& entry = timeline_->entries()[size_t(row)];
        const double top = entry.top + kTimelinePadding;
        if (hasTimelineScrollPosition()) {
            // The share is taken of the space the card leaves free. At 0.08, a card of 200 in a
            // viewport of 600 starts 0.08 * 400 = 32 below the upper edge. A card of 1000 gives
            // -32, so its top lies 32 above that edge.
            const double aligned = top - kQuickSearchRevealAlignment * (timelineHeight_ - entry.extent);
            jumpTimelineTo(std::clamp(aligned, 0.0, timelineMaxOffset()));
        }
        // After the frame: the jump has built the card's row and laid out its text.
        frames_.scheduleAfterFrame([this, alive = guard_.token(), dialogId = *match.dialogId,
                                    start = int(match.range.start), end = int(match.range.end)] {
            if (alive) {
                emit quickSearchMatchRevealRequested(dialogId, start, end);
            }
        });
        return;
    }
    case WorkspaceQuickSearchTarget::composerText:
        // The composer is opened first, then the range is selected, then the view is asked to
        // bring it on screen.
        restoreComposerToNormalSizeIfMinimized();
        c_.editor->selectComposerTextRange(match.range);
        composerView_->revealRange(match.range);
        return;
    case WorkspaceQuickSearchTarget::conversationCardTitle:
    case WorkspaceQuickSearchTarget::conversationCardPreview:
    case WorkspaceQuickSearchTarget::conversationTitle:
        return;
    }
}

// --- reveal and restore of the timeline -------------------------------------------

void WorkspacePaneState::requestDialogTimelineReveal(const QString& dialogId)
{
    // The two wishes would pull the list to different places, so the reveal replaces a waiting
    // restore. Nothing is scheduled here; the next layout or viewport change does that.
    pendingOffset_.reset();
    pendingOffsetConversationId_.reset();
    pendingReveal_ = dialogId;
}

void WorkspacePaneState::schedulePendingReveal()
{
    // One queued callback at a time is enough, and with the composer expanded there is no scroll
    // position to move.
    if (revealScheduled_ || !pendingReveal_ || composerExpanded_) {
        return;
    }
    const auto inList = std::any_of(items_.begin(), items_.end(),
                                    [&](const DialogListItem& item) { return item.dialog.id == *pendingReveal_; });
    // A new prompt may not have reached items_ yet. The wish stays, and the layout change that
    // brings its card tries again.
    if (!inList) {
        return;
    }
    revealScheduled_ = true;
    // The callback keeps the id it was queued for, so it does not act on a different reveal asked
    // for before the frame.
    frames_.scheduleAfterFrame([this, alive = guard_.token(), request = *pendingReveal_] {
        if (!alive) {
            return;
        }
        // Cleared ahead of the early return below; otherwise one skipped attempt would block all
        // later ones.
        revealScheduled_ = false;
        // Without a laid-out timeline the next layout or viewport change retries.
        if (pendingReveal_ != request || !hasTimelineScrollPosition()) {
            return;
        }
        // The target is the end of the list; the id only decides whether the request still stands.
        const double end = timelineMaxOffset();
        if (std::abs(timelineOffset_ - end) > 0.5) {
            jumpTimelineTo(end);
        }
        // The end is computed again, because the jump can change the measured heights. If it moved
        // from 420 to 460, the list is 40 short and the reveal stays pending. Half a pixel counts
        // as arrived.
        if (std::abs(timelineOffset_ - timelineMaxOffset()) <= 0.5 && pendingReveal_ == request) {
            pendingReveal_.reset();
        }
    });
}

void WorkspacePaneState::schedulePendingOffsetRestore()
{
    if (restoreScheduled_ || !pendingOffset_) {
        return;
    }
    restoreScheduled_ = true;
    frames_.scheduleAfterFrame([this, alive = guard_.token()] {
        if (!alive) {
            return;
        }
        // Cleared before the checks, as in the reveal, so that a skipped attempt can be repeated.
        restoreScheduled_ = false;
        if (!pendingOffset_ || !hasTimelineScrollPosition()) {
            return;
        }
        const double wanted = *pendingOffset_;
        // With 900 wanted and a largest offset of 400, the list goes to 400 and the wish stays.
        // Once the content allows 1000, the next attempt goes to 900 and clears it.
        const double target = std::clamp(wanted, 0.0, timelineMaxOffset());
        if (std::abs(timelineOffset_ - target) > 0.5) {
            jumpTimelineTo(target);
        }
        // Content still shorter than the saved position: the next layout retries.
        if (wanted <= timelineMaxOffset() + 0.5 && pendingOffset_ == wanted) {
            pendingOffset_.reset();
            pendingOffsetConversationId_.reset();
        }
    });
}

// --- view state -----------------------------------------------------------------

WorkspacePaneViewState WorkspacePaneState::captureViewState(const std::optional<QString>& conversationId,
                                                            const std::optional<QString>& dialogId) const
{
    WorkspacePaneViewState state;
    state.selectedConversationId = conversationId;
    state.selectedDialogId = dialogId;
    state.isComposerExpanded = composerExpanded_;
    state.isInputMinimized = inputMinimized_;
    state.composerBodyHeightOverride = composerBodyHeightOverride_;
    // The offset and the expansion lists belong to a task, so without one they keep their
    // defaults.
    if (conversationId) {
        // Without a laid-out timeline the waiting offset is saved, so a pane that goes before its
        // restore has run passes the wish on.
        state.dialogListOffset = hasTimelineScrollPosition() ? timelineOffset_ : pendingOffset_.value_or(0);
        state.expandedPromptDialogIds = promptExpansion_;
        state.expandedAttachmentDialogIds = expandedAttachments_;
    }
    return state;
}

void WorkspacePaneState::restoreViewState(const WorkspacePaneViewState& state)
{
    if (!guard_.alive()) {
        return;
    }
    // A change of mode rebuilds here while the old expansion lists are still in place; the rebuild
    // at the end settles the cards.
    setComposerSize(state.isComposerExpanded, state.isInputMinimized, state.composerBodyHeightOverride);
    promptExpansion_ = state.expandedPromptDialogIds;
    expandedAttachments_ = state.expandedAttachmentDialogIds;
    setHovered(QString());
    pendingReveal_.reset();
    // An offset of 0 needs no restore, but it must still clear one left waiting from before.
    if (state.dialogListOffset > 0) {
        pendingOffset_ = state.dialogListOffset;
        // A saved state without a task id counts for the current selection. handleEditorChanged()
        // compares this id and drops the offset when a different task is selected.
        pendingOffsetConversationId_ =
            state.selectedConversationId ? state.selectedConversationId : c_.editor->selectedConversationId();
    } else {
        pendingOffset_.reset();
        pendingOffsetConversationId_.reset();
    }
    rebuild();
    // The rebuild may leave the layout as it was and so send no layout signal, hence the direct
    // call. If the signal did come, restoreScheduled_ keeps this from queuing a second callback.
    schedulePendingOffsetRestore();
}

}  // namespace corvane
