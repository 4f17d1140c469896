// The conflict fork over a real library: a task in a pack with a pinned
// member, its prompts (one waiting for its delete), their versions and tag
// links, and unsent rows on all of them, copied inside one transaction.
#include "application/services/sync_conflict_fork_service.h"

#include "core/utils/json.h"
#include "infrastructure/repositories/library_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace corvane;
using namespace corvane::testing;

namespace {

using T = SyncEntityType;

// Each test starts from the same library: t0 heads the pack, t1 is the task in conflict, and t1,
// its two prompts and one prompt version hold four unsent rows. A test builds a request, changes
// the fields it cares about, runs it through fork and then reads the tables and the outbox. The
// counts expected below (two tasks, four rows) come from this setup, so a change here moves them.
class ForkTest : public LibraryTest {
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        addProject(QStringLiteral("p1"), QStringLiteral("Old work"));
        // t1 lives in this project. With the project archived, its copy has to land in
        // project_no_project instead, which the first test checks.
        exec(QStringLiteral("UPDATE projects SET archived_at = 5 WHERE id = 'p1'"), {}, {QStringLiteral("projects")});
        // t0 heads the pack and is pinned; t1 is an earlier copy in it.
        addTask(QStringLiteral("t0"), QStringLiteral("project_no_project"), QStringLiteral("Head"));
        exec(QStringLiteral("UPDATE conversations SET pinned = 1 WHERE id = 't0'"), {}, {QStringLiteral("conversations")});
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), std::nullopt, 7, QStringLiteral("notes"));
        // t1 was added without a title and its derived title is only spaces, so neither can name
        // the copy and the fallback title is used. The group id makes t1 a member of t0's pack
        // before any fork runs.
        exec(QStringLiteral("UPDATE conversations SET conflict_group_id = 't0', derived_title = '  ', priority = 4 "
                            "WHERE id = 't1'"),
             {}, {QStringLiteral("conversations")});
        addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("my local text"), 0);
        addVersion(QStringLiteral("d1"), 1, QStringLiteral("first"));
        addVersion(QStringLiteral("d1"), 2, QStringLiteral("second"));
        tagDialog(QStringLiteral("d1"), QStringLiteral("review"));
        addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("going away"), 1);
        // The server version last seen is 5, one below the 6 that request() reports, so the remote
        // side is ahead. The first element spells out std::pair because the braced ones after it
        // take their type from it.
        for (const auto& [type, id] : {std::pair{T::conversation, "t1"}, {T::dialog, "d1"}, {T::dialog, "d2"}}) {
            setKnownVersion(type, QString::fromLatin1(id), 5, QStringLiteral("acct"));
        }
        addRow(T::conversation, QStringLiteral("t1"), QStringLiteral("update"));
        addRow(T::dialog, QStringLiteral("d1"), QStringLiteral("update"));
        // This row is keyed by the version's id, not by d1, so a cleanup that matched only task
        // and prompt ids would leave it behind.
        addRow(T::dialogVersion, QStringLiteral("d1-v2"), QStringLiteral("createDialogVersion"));
        // d2 is marked as going away twice, by this queued delete and by the flag set next. It
        // stays in dialogs all the same, so the fork has to leave it out of the copy itself.
        addRow(T::dialog, QStringLiteral("d2"), QStringLiteral("deleteEntity"));
        setPendingDelete(T::dialog, QStringLiteral("d2"), true);
    }

    // Queues one unsent row for an entity and marks the entity dirty. The mutation id is built
    // from the entity id alone ("row-t1"), so each entity can be given one row per test.
    void addRow(T type, const QString& id, const QString& operation)
    {
        exec(QStringLiteral("INSERT INTO pending_mutations (client_mutation_id, account_id, entity_type, entity_id, "
                            "operation, changed_fields_json, base_row_version, local_enqueue_seq, created_at, "
                            "updated_at) VALUES (?, 'acct', ?, ?, ?, '{}', 5, ?, 1, 1)"),
             {QStringLiteral("row-") + id, toName(type), id, operation, 1000 + ++seq}, {QStringLiteral("pending_mutations")});
        // The upsert changes only the dirty flag of a row that is already there, so the version 5
        // and the account set by setKnownVersion survive. For d1-v2, which was given no known
        // version, it inserts a new row.
        exec(QStringLiteral("INSERT INTO entity_sync_meta (entity_type, entity_id, dirty, updated_at) VALUES (?, ?, 1, 1) "
                            "ON CONFLICT (entity_type, entity_id) DO UPDATE SET dirty = 1"),
             {toName(type), id}, {QStringLiteral("entity_sync_meta")});
    }

    // The conflict most tests start from: t1 was deleted remotely while it had local work. Passing
    // another remoteRowVersion makes it a different conflict. The spaces around the device name
    // are deliberate, as the copy must store it trimmed.
    SyncConflictForkRequest request(qint64 remoteRowVersion = 6)
    {
        return {.accountId = QStringLiteral("acct"),
                .cleanupScope = SyncConflictForkCleanupScope::conversationSubtree,
                .conflictKind = QStringLiteral("remote_deleted_conversation"),
                .conflictReason = QStringLiteral("remote_deleted_conversation"),
                .entityId = QStringLiteral("t1"),
                .entityType = T::conversation,
                .remoteCommitId = 41,
                .remoteRowVersion = remoteRowVersion,
                .sourceDeviceId = QStringLiteral("device-laptop"),
                .sourceDeviceName = QStringLiteral("  Ada's laptop  ")};
    }

    // Runs the fork inside a transaction of its own, since the service expects one to be open
    // already. It gives the id of the copied task, or nullopt when there was nothing to copy. An
    // exception thrown by the service rolls the transaction back and comes out of await, which the
    // last test relies on.
    std::optional<QString> fork(const SyncConflictForkRequest& r)
    {
        const WriteContext writes = context();
        return await(db->transaction([writes, r](SqlConnection& c) {
            return SyncConflictForkService::forkConflictedEntityInCurrentTransaction(c, writes, r);
        }));
    }

    std::vector<SqlRow> select(const QString& sql, const SqlArgs& args = {})
    {
        return await(db->execute([sql, args](SqlConnection& c) { return c.select(sql, args); }));
    }

    // Raised before each use, so the setup's rows get the sequence numbers 1001 to 1004 in the
    // order they were added. gtest builds a new fixture object for each test, so it starts again
    // at 0.
    int seq = 0;
};

TEST_F(ForkTest, CopiesTheTaskWithItsLivePromptsAndQueuesTheCopyBehindItsCreate)
{
    const std::optional<QString> copyId = fork(request());
    ASSERT_TRUE(copyId.has_value());

    const Conversation copy = *await(db->execute([id = *copyId](SqlConnection& c) {
        return c.selectFirstRow<Conversation>(QStringLiteral("SELECT * FROM conversations WHERE id = ?"), {id});
    }));
    EXPECT_EQ(copy.projectId, QStringLiteral("project_no_project")) << "its project is archived";
    EXPECT_TRUE(copy.pinned) << "the pack's head is pinned";
    // The group is the pack's head while the origin, checked next, is the task copied from. For a
    // copy of t1 these differ: t0 and t1.
    EXPECT_EQ(copy.conflictGroupId, QStringLiteral("t0")) << "a copy of a copy joins the same pack";
    EXPECT_EQ(copy.conflictOriginConversationId, QStringLiteral("t1"));
    EXPECT_EQ(copy.conflictSourceDeviceId, QStringLiteral("device-laptop"));
    EXPECT_EQ(copy.conflictSourceDeviceName, QStringLiteral("Ada's laptop"));
    EXPECT_EQ(copy.conflictCreatedAt, 1'000'000);
    EXPECT_EQ(copy.conflictReason, QStringLiteral("remote_deleted_conversation"));
    EXPECT_EQ(copy.taskNotes, QStringLiteral("notes"));
    EXPECT_EQ(copy.priority, 4);
    EXPECT_EQ(copy.dialogCount, 1) << "the prompt being deleted is not copied";

    const std::vector<Dialog> dialogs = await(db->execute([id = *copyId](SqlConnection& c) {
        return c.selectRows<Dialog>(QStringLiteral("SELECT * FROM dialogs WHERE conversation_id = ?"), {id});
    }));
    ASSERT_EQ(dialogs.size(), 1u);
    // The copied prompt gets a new id, so it is found through its task and then used to look up
    // its versions, tags and search entry.
    const QString dialogId = dialogs[0].id;
    EXPECT_EQ(dialogs[0].draftText, QStringLiteral("my local text"));
    const std::vector<SqlRow> versions = select(
        QStringLiteral("SELECT text FROM dialog_versions WHERE dialog_id = ? ORDER BY version_number"), {dialogId});
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[1].text(QStringLiteral("text")), QStringLiteral("second"));
    EXPECT_EQ(select(QStringLiteral("SELECT tag_id FROM dialog_tags WHERE dialog_id = ?"), {dialogId}).size(), 1u);
    EXPECT_EQ(select(QStringLiteral("SELECT dialog_id FROM dialog_fts WHERE dialog_id = ?"), {dialogId}).size(), 1u)
        << "the copy's prompt is searchable";

    // Only the two creates are left: every unsent row of the task, its
    // prompts and their versions is dropped; the copy's versions and tag
    // links are not sent.
    const std::vector<PendingMutation> rows = outbox();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].entityId, *copyId);
    EXPECT_EQ(rows[0].operation, PendingMutationOperation::create);
    EXPECT_EQ(rows[0].dependencyMutationId, std::nullopt);
    EXPECT_EQ(rows[0].deviceId, QStringLiteral("device-laptop"));
    // Parsed into ordered JSON because the order of the keys is checked too: projectId comes first
    // and conflictReason last.
    const OrderedJson fields = parseJson(rows[0].changedFieldsJson);
    EXPECT_EQ(fields["title"], "Untitled conversation") << "no title and a blank derived title";
    EXPECT_EQ(fields["conflictSourceDeviceName"], "Ada's laptop");
    EXPECT_EQ(fields.begin().key(), "projectId");
    EXPECT_EQ((--fields.end()).key(), "conflictReason");
    EXPECT_EQ(rows[1].entityId, dialogId);
    // The prompt's create names the task's create as its dependency and stays blocked, so the
    // prompt is not sent before the task it belongs to.
    EXPECT_EQ(rows[1].dependencyMutationId, rows[0].clientMutationId);
    EXPECT_EQ(rows[1].status, PendingMutationStatus::blocked);
    EXPECT_EQ(parseJson(rows[1].changedFieldsJson)["conversationId"], toJsonString(*copyId));
    for (const auto& [type, id] : {std::pair{T::conversation, "t1"}, {T::dialog, "d1"}, {T::dialog, "d2"}}) {
        const EntitySyncMeta row = *meta(type, QString::fromLatin1(id));
        EXPECT_FALSE(row.dirty) << id;
        EXPECT_FALSE(row.pendingDelete) << id;
        // Cleanup clears the dirty and pending delete flags but keeps the known version at 5. It
        // is not raised to the conflict's 6.
        EXPECT_EQ(row.lastKnownServerRowVersion, 5) << id;
        EXPECT_EQ(row.accountId, QStringLiteral("acct")) << id;
    }

    const std::vector<SqlRow> jobs = select(QStringLiteral("SELECT * FROM conflict_fork_jobs"));
    ASSERT_EQ(jobs.size(), 1u);
    // The key joins account, task, device, remote row version and the conflict's text. Kind and
    // reason are the same string in this request, so this check cannot tell which of them is used.
    EXPECT_EQ(jobs[0].text(QStringLiteral("dedupe_key")),
              QStringLiteral("acct:t1:device-laptop:row-6:remote_deleted_conversation"));
    EXPECT_EQ(jobs[0].text(QStringLiteral("status")), QStringLiteral("completed"));
    EXPECT_EQ(jobs[0].text(QStringLiteral("forked_conversation_id")), *copyId);
    EXPECT_EQ(jobs[0].integer(QStringLiteral("remote_commit_id")), 41);
}

TEST_F(ForkTest, TheSameConflictCopiesOnceAndANewerOneJoinsThePack)
{
    const std::optional<QString> first = fork(request());
    ASSERT_TRUE(first.has_value());
    // The second call has the same key as the completed job, so it returns that job's copy. The
    // counts below show that no task or outbox row was added.
    EXPECT_EQ(fork(request()), first) << "met again, the conflict returns its copy";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conversations WHERE conflict_origin_conversation_id = 't1'")), 1);
    EXPECT_EQ(outbox().size(), 2u);

    // Version 7 changes the key, so this is a new conflict. t1 is still in the library after the
    // first fork and can be copied again.
    const std::optional<QString> second = fork(request(7));
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second, first);
    // The three are t1 and its two copies. t0 heads the pack but does not carry the group id
    // itself.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conversations WHERE conflict_group_id = 't0'")), 3);
}

// A task and its prompts count their row versions apart: the prompt's
// conflict at version 6 and then the task's own at version 6 are two
// conflicts, and the second copies the task's later work too.
TEST_F(ForkTest, APromptsConflictAndItsTasksAtTheSameVersionAreCopiedApart)
{
    SyncConflictForkRequest prompt = request();
    prompt.entityType = T::dialog;
    prompt.entityId = QStringLiteral("d1");
    prompt.cleanupScope = SyncConflictForkCleanupScope::dialogOnly;
    prompt.conflictKind = prompt.conflictReason = QStringLiteral("stale_row_version");
    const std::optional<QString> first = fork(prompt);
    ASSERT_TRUE(first.has_value());

    SyncConflictForkRequest task = request();
    // Account, task, device, version 6 and reason now all match the prompt's conflict; only the
    // entity and the cleanup scope differ. If the job were looked up by the shared parts alone,
    // this fork would return the first copy and t1's unsent row would stay queued.
    task.cleanupScope = SyncConflictForkCleanupScope::conversationOnly;
    task.conflictKind = task.conflictReason = QStringLiteral("stale_row_version");
    const std::optional<QString> second = fork(task);
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(second, first);
    for (const PendingMutation& row : outbox()) {
        EXPECT_NE(row.entityId, QStringLiteral("t1")) << "the task's own rows went into its copy";
    }
    EXPECT_EQ(fork(prompt), first) << "met again, the prompt's conflict still returns its copy";
}

TEST_F(ForkTest, NothingToCopyWritesNothingButAKnownTasksJob)
{
    // A prompt missing here whose snapshot names no task: no id, no job.
    SyncConflictForkRequest orphan = request();
    orphan.entityType = T::dialog;
    orphan.entityId = QStringLiteral("gone");
    orphan.cleanupScope = SyncConflictForkCleanupScope::dialogOnly;
    EXPECT_EQ(fork(orphan), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conflict_fork_jobs")), 0);

    // Named, but missing here too: the job waits; the task's arrival lets a
    // later attempt complete it.
    orphan.fallbackConversationId = QStringLiteral("t9");
    // Nothing is copied, yet the call returns normally, so its transaction commits and the pending
    // job is kept for the next attempt.
    EXPECT_EQ(fork(orphan), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conflict_fork_jobs WHERE status = 'pending'")), 1);
    addTask(QStringLiteral("t9"), QStringLiteral("project_no_project"), QStringLiteral("Arrived"));
    // The same request again: a pending job does not count as done, so the fork is tried once more
    // and now finds t9.
    EXPECT_TRUE(fork(orphan).has_value());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conflict_fork_jobs WHERE status = 'completed'")), 1);
    // Four rows from the setup plus one create for the copy of t9. t9 has no prompts, so no second
    // create is queued.
    EXPECT_EQ(outbox().size(), 5u) << "the four rows of t1 are untouched; the copy's create is added";
}

TEST_F(ForkTest, ADialogOnlyCleanupWithoutADialogRollsTheWholeForkBack)
{
    SyncConflictForkRequest bad = request();
    // The request still names the task t1, so there is no prompt for this scope to clean up.
    bad.cleanupScope = SyncConflictForkCleanupScope::dialogOnly;
    EXPECT_THROW(fork(bad), std::invalid_argument);
    // Only t0 and t1 remain. Together with the job and outbox counts below, this shows that the
    // throw left no copy, no job and no dropped row behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conversations")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conflict_fork_jobs")), 0);
    EXPECT_EQ(outbox().size(), 4u);
}

}  // namespace
