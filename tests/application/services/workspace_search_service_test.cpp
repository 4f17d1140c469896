/*
 * Drives the search service through its query controller on a fake clock, over a small library,
 * and checks which hits it shows and when. A changed query or project filter starts a timer, the
 * search runs once that has expired, and its answer comes back through the event loop. A test that
 * wants results therefore types, advances the clock by 180 ms and then calls finish(), in that
 * order. Tests that must look at a running search keep a ReaderHold on the database while the
 * clock advances. A listener on the changed signal logs what was shown at each notification, so a
 * wrong answer shown only briefly is caught too.
 */
#include "application/services/workspace_search_service.h"

#include "infrastructure/repositories/library_fixture.h"
#include "support/fake_time.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

// A hit without a dialog id is listed as "task:" plus its conversation id, such as "task:t1", so
// it can't pass for a prompt. The ids come back sorted, so expected lists must be written in
// sorted order.
QStringList dialogIdsOf(const std::vector<DialogSearchResult>& results)
{
    QStringList ids;
    for (const auto& r : results) {
        ids << r.dialogId.value_or(QStringLiteral("task:") + r.conversationId);
    }
    // Ranking among equally good hits is not what these tests are about.
    ids.sort();
    return ids;
}

// Project p1 has task t1 with prompts d1 and d2, p2 has t2 with d3. "ap" begins words in all three
// prompts, "apple" only in d1 and d3, "apricot" only in d2, so the ids in a result tell which
// query and filter produced it.
class WorkspaceSearchServiceTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        addProject(QStringLiteral("p1"), QStringLiteral("Alpha"));
        addProject(QStringLiteral("p2"), QStringLiteral("Beta"));
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("First"));
        addTask(QStringLiteral("t2"), QStringLiteral("p2"), QStringLiteral("Second"));
        addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("apple pie recipe"));
        addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("apricot jam"));
        addDialog(QStringLiteral("d3"), QStringLiteral("t2"), QStringLiteral("apple cider"));
        addSnippet(QStringLiteral("s1"), QStringLiteral("Apple snippet"), QStringLiteral("apple things"));
        indexDialogs({QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3")});
        repository = std::make_unique<SearchRepository>(*db);
        service = std::make_unique<WorkspaceSearchService>(*repository, timers);
        QObject::connect(service.get(), &WorkspaceSearchService::changed, [this] {
            ++notifications;
            // Counts only the step from idle to searching; further notifications during the same
            // search add nothing. The flag below must be updated after this comparison.
            if (service->isSearching() && !wasSearching) {
                ++searchStarts;
            }
            wasSearching = service->isSearching();
            // Logs the shown hits at each notification, changed or not, as one string such as
            // "d1,d3".
            delivered << dialogIdsOf(service->dialogResults()).join(QLatin1Char(','));
        });
    }
    void TearDown() override
    {
        // Destroying the service also ends the connection whose lambda captures this fixture,
        // before the base class takes the library down.
        service.reset();
        LibraryTest::TearDown();
    }

    void type(const QString& text) { service->queryController()->setText(text); }
    // Lets the running search finish and deliver.
    void finish() { ASSERT_TRUE(processEventsUntil([this] { return !service->isSearching(); })); }
    QStringList resultIds() const { return dialogIdsOf(service->dialogResults()); }

    // Declared ahead of the repository and the service, so it is destroyed after them.
    FakeTimerFactory timers{clock};
    std::unique_ptr<SearchRepository> repository;
    std::unique_ptr<WorkspaceSearchService> service;
    int notifications = 0;
    int searchStarts = 0;
    bool wasSearching = false;
    QStringList delivered;
};

}  // namespace

// The second text, 100 ms after the first, restarts the wait: 179 ms later, 279 ms after the first
// text, nothing has run, and one more millisecond starts the only search.
TEST_F(WorkspaceSearchServiceTest, SearchesOnceTheTypingPausesFor180Ms)
{
    type(QStringLiteral("ap"));
    timers.advance(100);
    type(QStringLiteral("apple"));
    timers.advance(179);
    EXPECT_EQ(searchStarts, 0);
    EXPECT_FALSE(service->isSearching());
    // Taken before the last millisecond, so the search can't be over before isSearching() is read.
    ReaderHold hold(*db);
    timers.advance(1);
    EXPECT_TRUE(service->isSearching());
    hold.end();
    finish();
    EXPECT_EQ(searchStarts, 1);
    EXPECT_EQ(resultIds(), (QStringList{"d1", "d3"}));
    ASSERT_EQ(service->snippetResults().size(), 1u);
    EXPECT_EQ(service->snippetResults()[0].snippetId, QStringLiteral("s1"));
    EXPECT_FALSE(service->errorText());

    // Moving the caret is no change of the query; a trailing space is.
    service->queryController()->setSelection(0, 2);
    EXPECT_EQ(timers.activeTimerCount(), 0);
    type(QStringLiteral("apple "));
    EXPECT_EQ(timers.activeTimerCount(), 1);
}

// The search for "ap" is held at the database while a newer one is started, so both are under way
// when the hold ends.
TEST_F(WorkspaceSearchServiceTest, OnlyTheNewestSearchDelivers)
{
    ReaderHold hold(*db);
    type(QStringLiteral("ap"));
    timers.advance(180);
    ASSERT_TRUE(service->isSearching());
    // The user types on while "ap" is still running.
    type(QStringLiteral("apricot"));
    timers.advance(180);
    hold.end();
    finish();
    EXPECT_EQ(resultIds(), QStringList{"d2"});
    // The prefix search ("ap": d1, d2, d3) never reached the results.
    for (const QString& seen : delivered) {
        EXPECT_NE(seen, QStringLiteral("d1,d2,d3"));
    }
    // Another turn of the event loop gives a late answer to "ap" its chance to arrive; it must not
    // replace d2.
    QCoreApplication::processEvents();
    EXPECT_EQ(resultIds(), QStringList{"d2"});
}

// Views compare the revision instead of the results: it moves with every
// answer put in place, an identical one too, and with a clear, never with a
// notification that leaves the results as they are.
TEST_F(WorkspaceSearchServiceTest, TheResultsRevisionMovesWithEachAnswerPutInPlace)
{
    // Revisions are compared only for being equal or not, so neither the first value nor the size
    // of a step is fixed here.
    const quint64 start = service->resultsRevision();
    type(QStringLiteral("apple"));
    ReaderHold hold(*db);
    timers.advance(180);
    ASSERT_TRUE(service->isSearching());
    EXPECT_EQ(service->resultsRevision(), start);
    hold.end();
    finish();
    const quint64 first = service->resultsRevision();
    EXPECT_NE(first, start);

    // The trailing space makes it a new query that finds the same prompts.
    type(QStringLiteral("apple "));
    timers.advance(180);
    finish();
    EXPECT_EQ(resultIds(), (QStringList{"d1", "d3"}));
    const quint64 again = service->resultsRevision();
    EXPECT_NE(again, first) << "the same hits are a new answer";

    service->toggleCaseSensitiveMode();
    EXPECT_EQ(service->resultsRevision(), again) << "a mode change keeps the shown hits until its answer";
    // Clearing takes effect without the clock moving, and the emptied results count as a new
    // revision.
    type(QString());
    EXPECT_TRUE(service->dialogResults().empty());
    EXPECT_NE(service->resultsRevision(), again);
}

// Text of nothing but spaces counts as empty. It ends the search, drops the modes and leaves no
// timer, all without waiting for the delay.
TEST_F(WorkspaceSearchServiceTest, ClearingTheFieldResetsAtOnceAndDropsTheRunningSearch)
{
    type(QStringLiteral("apple"));
    // The modes are set after the text because toggles do nothing while the query is empty.
    service->toggleCaseSensitiveMode();
    service->toggleWholeWordMode();
    ReaderHold hold(*db);
    timers.advance(180);
    ASSERT_TRUE(service->isSearching());
    type(QStringLiteral("  "));
    EXPECT_FALSE(service->isSearching());
    EXPECT_TRUE(service->dialogResults().empty());
    EXPECT_FALSE(service->isCaseSensitive());
    EXPECT_FALSE(service->isWholeWord());
    settle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(service->dialogResults().empty());
    EXPECT_EQ(timers.activeTimerCount(), 0);
}

// Without text a toggle neither changes a mode nor notifies. With text, regex wins over whole
// word: turning regex on clears whole word, while toggling whole word in regex mode is ignored
// silently.
TEST_F(WorkspaceSearchServiceTest, ModesExcludeEachOtherAndNeedAQuery)
{
    service->toggleRegexMode();
    service->toggleCaseSensitiveMode();
    service->toggleWholeWordMode();
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(service->isRegexMode() || service->isCaseSensitive() || service->isWholeWord());

    type(QStringLiteral("apple"));
    service->toggleWholeWordMode();
    EXPECT_TRUE(service->isWholeWord());
    service->toggleRegexMode();
    EXPECT_TRUE(service->isRegexMode());
    EXPECT_FALSE(service->isWholeWord());
    const int before = notifications;
    service->toggleWholeWordMode();
    EXPECT_FALSE(service->isWholeWord());
    EXPECT_EQ(notifications, before);
}

TEST_F(WorkspaceSearchServiceTest, RegexModeSearchesPromptsOnlyAndReportsABadPattern)
{
    // "ap+le", then space, then "c" fits "apple cider" (d3); in "apple pie recipe" (d1) a "p"
    // follows the space, so it drops out.
    type(QStringLiteral("ap+le\\s+c"));
    service->toggleRegexMode();
    timers.advance(180);
    finish();
    EXPECT_EQ(resultIds(), QStringList{"d3"});
    EXPECT_TRUE(service->snippetResults().empty());

    // An unclosed group can't be compiled. The run still ends normally, so finish() returns, and
    // it leaves an error text and no hits.
    type(QStringLiteral("("));
    timers.advance(180);
    finish();
    EXPECT_EQ(service->errorText(), QStringLiteral("Invalid regular expression"));
    EXPECT_TRUE(service->dialogResults().empty());

    type(QStringLiteral("(jam)"));
    EXPECT_TRUE(service->errorText());  // kept until the next run starts
    timers.advance(180);
    finish();
    EXPECT_FALSE(service->errorText());
    EXPECT_EQ(resultIds(), QStringList{"d2"});
}

TEST_F(WorkspaceSearchServiceTest, FiltersNarrowTheQueryOrOnlyTheView)
{
    type(QStringLiteral("apple"));
    timers.advance(180);
    finish();
    ASSERT_EQ(resultIds(), (QStringList{"d1", "d3"}));

    // The status filter is applied when results are arranged: no new search.
    service->setConversationStatusFilter(ConversationStatusFilter::selected({QStringLiteral("DONE")}));
    EXPECT_EQ(timers.activeTimerCount(), 0);
    EXPECT_FALSE(service->matchesConversationStatusFilter(QStringLiteral("OPEN")));
    ConversationListOrderRecord open;
    open.id = QStringLiteral("a");
    open.status = QStringLiteral("OPEN");
    ConversationListOrderRecord done = open;
    done.id = QStringLiteral("b");
    done.status = QStringLiteral("DONE");
    // The open record goes in twice and both are dropped; only "b" has the selected status.
    const auto kept = service->filterConversationListOrderRecords({open, done, open});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].id, QStringLiteral("b"));

    // The project is part of the query, so this waits out the delay like typing does; of d1 and d3
    // only d3 lies in p2.
    service->setProjectFilter(QStringLiteral("p2"));
    EXPECT_EQ(timers.activeTimerCount(), 1);
    timers.advance(180);
    finish();
    EXPECT_EQ(resultIds(), QStringList{"d3"});

    type(QString());
    // With an empty query there is nothing to search again, so even a filter change starts no
    // timer.
    service->setProjectFilter(std::nullopt);
    EXPECT_EQ(timers.activeTimerCount(), 0);
}

TEST_F(WorkspaceSearchServiceTest, RestoresASavedSearch)
{
    // Regex and whole word can't both be on, so a saved state holding both comes back with regex
    // only; case sensitivity may stand beside it.
    service->restoreState(QStringLiteral("apple"), {.regex = true, .caseSensitive = true, .wholeWord = true});
    EXPECT_EQ(service->queryController()->text(), QStringLiteral("apple"));
    // The caret is put behind the last of the five characters.
    EXPECT_EQ(service->queryController()->selectionStart(), 5);
    EXPECT_TRUE(service->isRegexMode());
    EXPECT_TRUE(service->isCaseSensitive());
    EXPECT_FALSE(service->isWholeWord());
    timers.advance(180);
    finish();
    EXPECT_EQ(resultIds(), (QStringList{"d1", "d3"}));

    // Blank text restores as a cleared search: the saved modes are ignored and the hits of the
    // previous restore go away.
    service->restoreState(QStringLiteral(" "), {.regex = true, .caseSensitive = true});
    EXPECT_FALSE(service->isRegexMode() || service->isCaseSensitive() || service->isWholeWord());
    EXPECT_TRUE(service->dialogResults().empty());
    EXPECT_EQ(timers.activeTimerCount(), 0);
}

// The first search succeeds, so there are prompts and a snippet on show that the failure has to
// clear.
TEST_F(WorkspaceSearchServiceTest, ReportsAFailedSearch)
{
    type(QStringLiteral("apple"));
    timers.advance(180);
    finish();
    db->close();
    type(QStringLiteral("apricot"));
    timers.advance(180);
    finish();
    EXPECT_EQ(service->errorText(), QStringLiteral("Search failed"));
    EXPECT_TRUE(service->dialogResults().empty());
    EXPECT_TRUE(service->snippetResults().empty());
}

TEST_F(WorkspaceSearchServiceTest, DisposedServiceIgnoresLateOutcomes)
{
    ReaderHold hold(*db);
    type(QStringLiteral("apple"));
    timers.advance(180);
    ASSERT_TRUE(service->isSearching());
    // Read while the search is running, so the notification of its start is already counted.
    const int before = notifications;
    // Comes before the hold ends, so the outcome can only reach a service that is already
    // disposed.
    service->dispose();
    hold.end();
    settle();
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications, before);
    EXPECT_TRUE(service->dialogResults().empty());
    // The query controller can still be used after dispose(), but its text no longer starts a
    // timer.
    type(QStringLiteral("apricot"));
    EXPECT_EQ(timers.activeTimerCount(), 0);
}
