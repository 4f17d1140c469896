/*
 * Checks that a confirmed delete removes an entity with all that hangs on it from the database,
 * and its attachment files from disk. The work has two stages: the purge deletes rows inside a
 * transaction and returns the attachment paths it found, and the cleanup deletes those files after
 * the commit. The static purge functions leave the second stage to the caller, while the methods
 * of the service object run both. The tests cover merged purges, a rollback, files that cannot be
 * deleted and unknown ids, and then the merging of results by itself.
 */
#include "application/services/local_delete_purge_service.h"

#include "infrastructure/repositories/library_fixture.h"
#include "infrastructure/storage/app_storage_layout.h"
#include "infrastructure/storage/attachment_storage_service.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

// A library whose attachment rows point at real files in its folder, purged
// through the storage scope's own file deletion.
class LocalDeletePurgeServiceTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        // The library sits one level below the temporary folder, which leaves room for a file
        // outside it that a purge must not touch.
        root = dir.filePath(QStringLiteral("library"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/attachments")));
        files = std::make_unique<AttachmentStorageService>(ids, AppStorageLayout(root));
        // The deletion callback keeps this plain pointer, so the storage service has to outlive
        // the purge service. The order of the members at the end of the class sees to that.
        AttachmentStorageService* store = files.get();
        // The paths are taken by value, so the coroutine owns the list while it is suspended
        // between two files.
        purge = std::make_unique<LocalDeletePurgeService>(*db, [store](QStringList paths) -> QCoro::Task<> {
            for (const QString& path : paths) {
                co_await store->deleteStoredFile(path);
            }
        });
    }

    // A prompt with one attachment file on disk.
    void addPromptWithFile(const QString& dialogId, const QString& taskId)
    {
        addDialog(dialogId, taskId, QStringLiteral("text of ") + dialogId);
        // The attachment id doubles as the file name: prompt d1 gets attachment a-d1, stored as
        // attachments/a-d1. stored() builds the same path, so the three places have to agree.
        const QString attachmentId = QStringLiteral("a-") + dialogId;
        addAttachment(attachmentId, dialogId, QStringLiteral("file.txt"));
        writeFile(root + QStringLiteral("/attachments/") + attachmentId);
    }
    static void writeFile(const QString& path)
    {
        QFile file(path);
        // A failed ASSERT returns from this helper only; the calling test goes on and is marked as
        // failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
    }
    bool stored(const QString& dialogId) const
    {
        return QFile::exists(root + QStringLiteral("/attachments/a-") + dialogId);
    }
    // An outbox row and a metadata row for the entity.
    void addSyncRows(SyncEntityType type, const QString& id)
    {
        // The mutation id is made from the entity id alone, so use different ids for different
        // entities, whatever their type. The sequence number is the current row count plus one: 1
        // for the first row, 2 for the second.
        exec(QStringLiteral("INSERT INTO pending_mutations (client_mutation_id, entity_type, entity_id, operation, "
                            "changed_fields_json, local_enqueue_seq, created_at, updated_at) "
                            "VALUES (?, ?, ?, 'update', '{}', (SELECT COUNT(*) + 1 FROM pending_mutations), 1, 1)"),
             {QStringLiteral("m-") + id, toName(type), id}, {QStringLiteral("pending_mutations")});
        setKnownVersion(type, id, 3);
    }
    // Adds up the outbox rows and metadata rows of one entity: 2 after addSyncRows(), 0 once the
    // entity is forgotten. The numbered parameters let both subqueries use the same two values.
    qint64 syncRows(SyncEntityType type, const QString& id)
    {
        return count(QStringLiteral("SELECT (SELECT COUNT(*) FROM pending_mutations WHERE entity_type = ?1 AND entity_id = ?2) "
                                    "+ (SELECT COUNT(*) FROM entity_sync_meta WHERE entity_type = ?1 AND entity_id = ?2) AS n"),
                     {toName(type), id});
    }

    QString root;
    // Declared before the purge service, so it is destroyed after it.
    std::unique_ptr<AttachmentStorageService> files;
    std::unique_ptr<LocalDeletePurgeService> purge;
};

}  // namespace

TEST_F(LocalDeletePurgeServiceTest, MergedPurgesInOneTransactionDeleteTheirFilesOnlyAfterTheCommit)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Work"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("One"));
    addTask(QStringLiteral("t2"), QStringLiteral("p1"), QStringLiteral("Two"));
    addPromptWithFile(QStringLiteral("d1"), QStringLiteral("t1"));
    addPromptWithFile(QStringLiteral("d2"), QStringLiteral("t1"));  // stays
    addPromptWithFile(QStringLiteral("d3"), QStringLiteral("t2"));
    addDialog(QStringLiteral("d4"), QStringLiteral("t2"), QStringLiteral("hidden"));
    // A prompt already marked for deletion is hidden, but it still belongs to t2 and has to go
    // with it.
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d4"), true);
    addVersion(QStringLiteral("d1"), 1, QStringLiteral("v"));
    // One tag is shared with d2, which stays, and one is used by d3 alone. Only the second may
    // disappear with its prompt.
    tagDialog(QStringLiteral("d1"), QStringLiteral("shared"));
    tagDialog(QStringLiteral("d2"), QStringLiteral("shared"));
    tagDialog(QStringLiteral("d3"), QStringLiteral("only-here"));
    for (const char* id : {"d1", "d3", "d4"}) {
        addSyncRows(SyncEntityType::dialog, QString::fromLatin1(id));
    }
    addSyncRows(SyncEntityType::conversation, QStringLiteral("t2"));
    indexDialogs({QStringLiteral("d1"), QStringLiteral("d2"), QStringLiteral("d3")});

    bool filesDuringTransaction = false;
    // A copy for the lambda. The name hides the fixture's temporary folder, and here it means the
    // library folder.
    const QString dir = root;
    const LocalDeletePurgeResult merged = await(db->transaction([&filesDuringTransaction, dir](SqlConnection& c) {
        LocalDeletePurgeResult result;
        // merge() returns a new result and leaves its inputs alone, so the value has to be
        // assigned back.
        result = result.merge(LocalDeletePurgeService::purgeConfirmedDialogInCurrentTransaction(c, QStringLiteral("d1")));
        result = result.merge(
            LocalDeletePurgeService::purgeConfirmedConversationSubtreeInCurrentTransaction(c, QStringLiteral("t2")));
        // Read after both purges but before the commit: the rows are deleted by now and the files
        // must still be there, since a rollback could not bring them back.
        filesDuringTransaction = QFile::exists(dir + QStringLiteral("/attachments/a-d1")) &&
                                 QFile::exists(dir + QStringLiteral("/attachments/a-d3"));
        return result;
    }));
    EXPECT_TRUE(filesDuringTransaction);
    EXPECT_TRUE(stored(QStringLiteral("d1")));  // committed, not yet cleaned up
    // The result lists prompts d1 and d3 with relative paths. d4 was purged too, but had no
    // attachment and so has no entry.
    EXPECT_EQ(merged.attachmentPathsByDialogId(),
              (QMap<QString, QStringList>{{QStringLiteral("d1"), {QStringLiteral("attachments/a-d1")}},
                                          {QStringLiteral("d3"), {QStringLiteral("attachments/a-d3")}}}));

    // The caller's own second stage, run only now that the transaction has committed.
    await(purge->cleanupAttachmentFiles(merged));
    EXPECT_FALSE(stored(QStringLiteral("d1")));
    EXPECT_FALSE(stored(QStringLiteral("d3")));
    EXPECT_TRUE(stored(QStringLiteral("d2")));
    // Of the four prompts, d1 went by itself and d3 and d4 went with their task, which leaves d2.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conversations WHERE id = 't2'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialog_versions")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM attachments")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM tags WHERE id = 'tag-shared'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM tags WHERE id = 'tag-only-here'")), 0);
    // Three prompts were indexed, and only the entry of d2 remains.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialog_fts")), 1);
    for (const char* id : {"d1", "d3", "d4"}) {
        EXPECT_EQ(syncRows(SyncEntityType::dialog, QString::fromLatin1(id)), 0) << id;
    }
    EXPECT_EQ(syncRows(SyncEntityType::conversation, QStringLiteral("t2")), 0);
    // The surviving task's summary follows its remaining prompt.
    EXPECT_EQ(count(QStringLiteral("SELECT dialog_count AS n FROM conversations WHERE id = 't1'")), 1);
}

TEST_F(LocalDeletePurgeServiceTest, ProjectPurgeForgetsEveryLevelAndLeavesSnippetsAlone)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Work"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("One"));
    addTask(QStringLiteral("t2"), QStringLiteral("p1"), QStringLiteral("Empty"));
    addPromptWithFile(QStringLiteral("d1"), QStringLiteral("t1"));
    addSnippet(QStringLiteral("s1"), QStringLiteral("Keep"), QStringLiteral("me"));
    addSyncRows(SyncEntityType::project, QStringLiteral("p1"));
    addSyncRows(SyncEntityType::conversation, QStringLiteral("t1"));
    addSyncRows(SyncEntityType::dialog, QStringLiteral("d1"));
    addSyncRows(SyncEntityType::snippet, QStringLiteral("s1"));

    // This method covers both stages: after one await the rows and the file are gone.
    await(purge->purgeConfirmedProjectSubtree(QStringLiteral("p1")));

    EXPECT_FALSE(stored(QStringLiteral("d1")));
    // Filtered by id, as the library also holds its default project.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM projects WHERE id = 'p1'")), 0);
    // t2 had no prompts; an empty task is removed along with the filled one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conversations")), 0);
    EXPECT_EQ(syncRows(SyncEntityType::project, QStringLiteral("p1")), 0);
    EXPECT_EQ(syncRows(SyncEntityType::conversation, QStringLiteral("t1")), 0);
    EXPECT_EQ(syncRows(SyncEntityType::dialog, QStringLiteral("d1")), 0);
    // Both sync rows of the snippet are still there, because a snippet does not belong to a
    // project.
    EXPECT_EQ(syncRows(SyncEntityType::snippet, QStringLiteral("s1")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM snippets")), 1);
}

TEST_F(LocalDeletePurgeServiceTest, AFailedPurgeRollsBackAndKeepsEveryFile)
{
    addTask(QStringLiteral("t1"), QStringLiteral("project_no_project"), QStringLiteral("One"));
    addPromptWithFile(QStringLiteral("d1"), QStringLiteral("t1"));
    addPromptWithFile(QStringLiteral("d2"), QStringLiteral("t1"));
    addSyncRows(SyncEntityType::dialog, QStringLiteral("d1"));
    // The task's own row refuses to go, after its prompts were already deleted.
    exec(QStringLiteral("CREATE TEMP TRIGGER refuse_task_delete BEFORE DELETE ON conversations "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    // The trigger makes SQLite abort the delete of the task row. The error has to reach the
    // caller, and the purge must not go on to the file stage.
    EXPECT_THROW(await(purge->purgeConfirmedConversationSubtree(QStringLiteral("t1"))), std::exception);

    EXPECT_TRUE(stored(QStringLiteral("d1")));
    EXPECT_TRUE(stored(QStringLiteral("d2")));
    // The prompts were deleted before the task row failed, so finding both again shows that the
    // whole transaction was undone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM attachments")), 2);
    // The outbox row and the metadata row are back as well.
    EXPECT_EQ(syncRows(SyncEntityType::dialog, QStringLiteral("d1")), 2);
}

TEST_F(LocalDeletePurgeServiceTest, AFileThatIsMissingOrRefusedDoesNotStopTheOthers)
{
    addTask(QStringLiteral("t1"), QStringLiteral("project_no_project"), QStringLiteral("One"));
    addPromptWithFile(QStringLiteral("d1"), QStringLiteral("t1"));
    addPromptWithFile(QStringLiteral("d2"), QStringLiteral("t1"));
    addPromptWithFile(QStringLiteral("d3"), QStringLiteral("t1"));
    // Three different cases in one purge: the file of d1 is already gone, the path of d2 is
    // refused, and d3 is an ordinary file.
    QFile::remove(root + QStringLiteral("/attachments/a-d1"));
    // A stored path that leaves the attachments folder is refused by the store.
    writeFile(dir.filePath(QStringLiteral("outside.txt")));
    // Seen from the library folder, '../outside.txt' is the file just written next to it, so a
    // store that followed the path would find something to delete.
    exec(QStringLiteral("UPDATE attachments SET storage_path = '../outside.txt' WHERE id = 'a-d2'"), {},
         {QStringLiteral("attachments")});

    await(purge->purgeConfirmedConversationSubtree(QStringLiteral("t1")));

    // The file of d3 is deleted although the other two could not be.
    EXPECT_FALSE(stored(QStringLiteral("d3")));
    // The file outside the library is untouched.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("outside.txt"))));
    // The rows are gone in spite of the two failures: file cleanup comes after the commit and does
    // not undo it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs")), 0);
}

TEST_F(LocalDeletePurgeServiceTest, UnknownIdsPurgeNothing)
{
    addTask(QStringLiteral("t1"), QStringLiteral("project_no_project"), QStringLiteral("One"));
    addPromptWithFile(QStringLiteral("d1"), QStringLiteral("t1"));
    const LocalDeletePurgeResult result = await(db->transaction([](SqlConnection& c) {
        // An id without a row is no error at any of the three levels; each purge returns a result
        // that can be merged as usual.
        return LocalDeletePurgeService::purgeConfirmedDialogInCurrentTransaction(c, QStringLiteral("nope"))
            .merge(LocalDeletePurgeService::purgeConfirmedConversationSubtreeInCurrentTransaction(c, QStringLiteral("nope")))
            .merge(LocalDeletePurgeService::purgeConfirmedProjectSubtreeInCurrentTransaction(c, QStringLiteral("nope")));
    }));
    EXPECT_FALSE(result.hasAttachmentCleanup());
    // One prompt plus one task, as before the purge.
    EXPECT_EQ(count(QStringLiteral("SELECT (SELECT COUNT(*) FROM dialogs) + (SELECT COUNT(*) FROM conversations) AS n")), 2);
    EXPECT_TRUE(stored(QStringLiteral("d1")));
}

TEST(LocalDeletePurgeResult, MergeAppendsTheOtherPathsAndLeavesBothInputs)
{
    const LocalDeletePurgeResult a(QMap<QString, QStringList>{{QStringLiteral("d1"), {QStringLiteral("x")}}});
    const LocalDeletePurgeResult b(QMap<QString, QStringList>{{QStringLiteral("d1"), {QStringLiteral("y")}},
                                                              {QStringLiteral("d2"), {QStringLiteral("z")}}});
    const LocalDeletePurgeResult merged = a.merge(b);
    // Both inputs have an entry for d1, so the lists are joined with this result's paths first: x,
    // then y. For d2 only the other result has a path.
    EXPECT_EQ(merged.attachmentPathsByDialogId().value(QStringLiteral("d1")), (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(merged.attachmentPathsByDialogId().value(QStringLiteral("d2")), QStringList{QStringLiteral("z")});
    // The inputs are compared with their first state, since callers may go on using them after a
    // merge.
    EXPECT_EQ(a.attachmentPathsByDialogId().value(QStringLiteral("d1")), QStringList{QStringLiteral("x")});
    EXPECT_EQ(b.attachmentPathsByDialogId().size(), 2);

    const LocalDeletePurgeResult noFiles(QMap<QString, QStringList>{{QStringLiteral("d3"), {}}});
    // A prompt without paths gives the cleanup nothing to do, even though the map itself has an
    // entry.
    EXPECT_FALSE(noFiles.hasAttachmentCleanup());
    // After a merge the empty entry no longer counts: the outcome equals a result that was never
    // filled.
    EXPECT_EQ(noFiles.merge(LocalDeletePurgeResult()), LocalDeletePurgeResult());
}
