/*
 * Checks which character ranges are highlighted in result lists and in the open task after a full
 * search. A query passes through a debounce timer and a database search; once that has settled,
 * entryMatches takes an entry id and the text on screen and returns the ranges. If the text equals
 * the stored one, the stored ranges are used, otherwise the text is matched on the spot. A running
 * search, a failed one or an open quick search bar gives no ranges.
 */
#include "application/services/workspace_search_highlight_service.h"

#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_service.h"
#include "core/workspace_search_matcher.h"
#include "infrastructure/repositories/library_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

using Highlights = WorkspaceSearchHighlightService;
using Ranges = QList<TextRange>;

// Drops everything but the ranges; tests that care about the modified mark read the matches
// directly.
Ranges rangesOf(const QList<WorkspaceSearchHighlightEntryMatch>& matches)
{
    Ranges ranges;
    for (const auto& match : matches) {
        ranges << match.range;
    }
    return ranges;
}

class HighlightTest : public LibraryTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the helpers below need its database.
        LibraryTest::SetUp();
        addProject(QStringLiteral("p1"), QStringLiteral("Alpha"));
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Bake the apple pie"));
        addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("Peel each apple first"));
        // The prompt must be in the full-text index, or searches would not return it.
        indexDialogs({QStringLiteral("d1")});
        repository = std::make_unique<SearchRepository>(*db);
        search = std::make_unique<WorkspaceSearchService>(*repository, timers);
        highlights = std::make_unique<Highlights>(*search, quick);
        // Connected before the first scope is set, so the counter need not be 0 when a test
        // starts. Tests compare it with a value saved just before the step they check.
        QObject::connect(highlights.get(), &Highlights::changed, [this] { ++notifications; });
        // The scope repeats the seeded title and prompt text by hand. It describes what the views
        // show and is passed in separately from the database rows.
        WorkspaceSearchHighlightWorkspaceScope scope;
        scope.conversationId = QStringLiteral("t1");
        scope.title = QStringLiteral("Bake the apple pie");
        scope.notes = QStringLiteral("buy apples");
        scope.dialogs = {{QStringLiteral("d1"), QStringLiteral("Peel each apple first")}};
        scope.composerText = QStringLiteral("an apple");
        scope.includeComposer = true;
        highlights->updateWorkspaceScope(scope);
    }
    void TearDown() override
    {
        // The highlight service was built on the search service, so it goes first, and both are
        // gone before the base fixture takes down the database.
        highlights.reset();
        search.reset();
        LibraryTest::TearDown();
    }

    // Runs one search to its end: the fake clock is moved past the debounce delay, then events are
    // processed until the result has arrived. It has to return void because ASSERT_TRUE is used
    // inside.
    void searchFor(const QString& query)
    {
        search->queryController()->setText(query);
        timers.advance(WorkspaceSearchService::kDebounceMs);
        ASSERT_TRUE(processEventsUntil([this] { return !search->isSearching(); }));
    }
    // Requires at least one prompt result; callers assert that before using it.
    DialogSearchResult firstHit() const { return search->dialogResults().at(0); }

    // Members are destroyed in reverse order, so the timers and the quick search outlive the
    // services declared below them.
    FakeTimerFactory timers{clock};
    WorkspaceQuickSearchService quick;
    std::unique_ptr<SearchRepository> repository;
    std::unique_ptr<WorkspaceSearchService> search;
    std::unique_ptr<Highlights> highlights;
    int notifications = 0;
};

}  // namespace

TEST_F(HighlightTest, HighlightsEveryShownTextOfASettledSearch)
{
    searchFor(QStringLiteral("apple"));
    ASSERT_FALSE(search->dialogResults().empty());
    const DialogSearchResult hit = firstHit();
    // The preview keeps the ranges the full-text engine marked, without the markers.
    const QString preview = WorkspaceSearchMatcher::parseMarkedText(hit.preview).text;
    EXPECT_FALSE(preview.contains(QStringLiteral("<mark>")));
    EXPECT_EQ(rangesOf(highlights->entryMatches(Highlights::dialogResultPreviewEntryId(hit), preview)),
              WorkspaceSearchMatcher::parseMarkedText(hit.preview).ranges);
    EXPECT_EQ(rangesOf(highlights->entryMatches(WorkspaceQuickSearchService::conversationTitleEntryId("t1"),
                                                QStringLiteral("Bake the apple pie"))),
              (Ranges{{9, 14}}));
    // Only the five matching letters of "apples" are covered, not the whole word.
    EXPECT_EQ(rangesOf(highlights->entryMatches(Highlights::conversationNotesEntryId("t1"), QStringLiteral("buy apples"))),
              (Ranges{{4, 9}}));
    EXPECT_EQ(rangesOf(highlights->entryMatches(WorkspaceQuickSearchService::dialogTextEntryId("d1"),
                                                QStringLiteral("Peel each apple first"))),
              (Ranges{{10, 15}}));
    // A view showing another text than the stored one is matched on demand.
    EXPECT_EQ(rangesOf(highlights->entryMatches(WorkspaceQuickSearchService::conversationTitleEntryId("t1"),
                                                QStringLiteral("Apple crumble"))),
              (Ranges{{0, 5}}));
}

TEST_F(HighlightTest, NothingWhileSearchingFailedOrQuickSearchIsOpen)
{
    const QString titleId = WorkspaceQuickSearchService::conversationTitleEntryId("t1");
    const QString title = QStringLiteral("Bake the apple pie");
    searchFor(QStringLiteral("apple"));
    ASSERT_FALSE(highlights->entryMatches(titleId, title).isEmpty());

    // Opening the bar is enough to hide the highlights; no quick query is typed.
    quick.open();
    EXPECT_TRUE(highlights->entryMatches(titleId, title).isEmpty());
    quick.close();
    // The stored ranges come back on closing without another search.
    EXPECT_EQ(rangesOf(highlights->entryMatches(titleId, title)), (Ranges{{9, 14}}));

    // A new query removes the highlights at once; they return with its
    // results. The read-only worker is held busy so that the search is
    // surely still running when it is looked at.
    ReaderHold hold(*db);
    search->queryController()->setText(QStringLiteral("pie"));
    // The debounce delay has not passed yet, so no search has started, but the old highlights are
    // already gone.
    EXPECT_TRUE(highlights->entryMatches(titleId, title).isEmpty());
    // Starts the search for "pie", which cannot finish while the worker is held.
    timers.advance(WorkspaceSearchService::kDebounceMs);
    EXPECT_TRUE(search->isSearching());
    EXPECT_TRUE(highlights->entryMatches(titleId, title).isEmpty());
    // Must come before the wait below, which would otherwise never see the search finish.
    hold.end();
    ASSERT_TRUE(processEventsUntil([this] { return !search->isSearching(); }));
    EXPECT_EQ(rangesOf(highlights->entryMatches(titleId, title)), (Ranges{{15, 18}}));

    search->toggleRegexMode();
    // An unclosed group is an error only as a pattern, so regex mode is switched on first. The
    // search settles with an error text, and the title stays without highlights.
    search->queryController()->setText(QStringLiteral("("));
    timers.advance(WorkspaceSearchService::kDebounceMs);
    ASSERT_TRUE(processEventsUntil([this] { return !search->isSearching(); }));
    ASSERT_TRUE(search->errorText());
    EXPECT_TRUE(highlights->entryMatches(titleId, title).isEmpty());
}

TEST_F(HighlightTest, StatusFilterRebuildsNothingAndComposerEditsCarryRanges)
{
    searchFor(QStringLiteral("apple"));
    const int before = notifications;
    // The filter chooses which results are listed and leaves the matched texts alone, so no change
    // may be signalled.
    search->setConversationStatusFilter(ConversationStatusFilter::selected({QStringLiteral("OPEN")}));
    EXPECT_EQ(notifications, before);

    const QString composerId = WorkspaceQuickSearchService::composerEntryId("t1");
    // The word lay at 3-8 in "an apple", and three characters typed in front move it to 6-11.
    highlights->trackComposerTextEdit(QStringLiteral("XX an apple"), QStringLiteral("t1"));
    EXPECT_EQ(rangesOf(highlights->entryMatches(composerId, QStringLiteral("XX an apple"))), (Ranges{{6, 11}}));
    // The text passed in must be the edited one. "apYple" would give nothing if matched afresh, so
    // a range of 6-12 can only be the old one carried along.
    highlights->trackComposerTextEdit(QStringLiteral("XX an apYple"), QStringLiteral("t1"));
    const auto modified = highlights->entryMatches(composerId, QStringLiteral("XX an apYple"));
    ASSERT_EQ(modified.size(), 1);
    EXPECT_TRUE(modified[0].isModified);
    EXPECT_EQ(modified[0].range, (TextRange{6, 12}));
    // Another task's composer is ignored.
    const int beforeOther = notifications;
    highlights->trackComposerTextEdit(QStringLiteral("apple"), QStringLiteral("t2"));
    EXPECT_EQ(notifications, beforeOther);

    // Renaming the open task rebuilds the pane's entries and notifies.
    WorkspaceSearchHighlightWorkspaceScope renamed;
    renamed.conversationId = QStringLiteral("t1");
    renamed.title = QStringLiteral("apple tart");
    renamed.composerText = QStringLiteral("XX an apYple");
    renamed.includeComposer = true;
    const int beforeRename = notifications;
    highlights->updateWorkspaceScope(renamed);
    // The whole update is announced once, not once for each entry that changed.
    EXPECT_EQ(notifications, beforeRename + 1);
    EXPECT_EQ(rangesOf(highlights->entryMatches(WorkspaceQuickSearchService::conversationTitleEntryId("t1"),
                                                QStringLiteral("apple tart"))),
              (Ranges{{0, 5}}));
}

// Result entries are looked up by id: a dialog's and a snippet's title and
// preview each find their own stored entry, whether the id is made from the
// result or from its stable key. A prefix query shows which: the engine
// marks whole words, while a text matched as shown gets only the prefix.
TEST_F(HighlightTest, ResultEntriesOfDialogsAndSnippetsAreFoundByEitherIdForm)
{
    // Title and preview both contain the word, so both snippet entries have something to
    // highlight.
    addSnippet(QStringLiteral("s1"), QStringLiteral("Apple notes"), QStringLiteral("Slice the apple thin"));
    searchFor(QStringLiteral("appl"));
    ASSERT_FALSE(search->dialogResults().empty());
    ASSERT_FALSE(search->snippetResults().empty());
    const DialogSearchResult hit = firstHit();
    const SnippetSearchResult snippet = search->snippetResults().at(0);
    const WorkspaceSearchMarkedText dialogPreview = WorkspaceSearchMatcher::parseMarkedText(hit.preview);
    const WorkspaceSearchMarkedText snippetPreview = WorkspaceSearchMatcher::parseMarkedText(snippet.preview);
    // Gives the ranges that matching on demand would produce, using the current search modes.
    const auto asShown = [this](const QString& text) {
        return WorkspaceSearchMatcher::findAllMatches(text, search->modes(), QStringLiteral("appl"));
    };
    // These checks make the cases below meaningful. The engine marks the five letters of "apple"
    // while matching on demand covers the four of "appl"; if both gave the same ranges, a failed
    // lookup would go unnoticed.
    ASSERT_FALSE(snippetPreview.ranges.isEmpty());
    ASSERT_NE(snippetPreview.ranges, asShown(snippetPreview.text));
    ASSERT_NE(dialogPreview.ranges, asShown(dialogPreview.text));

    struct Case {
        QString fromResult;
        QString fromKey;
        QString text;
        Ranges ranges;
    };
    // The flag in the key-based calls is false for a prompt and true for a snippet. Titles are
    // expected with the ranges of plain matching, previews with those the engine marked.
    const Case cases[] = {
        {Highlights::dialogResultTitleEntryId(hit), Highlights::resultTitleEntryId(false, hit.stableKey()), hit.title,
         asShown(hit.title)},
        {Highlights::dialogResultPreviewEntryId(hit), Highlights::resultPreviewEntryId(false, hit.stableKey()),
         dialogPreview.text, dialogPreview.ranges},
        {Highlights::snippetResultTitleEntryId(snippet), Highlights::resultTitleEntryId(true, snippet.stableKey()),
         snippet.title, asShown(snippet.title)},
        {Highlights::snippetResultPreviewEntryId(snippet), Highlights::resultPreviewEntryId(true, snippet.stableKey()),
         snippetPreview.text, snippetPreview.ranges},
    };
    for (const Case& c : cases) {
        // Names the entry id in a failure message, since all cases share the same two checks.
        SCOPED_TRACE(c.fromResult.toStdString());
        EXPECT_EQ(c.fromResult, c.fromKey);
        EXPECT_EQ(rangesOf(highlights->entryMatches(c.fromKey, c.text)), c.ranges);
    }
    // A snippet's key under a dialog's prefix names no stored entry: its
    // text is matched as shown.
    EXPECT_EQ(rangesOf(highlights->entryMatches(Highlights::resultPreviewEntryId(false, snippet.stableKey()),
                                                snippetPreview.text)),
              asShown(snippetPreview.text));
}
