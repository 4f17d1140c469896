/*
 * Checks how the full-text index tables for dialogs and snippets follow the rows they are built
 * from. A test changes the source tables through the fixture helpers or raw SQL, calls a sync or
 * removal on the repository under test, then reads the index table directly to see what was
 * stored. Source changes are not expected to reach the index by themselves, so the sync has to
 * come between the change and the check. The last test looks at the opposite direction: writing to
 * the index must not trigger queries that watch the source tables.
 */
#include "infrastructure/repositories/dialog_repository.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::countDeliveries;

namespace {

// One stored index row. The defaulted comparison covers all four fields, so comparing vectors
// checks row count and content together. Rows are built by position and the fields share one type,
// so reordering them here without changing dialogRows and the expected values would still compile
// but mix up columns.
struct IndexRow {
    QString body;
    QString tags;
    QString title;
    QString project;
    bool operator==(const IndexRow& other) const = default;
};

class SearchIndexTest : public corvane::testing::LibraryTest {
protected:
    void SetUp() override
    {
        // The base setup has to run first, because the repository and the helpers below need the
        // open database.
        LibraryTest::SetUp();
        search = std::make_unique<SearchRepository>(*db);
        addProject(QStringLiteral("p1"), QStringLiteral("  Spaced  Name "));
        // The task gets no title, which the first test expects to be indexed as an empty string.
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), std::nullopt);
    }

    // Returns every row stored for the dialog rather than the first one, so a missing entry shows
    // as size 0 and a duplicate as size 2.
    std::vector<IndexRow> dialogRows(const QString& dialogId)
    {
        return await(db->execute([dialogId](SqlConnection& c) {
            std::vector<IndexRow> rows;
            for (const SqlRow& row : c.select(QStringLiteral("SELECT body, tags, conversation_title, project_name "
                                                             "FROM dialog_fts WHERE dialog_id = ?"),
                                              {dialogId})) {
                rows.push_back({row.text(QStringLiteral("body")), row.text(QStringLiteral("tags")),
                                row.text(QStringLiteral("conversation_title")),
                                row.text(QStringLiteral("project_name"))});
            }
            return rows;
        }));
    }

    std::unique_ptr<SearchRepository> search;
};

TEST_F(SearchIndexTest, IndexesTheNormalisedBodyTagsTitleAndProjectName)
{
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("  a\r\nb "));
    addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("two"));
    tagDialog(QStringLiteral("d2"), QStringLiteral("red"));
    tagDialog(QStringLiteral("d2"), QStringLiteral("big blue"));
    await(search->syncDialogIndex(QStringLiteral("d1")));
    await(search->syncDialogIndex(QStringLiteral("d2")));
    // The repeated sync must replace the row of d2, not add a second one; the size check below
    // would then see 2.
    await(search->syncDialogIndex(QStringLiteral("d2")));

    // The body loses its outer spaces and its CRLF becomes LF, while the project name keeps its
    // spacing exactly as stored.
    EXPECT_EQ(dialogRows(QStringLiteral("d1")),
              (std::vector<IndexRow>{{QStringLiteral("a\nb"), QString(), QString(), QStringLiteral("  Spaced  Name ")}}));
    const std::vector<IndexRow> tagged = dialogRows(QStringLiteral("d2"));
    ASSERT_EQ(tagged.size(), 1u);
    // Tags are joined with spaces and their order is left open, so both orders pass.
    EXPECT_TRUE(tagged[0].tags == QStringLiteral("red big blue") || tagged[0].tags == QStringLiteral("big blue red"))
        << tagged[0].tags.toStdString();

    // Index rows are copies: a renamed task shows up only after a new sync.
    exec(QStringLiteral("UPDATE conversations SET title = 'Renamed'"));
    EXPECT_EQ(dialogRows(QStringLiteral("d1"))[0].title, QString());
    await(search->syncDialogIndex(QStringLiteral("d1")));
    EXPECT_EQ(dialogRows(QStringLiteral("d1"))[0].title, QStringLiteral("Renamed"));
}

TEST_F(SearchIndexTest, HiddenOrDeletedDialogsLoseTheirRow)
{
    // Each name becomes the suffix of its own project, task and dialog, for example
    // p-task-deleted, t-task-deleted and d-task-deleted. One change therefore affects one case
    // only. The ids written out below must match these names.
    const QStringList cases = {QStringLiteral("dialog-deleted"), QStringLiteral("task-deleted"),
                               QStringLiteral("project-deleted"), QStringLiteral("task-archived"),
                               QStringLiteral("project-archived"), QStringLiteral("row-deleted")};
    for (const QString& name : cases) {
        addProject(QStringLiteral("p-") + name, name);
        addTask(QStringLiteral("t-") + name, QStringLiteral("p-") + name, name);
        addDialog(QStringLiteral("d-") + name, QStringLiteral("t-") + name, QStringLiteral("text"));
        indexDialogs({QStringLiteral("d-") + name});
        // The row has to exist beforehand, or finding none later would prove nothing.
        ASSERT_EQ(dialogRows(QStringLiteral("d-") + name).size(), 1u);
    }
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d-dialog-deleted"), true);
    setPendingDelete(SyncEntityType::conversation, QStringLiteral("t-task-deleted"), true);
    setPendingDelete(SyncEntityType::project, QStringLiteral("p-project-deleted"), true);
    exec(QStringLiteral("UPDATE conversations SET archived_at = 1 WHERE id = 't-task-archived'"));
    exec(QStringLiteral("UPDATE projects SET archived_at = 1 WHERE id = 'p-project-archived'"));
    exec(QStringLiteral("DELETE FROM dialogs WHERE id = 'd-row-deleted'"));
    for (const QString& name : cases) {
        SCOPED_TRACE(name.toStdString());
        await(search->syncDialogIndex(QStringLiteral("d-") + name));
        // An archived project is the exception: its dialog stays searchable with 1 row, whereas an
        // archived task and the other four cases end with 0.
        EXPECT_EQ(dialogRows(QStringLiteral("d-") + name).size(), name == QStringLiteral("project-archived") ? 1u : 0u);
    }
    // Visible again, indexed again.
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d-dialog-deleted"), false);
    await(search->syncDialogIndex(QStringLiteral("d-dialog-deleted")));
    EXPECT_EQ(dialogRows(QStringLiteral("d-dialog-deleted")).size(), 1u);
}

TEST_F(SearchIndexTest, RemovingATaskDropsTheRowsOfAllItsDialogs)
{
    addTask(QStringLiteral("t2"), QStringLiteral("p1"), QStringLiteral("Other"));
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("x"));
    addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("y"));
    addDialog(QStringLiteral("d3"), QStringLiteral("t2"), QStringLiteral("z"));
    indexDialogs({QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3")});
    // With d2 gone from the source table, the removal cannot depend on finding the task's dialogs
    // there; the index is counted by its own conversation_id column.
    exec(QStringLiteral("DELETE FROM dialogs WHERE id = 'd2'"));
    await(search->removeConversationDialogsFromIndex(QStringLiteral("t1")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialog_fts WHERE conversation_id = 't1'")), 0);
    // d3 belongs to t2 and must survive, which shows that the removal is limited to the given
    // task.
    EXPECT_EQ(dialogRows(QStringLiteral("d3")).size(), 1u);
}

TEST_F(SearchIndexTest, SnippetRowsFollowTheSnippetAndItsArchiving)
{
    addSnippet(QStringLiteral("s1"), QStringLiteral("Title"), QStringLiteral(" line\r\nnext "));
    const auto snippetRows = [&](const QString& id) {
        return await(db->execute([id](SqlConnection& c) {
            QStringList rows;
            for (const SqlRow& row :
                 c.select(QStringLiteral("SELECT title, content FROM snippet_fts WHERE snippet_id = ?"), {id})) {
                // Title and content are joined into one string, so a single list comparison checks
                // both columns and the number of rows.
                rows << row.text(QStringLiteral("title")) + QLatin1Char('|') + row.text(QStringLiteral("content"));
            }
            return rows;
        }));
    };
    await(search->syncSnippetIndex(QStringLiteral("s1")));
    EXPECT_EQ(snippetRows(QStringLiteral("s1")), (QStringList{"Title|line\nnext"}));
    exec(QStringLiteral("UPDATE snippets SET archived_at = 1"));
    await(search->syncSnippetIndex(QStringLiteral("s1")));
    EXPECT_TRUE(snippetRows(QStringLiteral("s1")).isEmpty());
    // Unarchiving and syncing puts the row back first, so that the final check tests the deletion
    // and not the earlier archiving.
    exec(QStringLiteral("UPDATE snippets SET archived_at = NULL"));
    await(search->syncSnippetIndex(QStringLiteral("s1")));
    exec(QStringLiteral("DELETE FROM snippets"));
    await(search->syncSnippetIndex(QStringLiteral("s1")));
    EXPECT_TRUE(snippetRows(QStringLiteral("s1")).isEmpty());
}

TEST_F(SearchIndexTest, IndexWritesWakeNoWatchedQuery)
{
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("x"));
    addSnippet(QStringLiteral("s1"), QStringLiteral("Title"), QStringLiteral("y"));
    DialogRepository dialogs(*db);
    auto dialogWatch = dialogs.watchDialogsForConversation(QStringLiteral("t1"));
    // The query result is a constant because only the table list matters: a delivery stands for a
    // wake-up, not for changed data.
    auto snippetWatch = db->watch<qint64>({QStringLiteral("snippets"), QStringLiteral("dialogs")},
                                          [](SqlConnection&) { return qint64{0}; });
    int deliveries = 0;
    countDeliveries(dialogWatch.get(), &deliveries);
    countDeliveries(snippetWatch.get(), &deliveries);
    // Lets the first delivery of both watches arrive, giving the baseline of 2, before any index
    // write happens.
    settle();
    ASSERT_EQ(deliveries, 2);
    await(search->syncDialogIndex(QStringLiteral("d1")));
    await(search->syncSnippetIndex(QStringLiteral("s1")));
    await(search->removeConversationDialogsFromIndex(QStringLiteral("t1")));
    // Gives a late wake-up time to arrive; without this the count could be compared too early and
    // still be 2.
    settle();
    EXPECT_EQ(deliveries, 2);
}

}  // namespace
