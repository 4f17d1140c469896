/*
 * Turns changes of the query, modes and project filter into delayed, cancellable repository
 * searches and publishes the outcome through changed. Such a change goes through schedule(), which
 * cancels the running search, raises generation_ and arms the timer; the timeout starts runSearch
 * as a detached coroutine working on copies. After waiting, the coroutine writes results only if
 * the service still exists and its generation is still the newest. The status filter stands apart:
 * it sifts conversation records and starts no search.
 */
#include "application/services/workspace_search_service.h"

#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_normalizer.h"
#include "core/utils/user_regex.h"
#include "infrastructure/repositories/search_repository.h"

#include <QtCore/QPointer>

namespace corvane {

const QString WorkspaceSearchService::searchFailedMessage = QStringLiteral("Search failed");

WorkspaceSearchService::WorkspaceSearchService(SearchRepository& repository, TimerFactory& timers, QObject* parent)
    : QObject(parent), repository_(repository), debounce_(timers.createTimer(true))
{
    connect(&queryController_, &TextEditingController::valueChanged, this,
            &WorkspaceSearchService::onQueryValueChanged);
    connect(debounce_.get(), &AppTimer::timeout, this, &WorkspaceSearchService::onDebounceTimeout);
    // Connected first, so it runs before every other listener.
    connect(this, &WorkspaceSearchService::changed, this, [this] { ++revision_; });
}

WorkspaceSearchService::~WorkspaceSearchService()
{
    dispose();
}

void WorkspaceSearchService::dispose()
{
    if (disposed_) {
        return;
    }
    // Set first, so isCurrent() is already false should a run resume because of the cancel below.
    disposed_ = true;
    debounce_->stop();
    cancelRunningSearch();
    disconnect(&queryController_, nullptr, this, nullptr);
}

bool WorkspaceSearchService::hasQuery() const
{
    return !TextNormalizer::normalizeComparableText(queryController_.text()).isEmpty();
}

void WorkspaceSearchService::onQueryValueChanged()
{
    // restoring_ keeps the setText in restoreState from counting as an edit, and the lastQuery_
    // test drops signals that leave the text as it was.
    if (restoring_ || disposed_ || queryController_.text() == lastQuery_) {
        return;
    }
    lastQuery_ = queryController_.text();
    schedule();
    // For a blank query schedule() has already emitted changed, so a second signal is avoided
    // here.
    if (hasQuery()) {
        emit changed();
    }
}

void WorkspaceSearchService::cancelRunningSearch()
{
    if (running_) {
        running_->cancel();
        running_.reset();
    }
}

// On a fresh service, typing "a" and then "ab" within 180 ms gives generations 1 and 2; the second
// call restarts the timer, so just "ab" is searched. For a non-blank query the older results and
// isSearching_ stay as they are until the new run sets them.
void WorkspaceSearchService::schedule()
{
    debounce_->stop();
    // Whatever runs now belongs to an older generation: stop its work.
    cancelRunningSearch();
    const QString comparable = TextNormalizer::normalizeComparableText(queryController_.text());
    ++generation_;
    if (!comparable.isEmpty()) {
        pendingGeneration_ = generation_;
        // Two forms of the query are kept: this one for plain searches, the pattern text for
        // compiling a regular expression.
        pendingComparableQuery_ = comparable;
        pendingPatternText_ = TextNormalizer::normalizeSearchText(queryController_.text());
        debounce_->start(kDebounceMs);
        return;
    }
    // A blank query takes effect at once, without the delay. It also resets the modes, while the
    // project and status filters stay.
    replaceResults({}, {});
    isSearching_ = false;
    modes_ = {};
    errorText_.reset();
    emit changed();
}

void WorkspaceSearchService::onDebounceTimeout()
{
    // Stops a timeout that arrives after the generation has moved on.
    if (disposed_ || pendingGeneration_ != generation_) {
        return;
    }
    // Created before the call because a QCoro task starts running at once: runSearch emits changed
    // before it first waits, and a listener that edits the query then cancels this run through
    // running_.
    running_ = makeCancellationToken();
    runDetached(runSearch(QPointer(this), &repository_, pendingGeneration_, pendingComparableQuery_,
                          pendingPatternText_, modes_, projectFilter_, running_),
                QStringLiteral("workspace search"));
}

// Raises resultsRevision_ even if the lists stay empty, and emits nothing: the caller signals once
// its other fields are set.
void WorkspaceSearchService::replaceResults(std::vector<DialogSearchResult> dialogs,
                                            std::vector<SnippetSearchResult> snippets)
{
    dialogResults_ = std::move(dialogs);
    snippetResults_ = std::move(snippets);
    ++resultsRevision_;
}

void WorkspaceSearchService::finishWithError(const QString& message)
{
    replaceResults({}, {});
    errorText_ = message;
    isSearching_ = false;
    emit changed();
}

// A cancelled run returns without touching the state, which is left to the code that cancelled it.
QCoro::Task<> WorkspaceSearchService::runSearch(QPointer<WorkspaceSearchService> self, SearchRepository* repository,
                                                quint64 generation, QString comparableQuery, QString patternText,
                                                SearchModes modes, std::optional<QString> projectFilter,
                                                CancellationToken token)
{
    self->isSearching_ = true;
    self->errorText_.reset();
    emit self->changed();

    if (modes.regex) {
        std::optional<UserRegex> pattern;
        try {
            pattern = UserRegex::compile(patternText, modes.caseSensitive);
        } catch (const InvalidUserRegexError&) {
            // Checked even though nothing was awaited yet: a listener of the signal above may have
            // started a newer search or disposed of the service.
            if (self && self->isCurrent(generation)) {
                self->finishWithError(UserRegex::invalidPatternMessage);
            }
            co_return;
        }
        std::vector<DialogSearchResult> dialogs;
        std::optional<QString> failure;
        try {
            dialogs = co_await repository->searchDialogsByRegex(*pattern, projectFilter, token);
        } catch (const OperationCancelledError&) {
            co_return;
        } catch (const UserRegexTooComplexError& error) {
            // This error's own message is shown to the user; other failures get the fixed text.
            failure = QString::fromUtf8(error.what());
        } catch (const std::exception&) {
            failure = searchFailedMessage;
        }
        if (!self || !self->isCurrent(generation)) {
            co_return;
        }
        if (failure) {
            self->finishWithError(*failure);
            co_return;
        }
        // Regular expressions search dialogs alone, so the snippets are emptied.
        self->replaceResults(std::move(dialogs), {});
        self->isSearching_ = false;
        emit self->changed();
        co_return;
    }

    std::vector<DialogSearchResult> dialogs;
    std::vector<SnippetSearchResult> snippets;
    bool failed = false;
    try {
        dialogs = co_await repository->searchDialogs(comparableQuery, modes, projectFilter, token);
        // The service may have gone or moved on during the wait; the snippet search is then
        // skipped and the check below ends the run. Snippets are not narrowed by the project
        // filter.
        if (self && self->isCurrent(generation)) {
            snippets = co_await repository->searchSnippets(comparableQuery, modes, token);
        }
    } catch (const OperationCancelledError&) {
        co_return;
    } catch (const std::exception&) {
        failed = true;
    }
    if (!self || !self->isCurrent(generation)) {
        co_return;
    }
    if (failed) {
        self->finishWithError(searchFailedMessage);
        co_return;
    }
    // Both lists go in together, so a failed snippet search also discards the dialogs already
    // found.
    self->replaceResults(std::move(dialogs), std::move(snippets));
    self->isSearching_ = false;
    emit self->changed();
}

void WorkspaceSearchService::toggleRegexMode()
{
    if (!hasQuery()) {
        return;
    }
    modes_.regex = !modes_.regex;
    // Regular expression and whole word exclude each other. Switching the former off again does
    // not bring whole word back.
    if (modes_.regex) {
        modes_.wholeWord = false;
    }
    errorText_.reset();
    schedule();
    emit changed();
}

void WorkspaceSearchService::toggleWholeWordMode()
{
    if (!hasQuery() || modes_.regex) {
        return;
    }
    modes_.wholeWord = !modes_.wholeWord;
    errorText_.reset();
    schedule();
    emit changed();
}

void WorkspaceSearchService::toggleCaseSensitiveMode()
{
    if (!hasQuery()) {
        return;
    }
    modes_.caseSensitive = !modes_.caseSensitive;
    errorText_.reset();
    schedule();
    emit changed();
}

void WorkspaceSearchService::restoreState(const QString& query, SearchModes modes)
{
    debounce_->stop();
    restoring_ = true;
    queryController_.setText(query);
    // Set before restoring_ drops, so a later signal with this same text is not taken for an edit.
    lastQuery_ = query;
    restoring_ = false;
    if (!TextNormalizer::normalizeComparableText(query).isEmpty()) {
        modes_ = modes;
        // Saved modes with both regex and wholeWord on come back as regex alone.
        modes_.wholeWord = modes.wholeWord && !modes.regex;
        errorText_.reset();
        schedule();
    } else {
        // A blank query: like clearing the field, which also drops any search in flight.
        ++generation_;
        // Spelled out instead of calling schedule(), whose blank path emits changed itself; this
        // way one signal goes out.
        cancelRunningSearch();
        replaceResults({}, {});
        isSearching_ = false;
        modes_ = {};
        errorText_.reset();
    }
    emit changed();
}

void WorkspaceSearchService::setProjectFilter(const std::optional<QString>& projectId)
{
    if (projectId == projectFilter_) {
        return;
    }
    projectFilter_ = projectId;
    // Without a query there is nothing to search again; the filter waits for the next run.
    if (hasQuery()) {
        schedule();
    }
    emit changed();
}

void WorkspaceSearchService::setConversationStatusFilter(const ConversationStatusFilter& filter)
{
    if (filter == statusFilter_) {
        return;
    }
    // No search is scheduled, because this filter is not passed to the repository and leaves the
    // results as they are.
    statusFilter_ = filter;
    emit changed();
}

// Records that pass keep their order.
std::vector<ConversationListOrderRecord> WorkspaceSearchService::filterConversationListOrderRecords(
    const std::vector<ConversationListOrderRecord>& records) const
{
    std::vector<ConversationListOrderRecord> kept;
    for (const ConversationListOrderRecord& record : records) {
        if (statusFilter_.isSelected(record.status)) {
            kept.push_back(record);
        }
    }
    return kept;
}

bool WorkspaceSearchService::matchesConversationStatusFilter(const QString& status) const
{
    return statusFilter_.isSelected(status);
}

}  // namespace corvane
