/*
 * Tests how dialog_fts rows are found and deleted by dialog or conversation id, using real library
 * files in temporary folders. The plain tests write rows straight into the index and search them
 * with MATCH. The parameterised test at the end fills the tables first, lets SearchRepository
 * maintain the index and compares every row. It runs with and without the two lookup indexes and
 * expects the same rows both times, so the indexes may change speed but never results.
 */
#include "infrastructure/database/full_text_lookup_index.h"

#include "infrastructure/database/app_database.h"
#include "infrastructure/repositories/library_fixture.h"
#include "support/test_helpers.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace corvane;
using corvane::testing::await;

namespace {

// Writes an index row with no matching row in dialogs, so a test can set up the index without the
// code that normally fills it. The lambda captures copies of the strings, so the job does not
// depend on the caller's references.
void addEntry(AppDatabase& db, const QString& dialogId, const QString& conversationId, const QString& body)
{
    await(db.transaction([dialogId, conversationId, body](SqlConnection& c) {
        c.execute(QStringLiteral("INSERT INTO dialog_fts(dialog_id, conversation_id, body, tags, conversation_title, "
                                 "project_name) VALUES (?, ?, ?, '', '', '')"),
                  {dialogId, conversationId, body});
    }));
}

// Ids come back sorted, so the result can be compared as a list, and an id indexed twice would
// appear twice.
QStringList matches(AppDatabase& db, const QString& word)
{
    return await(db.execute([word](SqlConnection& c) {
        QStringList ids;
        for (const SqlRow& row : c.select(
                 QStringLiteral("SELECT dialog_id FROM dialog_fts WHERE dialog_fts MATCH ? ORDER BY dialog_id"), {word})) {
            ids << row.text(QStringLiteral("dialog_id"));
        }
        return ids;
    }));
}

}  // namespace

// The lookup leans on FTS5's content shadow table (id, c0 = dialog_id,
// c1 = conversation_id); this pins that layout and that the index is used.
TEST(FullTextLookupIndexTest, OnePromptsEntriesAreFoundByIndexAndDeletedAlone)
{
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("data.sqlite")));
    await(db.ready());
    // All three bodies hold "alpha", and d1 and d2 share c1. Each later delete therefore has a
    // neighbour that matches the same word and must survive.
    addEntry(db, QStringLiteral("d1"), QStringLiteral("c1"), QStringLiteral("alpha beta"));
    addEntry(db, QStringLiteral("d2"), QStringLiteral("c1"), QStringLiteral("alpha gamma"));
    addEntry(db, QStringLiteral("d3"), QStringLiteral("c2"), QStringLiteral("alpha delta"));

    const QStringList plan = await(db.execute([](SqlConnection& c) {
        QStringList details;
        for (const char* sql : {"EXPLAIN QUERY PLAN SELECT id FROM dialog_fts_content WHERE c0 = 'd1'",
                                "EXPLAIN QUERY PLAN SELECT id FROM dialog_fts_content WHERE c1 = 'c1'"}) {
            // EXPLAIN QUERY PLAN runs nothing; its detail column says in words which index SQLite
            // would use. A lookup on one column of one table gives one row, so two queries give
            // two entries.
            for (const SqlRow& row : c.select(QString::fromLatin1(sql))) {
                details << row.text(QStringLiteral("detail"));
            }
        }
        return details;
    }));
    // ASSERT rather than EXPECT, because the next lines index plan[0] and plan[1].
    ASSERT_EQ(plan.size(), 2);
    EXPECT_TRUE(plan[0].contains(QStringLiteral("dialog_fts_content_dialog_id_idx"))) << plan[0].toStdString();
    EXPECT_TRUE(plan[1].contains(QStringLiteral("dialog_fts_content_conversation_id_idx"))) << plan[1].toStdString();

    await(db.transaction([](SqlConnection& c) { deleteDialogFullTextEntries(c, QStringLiteral("d1")); }));
    // MATCH reads the stored tokens. "beta" occurred only in d1, so an empty result shows that its
    // tokens went along with its content row.
    EXPECT_EQ(matches(db, QStringLiteral("alpha")), (QStringList{"d2", "d3"}));
    EXPECT_TRUE(matches(db, QStringLiteral("beta")).isEmpty());
    // d1 is already gone, so c1 has only d2 left to delete and d3 in c2 remains.
    await(db.transaction([](SqlConnection& c) { deleteConversationFullTextEntries(c, QStringLiteral("c1")); }));
    EXPECT_EQ(matches(db, QStringLiteral("alpha")), QStringList{"d3"});
    // The full-text index stays consistent with its content.
    await(db.execute([](SqlConnection& c) {
        // Inserting into the column named after the table gives FTS5 a command instead of a row.
        // The statement fails if tokens and content disagree, and await passes that failure on as
        // an exception.
        c.execute(QStringLiteral("INSERT INTO dialog_fts(dialog_fts) VALUES ('integrity-check')"));
    }));
    db.close();
}

TEST(FullTextLookupIndexTest, AnOlderLibraryGetsTheIndexesWhenItOpens)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.sqlite"));
    {
        AppDatabase db(path);
        await(db.ready());
        await(db.execute([](SqlConnection& c) {
            c.execute(QStringLiteral("DROP INDEX dialog_fts_content_dialog_id_idx"));
            c.execute(QStringLiteral("DROP INDEX dialog_fts_content_conversation_id_idx"));
        }));
        // Confirms the drop took effect, so the check after reopening can only pass if opening the
        // library created the indexes again.
        EXPECT_FALSE(await(db.execute([](SqlConnection& c) { return hasFullTextLookupIndexes(c); })));
        db.close();
    }
    AppDatabase reopened(path);
    await(reopened.ready());
    EXPECT_TRUE(await(reopened.execute([](SqlConnection& c) { return hasFullTextLookupIndexes(c); })));
    reopened.close();
}

namespace {

// The parameter says whether the lookup indexes stay: true keeps them, false drops them to force
// the scan.
class FullTextUpkeepTest : public corvane::testing::LibraryTest, public ::testing::WithParamInterface<bool> {
protected:
    // dialog id -> its full-text bodies, one per row
    std::map<QString, QStringList> entries()
    {
        return await(db->execute([](SqlConnection& c) {
            std::map<QString, QStringList> rows;
            for (const SqlRow& row : c.select(QStringLiteral("SELECT dialog_id, body FROM dialog_fts"))) {
                // Appends instead of assigning, so a dialog indexed twice shows up as a list of
                // two bodies rather than being hidden by the map key.
                rows[row.text(QStringLiteral("dialog_id"))] << row.text(QStringLiteral("body"));
            }
            return rows;
        }));
    }
};

}  // namespace

// Re-indexing one prompt and removing one task's prompts touch their own rows
// and none of their neighbours', by the lookup and by the scan it falls back
// to when the lookup indexes are missing.
TEST_P(FullTextUpkeepTest, ReindexAndTaskRemovalTouchOnlyTheirOwnRows)
{
    if (!GetParam()) {
        exec(QStringLiteral("DROP INDEX dialog_fts_content_dialog_id_idx"));
        exec(QStringLiteral("DROP INDEX dialog_fts_content_conversation_id_idx"));
    }
    addProject(QStringLiteral("p1"), QStringLiteral("Project"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("One"));
    addTask(QStringLiteral("t2"), QStringLiteral("p1"), QStringLiteral("Two"));
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("alpha one"));
    addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("alpha two"));
    addDialog(QStringLiteral("d3"), QStringLiteral("t2"), QStringLiteral("alpha three"));
    run([](SqlConnection& c) {
        // d1 is synced twice on purpose: a sync that only added rows would leave {"alpha one",
        // "alpha one"} for it.
        for (const char* id : {"d1", "d2", "d3", "d1"}) {
            SearchRepository::syncDialogIndex(c, QString::fromLatin1(id));
        }
    });
    using Entries = std::map<QString, QStringList>;
    EXPECT_EQ(entries(), (Entries{{"d1", {"alpha one"}}, {"d2", {"alpha two"}}, {"d3", {"alpha three"}}}));

    // Plain SQL changes the draft, then the sync must replace "alpha one" with "beta one" and
    // leave d2 and d3 as they were.
    exec(QStringLiteral("UPDATE dialogs SET draft_text = 'beta one' WHERE id = 'd1'"));
    run([](SqlConnection& c) { SearchRepository::syncDialogIndex(c, QStringLiteral("d1")); });
    EXPECT_EQ(entries(), (Entries{{"d1", {"beta one"}}, {"d2", {"alpha two"}}, {"d3", {"alpha three"}}}));

    // The task id serves as the conversation id here: t1 owns d1 and d2, so only d3 of t2 stays.
    run([](SqlConnection& c) { SearchRepository::removeConversationDialogsFromIndex(c, QStringLiteral("t1")); });
    EXPECT_EQ(entries(), (Entries{{"d3", {"alpha three"}}}));
    run([](SqlConnection& c) {
        c.execute(QStringLiteral("INSERT INTO dialog_fts(dialog_fts) VALUES ('integrity-check')"));
    });
}

INSTANTIATE_TEST_SUITE_P(LookupAndFallback, FullTextUpkeepTest, ::testing::Bool());
