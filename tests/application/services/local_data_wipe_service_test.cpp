// Wiping the local library on a real database file: what goes, what stays,
// and the order of the account steps.
#include "application/services/local_data_wipe_service.h"
#include "support/test_helpers.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

namespace corvane {
namespace {

using testing::await;

class LocalDataWipeServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database file lives in this folder, so there is no point in going on without it.
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("data.sqlite")));
        await(db->ready());
        // The three hooks write to one list, so its order is the order in which the service called
        // them.
        hooks.clearLocalSession = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("session");
            co_return;
        };
        hooks.clearStoredDeviceId = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("device");
            co_return;
        };
        hooks.recheckLibraryBinding = [this]() -> QCoro::Task<> {
            // The number of outbox rows still present is recorded with the call. "recheck:0"
            // therefore proves that the rows were already deleted when the binding was rechecked;
            // a recheck before the wipe of a filled library would read "recheck:2".
            calls << QStringLiteral("recheck:") + QString::number(count(QStringLiteral("pending_mutations")));
            co_return;
        };
    }
    // Closed here, while the temporary folder still exists.
    void TearDown() override { db->close(); }

    // Puts rows into the content and sync tables, parents before the rows that refer to them:
    // project p1, task c1, prompt d1, then what hangs on d1. The default project is renamed too,
    // so a wipe that merely kept its row would be noticed by the name check.
    void fill()
    {
        await(db->execute([](SqlConnection& c) {
            c.executeScript(QStringLiteral(
                "INSERT INTO projects (id, name, normalized_name, created_at, updated_at) VALUES ('p1', 'A', 'a', 1, 1);"
                "UPDATE projects SET name = 'Renamed' WHERE id = 'project_no_project';"
                "INSERT INTO conversations (id, project_id, created_at, updated_at, last_activity_at) "
                "VALUES ('c1', 'p1', 1, 1, 1);"
                "INSERT INTO dialogs (id, conversation_id, created_at, updated_at) VALUES ('d1', 'c1', 1, 1);"
                "INSERT INTO dialog_versions (id, dialog_id, version_number, text, reason, created_at) "
                "VALUES ('v1', 'd1', 1, 'x', 'MANUAL_SAVE_VERSION', 1);"
                "INSERT INTO tags (id, name, normalized_name, created_at, updated_at) VALUES ('t1', 'T', 't', 1, 1);"
                "INSERT INTO dialog_tags (dialog_id, tag_id, created_at) VALUES ('d1', 't1', 1);"
                "INSERT INTO attachments (id, dialog_id, original_filename, file_size_bytes, storage_path, created_at, "
                "updated_at) VALUES ('a1', 'd1', 'f.txt', 1, 'attachments/a1', 1, 1);"
                "INSERT INTO snippets (id, title, content, created_at, updated_at) VALUES ('s1', 'T', 'B', 1, 1);"
                "INSERT INTO dialog_fts (dialog_id, conversation_id, body) VALUES ('d1', 'c1', 'x');"
                "INSERT INTO pending_mutations (client_mutation_id, entity_type, entity_id, operation, "
                "changed_fields_json, created_at, updated_at, local_enqueue_seq) VALUES "
                "('m1', 'project', 'p1', 'create', '{}', 1, 1, 1), ('m2', 'project', 'p1', 'update', '{}', 1, 1, 2);"
                "INSERT INTO library_sync_binding (binding_key, account_id, bound_at) VALUES ('current_library', 'a', 1);"));
        }));
    }

    qint64 count(const QString& table)
    {
        // A table name cannot be bound as a parameter, so it is joined into the SQL. Pass only
        // fixed names from the tests.
        return await(db->execute([table](SqlConnection& c) {
            return c.selectFirst(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)->integer(QStringLiteral("n"));
        }));
    }

    // The state after a full wipe: the listed tables are empty and projects holds one row, the
    // default project under its original name.
    void expectOnlyTheDefaultProject()
    {
        for (const char* table : {"conversations", "dialogs", "dialog_versions", "tags", "dialog_tags", "attachments",
                                  "snippets", "dialog_fts", "snippet_fts", "pending_mutations",
                                  "library_sync_binding"}) {
            EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
        }
        const SqlRow project = await(db->execute([](SqlConnection& c) {
            // COUNT(*) OVER () puts the total number of projects on each returned row, so one
            // query yields both the project's fields and the proof that it is alone.
            return *c.selectFirst(QStringLiteral("SELECT id, name, is_default_no_project, COUNT(*) OVER () AS n "
                                                 "FROM projects"));
        }));
        EXPECT_EQ(project.text(QStringLiteral("id")), QStringLiteral("project_no_project"));
        EXPECT_EQ(project.text(QStringLiteral("name")), QStringLiteral("[No project]"));
        EXPECT_EQ(project.integer(QStringLiteral("is_default_no_project")), 1);
        EXPECT_EQ(project.integer(QStringLiteral("n")), 1);
    }

    // Declared before the database, so the folder is removed only after the database object is
    // gone.
    QTemporaryDir dir;
    std::unique_ptr<AppDatabase> db;
    LocalWipeAccountHooks hooks;
    QStringList calls;
};

TEST_F(LocalDataWipeServiceTest, WipeKeepingTheSessionEmptiesEverythingAndRechecksAfterwards)
{
    fill();
    LocalWholeDatabaseWipeService service(*db, hooks);
    await(service.wipe(true));
    expectOnlyTheDefaultProject();
    // With true the session and device hooks are not called; only the recheck is, and it finds the
    // outbox empty.
    EXPECT_EQ(calls, QStringList{QStringLiteral("recheck:0")});

    calls.clear();
    await(service.wipe(true));  // an empty library wipes again
    expectOnlyTheDefaultProject();
}

TEST_F(LocalDataWipeServiceTest, FullWipeSignsOutFirstAndCountsTheDeletedSyncRows)
{
    fill();
    LocalSyncAccountDataWipeService accountWipe(*db, hooks);
    LocalSyncAccountDataWipeResult expected;
    expected.pendingMutations = 2;
    expected.librarySyncBindings = 1;
    // fill() does not write to this table, so its expected count is read from the database. That
    // has to happen before the wipe changes it.
    expected.syncLocalCounters = count(QStringLiteral("sync_local_counters"));
    EXPECT_EQ(await(accountWipe.wipe()), expected);
    // Session, then device id, then the recheck, which already sees no outbox rows.
    EXPECT_EQ(calls, (QStringList{"session", "device", "recheck:0"}));
    // The default project and p1: the account wipe removes sync rows and leaves the library's
    // content.
    EXPECT_EQ(count(QStringLiteral("projects")), 2);  // content stays

    // Both services append to the same list, so the first one's calls are dropped before the
    // second runs.
    calls.clear();
    LocalWholeDatabaseWipeService service(*db, hooks);
    // Without an argument the wipe also signs out, in the same order of steps as the account wipe.
    await(service.wipe());
    expectOnlyTheDefaultProject();
    EXPECT_EQ(calls, (QStringList{"session", "device", "recheck:0"}));
}

}  // namespace
}  // namespace corvane
