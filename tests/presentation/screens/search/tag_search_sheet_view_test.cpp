// The tag search sheet in the real workspace screen, offscreen over a real
// library: its hints, the chips and the prompts carrying every picked tag,
// the status filter held at opening, choosing a prompt, and failing or late
// queries.
#include "application/services/conversation_editor_service.h"
#include "application/services/workspace_search_service.h"
#include "core/utils/text_normalizer.h"
#include "infrastructure/database/app_database_tables.h"
#include "infrastructure/database/sql_statement.h"
#include "infrastructure/repositories/tag_repository.h"
#include "presentation/screens/search/sidebar_search_state.h"
#include "presentation/screens/search/tag_search_sheet.h"
#include "presentation/widgets/workspace_dialog_host.h"
#include "support/view_test_helpers.h"
#include "support/workspace_screen_fixture.h"

#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>

#include <future>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Seeds a library with two open tasks and three prompts before the screen starts, then works the
// sheet with clicks and keys and checks both the request object behind it and the text it draws. A
// test tags its prompts through the repository, calls openSheet(), which also puts a model tester
// on the chip list and on the result list, and takes the request from sheet(). Query answers
// arrive through the event loop, so a test waits with processEventsUntil() or settled() before
// reading them. Tags have to be written before tagId() is asked for their ids.
class TagSearchSheetView : public WorkspaceScreenTest {
protected:
    void SetUp() override
    {
        WorkspaceScreenTest::SetUp();
        // The rows go in directly and the write is awaited before startScreen(), so the screen
        // starts over a library that already holds them.
        await(storage->database().execute([](SqlConnection& c) {
            c.insert(ProjectsCompanion::insert(QStringLiteral("p1"), QStringLiteral("Alpha"),
                                               TextNormalizer::normalizeTagName(QStringLiteral("Alpha")), 1, 1));
            const auto task = [&](const char* id, const char* title, const char* status) {
                ConversationsCompanion row =
                    ConversationsCompanion::insert(QString::fromLatin1(id), QStringLiteral("p1"), 1, 5, 5);
                row.title = std::optional<QString>(QString::fromLatin1(title));
                row.status = QString::fromLatin1(status);
                c.insert(row);
            };
            task("t1", "Shop", "OPEN");
            task("t2", "Garden", "OPEN");
            // The update times differ on purpose: 10, 20 and 30 make d3 the newest and d1 the
            // oldest, which is what the newest-first check relies on.
            const auto prompt = [&](const char* id, const char* taskId, const char* text, qint64 updatedAt) {
                DialogsCompanion row =
                    DialogsCompanion::insert(QString::fromLatin1(id), QString::fromLatin1(taskId), 1, updatedAt);
                row.draftText = QString::fromLatin1(text);
                c.insert(row);
            };
            // The three spaces are deliberate: the result's preview must show them as one.
            prompt("d1", "t1", "older   both", 10);
            prompt("d2", "t2", "newer both", 20);
            prompt("d3", "t2", "only a", 30);
        }));
        startScreen();
        // The screen gets its state, theme and toasts as properties, so startScreen() has to run
        // first for the state to exist.
        view = LoadedView::load(appViewUrl(QStringLiteral("presentation/screens/workspace/WorkspaceScreen.qml")),
                                {{QStringLiteral("screenState"), QVariant::fromValue<QObject*>(state.get())},
                                 {QStringLiteral("theme"), QVariant::fromValue<QObject*>(app->themeState())},
                                 {QStringLiteral("toasts"), QVariant::fromValue<QObject*>(&toasts)}},
                                QSize(1200, 800));
        ASSERT_TRUE(view);
        // The start-up's pending focus restore runs now, not in the middle of a test.
        advance(0);
        // openSheet() clicks this button without waiting for it, so set-up does not end until the
        // sidebar has created it.
        ASSERT_TRUE(processEventsUntil([&] { return view->find(QStringLiteral("workspaceSidebarTagSearchButton")); }));
    }
    void TearDown() override
    {
        // The testers go first, so neither still watches a sheet's model while the view and then
        // the base fixture are taken down.
        chipsTester.reset();
        resultsTester.reset();
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    void tag(const char* dialogId, QStringList names)
    {
        await(workspace->tagRepository().replaceDialogTags(QString::fromLatin1(dialogId), std::move(names)));
    }
    // Looks the id up by exact name, because the tests know tags only by name while chips and
    // picks go by id. Gives an empty string when no such tag is stored.
    QString tagId(const QString& name)
    {
        return await(storage->database().execute([name](SqlConnection& c) {
            SqlStatement q(c, QStringLiteral("SELECT id FROM tags WHERE name = ?"), {name});
            return q.step() ? q.text(0) : QString();
        }));
    }
    // Checks the kind before the cast, so null means either that no dialog is open or that the
    // current one is of another kind. The tests read null as the sheet having closed.
    TagSearchSheetRequest* sheet()
    {
        WorkspaceDialogRequest* current = state->dialogs()->current();
        return current && current->kind() == WorkspaceDialogRequest::TagSearch
                   ? static_cast<TagSearchSheetRequest*>(current)
                   : nullptr;
    }
    QQuickItem* item(const QString& name)
    {
        // Items already marked for deletion are destroyed first, so a chip or tile on its way out
        // is not found. The grab then renders a frame, which brings the layout up to date before
        // the lookup.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->grab();
        return view->find(name);
    }
    QString text(const char* name)
    {
        // A missing item and a hidden one both give an empty string, so a message the user cannot
        // see never passes for one that is shown.
        QQuickItem* found = item(QString::fromLatin1(name));
        return found && found->isVisible() ? found->property("text").toString() : QString();
    }
    // The sheet rises from the bottom edge and its lists fill in: clicks aim
    // at where an item rests inside the window, not at a frame of a slide.
    QQuickItem* settledItem(const QString& name)
    {
        QQuickItem* found = nullptr;
        double lastTop = -1;
        // An item counts as at rest when two polls running find the same top and its whole height
        // fits in the window. With tops of 700, 640 and 640 for an item 40 high in the 800 high
        // window, the third poll succeeds, since 640 + 40 is within 800. The first poll cannot
        // succeed, because lastTop starts at -1 and a top must be at least 0.
        const bool settled = processEventsUntil([&] {
            found = item(name);
            const double top = found ? found->mapToScene(QPointF(0, 0)).y() : -1;
            const bool still = top >= 0 && top == lastTop && top + found->height() <= view->window().height();
            lastTop = top;
            return still;
        });
        return settled ? found : nullptr;
    }
    void openSheet()
    {
        view->click(item(QStringLiteral("workspaceSidebarTagSearchButton")));
        // Waiting for the focus matters beyond the opening: the tests send keys to the window, and
        // these reach the filter only when its field has the focus.
        ASSERT_TRUE(processEventsUntil([&] {
            QQuickItem* field = item(QStringLiteral("tagSearchFilterField"));
            return sheet() && field && field->hasActiveFocus();
        }));
        ASSERT_NE(settledItem(QStringLiteral("tagSearchFilterField")), nullptr);
        // The testers can be attached only now, since the models belong to the open sheet. In
        // Fatal mode an inconsistent model change ends the run at once instead of leaving one
        // failed check.
        chipsTester = std::make_unique<QAbstractItemModelTester>(
            sheet()->chips(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        resultsTester = std::make_unique<QAbstractItemModelTester>(
            sheet()->resultsModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    // True once the state is anything but loading, so an error or an empty answer counts too and
    // the caller must check which it got. It works straight after toggleTag() because that call
    // sets loading before it returns, as the last test checks.
    bool settled(TagSearchSheetRequest* request)
    {
        return processEventsUntil([&] { return request->resultsState() != QStringLiteral("loading"); });
    }

    std::unique_ptr<LoadedView> view;
    std::unique_ptr<QAbstractItemModelTester> chipsTester;
    std::unique_ptr<QAbstractItemModelTester> resultsTester;
};

TEST_F(TagSearchSheetView, HintsFollowTheFilterAndTheSelection)
{
    openSheet();
    EXPECT_EQ(text("tagSearchTitle"), QStringLiteral("Search by tags"));
    EXPECT_EQ(text("tagSearchHint"), QStringLiteral("Pick one or more tags. Results update instantly."));
    EXPECT_EQ(item(QStringLiteral("tagSearchFilterField"))->property("placeholderText").toString(),
              QStringLiteral("Filter tags"));
    // No prompt is tagged in this test, so the list is empty because of the scope. Typing a letter
    // below must change the reason given to the filter.
    ASSERT_TRUE(processEventsUntil([&] { return text("tagSearchTagsMessage") == QStringLiteral("No tags with prompts in this scope."); }));
    EXPECT_EQ(text("tagSearchResultsMessage"), QStringLiteral("Select tags to start searching."));
    QTest::keyClick(&view->window(), Qt::Key_X);
    EXPECT_TRUE(processEventsUntil([&] { return text("tagSearchTagsMessage") == QStringLiteral("No tags match the current filter."); }));
    QTest::keyClick(&view->window(), Qt::Key_Escape);
    EXPECT_TRUE(processEventsUntil([&] { return !sheet(); }));
}

TEST_F(TagSearchSheetView, PromptsCarryingEveryPickedTagAreListedNewestFirstAndOneOpensItsPrompt)
{
    tag("d1", {QStringLiteral("a"), QStringLiteral("b")});
    tag("d2", {QStringLiteral("a"), QStringLiteral("b")});
    tag("d3", {QStringLiteral("a")});
    openSheet();
    TagSearchSheetRequest* request = sheet();
    // Chips arrive with the tag query, so the test waits for one of them before aiming a click.
    ASSERT_TRUE(processEventsUntil([&] { return item(QStringLiteral("tagSearchChip-") + tagId(QStringLiteral("b"))); }));
    // Each pick re-lays the chips out: the next click waits for it.
    view->click(settledItem(QStringLiteral("tagSearchChip-") + tagId(QStringLiteral("a"))));
    ASSERT_TRUE(processEventsUntil([&] { return request->selectedTagIds().size() == 1 && request->resultsState() != QStringLiteral("loading"); }));
    view->click(settledItem(QStringLiteral("tagSearchChip-") + tagId(QStringLiteral("b"))));
    // The first pick's results stay shown until the second pick's answer arrives.
    ASSERT_TRUE(processEventsUntil([&] { return request->selectedTagIds().size() == 2 && request->shownResults().size() == 2u; }));
    // d2 was updated at 20 and d1 at 10. d3 is the newest at 30 but carries only a, so the second
    // pick removes it.
    EXPECT_EQ(request->shownResults()[0].dialogId, QStringLiteral("d2"));
    EXPECT_EQ(request->shownResults()[1].dialogId, QStringLiteral("d1"));
    // The preview in comparable form: runs of spaces made one.
    EXPECT_EQ(request->results()[1].toMap().value(QStringLiteral("preview")).toString(), QStringLiteral("older both"));

    QQuickItem* tile = settledItem(QStringLiteral("searchResultTile-dialog:d1"));
    ASSERT_NE(tile, nullptr);
    view->click(tile);
    ConversationEditorService& editor = workspace->conversationEditorService();
    // Choosing a result must move the editor to the prompt and also to its task, t1, and close the
    // sheet.
    ASSERT_TRUE(processEventsUntil([&] { return editor.context() && editor.context()->dialogId == QStringLiteral("d1"); }));
    EXPECT_EQ(editor.selectedConversationId(), QStringLiteral("t1"));
    EXPECT_FALSE(sheet());
}

TEST_F(TagSearchSheetView, TheStatusFilterHeldAtOpeningNamesWhyNothingIsLeft)
{
    tag("d1", {QStringLiteral("a")});
    // Both seeded tasks are OPEN, so a filter of DONE leaves nothing although d1 carries the tag.
    // It is set before openSheet() because the sheet works with the filter held at its opening.
    state->sidebar()->setConversationStatusFilter({QStringLiteral("DONE")});
    openSheet();
    TagSearchSheetRequest* request = sheet();
    request->toggleTag(tagId(QStringLiteral("a")));
    ASSERT_TRUE(settled(request));
    EXPECT_EQ(text("tagSearchResultsMessage"), QStringLiteral("No prompts match the selected tags and status filter."));
    // A tag no prompt of the scope carries with the other: none at all.
    tag("d3", {QStringLiteral("c")});
    ASSERT_TRUE(processEventsUntil([&] { return !tagId(QStringLiteral("c")).isEmpty(); }));
    request->toggleTag(tagId(QStringLiteral("c")));
    ASSERT_TRUE(settled(request));
    EXPECT_EQ(request->resultsState(), QStringLiteral("empty"));
}

TEST_F(TagSearchSheetView, AFailingQuerySaysSoAndTheNextChangeTriesAgain)
{
    tag("d1", {QStringLiteral("a")});
    openSheet();
    TagSearchSheetRequest* request = sheet();
    const QString a = tagId(QStringLiteral("a"));
    // The first tag load has to finish before the table is renamed, or it could fail too and the
    // test would not start from a working sheet.
    ASSERT_TRUE(processEventsUntil([&] { return !request->tags().isEmpty(); }));
    // With the table under another name, queries that read dialog_tags get a real SQL error, and
    // renaming it back below restores the same rows.
    await(storage->database().execute([](SqlConnection& c) { c.execute(QStringLiteral("ALTER TABLE dialog_tags RENAME TO held_tags")); }));
    request->toggleTag(a);
    ASSERT_TRUE(settled(request));
    EXPECT_EQ(text("tagSearchResultsMessage"), QStringLiteral("Could not search by tags."));
    // Typing loads the tags again, so the tag list reports its own failure apart from the one for
    // the results.
    QTest::keyClick(&view->window(), Qt::Key_Z);
    EXPECT_TRUE(processEventsUntil([&] { return text("tagSearchTagsMessage") == QStringLiteral("Could not load tags."); }));

    await(storage->database().execute([](SqlConnection& c) { c.execute(QStringLiteral("ALTER TABLE held_tags RENAME TO dialog_tags")); }));
    // Removing the letter is the change that sets off the retry. The pick of a outlives the
    // failure, so results return without picking it again.
    QTest::keyClick(&view->window(), Qt::Key_Backspace);
    ASSERT_TRUE(settled(request));
    EXPECT_EQ(request->resultsState(), QStringLiteral("results"));
    EXPECT_TRUE(processEventsUntil([&] { return !request->tagsFailed() && !request->tags().isEmpty(); }));
}

TEST_F(TagSearchSheetView, ASheetClosedWhileItsQueryRunsDropsTheAnswer)
{
    tag("d1", {QStringLiteral("a")});
    openSheet();
    // Closing may delete the request while the test still refers to it, and a QPointer turns null
    // in that case where a plain pointer would dangle.
    QPointer<TagSearchSheetRequest> request = sheet();
    // The reader is busy: the query waits behind it.
    std::promise<void> release;
    // A shared future can be copied, so the job can capture it by value.
    std::shared_future<void> gate = release.get_future().share();
    auto hold = storage->database().readOnly(
        [gate](SqlConnection&) {
            gate.wait();
            return 0;
        },
        makeCancellationToken());
    // tagId() reads through execute() and has to answer while the readOnly() job is still held,
    // since the gate opens only after the sheet has closed.
    request->toggleTag(tagId(QStringLiteral("a")));
    EXPECT_EQ(request->resultsState(), QStringLiteral("loading"));
    QTest::keyClick(&view->window(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !sheet(); }));
    // Opening the gate only now makes the answer come after the closing. Awaiting the held job and
    // then settling gives that late answer its chance to do harm before the checks.
    release.set_value();
    await(std::move(hold));
    settle();
    EXPECT_TRUE(request.isNull() || request->isFinished());
    // A dropped answer must not surface as a message either.
    EXPECT_EQ(toastText(), QString());
}

}  // namespace
