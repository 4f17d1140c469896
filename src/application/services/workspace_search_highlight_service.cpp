/*
 * Works out which ranges of a text to colour for a finished full search and keeps them per entry
 * id. A change in the search either drops the highlights (new query, search under way, error, no
 * query) or, when the results differ, stores a snapshot of them and rebuilds the pane's entries;
 * result entries are matched later, on first request. Views pass entryMatches an id and the text
 * they show. The pane's texts arrive through the workspace scope, which may be set before any
 * snapshot exists. Composer edits take their own path, which moves stored ranges instead of
 * matching again.
 */
#include "application/services/workspace_search_highlight_service.h"

#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_service.h"
#include "core/text_query_matcher.h"
#include "core/utils/text_normalizer.h"
#include "core/workspace_search_matcher.h"

#include <tuple>

namespace corvane {

// ----- scope --------------------------------------------------------------------------

bool WorkspaceSearchHighlightWorkspaceScope::operator==(const WorkspaceSearchHighlightWorkspaceScope& other) const
{
    // includeComposer is known to be equal on both sides by the time the text is compared, so
    // testing one side is enough. Two scopes that leave the composer out are equal even with
    // drafts "a" and "b".
    return conversationId == other.conversationId && title == other.title && notes == other.notes
           && includeComposer == other.includeComposer
           && (!includeComposer || composerText == other.composerText) && dialogs == other.dialogs;
}

WorkspaceSearchHighlightWorkspaceScope WorkspaceSearchHighlightWorkspaceScope::copyWithComposer(const QString& text,
                                                                                              bool include) const
{
    WorkspaceSearchHighlightWorkspaceScope copy = *this;
    copy.composerText = text;
    copy.includeComposer = include;
    return copy;
}

// False for identical scopes too, since some composer field has to differ. The draft is compared
// here even while it is left out, unlike in operator==, so updateWorkspaceScope tests equality
// first.
bool WorkspaceSearchHighlightWorkspaceScope::differsOnlyByComposerFrom(
    const WorkspaceSearchHighlightWorkspaceScope& other) const
{
    return conversationId == other.conversationId && title == other.title && notes == other.notes
           && dialogs == other.dialogs
           && (composerText != other.composerText || includeComposer != other.includeComposer);
}

// ----- entry ids --------------------------------------------------------------------

namespace {

// None of the four is the start of another, so resultEntry may test them in any order and cut off
// the matched length to get the stable key.
const QString kDialogTitlePrefix = QStringLiteral("workspace-search-dialog-title:");
const QString kDialogPreviewPrefix = QStringLiteral("workspace-search-dialog-preview:");
const QString kSnippetTitlePrefix = QStringLiteral("workspace-search-snippet-title:");
const QString kSnippetPreviewPrefix = QStringLiteral("workspace-search-snippet-preview:");

}  // namespace

QString WorkspaceSearchHighlightService::resultTitleEntryId(bool snippet, const QString& stableKey)
{
    return (snippet ? kSnippetTitlePrefix : kDialogTitlePrefix) + stableKey;
}

QString WorkspaceSearchHighlightService::resultPreviewEntryId(bool snippet, const QString& stableKey)
{
    return (snippet ? kSnippetPreviewPrefix : kDialogPreviewPrefix) + stableKey;
}

QString WorkspaceSearchHighlightService::dialogResultTitleEntryId(const DialogSearchResult& result)
{
    return resultTitleEntryId(false, result.stableKey());
}

QString WorkspaceSearchHighlightService::dialogResultPreviewEntryId(const DialogSearchResult& result)
{
    return resultPreviewEntryId(false, result.stableKey());
}

QString WorkspaceSearchHighlightService::snippetResultTitleEntryId(const SnippetSearchResult& result)
{
    return resultTitleEntryId(true, result.stableKey());
}

QString WorkspaceSearchHighlightService::snippetResultPreviewEntryId(const SnippetSearchResult& result)
{
    return resultPreviewEntryId(true, result.stableKey());
}

QString WorkspaceSearchHighlightService::conversationNotesEntryId(const QString& conversationId)
{
    return QStringLiteral("workspace-search-conversation-notes:") + conversationId;
}

// ----- the service ----------------------------------------------------------------

WorkspaceSearchHighlightService::WorkspaceSearchHighlightService(WorkspaceSearchService& search,
                                                                 WorkspaceQuickSearchService& quickSearch,
                                                                 QObject* parent)
    : QObject(parent), search_(&search), quickSearch_(&quickSearch)
{
    // Both starting values are read before connecting, so the first signal is compared with the
    // state at construction and an unchanged query is not taken for a new one. Nothing is matched
    // yet: the search's next changed signal does that.
    query_ = currentQuery();
    lastQuickSearchVisible_ = quickSearch.isVisible();
    connect(&search, &WorkspaceSearchService::changed, this, &WorkspaceSearchHighlightService::handleSearchChanged);
    connect(&quickSearch, &WorkspaceQuickSearchService::changed, this,
            &WorkspaceSearchHighlightService::handleQuickSearchChanged);
}

WorkspaceSearchHighlightService::~WorkspaceSearchHighlightService()
{
    dispose();
}

// May be called repeatedly, as the destructor calls it again. Stored entries stay, but
// entryMatches returns an empty list from here on. The null tests cover a service that was
// destroyed first, since its QPointer then reads as null.
void WorkspaceSearchHighlightService::dispose()
{
    if (disposed_) {
        return;
    }
    disposed_ = true;
    if (search_) {
        disconnect(search_, nullptr, this, nullptr);
    }
    if (quickSearch_) {
        disconnect(quickSearch_, nullptr, this, nullptr);
    }
}

// Uses the normalised text, so an edit that normalises to the same string keeps the highlights. It
// reads search_ unchecked and so may run only while the search service exists.
WorkspaceSearchHighlightService::SearchQuery WorkspaceSearchHighlightService::currentQuery() const
{
    return SearchQuery{TextNormalizer::normalizeSearchText(search_->queryController()->text()), search_->modes(),
                       search_->projectFilter()};
}

WorkspaceSearchHighlightService::ResultSnapshot WorkspaceSearchHighlightService::currentSnapshot() const
{
    return ResultSnapshot{currentQuery(), search_->dialogResults(), search_->snippetResults()};
}

bool WorkspaceSearchHighlightService::canHighlight() const
{
    // errorText() is an optional: the negation asks whether an error is set, not whether its
    // message is empty.
    return search_->hasQuery() && !search_->isSearching() && !search_->errorText();
}

void WorkspaceSearchHighlightService::handleSearchChanged()
{
    SearchQuery query = currentQuery();
    // This comparison has to come first. After an edit the search waits out its debounce with the
    // older results in place and, if the last run had finished, with isSearching() false, so
    // canHighlight() alone would pair those results with the new query.
    if (query != query_) {
        query_ = std::move(query);
        clear();
        return;
    }
    if (!canHighlight()) {
        clear();
        return;
    }
    // The search also signals for things that leave the results alone, such as a new status
    // filter. Stopping at an equal snapshot saves the work and keeps composer ranges already
    // carried through edits.
    ResultSnapshot snapshot = currentSnapshot();
    if (snapshot_ == snapshot) {
        return;
    }
    // The result caches hold indexes into the old snapshot, so they are emptied before the new one
    // moves in. The signal goes out last, when listeners can read the new state.
    rebuildResultEntries();
    rebuildWorkspaceEntries();
    snapshot_ = std::move(snapshot);
    emit changed();
}

// Visibility changes what entryMatches returns but not the stored entries, so closing quick search
// brings the highlights back without a rebuild.
void WorkspaceSearchHighlightService::handleQuickSearchChanged()
{
    if (quickSearch_->isVisible() != lastQuickSearchVisible_) {
        lastQuickSearchVisible_ = quickSearch_->isVisible();
        emit changed();
    }
}

void WorkspaceSearchHighlightService::clear()
{
    // Noted before the resets, so that a run of clears while the user types signals only when
    // there was something to drop. workspaceScope_ is kept, because the next finished search
    // rebuilds the pane's entries from it.
    const bool hadSomething = snapshot_.has_value() || !resultEntries_.isEmpty() || !workspaceEntries_.isEmpty()
                              || !workspaceComposerText_.isEmpty();
    snapshot_.reset();
    resultSources_.reset();
    resultEntries_.clear();
    workspaceEntries_.clear();
    workspaceComposerText_.clear();
    if (hadSomething) {
        emit changed();
    }
}

// Matches with the field's text as typed, not the normalised one of currentQuery, and with the
// modes of this moment. Zero-length ranges, such as 3 to 3, are dropped because they have nothing
// to colour; a regular expression like a* can match that way.
QList<WorkspaceSearchHighlightEntryMatch> WorkspaceSearchHighlightService::buildEntryMatches(const QString& text) const
{
    QList<WorkspaceSearchHighlightEntryMatch> matches;
    if (text.isEmpty()) {
        return matches;
    }
    for (const TextRange& range :
         WorkspaceSearchMatcher::findAllMatches(text, search_->modes(), search_->queryController()->text())) {
        if (range.start < range.end) {
            matches << WorkspaceSearchHighlightEntryMatch{range, false};
        }
    }
    return matches;
}

WorkspaceSearchHighlightService::EntryState WorkspaceSearchHighlightService::entryState(const QString& text) const
{
    return EntryState{text, buildEntryMatches(text)};
}

// Nothing is matched here: both caches are emptied and resultEntry fills them again on demand.
void WorkspaceSearchHighlightService::rebuildResultEntries()
{
    resultSources_.reset();
    resultEntries_.clear();
}

// Returns a pointer into resultEntries_, which the next insert or clear may invalidate, so the
// caller has to use it at once. Null means no snapshot, an unknown prefix, a key not among the
// results or a key of the other kind.
auto WorkspaceSearchHighlightService::resultEntry(const QString& entryId) const -> const EntryState*
{
    if (!snapshot_) {
        return nullptr;
    }
    if (const auto cached = resultEntries_.constFind(entryId); cached != resultEntries_.cend()) {
        return &*cached;
    }
    // The entry id is one of the four prefixes and the result's stable key.
    bool snippet = false;
    bool previewEntry = false;
    // Zero doubles as "no prefix matched". For a dialog title it becomes 30, and mid(30) leaves
    // the stable key.
    qsizetype prefix = 0;
    for (const auto& [candidate, isSnippet, isPreview] :
         {std::tuple{&kDialogTitlePrefix, false, false}, std::tuple{&kDialogPreviewPrefix, false, true},
          std::tuple{&kSnippetTitlePrefix, true, false}, std::tuple{&kSnippetPreviewPrefix, true, true}}) {
        if (entryId.startsWith(*candidate)) {
            snippet = isSnippet;
            previewEntry = isPreview;
            prefix = candidate->size();
            break;
        }
    }
    if (prefix == 0) {
        return nullptr;
    }
    // Built once per snapshot, at the first request that misses the entry cache. Dialogs and
    // snippets share the map but are each numbered from 0; if a key repeats, the later result
    // wins.
    if (!resultSources_) {
        QHash<QString, qsizetype> sources;
        sources.reserve(qsizetype(snapshot_->dialogs.size() + snapshot_->snippets.size()));
        for (size_t i = 0; i < snapshot_->dialogs.size(); ++i) {
            sources.insert(snapshot_->dialogs[i].stableKey(), qsizetype(i));
        }
        for (size_t i = 0; i < snapshot_->snippets.size(); ++i) {
            sources.insert(snapshot_->snippets[i].stableKey(), qsizetype(i));
        }
        resultSources_ = std::move(sources);
    }
    const auto source = resultSources_->constFind(QStringView(entryId).mid(prefix).toString());
    if (source == resultSources_->cend()) {
        return nullptr;
    }
    // A dialog's key names a dialog or a task, a snippet's a snippet.
    const bool snippetKey = QStringView(entryId).mid(prefix).startsWith(u"snippet:");
    // The shared map also finds a snippet's key behind a dialog prefix. With 2 dialogs and 5
    // snippets, index 4 would then read past the end of the dialogs.
    if (snippetKey != snippet) {
        return nullptr;
    }
    const size_t index = size_t(*source);
    const QString& title = snippet ? snapshot_->snippets[index].title : snapshot_->dialogs[index].title;
    const QString& preview = snippet ? snapshot_->snippets[index].preview : snapshot_->dialogs[index].preview;
    EntryState state;
    if (!previewEntry) {
        state = entryState(title);
    } else {
        // The preview's own marks are its matches; without any it is matched like a title.
        const WorkspaceSearchMarkedText marked = WorkspaceSearchMatcher::parseMarkedText(preview);
        // The parsed text is stored beside the ranges, not the raw preview. A view gets these
        // ranges only if it passes that same text to entryMatches.
        if (marked.ranges.isEmpty()) {
            state = entryState(marked.text);
        } else {
            state.text = marked.text;
            for (const TextRange& range : marked.ranges) {
                state.matches << WorkspaceSearchHighlightEntryMatch{range, false};
            }
        }
    }
    return &*resultEntries_.insert(entryId, std::move(state));
}

// Matches every text in the scope at once. The new map replaces the old one whole, so dialogs that
// left the scope lose their entries. The composer starts afresh from the scope's draft with
// isModified false, which discards ranges carried by trackComposerTextEdit.
void WorkspaceSearchHighlightService::rebuildWorkspaceEntries()
{
    QHash<QString, EntryState> entries;
    if (!workspaceScope_.conversationId) {
        workspaceEntries_.clear();
        workspaceComposerText_.clear();
        return;
    }
    const QString& conversationId = *workspaceScope_.conversationId;
    entries.insert(WorkspaceQuickSearchService::conversationTitleEntryId(conversationId),
                   entryState(workspaceScope_.title));
    entries.insert(conversationNotesEntryId(conversationId), entryState(workspaceScope_.notes));
    for (const auto& dialog : workspaceScope_.dialogs) {
        entries.insert(WorkspaceQuickSearchService::dialogTextEntryId(dialog.dialogId), entryState(dialog.text));
    }
    if (workspaceScope_.includeComposer) {
        entries.insert(WorkspaceQuickSearchService::composerEntryId(conversationId),
                       entryState(workspaceScope_.composerText));
    }
    workspaceEntries_ = std::move(entries);
    // The baseline for the next composer edit: it has to be the text the composer entry was
    // matched against, or the delta would move the ranges wrongly.
    workspaceComposerText_ = workspaceScope_.includeComposer ? workspaceScope_.composerText : QString();
}

QList<WorkspaceSearchHighlightEntryMatch> WorkspaceSearchHighlightService::entryMatches(const QString& entryId,
                                                                                       const QString& text) const
{
    if (disposed_ || (quickSearch_ && quickSearch_->isVisible()) || !hasSnapshot()) {
        return {};
    }
    const EntryState* found = nullptr;
    // Pane entries are looked up before results. An id found in neither is still matched against
    // the query, just not stored.
    if (const auto workspace = workspaceEntries_.constFind(entryId); workspace != workspaceEntries_.cend()) {
        found = &*workspace;
    } else {
        found = resultEntry(entryId);
    }
    if (!found) {
        return buildEntryMatches(text);
    }
    // Stored ranges are offsets into the stored text and would point at the wrong characters in
    // another one.
    if (found->text == text) {
        return found->matches;
    }
    // The view shows another text than the one stored: match it now, unstored.
    return buildEntryMatches(text);
}

void WorkspaceSearchHighlightService::updateWorkspaceScope(const WorkspaceSearchHighlightWorkspaceScope& next)
{
    if (workspaceScope_ == next) {
        return;
    }
    // Copied before the overwrite, because the test below needs the old and the new scope. Without
    // a snapshot the scope is just stored, and handleSearchChanged builds from it later.
    const WorkspaceSearchHighlightWorkspaceScope previous = workspaceScope_;
    workspaceScope_ = next;
    // Composer changes arrive as edits, which carry the ranges instead.
    if (hasSnapshot() && !previous.differsOnlyByComposerFrom(next)) {
        rebuildWorkspaceEntries();
        emit changed();
    }
}

// Sends no signal, unlike clear(). The snapshot and the result entries stay, so result tiles keep
// their ranges.
void WorkspaceSearchHighlightService::clearWorkspaceScope()
{
    if (workspaceScope_ == WorkspaceSearchHighlightWorkspaceScope{}
        && workspaceEntries_.isEmpty()) {
        return;
    }
    workspaceScope_ = WorkspaceSearchHighlightWorkspaceScope{};
    workspaceEntries_.clear();
    workspaceComposerText_.clear();
}

bool WorkspaceSearchHighlightService::namesConversation(const QString& conversationId) const
{
    // An unset optional equals no string, not even an empty one, so this is false while the scope
    // has no conversation.
    return hasSnapshot() && workspaceScope_.conversationId == conversationId;
}

// Moves the composer's stored ranges through one edit instead of searching again, so a range can
// keep its isModified flag. The edit is measured from the last text tracked here.
void WorkspaceSearchHighlightService::trackComposerTextEdit(const QString& newText, const QString& conversationId)
{
    if (!namesConversation(conversationId)) {
        return;
    }
    const QString entryId = WorkspaceQuickSearchService::composerEntryId(conversationId);
    const auto found = workspaceEntries_.constFind(entryId);
    const std::optional<SearchTextEditDelta> delta = SearchTextEditDelta::between(workspaceComposerText_, newText);
    // With nothing to carry, just the baseline moves on. An entry without matches keeps its old
    // text, so entryMatches sees a different one and matches the new draft itself.
    if (found == workspaceEntries_.cend() || found->matches.isEmpty() || !delta) {
        workspaceComposerText_ = newText;
        return;
    }
    QList<CarriedRange> ranges;
    for (const auto& match : found->matches) {
        ranges << CarriedRange{match.range, match.isModified};
    }
    EntryState state{newText, {}};
    for (const CarriedRange& carried : carryRangesThroughEdit(ranges, *delta).ranges) {
        state.matches << WorkspaceSearchHighlightEntryMatch{carried.range, carried.isModified};
    }
    // The ranges were copied out above because this insert overwrites the entry that found points
    // to. Entry and baseline move together, so the next delta fits the stored ranges.
    workspaceEntries_.insert(entryId, state);
    workspaceComposerText_ = newText;
    emit changed();
}

void WorkspaceSearchHighlightService::appendComposerHighlightsForLoadedDialog(const QString& text,
                                                                              const QString& conversationId,
                                                                              bool includeComposer)
{
    if (!namesConversation(conversationId)) {
        return;
    }
    // The scope takes the draft too, so a following updateWorkspaceScope with the same values
    // finds nothing to do. The draft is then matched from scratch, with no ranges carried over
    // from the text before it.
    workspaceScope_ = workspaceScope_.copyWithComposer(text, includeComposer);
    workspaceEntries_.insert(WorkspaceQuickSearchService::composerEntryId(conversationId), entryState(text));
    workspaceComposerText_ = text;
    emit changed();
}

}  // namespace corvane
