// The sidebar's search field and its results in the real workspace screen,
// offscreen over a real library, driven with real keys and clicks: the
// field's texts and modes, Escape, the switch of the quick actions, the
// results' sections, states and open actions, the highlighted previews
// inside their tiles at every width, and the field's colours.
#include "application/services/conversation_editor_service.h"
#include "application/services/workspace_quick_search_service.h"
#include "application/services/workspace_search_service.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/repositories/search_repository.h"
#include "presentation/screens/search/search_field_palette.h"
#include "presentation/screens/search/sidebar_search_results_model.h"
#include "presentation/screens/search/sidebar_search_state.h"
#include "presentation/screens/sidebar/sidebar_controller.h"
#include "presentation/screens/workspace/workspace_quick_search_state.h"
#include "presentation/theme/app_theme.h"
#include "presentation/theme/app_theme_selection.h"
#include "presentation/widgets/match_highlighted_text_item.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtGui/QKeyEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Fixture for tests that drive the whole workspace screen. Keys and clicks go in at the window,
// and results are read both from the QML items, found by object name, and from the state and
// services behind them, so a test notices when the two disagree.
class SidebarSearchView : public WorkspaceScreenTest {
protected:
    // The order matters: the library is seeded before the screen starts, the model tester attaches
    // before the view loads so that it watches the results from their first change, and the view
    // comes last because it binds to the state.
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        seed();
        startScreen();
        // In Fatal mode a breach of the item model contract, such as a wrong row range in an
        // insert, ends the run with qFatal at the moment it happens and does not surface later as
        // a wrong tile.
        tester = std::make_unique<QAbstractItemModelTester>(
            state->sidebarSearch()->results(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The QML receives plain object pointers, and the fixture keeps the objects behind them.
        // They have to stay alive for as long as the view is loaded.
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                                 {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                                QSize(1200, 800));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // view that did not load. TearDown still runs.
        ASSERT_TRUE(view);
        // The start-up's pending focus restore runs now, not in the middle of a test.
        advance(0);
        // Tests start only once the field is really on screen, as they click it or read its
        // properties without a wait of their own.
        ASSERT_TRUE(processEventsUntil([&] { return shows("workspaceSidebarSearchField"); }));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the view drops its bindings first, then the tester lets go of the
        // results model, and only then does the base take down what both of them point to.
        view.reset();
        tester.reset();
        WorkspaceScreenTest::TearDown();
    }

    // Two projects, three tasks with prompts and one snippet, indexed.
    void seed()
    {
        // Everything is written in one database call and awaited, so the rows and their index
        // entries are complete before startScreen() runs.
        await(storage->database().execute([](SqlConnection& c) {
            c.insert(ProjectsCompanion::insert(QStringLiteral("p1"), QStringLiteral("Alpha"),
                                               TextNormalizer::normalizeTagName(QStringLiteral("Alpha")), 1, 1));
            c.insert(ProjectsCompanion::insert(QStringLiteral("p2"), QStringLiteral("Beta orchard"),
                                               TextNormalizer::normalizeTagName(QStringLiteral("Beta orchard")), 1, 1));
            // insert() is given no title or status here, so both are set on the row before it is
            // stored. The status decides which group and which filter the task falls under later.
            const auto task = [&](const char* id, const char* project, const char* title, const char* status) {
                ConversationsCompanion row =
                    ConversationsCompanion::insert(QString::fromLatin1(id), QString::fromLatin1(project), 1, 5, 5);
                row.title = std::optional<QString>(QString::fromLatin1(title));
                row.status = QString::fromLatin1(status);
                c.insert(row);
            };
            task("t1", "p1", "Pie shop", "OPEN");
            task("t2", "p2", "Cider press", "DONE");
            task("t3", "p1", "Fruit stand", "OPEN");
            // The index call gets only the prompt's id, so the row has to be in the table before
            // it is indexed.
            const auto prompt = [&](const char* id, const char* taskId, const char* text) {
                DialogsCompanion row = DialogsCompanion::insert(QString::fromLatin1(id), QString::fromLatin1(taskId), 1, 1);
                row.draftText = QString::fromLatin1(text);
                c.insert(row);
                SearchRepository::syncDialogIndex(c, QString::fromLatin1(id));
            };
            // The words are chosen for the queries: "apple" is in d1, d2 and the snippet, "cider"
            // only in d2 and its task's title, and d3 holds neither, so a search that returned
            // everything would be noticed.
            prompt("d1", "t1", "bake an apple pie with cinnamon");
            prompt("d2", "t2", "press apple cider in autumn");
            prompt("d3", "t3", "sell pears and plums");
            c.insert(SnippetsCompanion::insert(QStringLiteral("s1"), QStringLiteral("Apple notes"),
                                               QStringLiteral("remember the apple harvest"), 1, 1));
            SearchRepository::syncSnippetIndex(c, QStringLiteral("s1"));
        }));
    }

    // These accessors look their object up at each call and keep no pointer, so an item the view
    // has rebuilt in the meantime is not reached through a stale one.
    SidebarSearchState& search() { return *state->sidebarSearch(); }
    WorkspaceSearchService& service() { return workspace->workspaceSearchService(); }
    QQuickItem* field() { return view->require(QStringLiteral("workspaceSidebarSearchField")); }
    // Deferred deletions are carried out first, so an item QML has already let go of is not found,
    // and a frame is grabbed before the lookup. isVisible() takes the parents into account but
    // opacity() is the item's own, so a button dimmed to 0.45 still counts as shown.
    bool shows(const QString& name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->grab();
        QQuickItem* item = view->find(name);
        return item && item->isVisible() && item->opacity() > 0;
    }
    QString textOf(const QString& name) { return view->require(name)->property("text").toString(); }
    // Keys go to the window, not to an item, so they reach whatever holds the active focus, just
    // as a user's keys would.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view->window(), key, modifiers);
    }
    void typeText(const QString& text)
    {
        // toLatin1() turns a character outside Latin-1 into 0, so test queries have to keep to
        // that range.
        for (const QChar ch : text) {
            QTest::keyClick(&view->window(), ch.toLatin1());
        }
    }
    // Types into the focused field and lets the debounced search finish.
    void searchFor(const QString& text)
    {
        // The click moves the focus to the field, and the wait is needed because typed keys follow
        // the focus. An ASSERT here leaves only this helper; the calling test goes on and fails at
        // its own checks.
        view->click(field());
        ASSERT_TRUE(processEventsUntil([&] { return field()->hasActiveFocus(); }));
        typeText(text);
        finishSearch();
    }
    void finishSearch()
    {
        // Moves the time on by the whole debounce, then waits for the answer. With a query it also
        // waits for the summaries, since "not searching" alone could be true before the results
        // have arrived; a blank query has no summaries to wait for.
        advance(WorkspaceSearchService::kDebounceMs);
        ASSERT_TRUE(processEventsUntil(
            [&] { return !service().isSearching() && (!service().hasQuery() || search().hasSummaries()); }));
        settle();
    }
    QStringList rowKeys()
    {
        // Reads the results model, not the tiles, so rows far outside the viewport are included
        // and their order can be checked before the view has built them.
        QStringList keys;
        for (const SidebarSearchResultsRow& row : search().results()->rows()) {
            keys << row.key;
        }
        return keys;
    }
    // Returns null while the view has no tile for the row, which is normal for rows far from the
    // viewport. Tests therefore wait for a tile before they use it.
    QQuickItem* tile(const QString& key) { return view->find(QStringLiteral("searchResultTile-") + key); }
    QString tileText(const QString& key, const char* child)
    {
        // A missing tile, a missing child and an empty text all give an empty string. A test that
        // expects an empty text has to make sure first that the tile exists.
        QQuickItem* shown = tile(key);
        QQuickItem* item = shown ? findItemByObjectName(shown, QString::fromLatin1(child)) : nullptr;
        return item ? item->property("text").toString() : QString();
    }

    // Members are destroyed in reverse order of declaration, so the view would go before the
    // tester even without TearDown, which keeps the same order.
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<LoadedView> view;
};

// One continuous session: an untouched field, spaces, a query, the mode buttons, then clear. Each
// step builds on the text the last one left, so the query searched here is three spaces followed
// by "apple".
TEST_F(SidebarSearchView, FieldOffersTagSearchWhileBlankAndTheModesOnceAQueryIsTyped)
{
    EXPECT_EQ(field()->property("placeholderText").toString(), QStringLiteral("Search tasks and snippets"));
    EXPECT_TRUE(shows(QStringLiteral("workspaceSidebarTagSearchButton")));
    EXPECT_EQ(view->require(QStringLiteral("workspaceSidebarTagSearchButton"))->property("tooltip").toString(),
              QStringLiteral("Search by tags"));
    EXPECT_FALSE(shows(QStringLiteral("searchModeRegex")));

    // Spaces only: still blank.
    searchFor(QStringLiteral("   "));
    EXPECT_TRUE(shows(QStringLiteral("workspaceSidebarTagSearchButton")));
    // Search mode takes the quick actions away from the task list's own settings, so spaces alone
    // must not start it.
    EXPECT_FALSE(state->sidebarController()->quickActions().isSearchMode());

    // The field still has the focus from the step before, so the word is typed without another
    // click and lands after the spaces.
    typeText(QStringLiteral("apple"));
    finishSearch();
    EXPECT_FALSE(shows(QStringLiteral("workspaceSidebarTagSearchButton")));
    const std::vector<std::pair<QString, QString>> tooltips = {
        {QStringLiteral("searchModeClear"), QStringLiteral("Clear search query")},
        {QStringLiteral("searchModeCaseSensitive"), QStringLiteral("Case sensitive search")},
        {QStringLiteral("searchModeWholeWord"), QStringLiteral("Whole word search")},
        {QStringLiteral("searchModeRegex"), QStringLiteral("Regular expression search")},
    };
    // The trace names the button in a failure message, since all four run through the same two
    // checks.
    for (const auto& [name, tooltip] : tooltips) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(shows(name));
        EXPECT_EQ(view->require(name)->property("tooltip").toString(), tooltip);
    }

    // Regular-expression mode: "W" is dimmed and takes no press.
    view->click(view->require(QStringLiteral("searchModeWholeWord")));
    // Whole word is switched on first, so that the next click shows regular-expression mode
    // switching it off and not merely finding it off.
    EXPECT_TRUE(service().isWholeWord());
    view->click(view->require(QStringLiteral("searchModeRegex")));
    EXPECT_TRUE(service().isRegexMode());
    EXPECT_FALSE(service().isWholeWord());
    QQuickItem* wholeWord = view->require(QStringLiteral("searchModeWholeWord"));
    // Dimmed but not hidden: the button stays in its place, and the click that follows has to
    // leave the mode off.
    EXPECT_DOUBLE_EQ(wholeWord->opacity(), 0.45);
    view->click(wholeWord);
    EXPECT_FALSE(service().isWholeWord());
    // Case sensitivity is not bound to the whole-word rule: it can still be switched on while
    // regular-expression mode is active.
    view->click(view->require(QStringLiteral("searchModeCaseSensitive")));
    EXPECT_TRUE(service().isCaseSensitive());

    view->click(view->require(QStringLiteral("searchModeClear")));
    // Qt treats a null and an empty QString as equal, so this holds whichever of the two the
    // cleared controller returns.
    EXPECT_EQ(service().queryController()->text(), QString());
    EXPECT_TRUE(shows(QStringLiteral("workspaceSidebarTagSearchButton")));
}

// Follows three settings through a search. Status grouping goes on, off, on; the status filter
// goes OPEN, all, OPEN; priority grouping is switched on during the search and is off again after
// it. What was set before the search comes back, and what was chosen during it ends with it.
TEST_F(SidebarSearchView, EscapeClearsAQueryKeyRepeatsIncludedAndTheListComesBackWithItsGroupings)
{
    // The task list groups by status; a search starts from all statuses and no grouping.
    WorkspaceSidebarQuickActionController& quickActions = state->sidebarController()->quickActions();
    // A precondition, not a result: unless the grouping is on before the search, its return at the
    // end would prove nothing.
    ASSERT_TRUE(quickActions.isStatusGroupingEnabled());
    state->sidebar()->setConversationStatusFilter({QStringLiteral("OPEN")});

    // One letter is enough to enter search mode. The rest of the word is typed later as part of
    // the same search.
    searchFor(QStringLiteral("a"));
    EXPECT_TRUE(quickActions.isSearchMode());
    EXPECT_FALSE(quickActions.isStatusGroupingEnabled());
    EXPECT_TRUE(service().conversationStatusFilter().areAllSelected());
    // A choice made during the search stays while typing goes on.
    state->sidebar()->setPriorityGroupingEnabled(true);
    typeText(QStringLiteral("pple"));
    finishSearch();
    // If each keystroke entered search mode anew, the groupings would be cleared again by the
    // typing and this choice would be lost.
    EXPECT_TRUE(quickActions.isPriorityGroupingEnabled());

    // A repeated Escape (held down) clears too.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    // QTest::keyClick has no argument for auto-repeat, so the press is built by hand with its last
    // argument true and sent straight to the window.
    QCoreApplication::sendEvent(&view->window(), &repeat);
    EXPECT_EQ(service().queryController()->text(), QString());
    // The controller and the field each have a text, and clearing has to reach both. The line
    // before checks the first, this one the second.
    EXPECT_EQ(field()->property("text").toString(), QString());
    EXPECT_FALSE(quickActions.isSearchMode());
    EXPECT_TRUE(quickActions.isStatusGroupingEnabled());
    EXPECT_FALSE(quickActions.isPriorityGroupingEnabled());
    EXPECT_EQ(service().conversationStatusFilter().selectedStatuses(), QStringList{QStringLiteral("OPEN")});
    EXPECT_TRUE(state->sidebar()->list()->showsTaskList());

    // Blank: Escape changes nothing.
    key(Qt::Key_Escape);
    // A second Escape finds nothing to clear. It must neither enter search mode nor disturb the
    // settings that have just been restored.
    EXPECT_FALSE(quickActions.isSearchMode());
    EXPECT_EQ(service().queryController()->text(), QString());
}

// Checks one answer in full, from the order of the rows down to the text of each tile, and then
// narrows the same query to one project.
TEST_F(SidebarSearchView, ResultsShowTasksAndSnippetsWithCountsProjectsAndNoMarks)
{
    searchFor(QStringLiteral("apple"));
    ASSERT_EQ(search().resultsState(), QStringLiteral("results"));
    // Newest activity first, as the task list orders them.
    EXPECT_EQ(rowKeys(), (QStringList{QStringLiteral("header:tasks"), QStringLiteral("dialog:d2"),
                                      QStringLiteral("dialog:d1"), QStringLiteral("header:snippets"),
                                      QStringLiteral("snippet:s1")}));
    // The model holds its rows before the view has built their tiles, so the tile of the last row
    // is awaited before any tile is read.
    ASSERT_TRUE(processEventsUntil([&] { return tile(QStringLiteral("snippet:s1")) != nullptr; }));
    QQuickItem* tasksHeader = view->require(QStringLiteral("searchResultsHeader-Tasks"));
    EXPECT_EQ(findItemByObjectName(tasksHeader, QStringLiteral("searchResultsHeaderCount"))->property("text").toString(),
              QStringLiteral("2 found"));
    QQuickItem* snippetsHeader = view->require(QStringLiteral("searchResultsHeader-Snippets"));
    EXPECT_EQ(findItemByObjectName(snippetsHeader, QStringLiteral("searchResultsHeaderCount"))->property("text").toString(),
              QStringLiteral("1 found"));
    // All projects: each hit names its project; a snippet offers "Insert".
    EXPECT_EQ(tileText(QStringLiteral("dialog:d1"), "searchResultTrailingLabel"), QStringLiteral("Alpha"));
    EXPECT_EQ(tileText(QStringLiteral("dialog:d2"), "searchResultTrailingLabel"), QStringLiteral("Beta orchard"));
    EXPECT_EQ(tileText(QStringLiteral("snippet:s1"), "searchResultTrailingLabel"), QStringLiteral("Insert"));
    // A project name shows whole while it fits, even above a narrower
    // activity time.
    for (const QString& key : {QStringLiteral("dialog:d1"), QStringLiteral("dialog:d2")}) {
        QQuickItem* label = findItemByObjectName(tile(key), QStringLiteral("searchResultTrailingLabel"));
        ASSERT_NE(label, nullptr);
        // The implicit width is what the whole name needs, so a label at least that wide has not
        // been shortened.
        EXPECT_GE(label->width(), label->implicitWidth()) << key.toStdString();
    }
    EXPECT_EQ(tileText(QStringLiteral("dialog:d1"), "searchResultTitle"), QStringLiteral("Pie shop"));
    // The shown previews carry no marks; the highlights fall on the word, in
    // the text without marks (read from the live items).
    for (const QString& key : {QStringLiteral("dialog:d1"), QStringLiteral("dialog:d2"), QStringLiteral("snippet:s1")}) {
        SCOPED_TRACE(key.toStdString());
        const QString preview = tileText(key, "searchResultPreview");
        EXPECT_FALSE(preview.isEmpty());
        EXPECT_FALSE(preview.contains(QStringLiteral("mark>"))) << preview.toStdString();
        const QVariantList highlights =
            findItemByObjectName(tile(key), QStringLiteral("searchResultPreview"))->property("highlights").toList();
        ASSERT_FALSE(highlights.isEmpty());
        const QVariantMap first = highlights.first().toMap();
        // A highlight runs from start up to, but not including, end. In "bake an apple pie with
        // cinnamon" the word gives 8 and 13, and mid(8, 5) returns "apple". Offsets counted in a
        // text that still had its marks would cut out other letters.
        const int start = first.value(QStringLiteral("start")).toInt();
        EXPECT_EQ(preview.mid(start, first.value(QStringLiteral("end")).toInt() - start).toLower(), QStringLiteral("apple"));
    }
    // The snippet's title matches too.
    EXPECT_FALSE(findItemByObjectName(tile(QStringLiteral("snippet:s1")), QStringLiteral("searchResultTitle"))
                     ->property("highlights")
                     .toList()
                     .isEmpty());
    // Every built row stands at its computed extent.
    for (const SidebarSearchResultsRow& row : search().results()->rows()) {
        if (row.kind == QStringLiteral("task") || row.kind == QStringLiteral("snippet")) {
            // A row's extent covers its tile and the gap after it, so the tile itself is shorter
            // by kTileGap. If the two drifted apart, the rows' computed positions would no longer
            // match what is drawn.
            EXPECT_DOUBLE_EQ(tile(row.key)->height(), row.extent - SidebarSearchState::kTileGap) << row.key.toStdString();
        }
    }

    // A project selected: only its hits, without project names.
    await(state->navigation()->switchProject(QStringLiteral("p1"), true));
    settle();
    // Switching the project can itself set off a search, so that one is waited for before
    // finishSearch() allows for another debounce.
    ASSERT_TRUE(processEventsUntil([&] { return !service().isSearching(); }));
    finishSearch();
    // d2 drops out because its task belongs to p2. The snippet stays: it was stored without a
    // project, so the selection does not narrow it.
    EXPECT_EQ(rowKeys(), (QStringList{QStringLiteral("header:tasks"), QStringLiteral("dialog:d1"),
                                      QStringLiteral("header:snippets"), QStringLiteral("snippet:s1")}));
    // tileText() also returns an empty string for a tile that does not exist, so without this wait
    // the check for a missing project name could pass for the wrong reason.
    ASSERT_TRUE(processEventsUntil([&] { return tile(QStringLiteral("dialog:d1")) != nullptr; }));
    EXPECT_EQ(tileText(QStringLiteral("dialog:d1"), "searchResultTrailingLabel"), QString());
}

// Uses a list too long to be built at once, scrolls to its last row, and then changes only the
// highlights, to show that a tile built late gets its own texts and that highlights come and go
// without new results.
TEST_F(SidebarSearchView, ATileScrolledIntoViewShowsItsTextsAndHighlightsWhichFollowTheHighlightsAlone)
{
    // The word is in each title and each prompt, so both texts of a tile have something to
    // highlight.
    await(storage->database().execute([](SqlConnection& c) {
        for (int i = 0; i < 60; ++i) {
            const QString task = QStringLiteral("w%1").arg(i);
            ConversationsCompanion row = ConversationsCompanion::insert(task, QStringLiteral("p1"), 1, 10 + i, 10 + i);
            row.title = std::optional<QString>(QStringLiteral("Walnut %1").arg(i));
            row.status = QStringLiteral("OPEN");
            c.insert(row);
            const QString prompt = QStringLiteral("dw%1").arg(i);
            DialogsCompanion dialog = DialogsCompanion::insert(prompt, task, 1, 1);
            dialog.draftText = QStringLiteral("crack the walnut shell number %1").arg(i);
            c.insert(dialog);
            SearchRepository::syncDialogIndex(c, prompt);
        }
    }));
    searchFor(QStringLiteral("walnut"));
    ASSERT_EQ(search().resultsState(), QStringLiteral("results"));
    const std::vector<SidebarSearchResultsRow>& rows = search().results()->rows();
    // Sixty tasks and one header.
    ASSERT_EQ(rows.size(), size_t(61));
    // Only the rows near the viewport are built.
    const SidebarSearchResultsRow last = rows.back();
    // The results model knows all 61 rows, while the window model passes on only a part of them.
    // The tile of the last row is therefore missing until the list is scrolled.
    EXPECT_LT(search().window()->rowCount(), 61);
    EXPECT_EQ(tile(last.key), nullptr);

    // The scrolling item goes by one of two names, and the test takes the one that is present;
    // require() then insists on the second when the first is not found.
    QQuickItem* flick = view->find(QStringLiteral("workspaceSidebarScrollView"));
    if (!flick) {
        flick = view->require(QStringLiteral("workspaceSidebarConversationListLazy"));
    }
    // The content's height less the visible height is the largest scroll position, which brings
    // the last row into view.
    flick->setProperty("contentY", flick->property("contentHeight").toDouble() - flick->height());
    ASSERT_TRUE(processEventsUntil([&] { return tile(last.key) != nullptr; }));
    settle();
    // Looks the tile up at each call, as the view may have built a new one between two checks. The
    // tile has to exist when this is called.
    auto shown = [&](const char* child) { return findItemByObjectName(tile(last.key), QString::fromLatin1(child)); };
    // Cuts the highlighted part out of the shown text. An empty result means that there are no
    // highlights, which is how the overlay step below recognises that they are gone.
    auto firstMatch = [&](const char* child) {
        const QVariantList highlights = shown(child)->property("highlights").toList();
        if (highlights.isEmpty()) {
            return QString();
        }
        const QVariantMap first = highlights.first().toMap();
        const int start = first.value(QStringLiteral("start")).toInt();
        return shown(child)->property("text").toString().mid(start, first.value(QStringLiteral("end")).toInt() - start);
    };
    // The title is compared with the copy of the row taken before scrolling, so a tile that showed
    // another row's text would be caught.
    EXPECT_EQ(shown("searchResultTitle")->property("text").toString(), last.title);
    const QString preview = shown("searchResultPreview")->property("text").toString();
    EXPECT_TRUE(preview.startsWith(QStringLiteral("crack the walnut shell number"))) << preview.toStdString();
    EXPECT_EQ(firstMatch("searchResultTitle").toLower(), QStringLiteral("walnut"));
    EXPECT_EQ(firstMatch("searchResultPreview").toLower(), QStringLiteral("walnut"));
    EXPECT_FALSE(tileText(last.key, "searchResultTrailingLabel").isEmpty());

    // The quick-search overlay takes the highlights away and gives them back
    // when it closes; the hits stay as they are.
    WorkspaceQuickSearchService& quick = state->quickSearch()->service();
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] { return quick.isVisible(); }));
    settle();
    EXPECT_EQ(firstMatch("searchResultPreview"), QString());
    EXPECT_EQ(firstMatch("searchResultTitle"), QString());
    quick.close();
    ASSERT_TRUE(processEventsUntil([&] { return !quick.isVisible(); }));
    settle();
    // The tile is still there, so closing the overlay has not moved the list away from its end.
    ASSERT_NE(tile(last.key), nullptr);
    EXPECT_EQ(firstMatch("searchResultPreview").toLower(), QStringLiteral("walnut"));
    EXPECT_EQ(search().results()->rows().size(), size_t(61));
}

// Rows the view has not built yet wait outside the viewport for the next
// frame; after it, every row near the viewport is built and shows its own
// texts, for the first answer and for the next one.
TEST_F(SidebarSearchView, RowsBeyondTheViewportFollowTheFrameWithTheirOwnTexts)
{
    await(storage->database().execute([](SqlConnection& c) {
        for (int i = 0; i < 40; ++i) {
            // Each query matches only one of the two words, so both answers have 40 tasks and no
            // task in common. A tile that kept its text from the first answer would show the wrong
            // word in the second.
            for (const char* word : {"walnut", "hazel"}) {
                const QString name = QString::fromLatin1(word);
                const QString task = name + QString::number(i);
                ConversationsCompanion row = ConversationsCompanion::insert(task, QStringLiteral("p1"), 1, 10 + i, 10 + i);
                row.title = std::optional<QString>(name + QStringLiteral(" task %1").arg(i));
                row.status = QStringLiteral("OPEN");
                c.insert(row);
                DialogsCompanion dialog = DialogsCompanion::insert(QStringLiteral("d") + task, task, 1, 1);
                dialog.draftText = QStringLiteral("a %1 prompt number %2").arg(name).arg(i);
                c.insert(dialog);
                SearchRepository::syncDialogIndex(c, QStringLiteral("d") + task);
            }
        }
    }));
    SidebarSearchResultsWindowModel& window = *search().window();
    QQuickItem* flick = view->find(QStringLiteral("workspaceSidebarScrollView"));
    if (!flick) {
        flick = view->require(QStringLiteral("workspaceSidebarConversationListLazy"));
    }
    // Every built row is one the rows hold at its place, and its tile shows
    // that row's title and preview.
    auto checkBuilt = [&](double offset, double height, const QString& word) {
        SCOPED_TRACE(word.toStdString());
        // The window model says which rows the view is to build. Their keys are compared below
        // with the rows that the positions alone call for.
        QSet<QString> built;
        for (const SidebarSearchResultsRow& row : window.rows()) {
            built.insert(row.key);
        }
        for (const SidebarSearchResultsRow& row : search().results()->rows()) {
            // A row is near when any part of it lies inside the viewport widened by kBuffer at
            // both ends. Both comparisons are strict, so a row that only touches the widened edge
            // is not near.
            const bool near = row.top + row.extent > offset - SidebarSearchResultsWindowModel::kBuffer
                              && row.top < offset + height + SidebarSearchResultsWindowModel::kBuffer;
            // Works both ways: a row near the viewport must be built, and a row far from it must
            // not be.
            EXPECT_EQ(built.contains(row.key), near) << row.key.toStdString();
            if (near && row.kind == QStringLiteral("task")) {
                // An unbuilt tile gives an empty text, so this also fails when the model has the
                // row but the view has made no tile for it.
                EXPECT_EQ(tileText(row.key, "searchResultTitle"), row.title);
                EXPECT_TRUE(tileText(row.key, "searchResultPreview").contains(word)) << row.key.toStdString();
            }
        }
    };
    for (const QString& word : {QStringLiteral("walnut"), QStringLiteral("hazel")}) {
        const double height = flick->height();
        // The rows' offset the list reports: its scroll less the rows' top.
        const double shownOffset = flick->property("contentY").toDouble() - flick->property("rowsTop").toDouble();
        // The first word needs the click that gives the field its focus. For the second, Escape
        // empties the query and the field keeps the focus, so the word can be typed at once.
        if (word == QStringLiteral("walnut")) {
            searchFor(word);
        } else {
            key(Qt::Key_Escape);
            typeText(word);
            finishSearch();
        }
        ASSERT_EQ(search().results()->rows().size(), size_t(41));
        // The rows outside the viewport are added only with the next frame, so the check of the
        // full range has to wait for it.
        ASSERT_TRUE(processEventsUntil([&] { return !window.isWaitingForFrame(); }));
        settle();
        checkBuilt(shownOffset, height, word);

        // A jump far down: before the frame only the rows meeting the new
        // viewport are added; the rows kept from before stay as they were.
        const double offset = search().results()->totalExtent() / 2;
        // The viewport is set on the state directly and the list itself is not scrolled, so the
        // moment between the change and the next frame can be examined.
        search().setViewport(offset, height);
        EXPECT_TRUE(window.isWaitingForFrame());
        for (const SidebarSearchResultsRow& row : window.rows()) {
            const bool inView = row.top + row.extent > offset && row.top < offset + height;
            // Each row must either meet the new viewport or lie within the range built for the old
            // one. A row added only for the buffer around the new offset would be neither, and
            // would mean that the work was not left to the frame.
            EXPECT_TRUE(inView || row.top < shownOffset + height + SidebarSearchResultsWindowModel::kBuffer)
                << row.key.toStdString();
        }
        // Asks for a frame explicitly, since the change was made on the state and not by scrolling
        // the list.
        view->window().update();
        ASSERT_TRUE(processEventsUntil([&] { return !window.isWaitingForFrame(); }));
        settle();
        checkBuilt(offset, height, word);
        // Puts the state back to where the list really stands, so the second word starts under the
        // same conditions as the first.
        search().setViewport(shownOffset, height);
        ASSERT_TRUE(processEventsUntil([&] { return !window.isWaitingForFrame(); }));
        settle();
    }
}

// A preview's highlights split its text's shaping runs, so a cut found on the
// plain text can need a third line once drawn with them. Across the widths of
// a narrow window, every built preview keeps to its two lines and ends inside
// its tile; the sweep crosses widths at which the plain cut would not.
TEST_F(SidebarSearchView, HighlightedPreviewsKeepToTheirLinesAndTilesAtEveryWidth)
{
    // Matches followed by "." or "," (pairs the typeface kerns) give the
    // highlights' edges something to change.
    const QStringList prompts = {
        QStringLiteral("Rotate the key. Store the key, never a copy; any key. A key, a key. Then the key, the key."),
        QStringLiteral("Keep one key per device. Revoke an old key, then the next key. A stale key, a lost key."),
        QStringLiteral("Ask for the key. Sign with the key, verify the key. A key. Another key, yet another key."),
        QStringLiteral("Key, key. The API key, the SSH key, the GPG key. Each key, every key. Trust no key, any key."),
    };
    await(storage->database().execute([&](SqlConnection& c) {
        for (qsizetype i = 0; i < prompts.size(); ++i) {
            const QString task = QStringLiteral("key%1").arg(i);
            ConversationsCompanion row = ConversationsCompanion::insert(task, QStringLiteral("p1"), 1, 20 + i, 20 + i);
            row.title = std::optional<QString>(QStringLiteral("Signing %1").arg(i));
            row.status = QStringLiteral("OPEN");
            c.insert(row);
            DialogsCompanion dialog = DialogsCompanion::insert(QStringLiteral("d") + task, task, 1, 1);
            dialog.draftText = prompts[i];
            c.insert(dialog);
            SearchRepository::syncDialogIndex(c, QStringLiteral("d") + task);
        }
    }));
    searchFor(QStringLiteral("key"));
    ASSERT_EQ(search().resultsState(), QStringLiteral("results"));
    // One row for each prompt and one header, so no seeded text has matched by chance.
    ASSERT_EQ(search().results()->rows().size(), size_t(prompts.size() + 1));

    // Both counters guard against a test that passes without testing: the first shows that
    // previews were examined at all, the second that the sweep met the case it is meant for.
    int checked = 0;
    int boundaries = 0;
    // Narrow: the sidebar is as wide as the window, to a fraction of a pixel.
    for (double width = 300; width <= 560; width += 0.25) {
        // A step of 0.25 is exact in binary, so the loop reaches 560 without rounding errors and
        // covers 1041 widths. The tiles are read straight after the change, with no frame in
        // between.
        view->root()->setWidth(width);
        for (const SidebarSearchResultsRow& row : search().results()->rows()) {
            if (row.kind != QStringLiteral("task")) {
                continue;
            }
            QQuickItem* shown = tile(row.key);
            ASSERT_NE(shown, nullptr) << row.key.toStdString() << " at " << width;
            // The cast gives access to the line limit, the line count and the style, which a plain
            // QQuickItem does not offer.
            auto* preview = qobject_cast<MatchHighlightedTextItem*>(
                findItemByObjectName(shown, QStringLiteral("searchResultPreview")));
            ASSERT_NE(preview, nullptr);
            ASSERT_EQ(preview->maxLines(), 2);
            ASSERT_FALSE(preview->highlights().isEmpty()) << row.key.toStdString();
            const std::string at = row.key.toStdString() + " at " + std::to_string(width);
            ASSERT_LE(preview->lineCount(), 2) << at;
            // The implicit height is what the text needs when drawn, so this also catches lines
            // that would run out below the tile's edge.
            ASSERT_LE(preview->y() + preview->implicitHeight(), shown->height()) << at;
            ++checked;

            // Would the cut the plain text gives need a third line with its highlights?
            const QString text = preview->text();
            const double w = preview->width();
            // Cuts the text to two lines at the preview's width as if it had no highlights. A
            // result of unchanged length is taken as uncut, and such a width has no cut to
            // compare.
            const QString plain = TextMeasurement::elide(preview->style(), text, 1.0, w, 2);
            if (plain.size() == text.size()) {
                continue;
            }
            // The part of the prompt that survives before the ellipsis. With an ellipsis of one
            // character, a cut text of 60 characters keeps 59.
            const qsizetype kept = plain.size() - TextMeasurement::ellipsis.size();
            QList<HighlightedPiece> pieces;
            // Fits the highlights to the shortened text. With 59 characters kept, a piece from 57
            // to 60 becomes 57 to 59, and a piece that starts at 62 ends the loop. Stopping there
            // relies on the pieces coming in text order.
            for (HighlightedPiece piece : buildHighlightedTextSpan(preview->highlights(), text)) {
                if (piece.start >= kept) {
                    break;
                }
                piece.end = std::min(piece.end, kept);
                pieces.append(piece);
            }
            // The ellipsis gets a piece of its own without a highlight, so the pieces reach to the
            // end of the shortened text; in the example it runs from 59 to 60.
            pieces.append({kept, plain.size(), std::nullopt});
            // Lays the plain cut out again, this time split at the highlights. Exceeded means that
            // it no longer fits in two lines, so the drawn preview must have been cut differently
            // at this width.
            boundaries += TextMeasurement::cut(preview->style(), plain, 1.0, w, 2, pieces, false).exceeded ? 1 : 0;
        }
    }
    EXPECT_GT(checked, 0);
    EXPECT_GT(boundaries, 0) << "the sweep met no width where the highlights move the cut";
}

// Sets two ways of hiding a hit against each other: a collapsed group takes the row away but still
// counts it, while a status filter removes it from the results altogether.
TEST_F(SidebarSearchView, StatusFilterAndCollapsedGroupsDecideWhatIsShownAndCounted)
{
    searchFor(QStringLiteral("cider"));
    EXPECT_EQ(rowKeys(), (QStringList{QStringLiteral("header:tasks"), QStringLiteral("dialog:d2")}));
    // Grouped by status, the DONE group collapsed: still counted.
    state->sidebar()->setStatusGroupingEnabled(true);
    settle();
    // Keeps the rows with their separators so that a failure can print which groups were there.
    const QStringList grouped = rowKeys();
    ASSERT_TRUE(grouped.contains(QStringLiteral("status:DONE"))) << grouped.join(QLatin1Char(',')).toStdString();
    // Collapsed with a tap on its separator in the results.
    ASSERT_TRUE(processEventsUntil([&] { return shows(QStringLiteral("conversation-status-separator-DONE")); }));
    view->click(view->require(QStringLiteral("conversation-status-separator-DONE")));
    ASSERT_TRUE(processEventsUntil([&] { return !rowKeys().contains(QStringLiteral("dialog:d2")); }));
    // The row is gone from the list but not from the count, so the header still tells the user
    // that the collapsed group holds a hit.
    EXPECT_EQ(search().taskResultCount(), 1);
    EXPECT_EQ(search().results()->rowByKey(QStringLiteral("header:tasks"))->countText, QStringLiteral("1 found"));

    // A filter that hides the hit: "No matches".
    state->sidebar()->setConversationStatusFilter({QStringLiteral("OPEN")});
    settle();
    // The only hit belongs to a DONE task, so a filter for OPEN leaves nothing. The state turns to
    // "empty", which collapsing the same group did not cause.
    EXPECT_EQ(search().resultsState(), QStringLiteral("empty"));
    EXPECT_TRUE(shows(QStringLiteral("workspaceSidebarSearchMessage")));
    EXPECT_EQ(textOf(QStringLiteral("workspaceSidebarSearchMessage")), QStringLiteral("No matches"));
}

// Brings about two different errors in one field: a pattern that cannot be compiled, whose own
// text is shown, and a search that fails in the database, which gets a general message.
TEST_F(SidebarSearchView, AnInvalidPatternAndAFailingSearchShowTheirMessageInTheErrorColour)
{
    view->click(field());
    ASSERT_TRUE(processEventsUntil([&] { return field()->hasActiveFocus(); }));
    // The mode buttons appear only once there is a query, so a letter is typed before the one for
    // regular expressions is clicked.
    typeText(QStringLiteral("a"));
    view->click(view->require(QStringLiteral("searchModeRegex")));
    // Together with the first letter the pattern is "a([", which opens a group and a character
    // class and closes neither.
    typeText(QStringLiteral("(["));
    finishSearch();
    ASSERT_EQ(search().resultsState(), QStringLiteral("error"));
    EXPECT_FALSE(service().errorTextOrEmpty().isEmpty());
    EXPECT_EQ(textOf(QStringLiteral("workspaceSidebarSearchMessage")), service().errorTextOrEmpty());
    EXPECT_EQ(view->require(QStringLiteral("workspaceSidebarSearchMessage"))->property("color").value<QColor>(),
              app->themeState()->error());
    // An error leaves no rows behind, so old hits cannot stand below the message.
    EXPECT_EQ(search().results()->rowCount(), 0);

    // The index gone: "Search failed", and the query stays.
    await(storage->database().execute([](SqlConnection& c) { c.execute(QStringLiteral("DROP TABLE dialog_fts")); }));
    // Switches regular expressions off again. The same characters are then plain text, so the
    // error that follows comes from the missing table and not from the pattern.
    view->click(view->require(QStringLiteral("searchModeRegex")));
    typeText(QStringLiteral("x"));
    finishSearch();
    EXPECT_EQ(textOf(QStringLiteral("workspaceSidebarSearchMessage")), QStringLiteral("Search failed"));
    // The whole input is still there, in the order typed, although the mode button was clicked
    // twice in between and two searches failed.
    EXPECT_EQ(field()->property("text").toString(), QStringLiteral("a([x"));
}

TEST_F(SidebarSearchView, TappingAHitOpensItsPromptAndASnippetIsAppendedToTheComposer)
{
    searchFor(QStringLiteral("apple"));
    ASSERT_TRUE(processEventsUntil([&] { return tile(QStringLiteral("dialog:d2")) != nullptr; }));
    view->click(tile(QStringLiteral("dialog:d2")));
    ConversationEditorService& editor = workspace->conversationEditorService();
    // The prompt is opened asynchronously, so the context can still be null or belong to another
    // prompt when the click returns. Both are checked on each round.
    ASSERT_TRUE(processEventsUntil([&] { return editor.context() && editor.context()->dialogId == QStringLiteral("d2"); }));
    EXPECT_EQ(editor.selectedConversationId(), QStringLiteral("t2"));

    // Taken after d2 has opened, so this is the composer text the snippet is added to.
    const QString before = editor.composerController()->text();
    view->click(tile(QStringLiteral("snippet:s1")));
    EXPECT_TRUE(processEventsUntil([&] { return editor.composerController()->text().contains(QStringLiteral("remember the apple harvest")); }))
        << editor.composerController()->text().toStdString();
    // The composer must still begin with its earlier text. Together with the check before it, this
    // shows that the snippet was appended and did not replace the draft.
    EXPECT_TRUE(editor.composerController()->text().startsWith(before));
}

TEST_F(SidebarSearchView, AHoveredHitLeansTowardTheSelectionAndOnlyATaskHitOpensAMenuOnARightClick)
{
    searchFor(QStringLiteral("apple"));
    ASSERT_TRUE(processEventsUntil([&] { return tile(QStringLiteral("snippet:s1")) != nullptr; }));
    // Gives the middle of a tile in scene coordinates, which is what mouse events sent to the
    // window need.
    const auto centre = [&](const QString& key) {
        QQuickItem* item = tile(key);
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    };
    // Finds the painter by its class name among the tile's direct children, since it has no object
    // name to search for here.
    const auto surfaceOf = [&](const QString& key) -> QObject* {
        for (QQuickItem* child : tile(key)->childItems()) {
            if (child->inherits("corvane::AppSurfacePainter")) return child;
        }
        return nullptr;
    };
    const AppThemeData& theme = app->themeState()->theme();
    // The same fallback for the resting colour as a theme needs whose low container colour is
    // fully transparent: the plain surface takes its place.
    const QColor resting = theme.colorScheme.surfaceContainerLow.alpha() > 0 ? theme.colorScheme.surfaceContainerLow
                                                                              : theme.colorScheme.surface;
    const QColor selection = appThemeTokens(theme).strongSelectionSurface;
    // Allows a difference of one step in each channel. A midpoint such as 127.5 can end up as 127
    // or 128, depending on where it is rounded.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1
               && std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alpha() - b.alpha()) <= 1;
    };
    // The midpoint of each channel, alpha included: a resting red of 20 and a selection red of 60
    // give 40.
    const QColor halfway = QColor::fromRgbF((resting.redF() + selection.redF()) / 2, (resting.greenF() + selection.greenF()) / 2,
                                            (resting.blueF() + selection.blueF()) / 2, (resting.alphaF() + selection.alphaF()) / 2);
    // If the theme used one colour for both, the halfway colour would be the same too and the
    // hover checks would pass without any change on screen.
    ASSERT_NE(resting, selection);
    for (const QString& key : {QStringLiteral("dialog:d1"), QStringLiteral("snippet:s1")}) {
        SCOPED_TRACE(key.toStdString());
        QObject* surface = surfaceOf(key);
        ASSERT_NE(surface, nullptr);
        EXPECT_TRUE(near(surface->property("color").value<QColor>(), resting));
        QTest::mouseMove(&view->window(), centre(key));
        // The colour eases there; the border turns at once.
        EXPECT_TRUE(processEventsUntil([&] { return near(surface->property("color").value<QColor>(), halfway); }))
            << qPrintable(surface->property("color").value<QColor>().name(QColor::HexArgb));
        EXPECT_FALSE(near(surface->property("borderColor").value<QColor>(), theme.colorScheme.outline));
        // Moves the pointer off the tile, so the colour can be seen to return and the next tile is
        // not tested while this one is still hovered.
        QTest::mouseMove(&view->window(), QPoint(1, 1));
        EXPECT_TRUE(processEventsUntil([&] { return near(surface->property("color").value<QColor>(), resting); }));
        EXPECT_TRUE(near(surface->property("borderColor").value<QColor>(), theme.colorScheme.outline));
    }

    // A task hit has the task's menu; a snippet none, and a right click
    // there selects nothing.
    const QString before = state->navigation()->selectedConversationIdText();
    QTest::mouseClick(&view->window(), Qt::RightButton, Qt::NoModifier, centre(QStringLiteral("snippet:s1")));
    // Gives a menu time to open before its absence is checked; right after the click, the check
    // could pass too early.
    settle();
    EXPECT_EQ(state->menus()->current(), nullptr);
    QTest::mouseClick(&view->window(), Qt::RightButton, Qt::NoModifier, centre(QStringLiteral("dialog:d1")));
    ASSERT_TRUE(processEventsUntil([&] { return state->menus()->current() != nullptr; }));
    // The right click opens the menu of the task without making it the selected one.
    EXPECT_EQ(state->navigation()->selectedConversationIdText(), before);
    // Closes the menu, so it is not still open when the view is taken down.
    state->menus()->dismissCurrent();
}

TEST_F(SidebarSearchView, TheFocusChordSelectsTheWholeQueryAndTheWorkspaceChordsWinInTheField)
{
    searchFor(QStringLiteral("apple"));
    // Takes the focus out of the field. The Escape that follows then does not clear the query,
    // which the chord has to find again as "apple".
    view->click(view->require(QStringLiteral("sidebarNewTask")));
    key(Qt::Key_Escape);
    settle();
    key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(processEventsUntil([&] {
        return field()->hasActiveFocus() && field()->property("selectedText").toString() == QStringLiteral("apple");
    }));
    // Typing replaces the selection. Had only part of the query been selected, some of "apple"
    // would remain around the new word.
    typeText(QStringLiteral("pear"));
    EXPECT_EQ(service().queryController()->text(), QStringLiteral("pear"));

    // Control+U is the workspace's menu chord here, not a line deletion.
    QSignalSpy drawer(state->navigation(), &WorkspaceNavigationState::navigationDrawerRequested);
    // The spy must see exactly one request, and the query must be untouched: the chord goes to the
    // workspace and the field does not act on it as well.
    key(Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(drawer.count(), 1);
    EXPECT_EQ(service().queryController()->text(), QStringLiteral("pear"));
}

TEST_F(SidebarSearchView, AThemeChosenWhileTheFieldShowsRecoloursItsShell)
{
    AppThemeController& themes = app->themeController();
    QQuickItem* shell = view->require(QStringLiteral("workspaceSidebarSearchOutlineShell"));
    // The first theme comes again at the end, so the shell also has to change back to a colour it
    // has shown before.
    for (const AppThemeId id : {AppThemeId::neon, AppThemeId::lumen, AppThemeId::neon}) {
        SCOPED_TRACE(int(id));
        themes.selectTheme(id);
        // Past the theme's blend.
        advance(1000);
        // The two false arguments ask for the look without focus and without hover. The expected
        // fill comes from the theme's own data, so the check does not depend on the blend between
        // themes.
        const QColor expected = desktopControlShellLook(AppThemeCatalog::of(id).themeData, false, false).fill;
        EXPECT_TRUE(processEventsUntil([&] { return shell->property("color").value<QColor>() == expected; }))
            << qPrintable(shell->property("color").value<QColor>().name()) << " instead of " << qPrintable(expected.name());
    }
}

// Needs no screen: the palette and the shell looks are computed from the theme data alone, so a
// plain TEST is enough.
TEST(SearchFieldPalette, FocusAndHoverLooksFollowTheTheme)
{
    for (const AppThemeId id : {AppThemeId::vibing, AppThemeId::neon}) {
        const AppThemeData& theme = AppThemeCatalog::of(id).themeData;
        SCOPED_TRACE(int(id));
        // Dark themes get a stronger focus colour and glow than light ones, and the expected alpha
        // values below follow this choice.
        const bool dark = theme.brightness == Brightness::dark;
        const SearchAttentionFocusPalette palette = SearchAttentionFocusPalette::resolve(theme);
        EXPECT_NEAR(palette.focusColor.alphaF(), dark ? 0.98 : 0.92, 0.01);
        ASSERT_EQ(palette.glowShadows.size(), 2u);
        EXPECT_EQ(palette.glowShadows[0].blurRadius, 34);
        EXPECT_EQ(palette.glowShadows[0].offset, QPointF(0, 14));
        EXPECT_NEAR(palette.glowShadows[0].color.alphaF(), dark ? 0.58 : 0.34, 0.01);
        EXPECT_EQ(palette.focusShadows[1].blurRadius, 10);

        // Hovered: 45 % of the way from the resting border to the primary colour.
        const DesktopControlShellLook rest = desktopControlShellLook(theme, false, false);
        const DesktopControlShellLook hovered = desktopControlShellLook(theme, false, true);
        // Focus and hover are both on here. The border has to be the focus colour and not the
        // hover blend, so focus takes precedence.
        const DesktopControlShellLook focused = desktopControlShellLook(theme, true, true, palette.focusColor, palette.focusShadows);
        // For a channel of 100 at rest and 200 in the primary colour, the hovered border has 145.
        EXPECT_EQ(hovered.border, lerpColor(rest.border, theme.colorScheme.primary, 0.45));
        EXPECT_EQ(focused.border, palette.focusColor);
        EXPECT_EQ(focused.fill, theme.colorScheme.surface);
        EXPECT_EQ(focused.shadows.size(), 2u);
        // Hover also widens the blur of the first shadow, from 10 at rest to 12.
        EXPECT_EQ(hovered.shadows.front().blurRadius, 12);
        EXPECT_EQ(rest.shadows.front().blurRadius, 10);
    }
}

}  // namespace
