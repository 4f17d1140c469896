/*
 * Matches the query against the stored scopes and publishes one numbered list plus a list per
 * entry, announced through changed(). Query edits, mode toggles and scope updates lead to
 * recomputeMatches, which walks the sidebar cards, then the open task's title, prompts and
 * composer. Typing in the composer takes a shorter path: trackComposerTextEdit shifts the known
 * ranges and replaceComposerEntryMatches swaps that one entry. Both paths note the active match's
 * stable key before they replace the lists. While the bar is hidden, query edits and scope updates
 * are just stored, and open() searches them.
 */
#include "application/services/workspace_quick_search_service.h"

#include "core/dialog_prompt_text_projection.h"
#include "core/utils/text_normalizer.h"

#include <QtCore/QSet>

#include <algorithm>

namespace corvane {

// ----- records and scopes -----------------------------------------------------

QString WorkspaceQuickSearchMatch::stableKey() const
{
    // Built from entry and position, not from the match's number: range 4 to 7 in composer:c1
    // gives composer:c1:4:7. A match that an edit shifts gets another key.
    return entryId + QLatin1Char(':') + QString::number(range.start) + QLatin1Char(':') + QString::number(range.end);
}

// True when exactly one card differs, that of the given conversation. Cards are paired by id, so a
// reordered list with this one change still counts; a reordering alone does not, since the
// conversation's own card is then equal.
bool WorkspaceQuickSearchSidebarScope::differsOnlyByConversationCardTextFrom(
    const WorkspaceQuickSearchSidebarScope& other, const QString& conversationId) const
{
    if (*this == other || cards.size() != other.cards.size()) {
        return false;
    }
    using CardsById = QHash<QString, WorkspaceQuickSearchConversationCardScope>;
    auto byId = [](const WorkspaceQuickSearchSidebarScope& scope, CardsById& out) {
        for (const auto& card : scope.cards) {
            // A duplicate id leaves no clear pairing of old and new card, so the helper gives up
            // and the caller answers false.
            if (out.contains(card.conversationId)) {
                return false;
            }
            out.insert(card.conversationId, card);
        }
        return true;
    };
    CardsById mine;
    CardsById theirs;
    if (!byId(*this, mine) || !byId(other, theirs)) {
        return false;
    }
    // Equal counts do not mean equal cards: ids a, b against a, c pass the size check and fail
    // here.
    if (QSet<QString>(mine.keyBegin(), mine.keyEnd()) != QSet<QString>(theirs.keyBegin(), theirs.keyEnd())) {
        return false;
    }
    if (!mine.contains(conversationId)) {
        return false;
    }
    // Both id sets are equal by now, so theirs.value() finds a real card for each key and not a
    // default-built one.
    for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
        if (it.key() != conversationId && it.value() != theirs.value(it.key())) {
            return false;
        }
    }
    return mine.value(conversationId) != theirs.value(conversationId);
}

bool WorkspaceQuickSearchWorkspaceScope::operator==(const WorkspaceQuickSearchWorkspaceScope& other) const
{
    // Typing into an excluded composer leaves the scopes equal, so updateWorkspaceScope returns
    // early. The inclusion flag itself still counts.
    return conversationId == other.conversationId && title == other.title
           && includeComposer == other.includeComposer
           && (!includeComposer || composerText == other.composerText) && dialogs == other.dialogs;
}

WorkspaceQuickSearchWorkspaceScope WorkspaceQuickSearchWorkspaceScope::copyWithComposer(const QString& text,
                                                                                      bool include) const
{
    WorkspaceQuickSearchWorkspaceScope copy = *this;
    copy.composerText = text;
    copy.includeComposer = include;
    return copy;
}

// ----- the service ----------------------------------------------------------------

WorkspaceQuickSearchService::WorkspaceQuickSearchService(QObject* parent) : QObject(parent)
{
    // valueChanged also fires for selection moves; the handler filters those out by comparing the
    // text with lastQuery_.
    connect(&queryController_, &TextEditingController::valueChanged, this,
            &WorkspaceQuickSearchService::onQueryValueChanged);
}

WorkspaceQuickSearchService::~WorkspaceQuickSearchService()
{
    dispose();
}

// Cuts the query connection once, so the destructor's call does nothing after an earlier
// dispose(). From then on query edits no longer start a search.
void WorkspaceQuickSearchService::dispose()
{
    if (!disposed_) {
        disposed_ = true;
        disconnect(&queryController_, nullptr, this, nullptr);
    }
}

// The prefix keeps entries apart in entryMatches_: a conversation's card title, card preview, open
// title and composer all share the same id.
QString WorkspaceQuickSearchService::conversationCardTitleEntryId(const QString& conversationId)
{
    return QStringLiteral("conversation-card-title:") + conversationId;
}

QString WorkspaceQuickSearchService::conversationCardPreviewEntryId(const QString& conversationId)
{
    return QStringLiteral("conversation-card-preview:") + conversationId;
}

QString WorkspaceQuickSearchService::conversationTitleEntryId(const QString& conversationId)
{
    return QStringLiteral("conversation-title:") + conversationId;
}

QString WorkspaceQuickSearchService::dialogTextEntryId(const QString& dialogId)
{
    return QStringLiteral("dialog-text:") + dialogId;
}

QString WorkspaceQuickSearchService::composerEntryId(const QString& conversationId)
{
    return QStringLiteral("composer:") + conversationId;
}

// Judged on the normalized text and not on the raw content of the field.
bool WorkspaceQuickSearchService::hasQuery() const
{
    return !TextNormalizer::normalizeComparableText(queryController_.text()).isEmpty();
}

// Reads the lists as last published. recomputeMatches calls it before replacing them, so there it
// describes a match of the former query or scope.
std::optional<WorkspaceQuickSearchMatch> WorkspaceQuickSearchService::currentMatch() const
{
    if (!isVisible_ || !hasQuery() || errorText_ || activeMatchListIndex_ < 0
        || activeMatchListIndex_ >= matches_.size()) {
        return std::nullopt;
    }
    return matches_[activeMatchListIndex_];
}

QList<WorkspaceQuickSearchEntryMatch> WorkspaceQuickSearchService::entryMatches(const QString& entryId) const
{
    // entryMatches_ may still hold results from before close(), so visibility is checked here and
    // not left to the stored data.
    if (!isVisible_ || !hasQuery() || errorText_) {
        return {};
    }
    return entryMatches_.value(entryId);
}

void WorkspaceQuickSearchService::onQueryValueChanged()
{
    // restoreState sets the query before the modes; without restoring_ a search would run here
    // with the old modes.
    if (restoring_ || queryController_.text() == lastQuery_) {
        return;
    }
    // Recorded even while the bar is hidden; open() then searches whatever the field holds.
    lastQuery_ = queryController_.text();
    if (isVisible_) {
        recomputeMatches();
    }
}

// A scope change under a hidden bar or without a query emits nothing and leaves the published
// matches as they are.
void WorkspaceQuickSearchService::refreshMatchesIfVisible()
{
    if (isVisible_ && hasQuery()) {
        recomputeMatches();
    }
}

// Empties both lists so that no ranges from before the error remain. currentMatch then has nothing
// to remember, and the next successful search starts at match 0.
void WorkspaceQuickSearchService::recordError(const QString& error)
{
    entryMatches_.clear();
    matches_.clear();
    errorText_ = error;
    activeMatchListIndex_ = 0;
    emit changed();
}

// Prepares a prompt on first use and again when its text differs from the cached source. The
// reference points to an object owned by preparedDialogs_, so use it before that entry is replaced
// or dropped.
auto WorkspaceQuickSearchService::preparedDialogText(const WorkspaceQuickSearchDialogScope& dialog)
    -> const PreparedDialogText&
{
    auto found = preparedDialogs_.find(dialog.dialogId);
    if (found == preparedDialogs_.end() || (*found)->source != dialog.text) {
        DialogPromptTextProjection projection = DialogPromptTextProjection::collapsedSearchProjection(dialog.text);
        // The haystack is built before the projection is moved into the cache entry below.
        TextQueryHaystack haystack = TextQueryHaystack::of(projection.displayText());
        found = preparedDialogs_.insert(dialog.dialogId, std::make_shared<const PreparedDialogText>(PreparedDialogText{
                                                             dialog.text, std::move(projection), std::move(haystack)}));
    }
    return **found;
}

// Keeps the prepared texts of the prompts in scope, those whose text did not
// change as they were.
void WorkspaceQuickSearchService::prepareDialogTexts()
{
    // Copies pointers, not texts. A prompt that is not kept is prepared again by
    // preparedDialogText once a search reaches it, so this step folds nothing itself.
    QHash<QString, std::shared_ptr<const PreparedDialogText>> kept;
    kept.reserve(workspaceScope_.dialogs.size());
    for (const WorkspaceQuickSearchDialogScope& dialog : workspaceScope_.dialogs) {
        const auto found = preparedDialogs_.constFind(dialog.dialogId);
        if (found != preparedDialogs_.cend() && (*found)->source == dialog.text) {
            kept.insert(dialog.dialogId, *found);
        }
    }
    preparedDialogs_ = std::move(kept);
}

void WorkspaceQuickSearchService::recomputeMatches()
{
    const QString query = TextNormalizer::normalizeSearchText(queryController_.text());
    // An empty query also resets the modes, so the next query starts with the default ones.
    if (query.isEmpty()) {
        entryMatches_.clear();
        matches_.clear();
        matchesComposerText_.clear();
        errorText_.reset();
        activeMatchListIndex_ = 0;
        modes_ = {};
        emit changed();
        return;
    }
    // Must be read before matches_ is replaced. When the query grows from ab to abc, a match at 4
    // to 6 becomes 4 to 7; its old key is not found and the first match becomes active.
    const std::optional<WorkspaceQuickSearchMatch> remembered = currentMatch();
    const std::optional<QString> rememberedKey =
        remembered ? std::optional(remembered->stableKey()) : std::nullopt;
    const SearchModes modes = modes_;

    // Results are collected in locals and published after the whole walk, so changed() does not
    // expose a half-built numbering.
    QHash<QString, QList<WorkspaceQuickSearchEntryMatch>> entries;
    QList<WorkspaceQuickSearchMatch> all;
    std::optional<QString> error;
    auto add = [&](const QString& entryId, WorkspaceQuickSearchTarget target, const QString& conversationId,
                   const std::optional<QString>& dialogId, const QList<TextRange>& ranges) {
        QList<WorkspaceQuickSearchEntryMatch> list;
        for (const TextRange& range : ranges) {
            // The number equals the position in the full list: with three matches collected, the
            // next gets 3. Both lists store it, which ties an entry's match to its place in
            // matches_.
            const qsizetype index = all.size();
            all << WorkspaceQuickSearchMatch{entryId, target, range, index, conversationId, dialogId};
            list << WorkspaceQuickSearchEntryMatch{range, index, false};
        }
        // An entry without matches gets no key; entryMatches() answers an unknown key with an
        // empty list.
        if (!list.isEmpty()) {
            entries.insert(entryId, list);
        }
    };
    // False when the pattern proved invalid: the walk ends there.
    auto matchPlain = [&](const QString& text, const QString& entryId, WorkspaceQuickSearchTarget target,
                          const QString& conversationId) {
        if (text.isEmpty()) {
            return true;
        }
        const TextQueryMatchResult result = TextQueryMatcher::findMatches(text, modes, query);
        if (result.errorText) {
            error = result.errorText;
            return false;
        }
        add(entryId, target, conversationId, std::nullopt, result.matches);
        return true;
    };

    bool ok = true;
    for (const auto& card : sidebarScope_.cards) {
        // The && skips the preview when the title already reported an invalid pattern.
        ok = matchPlain(card.title, conversationCardTitleEntryId(card.conversationId),
                        WorkspaceQuickSearchTarget::conversationCardTitle, card.conversationId)
             && matchPlain(card.preview, conversationCardPreviewEntryId(card.conversationId),
                           WorkspaceQuickSearchTarget::conversationCardPreview, card.conversationId);
        if (!ok) {
            break;
        }
    }
    if (ok && workspaceScope_.conversationId) {
        const QString conversationId = *workspaceScope_.conversationId;
        ok = matchPlain(workspaceScope_.title, conversationTitleEntryId(conversationId),
                        WorkspaceQuickSearchTarget::conversationTitle, conversationId);
        for (qsizetype i = 0; ok && i < workspaceScope_.dialogs.size(); ++i) {
            const WorkspaceQuickSearchDialogScope& dialog = workspaceScope_.dialogs[i];
            const PreparedDialogText& prepared = preparedDialogText(dialog);
            const DialogPromptTextProjection& projection = prepared.projection;
            const TextQueryMatchResult result = TextQueryMatcher::findMatches(prepared.haystack, modes, query);
            if (result.errorText) {
                error = result.errorText;
                ok = false;
                break;
            }
            // Prompts are matched in their folded display text, while published ranges refer to
            // the stored text, so each range is mapped back through the projection.
            QList<TextRange> sourceRanges;
            for (const TextRange& range : result.matches) {
                sourceRanges << projection.sourceRangeForDisplayRange(range);
            }
            add(dialogTextEntryId(dialog.dialogId), WorkspaceQuickSearchTarget::dialogText, conversationId,
                dialog.dialogId, sourceRanges);
        }
        if (ok && workspaceScope_.includeComposer) {
            ok = matchPlain(workspaceScope_.composerText, composerEntryId(conversationId),
                            WorkspaceQuickSearchTarget::composerText, conversationId);
        }
    }
    if (!ok) {
        // error has a value here, because each path that makes ok false fills it first.
        recordError(*error);
        return;
    }
    entryMatches_ = std::move(entries);
    matches_ = std::move(all);
    // trackComposerTextEdit compares the next text with this one. It must be the text the composer
    // ranges were found in, or the delta would shift them by the wrong amount.
    matchesComposerText_ = workspaceScope_.includeComposer ? workspaceScope_.composerText : QString();
    errorText_.reset();
    activeMatchListIndex_ = 0;
    // If the remembered match is gone, the index stays at 0.
    if (rememberedKey) {
        for (qsizetype i = 0; i < matches_.size(); ++i) {
            if (matches_[i].stableKey() == *rememberedKey) {
                activeMatchListIndex_ = i;
                break;
            }
        }
    }
    emit changed();
}

void WorkspaceQuickSearchService::open()
{
    if (isVisible_) {
        return;
    }
    // Set before the search because currentMatch answers nothing while hidden; this way the match
    // that was active at close() can be found again by its key.
    isVisible_ = true;
    if (hasQuery()) {
        recomputeMatches();
    } else {
        emit changed();
    }
}

void WorkspaceQuickSearchService::close()
{
    if (isVisible_) {
        isVisible_ = false;
        emit changed();
    }
}

void WorkspaceQuickSearchService::nextMatch()
{
    if (matches_.isEmpty()) {
        return;
    }
    // Wraps around: with three matches, 2 goes to 0.
    activeMatchListIndex_ = (activeMatchListIndex_ + 1) % matches_.size();
    emit changed();
}

void WorkspaceQuickSearchService::previousMatch()
{
    if (matches_.isEmpty()) {
        return;
    }
    // Adding the size first avoids a negative remainder: from 0 with three matches, (0 + 3 - 1) %
    // 3 is 2.
    activeMatchListIndex_ = (activeMatchListIndex_ + matches_.size() - 1) % matches_.size();
    emit changed();
}

void WorkspaceQuickSearchService::toggleRegexMode()
{
    if (!hasQuery()) {
        return;
    }
    modes_.regex = !modes_.regex;
    // Regex and whole word exclude each other, and toggleWholeWordMode refuses to act while regex
    // is on. Turning regex off does not bring whole word back.
    if (modes_.regex) {
        modes_.wholeWord = false;
    }
    recomputeMatches();
}

void WorkspaceQuickSearchService::toggleWholeWordMode()
{
    if (!hasQuery() || modes_.regex) {
        return;
    }
    modes_.wholeWord = !modes_.wholeWord;
    recomputeMatches();
}

void WorkspaceQuickSearchService::toggleCaseSensitiveMode()
{
    if (!hasQuery()) {
        return;
    }
    modes_.caseSensitive = !modes_.caseSensitive;
    recomputeMatches();
}

void WorkspaceQuickSearchService::updateSidebarScope(const WorkspaceQuickSearchSidebarScope& next)
{
    if (sidebarScope_ == next) {
        return;
    }
    // While the user works in the open task with the bar open, its own card
    // follows the edits; renumbering every match for that would move the
    // active one under the user's eyes.
    const bool deferred = isVisible_ && hasQuery() && workspaceScope_.conversationId
                          && sidebarScope_.differsOnlyByConversationCardTextFrom(next, *workspaceScope_.conversationId);
    // Stored even when the search is deferred, so the next one sees the new card text. Until then
    // this card's ranges refer to its former text.
    sidebarScope_ = next;
    if (!deferred) {
        refreshMatchesIfVisible();
    }
}

// With notify false the published matches stay until something else starts a search.
void WorkspaceQuickSearchService::clearSidebarScope(bool notify)
{
    if (sidebarScope_ == WorkspaceQuickSearchSidebarScope{}) {
        return;
    }
    sidebarScope_ = WorkspaceQuickSearchSidebarScope{};
    if (notify) {
        refreshMatchesIfVisible();
    }
}

void WorkspaceQuickSearchService::updateWorkspaceScope(const WorkspaceQuickSearchWorkspaceScope& next)
{
    if (workspaceScope_ == next) {
        return;
    }
    // Edits in the open task (its title, its prompts' texts, the composer)
    // wait for the next query change; prompts that arrive or leave (the
    // task's prompts loading after the bar opened) are searched at once, or
    // a query typed before they loaded would never find them.
    auto sameDialogs = [&] {
        if (workspaceScope_.dialogs.size() != next.dialogs.size()) {
            return false;
        }
        // Ids are compared in order, so two swapped prompts count as a change; match numbers
        // follow the order of this list.
        for (qsizetype i = 0; i < next.dialogs.size(); ++i) {
            if (workspaceScope_.dialogs[i].dialogId != next.dialogs[i].dialogId) {
                return false;
            }
        }
        return true;
    };
    const bool deferred = isVisible_ && hasQuery() && workspaceScope_.conversationId
                          && workspaceScope_.conversationId == next.conversationId && sameDialogs();
    // The checks above need the old scope and prepareDialogTexts reads the new one, so the
    // assignment has to sit between them.
    workspaceScope_ = next;
    prepareDialogTexts();
    if (!deferred) {
        refreshMatchesIfVisible();
    }
}

// Neither searches nor emits, so the published matches stay until the next search. With the task
// id gone, acceptsComposerWork refuses edits, and the next task's scope is not deferred.
void WorkspaceQuickSearchService::clearWorkspaceScope()
{
    if (workspaceScope_ != WorkspaceQuickSearchWorkspaceScope{}) {
        workspaceScope_ = WorkspaceQuickSearchWorkspaceScope{};
    }
    preparedDialogs_.clear();
}

// Composer changes are taken only for the open task and while results are live. An empty scope id
// is unequal to any given id, so they are refused when no task is open.
bool WorkspaceQuickSearchService::acceptsComposerWork(const QString& conversationId) const
{
    return isVisible_ && hasQuery() && !errorText_ && workspaceScope_.conversationId == conversationId;
}

// Moves the known composer matches along with the edit instead of searching again, so newly typed
// text that fits the query waits for the next search.
void WorkspaceQuickSearchService::trackComposerTextEdit(const QString& newText, const QString& conversationId)
{
    if (!acceptsComposerWork(conversationId)) {
        return;
    }
    const QString entryId = composerEntryId(conversationId);
    const QList<WorkspaceQuickSearchEntryMatch> current = entryMatches_.value(entryId);
    const std::optional<SearchTextEditDelta> delta = SearchTextEditDelta::between(matchesComposerText_, newText);
    // With nothing to carry, only the baseline advances and no signal is sent. Leaving the
    // baseline behind would make the next delta span two edits.
    if (current.isEmpty() || !delta) {
        matchesComposerText_ = newText;
        return;
    }
    QList<CarriedRange> ranges;
    for (const auto& match : current) {
        ranges << CarriedRange{match.range, match.isModified};
    }
    const CarriedRanges carried = carryRangesThroughEdit(ranges, *delta);
    QList<WorkspaceQuickSearchEntryMatch> next;
    // sourceIndices ties each carried range to the match it came from. The number copied here is
    // provisional, as replaceComposerEntryMatches numbers the list afresh.
    for (qsizetype i = 0; i < carried.ranges.size(); ++i) {
        next << WorkspaceQuickSearchEntryMatch{carried.ranges[i].range, current[carried.sourceIndices[i]].globalIndex,
                                               carried.ranges[i].isModified};
    }
    replaceComposerEntryMatches(newText, conversationId, next);
}

// Searches the given composer text at once, where trackComposerTextEdit would just shift old
// ranges. The other entries are not searched again and keep their matches.
void WorkspaceQuickSearchService::appendComposerMatchesForLoadedDialog(const QString& text,
                                                                       const QString& conversationId,
                                                                       bool includeComposer)
{
    if (!acceptsComposerWork(conversationId)) {
        return;
    }
    // The scope takes the text too, so that a later recomputeMatches works on the same composer
    // content.
    workspaceScope_ = workspaceScope_.copyWithComposer(text, includeComposer);
    const TextQueryMatchResult result =
        TextQueryMatcher::findMatches(text, modes_, TextNormalizer::normalizeSearchText(queryController_.text()));
    if (result.errorText) {
        recordError(*result.errorText);
        return;
    }
    QList<WorkspaceQuickSearchEntryMatch> fresh;
    for (qsizetype i = 0; i < result.matches.size(); ++i) {
        fresh << WorkspaceQuickSearchEntryMatch{result.matches[i], i, false};
    }
    replaceComposerEntryMatches(text, conversationId, fresh);
}

void WorkspaceQuickSearchService::replaceComposerEntryMatches(const QString& text, const QString& conversationId,
                                                              const QList<WorkspaceQuickSearchEntryMatch>& entryMatches)
{
    // Read before the lists change. The plain index is kept beside the key because a carried match
    // may have a new range and so a new key.
    const std::optional<WorkspaceQuickSearchMatch> remembered = currentMatch();
    const std::optional<QString> rememberedKey = remembered ? std::optional(remembered->stableKey()) : std::nullopt;
    const qsizetype rememberedIndex = activeMatchListIndex_;
    const QString entryId = composerEntryId(conversationId);

    // Matches of the other entries keep their numbers relative to each other;
    // the composer's come after them, as the composer is matched last.
    QList<WorkspaceQuickSearchMatch> next;
    // Maps old numbers to new ones so that both structures stay in step. As long as the composer's
    // matches sit at the end, the kept numbers come out unchanged.
    QHash<qsizetype, qsizetype> renumbered;
    for (const WorkspaceQuickSearchMatch& match : matches_) {
        if (match.entryId != entryId) {
            renumbered.insert(match.globalIndex, next.size());
            WorkspaceQuickSearchMatch kept = match;
            kept.globalIndex = next.size();
            next << kept;
        }
    }
    QHash<QString, QList<WorkspaceQuickSearchEntryMatch>> entries;
    for (auto it = entryMatches_.cbegin(); it != entryMatches_.cend(); ++it) {
        if (it.key() == entryId) {
            continue;
        }
        QList<WorkspaceQuickSearchEntryMatch> list = it.value();
        for (auto& item : list) {
            item.globalIndex = renumbered.value(item.globalIndex, item.globalIndex);
        }
        entries.insert(it.key(), list);
    }
    // Composer numbers continue here: with three matches kept, they become 3, 4 and so on,
    // whatever numbers the caller passed in.
    const qsizetype keptCount = next.size();
    QList<WorkspaceQuickSearchEntryMatch> composer;
    for (qsizetype i = 0; i < entryMatches.size(); ++i) {
        WorkspaceQuickSearchEntryMatch item = entryMatches[i];
        item.globalIndex = keptCount + i;
        composer << item;
        next << WorkspaceQuickSearchMatch{entryId, WorkspaceQuickSearchTarget::composerText, item.range,
                                          item.globalIndex, conversationId, std::nullopt};
    }
    if (!composer.isEmpty()) {
        entries.insert(entryId, composer);
    }
    entryMatches_ = std::move(entries);
    matches_ = std::move(next);
    matchesComposerText_ = text;
    errorText_.reset();
    // -1 marks the key as not found yet; it is replaced by a real index before changed() goes out.
    activeMatchListIndex_ = -1;
    if (rememberedKey) {
        for (qsizetype i = 0; i < matches_.size(); ++i) {
            if (matches_[i].stableKey() == *rememberedKey) {
                activeMatchListIndex_ = i;
                break;
            }
        }
    }
    if (activeMatchListIndex_ < 0) {
        // Falls back to the old position. A match pushed from 4 to 7 to 6 to 9 loses its key but
        // keeps its place; if five matches shrink to four, active 4 becomes 3. The empty list is
        // handled first because std::clamp needs a lower bound that is not above the upper one.
        activeMatchListIndex_ = matches_.isEmpty() ? 0 : std::clamp<qsizetype>(rememberedIndex, 0, matches_.size() - 1);
    }
    emit changed();
}

// Puts back the query, visibility and modes together; a search runs only if the restored bar is
// visible and the query is not blank.
void WorkspaceQuickSearchService::restoreState(const WorkspaceQuickSearchRestoredState& state)
{
    const QString& query = state.query;
    restoring_ = true;
    queryController_.setText(query);
    // The handler returned early, so this is set by hand; otherwise a mere selection move would
    // later look like a new query.
    lastQuery_ = query;
    restoring_ = false;
    isVisible_ = state.isVisible;
    if (!TextNormalizer::normalizeComparableText(query).isEmpty()) {
        modes_ = state.modes;
        // A stored state may carry both modes; regex wins, as in toggleRegexMode.
        modes_.wholeWord = state.modes.wholeWord && !state.modes.regex;
        errorText_.reset();
        activeMatchListIndex_ = std::max<qsizetype>(0, state.activeMatchListIndex);
        if (isVisible_) {
            recomputeMatches();
            activeMatchListIndex_ =
                matches_.isEmpty() ? 0 : std::clamp<qsizetype>(activeMatchListIndex_, 0, matches_.size() - 1);
        } else {
            // Nothing is searched for a hidden bar; open() does it with the restored query and
            // modes.
            emit changed();
        }
        return;
    }
    // A blank query ends in the same state as the empty branch of recomputeMatches, and the stored
    // modes are ignored.
    entryMatches_.clear();
    matches_.clear();
    matchesComposerText_.clear();
    errorText_.reset();
    activeMatchListIndex_ = 0;
    modes_ = {};
    emit changed();
}

}  // namespace corvane
