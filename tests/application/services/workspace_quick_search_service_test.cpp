/*
 * Drives the quick search bar without a user interface: tests supply the sidebar cards, the open
 * task and the composer text as scopes, set a query and compare the resulting matches. Matches are
 * computed only while the bar is visible, and they form one numbered list that next and previous
 * step through. Once the bar is open, some scope updates recompute the list at once and others
 * wait for the next query change, so the order of calls matters in these tests.
 */
#include "application/services/workspace_quick_search_service.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

using Service = WorkspaceQuickSearchService;

// For the query "cat" this gives three matches: the title at 0-3 and prompt d1 at 4-7 and 11-14.
// The offsets in d1 count its extra spaces and the two characters of its line break. Prompt d2 is
// blank and never matches. Composer text counts only when includeComposer is set.
WorkspaceQuickSearchWorkspaceScope openTask(const QString& composer = QString(), bool includeComposer = false)
{
    WorkspaceQuickSearchWorkspaceScope scope;
    scope.conversationId = QStringLiteral("t1");
    scope.title = QStringLiteral("cat tasks");
    scope.dialogs = {{QStringLiteral("d1"), QStringLiteral("a   cat\r\nb cat")}, {QStringLiteral("d2"), QStringLiteral("   ")}};
    scope.composerText = composer;
    scope.includeComposer = includeComposer;
    return scope;
}

// Card t1 stands for the same task that openTask describes, and its preview is the part tests
// vary. Card t2 has no match for "cat" until a test changes its title.
WorkspaceQuickSearchSidebarScope sidebar(const QString& firstPreview = QStringLiteral("a cat"))
{
    return WorkspaceQuickSearchSidebarScope{{{QStringLiteral("t1"), QStringLiteral("cat tasks"), firstPreview},
                                             {QStringLiteral("t2"), QStringLiteral("dogs"), QString()}}};
}

// A stable key holds the kind of text, its owner and the range, as in "dialog-text:d1:4:7" with
// the end exclusive. Comparing key lists therefore checks kind, owner, range and order together.
QStringList keysOf(const Service& service)
{
    QStringList keys;
    for (const auto& match : service.matches()) {
        keys << match.stableKey();
    }
    return keys;
}

class QuickSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counts change signals, so a test can show that a call had no effect.
        QObject::connect(&service, &Service::changed, [this] { ++notifications; });
    }
    void type(const QString& text) { service.queryController()->setText(text); }

    Service service;
    int notifications = 0;
};

}  // namespace

TEST_F(QuickSearchTest, NumbersEveryMatchOnScreenInOneSequence)
{
    service.updateSidebarScope(sidebar());
    service.updateWorkspaceScope(openTask(QStringLiteral("cat"), true));
    type(QStringLiteral("cat"));
    // Typing while hidden only remembers the query.
    EXPECT_TRUE(service.matches().isEmpty());
    // Opening the bar runs the remembered query against scopes that were set while it was hidden.
    service.open();
    // Cards come first, each with title before preview, then the open task's title, its prompts
    // and the composer. Task t1 appears both as a card and as the open task, and the two titles
    // are separate matches.
    EXPECT_EQ(keysOf(service), (QStringList{"conversation-card-title:t1:0:3", "conversation-card-preview:t1:2:5",
                                           "conversation-title:t1:0:3", "dialog-text:d1:4:7", "dialog-text:d1:11:14",
                                           "composer:t1:0:3"}));
    for (qsizetype i = 0; i < service.matches().size(); ++i) {
        EXPECT_EQ(service.matches()[i].globalIndex, i);
    }
    // Prompt matches are found in the folded text and reported on the stored text.
    const auto& dialogMatch = service.matches()[3];
    EXPECT_EQ(dialogMatch.target, WorkspaceQuickSearchTarget::dialogText);
    EXPECT_EQ(dialogMatch.dialogId, QStringLiteral("d1"));
    EXPECT_EQ(service.entryMatches(Service::dialogTextEntryId(QStringLiteral("d1"))).size(), 2);
    // An entry without matches gives an empty list.
    EXPECT_TRUE(service.entryMatches(Service::dialogTextEntryId(QStringLiteral("d2"))).isEmpty());

    // A match across folded white space covers the whole source run.
    type(QStringLiteral("a cat b"));
    ASSERT_EQ(service.matches().size(), 1);
    // The query has 7 characters but covers 10 of the stored text, because three spaces and a
    // two-character line break each fold to a single space.
    EXPECT_EQ(service.matches()[0].range, (TextRange{0, 10}));

    service.close();
    EXPECT_FALSE(service.currentMatch());
    EXPECT_TRUE(service.entryMatches(Service::dialogTextEntryId(QStringLiteral("d1"))).isEmpty());
}

TEST_F(QuickSearchTest, StepsThroughMatchesAndWraps)
{
    service.updateWorkspaceScope(openTask());
    service.open();
    type(QStringLiteral("cat"));
    ASSERT_EQ(service.matches().size(), 3);
    // The first match is already active after typing, so one step leads to index 1. Two more steps
    // pass index 2 and wrap to 0, and stepping back from 0 wraps to 2.
    service.nextMatch();
    EXPECT_EQ(service.activeMatchListIndex(), 1);
    service.nextMatch();
    service.nextMatch();
    EXPECT_EQ(service.activeMatchListIndex(), 0);
    service.previousMatch();
    EXPECT_EQ(service.activeMatchListIndex(), 2);

    // The active match stays the same match when the matches are recomputed.
    service.updateSidebarScope(sidebar());
    // The card title and preview now come before the three old matches. The active match is
    // followed by its key, not by its old position 2.
    EXPECT_EQ(service.currentMatch()->stableKey(), QStringLiteral("dialog-text:d1:11:14"));

    type(QStringLiteral("zebra"));
    const int before = notifications;
    // With no matches there is nowhere to step, and neither call may signal a change.
    service.nextMatch();
    service.previousMatch();
    EXPECT_EQ(notifications, before);
    EXPECT_FALSE(service.currentMatch());
}

TEST_F(QuickSearchTest, ReportsAnInvalidPatternUntilTheQueryIsFixed)
{
    service.updateWorkspaceScope(openTask());
    service.open();
    // While regex mode is off this is an ordinary character to look for; the toggle turns the same
    // text into an unfinished pattern.
    type(QStringLiteral("("));
    service.toggleRegexMode();
    EXPECT_EQ(service.errorText(), QStringLiteral("Invalid regular expression"));
    EXPECT_TRUE(service.matches().isEmpty());
    EXPECT_FALSE(service.currentMatch());
    type(QStringLiteral("(c)at"));
    EXPECT_FALSE(service.errorText());
    EXPECT_EQ(service.matches().size(), 3);

    // A blank query switches every mode off.
    type(QStringLiteral("   "));
    EXPECT_FALSE(service.isRegexMode());
    EXPECT_TRUE(service.matches().isEmpty());
}

TEST_F(QuickSearchTest, ComposerEditsCarryMatchesAndKeepTheActiveOne)
{
    service.updateWorkspaceScope(openTask(QStringLiteral("one cat two cat"), true));
    service.open();
    type(QStringLiteral("cat"));
    // The title is number 0, the two prompt matches are 1 and 2, and the composer matches at 4-7
    // and 12-15 are 3 and 4.
    ASSERT_EQ(service.matches().size(), 5);
    service.nextMatch();
    service.nextMatch();
    service.nextMatch();
    service.nextMatch();  // the second composer match
    const QString composerId = Service::composerEntryId(QStringLiteral("t1"));

    // Typing before the matches shifts them and keeps their numbers.
    service.trackComposerTextEdit(QStringLiteral("XXone cat two cat"), QStringLiteral("t1"));
    // The list is a copy, so it must be fetched again after each edit.
    auto composer = service.entryMatches(composerId);
    ASSERT_EQ(composer.size(), 2);
    EXPECT_EQ(composer[0].range, (TextRange{6, 9}));
    EXPECT_EQ(composer[1].globalIndex, 4);
    EXPECT_EQ(service.entryMatches(composerId)[1].range, (TextRange{14, 17}));
    EXPECT_EQ(service.activeMatchListIndex(), 4);

    // Typing inside a match marks it modified.
    service.trackComposerTextEdit(QStringLiteral("XXone cYat two cat"), QStringLiteral("t1"));
    composer = service.entryMatches(composerId);
    EXPECT_TRUE(composer[0].isModified);
    // The range grows by the inserted letter and is kept, although "cYat" no longer matches the
    // query. Edits move existing matches; they do not search again.
    EXPECT_EQ(composer[0].range, (TextRange{6, 10}));

    // Deleting the active match drops it; the index stays where it was, clamped.
    service.trackComposerTextEdit(QStringLiteral("XXone cYat two "), QStringLiteral("t1"));
    EXPECT_EQ(service.entryMatches(composerId).size(), 1);
    // Four matches remain, so index 4 is clamped to 3, the modified composer match.
    EXPECT_EQ(service.activeMatchListIndex(), 3);

    // Edits reported for another task are ignored.
    service.trackComposerTextEdit(QStringLiteral("cat"), QStringLiteral("t9"));
    EXPECT_EQ(service.entryMatches(composerId).size(), 1);

    // Loading a prompt into the composer matches it afresh, numbered last.
    service.appendComposerMatchesForLoadedDialog(QStringLiteral("cat cat"), QStringLiteral("t1"), true);
    composer = service.entryMatches(composerId);
    ASSERT_EQ(composer.size(), 2);
    // The fresh matches replace the modified one and take numbers 3 and 4, after the title and the
    // two prompt matches.
    EXPECT_EQ(composer[0].globalIndex, 3);
    EXPECT_FALSE(composer[0].isModified);
}

TEST_F(QuickSearchTest, EditsInsideTheOpenTaskDoNotRenumberWhileTheBarIsOpen)
{
    service.updateSidebarScope(sidebar());
    service.updateWorkspaceScope(openTask());
    service.open();
    type(QStringLiteral("cat"));
    const QStringList before = keysOf(service);

    WorkspaceQuickSearchWorkspaceScope renamed = openTask();
    renamed.title = QStringLiteral("a cat task");
    service.updateWorkspaceScope(renamed);
    // A card's preview follows the prompts of its task, so a changed card for the open task is
    // held back just like the new title.
    service.updateSidebarScope(sidebar(QStringLiteral("cat cat")));
    EXPECT_EQ(keysOf(service), before);

    // Another card's change, or a change of query, does recompute.
    WorkspaceQuickSearchSidebarScope other = sidebar(QStringLiteral("cat cat"));
    other.cards[1].title = QStringLiteral("cat dogs");
    service.updateSidebarScope(other);
    EXPECT_NE(keysOf(service), before);
    // The recompute caused by card t2 also picks up the title that was held back: in "a cat task"
    // the match lies at 2-5.
    EXPECT_TRUE(keysOf(service).contains(QStringLiteral("conversation-title:t1:2:5")));
}

TEST_F(QuickSearchTest, RestoresSavedState)
{
    service.updateWorkspaceScope(openTask());
    // Regex and whole word cannot both be on; when a saved state claims both, regex is kept and
    // whole word is dropped.
    service.restoreState({.activeMatchListIndex = 2,
                          .modes = {.regex = true, .wholeWord = true},
                          .isVisible = true,
                          .query = QStringLiteral("c.t")});
    EXPECT_TRUE(service.isVisible());
    EXPECT_TRUE(service.isRegexMode());
    EXPECT_FALSE(service.isWholeWord());
    EXPECT_EQ(service.matches().size(), 3);
    EXPECT_EQ(service.activeMatchListIndex(), 0);  // nothing was selected before

    // The state leaves out isVisible, and the bar ends up hidden. The blank query also clears the
    // saved modes, and index 7 with no matches does no harm.
    service.restoreState({.activeMatchListIndex = 7,
                          .modes = {.regex = true, .caseSensitive = true},
                          .query = QStringLiteral(" ")});
    EXPECT_FALSE(service.isVisible());
    EXPECT_FALSE(service.isRegexMode() || service.isCaseSensitive());
    EXPECT_TRUE(service.matches().isEmpty());
}

TEST_F(QuickSearchTest, AChangedPromptIsMatchedInItsNewTextOnTheNextKey)
{
    service.updateWorkspaceScope(openTask());
    service.open();
    type(QStringLiteral("cat"));
    ASSERT_EQ(keysOf(service), (QStringList{"conversation-title:t1:0:3", "dialog-text:d1:4:7", "dialog-text:d1:11:14"}));

    // The prompt's text changes while the bar is open: its old matches stay
    // until the query changes, which finds them in the new text.
    WorkspaceQuickSearchWorkspaceScope edited = openTask();
    // The new matches lie at 4-7, inside "Cats", and at 13-16. The first has the same key as
    // before the edit, so it is the second that tells old text from new.
    edited.dialogs[0].text = QStringLiteral("\r\n  Cats and\tCAT");
    edited.dialogs[1].text = QStringLiteral("a cat");
    service.updateWorkspaceScope(edited);
    EXPECT_EQ(keysOf(service), (QStringList{"conversation-title:t1:0:3", "dialog-text:d1:4:7", "dialog-text:d1:11:14"}));
    // Setting the same text again would be no change of query, so the test goes to another text
    // and back.
    type(QStringLiteral("cat "));
    type(QStringLiteral("cat"));
    EXPECT_EQ(keysOf(service), (QStringList{"conversation-title:t1:0:3", "dialog-text:d1:4:7", "dialog-text:d1:13:16",
                                           "dialog-text:d2:2:5"}));
    service.toggleCaseSensitiveMode();
    // Both matches in d1 differ in case and drop out; the title and d2 are lower case and stay.
    EXPECT_EQ(keysOf(service), (QStringList{"conversation-title:t1:0:3", "dialog-text:d2:2:5"}));

    // Another task with a prompt of the same text and a known id starts afresh.
    WorkspaceQuickSearchWorkspaceScope other;
    other.conversationId = QStringLiteral("t2");
    other.dialogs = {{QStringLiteral("d1"), QStringLiteral("one cat")}};
    // A different task id recomputes without a query change. Case-sensitive mode is still on, and
    // the new task has no title to match.
    service.updateWorkspaceScope(other);
    EXPECT_EQ(keysOf(service), (QStringList{"dialog-text:d1:4:7"}));
}

TEST_F(QuickSearchTest, PromptsThatLoadAfterTheQueryWasTypedAreSearchedAtOnce)
{
    // The bar opens on a task whose prompts are still loading.
    WorkspaceQuickSearchWorkspaceScope loading = openTask();
    loading.dialogs.clear();
    service.updateWorkspaceScope(loading);
    service.open();
    type(QStringLiteral("cat"));
    EXPECT_EQ(keysOf(service), (QStringList{"conversation-title:t1:0:3"}));

    // Adding or removing prompts is treated differently from editing the text of a known one,
    // which waits for the next query change.
    service.updateWorkspaceScope(openTask());
    EXPECT_EQ(keysOf(service), (QStringList{"conversation-title:t1:0:3", "dialog-text:d1:4:7", "dialog-text:d1:11:14"}));
    // A prompt deleted meanwhile leaves at once too.
    WorkspaceQuickSearchWorkspaceScope fewer = openTask();
    fewer.dialogs.removeFirst();
    service.updateWorkspaceScope(fewer);
    // The remaining prompt d2 is blank, so only the title match is left.
    EXPECT_EQ(keysOf(service), (QStringList{"conversation-title:t1:0:3"}));
}
