// The snapshot applier over a real library: one project, task, prompt and
// snippet known to the server at row version 5, and the local state each
// rule meets (unsent rows, pending deletes, dirty prompts) written around it.
#include "application/services/canonical_sync_snapshot_applier.h"

#include "infrastructure/database/sql_value.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/library_fixture.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "infrastructure/repositories/sync/conflict_staging_repository.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Stands for the device under test: apply() passes it as the pulling device, from() can make it
// the origin of a change, and copiesOf() expects it as the source device of a copy.
const QString kSelf = QStringLiteral("device-self");

OrderedJson json(const char* text)
{
    return parseJson(QByteArray(text));
}

// Every filled-in snapshot differs from what seed() writes, so a check can tell which side won:
// "Remote" against "Local", "remote text" against "local text", "Work renamed" against "Work". The
// parents p1 and t1 match the seeded rows, so a task or prompt lands under a parent that exists.
// Types outside the four, such as tag, get an empty object.
OrderedJson snapshotOf(SyncEntityType type)
{
    switch (type) {
    case SyncEntityType::project:
        return json(R"({"name":"Work renamed","createdAt":1,"updatedAt":2})");
    case SyncEntityType::conversation:
        return json(R"({"title":"Remote","projectId":"p1","taskNotes":null,"status":"OPEN","pinned":false,)"
                    R"("priority":2,"createdAt":1,"updatedAt":2})");
    case SyncEntityType::dialog:
        return json(R"({"conversationId":"t1","draftText":"remote text","status":"OPEN","sortOrder":0,)"
                    R"("createdAt":1,"updatedAt":2})");
    case SyncEntityType::snippet:
        return json(R"({"title":"Snip","content":"remote","includeInNewPrompts":false,"createdAt":1,"updatedAt":2})");
    default:
        return OrderedJson::object();
    }
}

// The empty optional is the deletion time, and its absence is what makes a change live. With the
// seeded version of 5, a rowVersion of 5 gives a stale change and 6 a newer one.
SyncPullChange live(SyncEntityType type, const QString& id, qint64 rowVersion)
{
    return SyncPullChange::make(100, type, id, QStringLiteral("update"), rowVersion, std::nullopt, snapshotOf(type));
}

// The opposite of live(): a deletion time of 50 is set, and the snapshot carries nothing but the
// id, so a rule for deletions cannot lean on other fields of the entity.
SyncPullChange deletion(SyncEntityType type, const QString& id, qint64 rowVersion)
{
    return SyncPullChange::make(100, type, id, QStringLiteral("deleteEntity"), rowVersion, 50,
                                {{"id", toJsonString(id)}});
}

// Works on its own copy of the change and returns it, so calls nest inside the case table:
// from(live(...), kSelf) is this device's own commit coming back in the feed.
SyncPullChange from(SyncPullChange change, const QString& device)
{
    change.originClientDeviceId = device;
    return change;
}

class ApplierTest : public LibraryTest {
protected:
    // The base fixture goes first because seed() dereferences db and writes through it.
    void SetUp() override
    {
        LibraryTest::SetUp();
        seed();
    }

    // A fresh library with the four entities, for each case of a table.
    void reopen()
    {
        // The old database is closed before its owner is replaced. The purge service and the
        // applier were built from it, so nothing may be applied between here and the end of
        // seed(), which builds both anew.
        db->close();
        // The counter goes up before it is used, giving library-1.sqlite, library-2.sqlite and so
        // on. A new file per case means that no row, metadata or outbox entry of the previous case
        // can affect the next.
        db = std::make_unique<AppDatabase>(dir.filePath(QStringLiteral("library-%1.sqlite").arg(++libraries)));
        await(db->ready());
        seed();
    }

    void seed()
    {
        // The callback receives the paths of stored files to remove and ignores them; these tests
        // look at rows alone. The purge service is made before the applier, which takes a
        // reference to it.
        purge = std::make_unique<LocalDeletePurgeService>(*db, [](QStringList) -> QCoro::Task<> { co_return; });
        applier = std::make_unique<CanonicalSyncSnapshotApplier>(*db, *purge, ids, clock);
        // Parents are written before children: the task names p1 and the prompt names t1, so
        // another order would refer to rows that are not there yet.
        addProject(QStringLiteral("p1"), QStringLiteral("Work"));
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Local"));
        addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("local text"));
        addSnippet(QStringLiteral("s1"), QStringLiteral("Snip"), QStringLiteral("local"));
        // The account has to be the one apply() passes. Version 5 is the reference point of the
        // whole table: changes at 6 are newer, and outbox rows carry 5 as their base version.
        setKnownVersion(SyncEntityType::project, QStringLiteral("p1"), 5, QStringLiteral("acct"));
        setKnownVersion(SyncEntityType::conversation, QStringLiteral("t1"), 5, QStringLiteral("acct"));
        setKnownVersion(SyncEntityType::dialog, QStringLiteral("d1"), 5, QStringLiteral("acct"));
        setKnownVersion(SyncEntityType::snippet, QStringLiteral("s1"), 5, QStringLiteral("acct"));
    }

    // Takes the change by value and moves it into the request, so the caller's own object stays
    // whole; later checks compare against its snapshot or raise its version and apply it again. An
    // exception from the applier comes out through await(), which the refused snapshot test relies
    // on.
    SyncPullApplyDisposition apply(SyncPullChange change)
    {
        return await(applier->applyChange(
                         {.accountId = QStringLiteral("acct"), .change = std::move(change), .deviceId = kSelf}))
            .disposition;
    }

    // An outbox row of the entity, `attempts` push attempts old; marks it dirty.
    QString addOutbox(SyncEntityType type, const QString& id, const QString& operation, int attempts = 0)
    {
        // The running number keeps ids unique when one entity gets several rows: two edits of t1
        // in a fresh fixture become m-t1-1 and m-t1-2. It is not reset by reopen(), which does no
        // harm as the ids need only differ.
        const QString mutationId = QStringLiteral("m-%1-%2").arg(id).arg(++outboxRows);
        // The enqueue number is 1000 plus the running number, so rows keep the order in which they
        // were added. The attempt count is what separates a row that may have reached the server
        // (1 or more) from one that was not sent (0), and several rules below turn on it. The
        // changed field is the title "Mine" for every entity type.
        exec(QStringLiteral("INSERT INTO pending_mutations (client_mutation_id, account_id, entity_type, entity_id, "
                            "operation, changed_fields_json, base_row_version, local_enqueue_seq, attempt_count, "
                            "created_at, updated_at) VALUES (?, 'acct', ?, ?, ?, '{\"title\":\"Mine\"}', 5, ?, ?, 1, 1)"),
             {mutationId, toName(type), id, operation, 1000 + outboxRows, attempts}, {QStringLiteral("pending_mutations")});
        markDirty(type, id);
        return mutationId;
    }
    // An UPDATE alone: an entity without a metadata row stays without one. The task "gone" in the
    // table depends on this, since its outbox row is added with no metadata beside it.
    void markDirty(SyncEntityType type, const QString& id)
    {
        exec(QStringLiteral("UPDATE entity_sync_meta SET dirty = 1 WHERE entity_type = ? AND entity_id = ?"),
             {toName(type), id}, {QStringLiteral("entity_sync_meta")});
    }
    // A delete made here and not sent yet is an outbox row with no attempts plus the
    // pending-delete mark. The entity's own row stays in its table, which is why a title can still
    // be read after this call.
    void deleteHere(SyncEntityType type, const QString& id)
    {
        addOutbox(type, id, QStringLiteral("deleteEntity"));
        setPendingDelete(type, id, true);
    }

    qint64 rows(const QString& table, const QString& id)
    {
        // A table name cannot be bound as an SQL parameter, so it is put into the text, while the
        // id is bound. Callers pass fixed table names.
        return count(QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE id = ?").arg(table), {id});
    }
    std::optional<QString> title(const QString& taskId)
    {
        // The result is dereferenced without a check, so the task must exist; use rows() to ask
        // whether it does.
        return await(db->execute([taskId](SqlConnection& c) { return ConversationRepository::getById(c, taskId); }))
            ->title;
    }
    // Conflict copies made of the task for that reason, each with its source device.
    qint64 copiesOf(const QString& taskId, const QString& reason)
    {
        // The source device must be this one even when the change came from elsewhere, because a
        // copy holds this device's side of the conflict. The reason separates a copy made for a
        // remote deletion from one made for a stale row version.
        return count(QStringLiteral("SELECT COUNT(*) AS n FROM conversations WHERE conflict_origin_conversation_id = ? "
                                    "AND conflict_reason = ? AND conflict_source_device_id = ?"),
                     {taskId, reason, kSelf});
    }
    std::vector<ConflictStagingEntry> staged()
    {
        return await(db->execute([](SqlConnection& c) { return ConflictStagingRepository::listUnresolvedConflicts(c); }));
    }

    // Members are destroyed in reverse order, so the applier goes before the purge service it was
    // built with, and both go before the database held by the base fixture.
    std::unique_ptr<LocalDeletePurgeService> purge;
    std::unique_ptr<CanonicalSyncSnapshotApplier> applier;
    int libraries = 0;
    int outboxRows = 0;
};

// One row of the table. setUp writes the local state, change is then applied, and check looks at
// the library afterwards. The two functions capture the fixture, so they act on whichever library
// is open when they run, not the one open when the table was built.
struct RuleCase {
    const char* name;
    std::function<void()> setUp;
    SyncPullChange change;
    SyncPullApplyDisposition expected;
    std::function<void()> check;
};

}  // namespace

// Cases are grouped by what the change meets: unsupported types and plain versions first, then
// deletions, unsent local work, and last this device's own commits against those of another.
// Neighbouring cases often differ in one input, such as the attempt count or the origin, and that
// input decides the outcome.
TEST_F(ApplierTest, EachRuleDecidesOneChange)
{
    using D = SyncPullApplyDisposition;
    using T = SyncEntityType;
    const auto none = [] {};
    const auto nothingStagedOrQueued = [&] {
        EXPECT_TRUE(staged().empty());
        EXPECT_TRUE(outbox().empty());
    };
    SyncPullChange tag = live(T::tag, QStringLiteral("tag1"), 9);
    // A type name this client has no enum value for: the typed field is emptied and the raw name
    // kept. The snapshot is still that of a valid project, so the check on the projects table
    // shows that the name decides and not the shape of the data.
    SyncPullChange widget = live(T::project, QStringLiteral("w1"), 9);
    widget.entityType = std::nullopt;
    widget.entityTypeName = QStringLiteral("widget");
    SyncPullChange liveSaidDelete = live(T::conversation, QStringLiteral("t1"), 6);
    liveSaidDelete.operation = QStringLiteral("deleteEntity");
    // The value 9 lies outside the range and ends up as 3, not as the nearest bound 5, so
    // normalising here means falling back to a fixed value and not clamping.
    SyncPullChange badPriority = live(T::conversation, QStringLiteral("t1"), 6);
    badPriority.snapshot["priority"] = 9;

    const RuleCase cases[] = {
        {"a known type that is not applied is skipped", none, tag, D::skippedUnsupported,
         [&] {
             EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM tags")), 0);
             nothingStagedOrQueued();
         }},
        {"an unknown type name is skipped", none, widget, D::skippedUnsupported,
         [&] { EXPECT_EQ(rows(QStringLiteral("projects"), QStringLiteral("w1")), 0); }},
        {"a change at the stored row version is stale", none, live(T::conversation, QStringLiteral("t1"), 5),
         D::skippedStale, [&] { EXPECT_EQ(title(QStringLiteral("t1")), QStringLiteral("Local")); }},
        {"a newer change is written with clean metadata and no outbox row", none,
         live(T::conversation, QStringLiteral("t1"), 6), D::applied,
         [&] {
             EXPECT_EQ(title(QStringLiteral("t1")), QStringLiteral("Remote"));
             // The dereference relies on the metadata row being there, as seed() wrote it. A
             // pulled change must raise the known version from 5 to 6 without marking the task
             // dirty, or it would look like a local edit waiting to be sent.
             const EntitySyncMeta row = *meta(T::conversation, QStringLiteral("t1"));
             EXPECT_EQ(row.lastKnownServerRowVersion, 6);
             EXPECT_FALSE(row.dirty);
             EXPECT_EQ(row.accountId, QStringLiteral("acct"));
             nothingStagedOrQueued();
         }},
        {"without a deletion time a change is live whatever its operation says", none, liveSaidDelete, D::applied,
         [&] { EXPECT_EQ(title(QStringLiteral("t1")), QStringLiteral("Remote")); }},
        {"a priority outside 1-5 is stored normalised", none, badPriority, D::applied,
         [&] {
             EXPECT_EQ(count(QStringLiteral("SELECT priority AS n FROM conversations WHERE id = 't1'")), 3);
         }},
        {"a deletion confirming one made here purges over a newer stored version",
         [&] {
             // By version alone the deletion at 7 would be stale against the stored 9. The pending
             // delete made here takes precedence, since both sides already agree that the task
             // should go.
             setKnownVersion(T::conversation, QStringLiteral("t1"), 9, QStringLiteral("acct"));
             deleteHere(T::conversation, QStringLiteral("t1"));
         },
         deletion(T::conversation, QStringLiteral("t1"), 7), D::applied,
         [&] {
             // The purge covers the task, its prompt d1, the task's metadata and the queued
             // deleteEntity row. A row left in the outbox would send a deletion the server already
             // has.
             EXPECT_EQ(rows(QStringLiteral("conversations"), QStringLiteral("t1")), 0);
             EXPECT_EQ(rows(QStringLiteral("dialogs"), QStringLiteral("d1")), 0);
             EXPECT_EQ(meta(T::conversation, QStringLiteral("t1")), std::nullopt);
             nothingStagedOrQueued();
         }},
        {"a deletion of a prompt already gone here changes nothing and leaves no metadata", none,
         deletion(T::dialog, QStringLiteral("gone"), 3), D::skippedStale,
         [&] { EXPECT_EQ(meta(T::dialog, QStringLiteral("gone")), std::nullopt); }},
        {"a deletion of a task already gone here clears its leftover bookkeeping",
         [&] { addOutbox(T::conversation, QStringLiteral("gone"), QStringLiteral("deleteEntity"), 1); },
         deletion(T::conversation, QStringLiteral("gone"), 4), D::skippedStale,
         [&] {
             // The disposition is skippedStale because there was no task to remove, yet the outbox
             // row of the earlier delete is still cleared. Skipped therefore does not mean that
             // the library was left untouched.
             EXPECT_EQ(meta(T::conversation, QStringLiteral("gone")), std::nullopt);
             nothingStagedOrQueued();
         }},
        {"a deletion of a snippet already gone here is skipped but keeps its row version", none,
         deletion(T::snippet, QStringLiteral("s-gone"), 4), D::skippedStale,
         [&] {
             // Snippets differ from tasks and prompts here: the deletion leaves a metadata row
             // with its version 4 and the pending-delete mark, although the snippet itself is not
             // in the library. The assertion guards the dereferences after it.
             const std::optional<EntitySyncMeta> row = meta(T::snippet, QStringLiteral("s-gone"));
             ASSERT_TRUE(row.has_value());
             EXPECT_EQ(row->lastKnownServerRowVersion, 4);
             EXPECT_TRUE(row->pendingDelete);
         }},
        {"a live change restores a task deleted here but not yet sent",
         [&] { deleteHere(T::conversation, QStringLiteral("t1")); },
         live(T::conversation, QStringLiteral("t1"), 6), D::applied,
         [&] {
             // The live change at version 6 beats the unsent delete: the mark is cleared and the
             // queued deleteEntity row dropped. If that row stayed, the next push would delete the
             // task that was just restored.
             EXPECT_EQ(title(QStringLiteral("t1")), QStringLiteral("Remote"));
             const EntitySyncMeta row = *meta(T::conversation, QStringLiteral("t1"));
             EXPECT_FALSE(row.pendingDelete);
             EXPECT_EQ(row.lastKnownServerRowVersion, 6);
             nothingStagedOrQueued();
         }},
        {"the server wins over an unsent project edit",
         [&] { addOutbox(T::project, QStringLiteral("p1"), QStringLiteral("update")); },
         live(T::project, QStringLiteral("p1"), 6), D::applied,
         [&] {
             // For projects the unsent edit is dropped with its outbox row, and nothing is staged
             // for the user. Compare the task and prompt cases further down, where unsent work is
             // kept in a copy.
             EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM projects WHERE name = 'Work renamed'")), 1);
             EXPECT_FALSE(meta(T::project, QStringLiteral("p1"))->dirty);
             nothingStagedOrQueued();
         }},
        {"a project deletion purges it with a dirty prompt inside",
         [&] { markDirty(T::dialog, QStringLiteral("d1")); },
         deletion(T::project, QStringLiteral("p1"), 6), D::applied,
         [&] {
             EXPECT_EQ(rows(QStringLiteral("projects"), QStringLiteral("p1")), 0);
             EXPECT_EQ(rows(QStringLiteral("conversations"), QStringLiteral("t1")), 0);
             EXPECT_EQ(rows(QStringLiteral("dialogs"), QStringLiteral("d1")), 0);
         }},
        {"a snippet deletion wins over unsent edits and leaves a pending-delete mark",
         [&] { addOutbox(T::snippet, QStringLiteral("s1"), QStringLiteral("update")); },
         deletion(T::snippet, QStringLiteral("s1"), 6), D::applied,
         [&] {
             // The row goes but the metadata stays, now at version 6 with the pending-delete mark,
             // the same end state as for a snippet that was already gone. The unsent edit leaves
             // neither an outbox row nor a staged conflict.
             EXPECT_EQ(rows(QStringLiteral("snippets"), QStringLiteral("s1")), 0);
             const EntitySyncMeta row = *meta(T::snippet, QStringLiteral("s1"));
             EXPECT_TRUE(row.pendingDelete);
             EXPECT_EQ(row.lastKnownServerRowVersion, 6);
             nothingStagedOrQueued();
         }},
        {"a task deletion with a dirty prompt inside keeps the task as a copy, then purges it",
         [&] { markDirty(T::dialog, QStringLiteral("d1")); },
         deletion(T::conversation, QStringLiteral("t1"), 6), D::applied,
         [&] {
             // With t1 and d1 both gone, the one prompt that still reads "local text" can only
             // belong to the copy. This shows that the copy is made before the purge; the other
             // way round, the dirty text would be lost.
             EXPECT_EQ(rows(QStringLiteral("conversations"), QStringLiteral("t1")), 0);
             EXPECT_EQ(rows(QStringLiteral("dialogs"), QStringLiteral("d1")), 0);
             EXPECT_EQ(copiesOf(QStringLiteral("t1"), QStringLiteral("remote_deleted_conversation")), 1);
             EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs WHERE draft_text = 'local text'")), 1);
             EXPECT_TRUE(staged().empty());
         }},
        {"this device's own commit while a sent row is out is no conflict",
         [&] { addOutbox(T::conversation, QStringLiteral("t1"), QStringLiteral("update"), 1); },
         from(live(T::conversation, QStringLiteral("t1"), 6), kSelf), D::skippedStale,
         [&] {
             // The sent row may be the very edit this commit answers, so nothing is overwritten or
             // staged. The row stays queued, and the title stays "Local" until that row is
             // settled.
             EXPECT_TRUE(staged().empty());
             EXPECT_EQ(outbox().size(), 1u);
             EXPECT_EQ(title(QStringLiteral("t1")), QStringLiteral("Local"));
         }},
        {"this device's own project edit does not drop a later unsent one",
         [&] {
             // The first row has been sent, the second has not. If the server simply won, as it
             // does over an unsent project edit, the second edit would vanish because of the echo
             // of the first, so both rows and the name "Work" must survive.
             addOutbox(T::project, QStringLiteral("p1"), QStringLiteral("update"), 1);
             addOutbox(T::project, QStringLiteral("p1"), QStringLiteral("update"), 0);
         },
         from(live(T::project, QStringLiteral("p1"), 6), kSelf), D::skippedStale,
         [&] {
             EXPECT_EQ(outbox().size(), 2u);
             EXPECT_EQ(rows(QStringLiteral("projects"), QStringLiteral("p1")), 1);
             EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM projects WHERE name = 'Work'")), 1);
         }},
        {"this device's own edit does not undo a delete made since",
         [&] {
             // The edit was sent and the delete came after it. A live change normally restores a
             // task deleted here, but this one is the echo of the older edit, so the mark and both
             // outbox rows stay.
             addOutbox(T::conversation, QStringLiteral("t1"), QStringLiteral("update"), 1);
             deleteHere(T::conversation, QStringLiteral("t1"));
         },
         from(live(T::conversation, QStringLiteral("t1"), 6), kSelf), D::skippedStale,
         [&] {
             EXPECT_EQ(outbox().size(), 2u);
             EXPECT_TRUE(meta(T::conversation, QStringLiteral("t1"))->pendingDelete);
         }},
        {"this device's commit with only unsent rows is still a conflict: the task is copied",
         [&] { addOutbox(T::conversation, QStringLiteral("t1"), QStringLiteral("update"), 0); },
         from(live(T::conversation, QStringLiteral("t1"), 6), kSelf), D::applied,
         [&] {
             // With an attempt count of 0 the queued edit cannot be what the server committed, so
             // the origin alone does not excuse the change. The local side goes into a copy and t1
             // takes the remote title.
             EXPECT_EQ(copiesOf(QStringLiteral("t1"), QStringLiteral("stale_row_version")), 1);
             EXPECT_EQ(title(QStringLiteral("t1")), QStringLiteral("Remote"));
             EXPECT_TRUE(staged().empty());
         }},
        {"another device's commit over a sent prompt edit copies its task",
         [&] { addOutbox(T::dialog, QStringLiteral("d1"), QStringLiteral("update"), 2); },
         from(live(T::dialog, QStringLiteral("d1"), 6), QStringLiteral("device-other")), D::applied,
         [&] {
             // Two attempts do not help here, as the commit is another device's. A conflict on a
             // prompt copies its whole task: "local text" is then found once, in the copy, and
             // "remote text" once, in d1.
             EXPECT_EQ(copiesOf(QStringLiteral("t1"), QStringLiteral("stale_row_version")), 1);
             EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs WHERE draft_text = 'local text'")), 1);
             EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs WHERE draft_text = 'remote text'")), 1);
             EXPECT_TRUE(staged().empty());
         }},
    };
    bool first = true;
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp() has already seeded a library for the first case, so a new one is opened from the
        // second case on.
        if (!first) {
            reopen();
        }
        first = false;
        c.setUp();
        EXPECT_EQ(apply(c.change), c.expected);
        c.check();
    }
}

TEST_F(ApplierTest, PromptWorkThatCannotBeCopiedIsStagedWithTheLocalSide)
{
    // Unsent work on a prompt whose row and task are both missing here: no
    // copy can be made, so the conflict waits for the user.
    setKnownVersion(SyncEntityType::dialog, QStringLiteral("d9"), 5, QStringLiteral("acct"));
    // Marks d9 dirty as well, which works because its metadata row was written just before. The id
    // is kept to compare with both the staged JSON and the metadata.
    const QString mutationId = addOutbox(SyncEntityType::dialog, QStringLiteral("d9"), QStringLiteral("update"));
    SyncPullChange change = live(SyncEntityType::dialog, QStringLiteral("d9"), 6);
    change.snapshot["conversationId"] = "t-missing";
    EXPECT_EQ(apply(change), SyncPullApplyDisposition::stagedConflict);

    EXPECT_EQ(rows(QStringLiteral("dialogs"), QStringLiteral("d9")), 0);
    ASSERT_EQ(outbox().size(), 1u);
    const std::vector<ConflictStagingEntry> entries = staged();
    ASSERT_EQ(entries.size(), 1u);
    const ConflictStagingEntry& entry = entries[0];
    // The id is built from the kind of conflict, the entity type and the entity id, with no
    // version or time in it. That is what lets a repeat of the same conflict find its entry again.
    EXPECT_EQ(entry.id, QStringLiteral("pull-staleWrite:dialog:d9"));
    EXPECT_EQ(entry.conflictKind, ConflictKind::staleWrite);
    EXPECT_EQ(entry.accountId, QStringLiteral("acct"));
    EXPECT_EQ(entry.remoteRowVersion, 6);
    EXPECT_EQ(parseJson(entry.remoteSnapshotJson), change.snapshot);
    const OrderedJson local = parseJson(*entry.localSnapshotJson);
    // The JSON type keeps keys in the order they were inserted, so this checks that the marker is
    // written first, not merely that it is present.
    EXPECT_EQ(local.begin().key(), "autoForkFallbackRepair");
    EXPECT_EQ(local["autoForkFallbackRepair"], true);
    // There is no prompt row to record, so the entity is null; the local side consists of the
    // metadata as it was and the one queued mutation.
    EXPECT_TRUE(local["entity"].is_null());
    EXPECT_EQ(local["metadata"]["lastKnownServerRowVersion"], 5);
    ASSERT_EQ(local["pendingMutations"].size(), 1u);
    EXPECT_EQ(local["pendingMutations"][0]["clientMutationId"], toJsonString(mutationId));
    EXPECT_EQ(local["pendingMutations"][0]["changedFields"]["title"], "Mine");

    // The new variable hides the method of the same name already inside its own initialiser, hence
    // the explicit this.
    const EntitySyncMeta meta = *this->meta(SyncEntityType::dialog, QStringLiteral("d9"));
    // The known version stays at 5 although a change at 6 was seen: staging does not count as
    // taking the change over. The prompt stays dirty and keeps its link to the queued mutation.
    EXPECT_EQ(meta.lastKnownServerRowVersion, 5);
    EXPECT_TRUE(meta.dirty);
    EXPECT_EQ(meta.lastConflictCode, QStringLiteral("remote_change_while_local_dirty"));
    EXPECT_EQ(meta.lastQueuedMutationId, mutationId);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM conflict_fork_jobs WHERE status = 'pending' "
                                   "AND original_conversation_id = 't-missing'")),
              1)
        << "the job waits for the task";

    // The same conflict pulled again keeps one entry and its first detection.
    clock.setMs(5'000'000);
    // A newer version of the same change, seen later by the clock. The entry takes over the
    // version, 6 to 7, while its detection time stays at the 1'000'000 of the first staging
    // instead of moving to 5'000'000.
    change.rowVersion = 7;
    EXPECT_EQ(apply(change), SyncPullApplyDisposition::stagedConflict);
    ASSERT_EQ(staged().size(), 1u);
    EXPECT_EQ(staged()[0].remoteRowVersion, 7);
    EXPECT_EQ(staged()[0].detectedAt, 1'000'000);
}

TEST_F(ApplierTest, RefusedSnapshotsRollTheChangeBack)
{
    // Another device's prompt whose task is not here: kept for the user on
    // the alerts page instead of stopping every later pull on the foreign key.
    OrderedJson orphan = snapshotOf(SyncEntityType::dialog);
    orphan["conversationId"] = "t-missing";
    SyncPullChange orphanChange = SyncPullChange::make(100, SyncEntityType::dialog, QStringLiteral("d2"),
                                                       QStringLiteral("create"), 1, std::nullopt, orphan);
    orphanChange.originClientDeviceId = QStringLiteral("device-other");
    EXPECT_EQ(apply(orphanChange), SyncPullApplyDisposition::stagedConflict);
    EXPECT_EQ(rows(QStringLiteral("dialogs"), QStringLiteral("d2")), 0);
    ASSERT_FALSE(staged().empty());
    // The prompt has no unsent work here, so the kind is deleteConflict and not staleWrite; the
    // kind is part of the id.
    EXPECT_EQ(staged().back().id, QStringLiteral("pull-deleteConflict:dialog:d2"));
    EXPECT_NE(staged().back().remoteSnapshotJson.indexOf(QStringLiteral("t-missing")), -1) << "its text is kept";
    // This device's own: it removed the task since; the removal follows in the feed.
    OrderedJson own = snapshotOf(SyncEntityType::dialog);
    own["conversationId"] = "t-gone";
    SyncPullChange ownChange = SyncPullChange::make(101, SyncEntityType::dialog, QStringLiteral("d3"),
                                                    QStringLiteral("create"), 1, std::nullopt, own);
    ownChange.originClientDeviceId = kSelf;
    EXPECT_EQ(apply(ownChange), SyncPullApplyDisposition::skippedStale);
    // No metadata may stay behind for a prompt that was not stored.
    EXPECT_EQ(meta(SyncEntityType::dialog, QStringLiteral("d3")), std::nullopt);

    // A field of the wrong kind, over a pending delete whose outbox row must survive.
    deleteHere(SyncEntityType::conversation, QStringLiteral("t1"));
    SyncPullChange bad = live(SyncEntityType::conversation, QStringLiteral("t1"), 6);
    // The status is text in a valid snapshot. By its version and the pending delete this change
    // would restore t1 and drop the queued deletion, so the failure comes at a point where there
    // is something to undo.
    bad.snapshot["status"] = 4;
    EXPECT_THROW(apply(bad), JsonFormatError);
    // The outbox row, the mark and the title are all as before the call. If the steps were not
    // undone together, the user's delete could be lost to a change that was never stored.
    EXPECT_EQ(outbox().size(), 1u);
    EXPECT_TRUE(meta(SyncEntityType::conversation, QStringLiteral("t1"))->pendingDelete);
    EXPECT_EQ(title(QStringLiteral("t1")), QStringLiteral("Local"));
}

// The larger id is renamed whichever side it arrives from, so two devices that each see the
// other's project reach the same names without talking to each other first.
TEST_F(ApplierTest, ProjectsNamedAlikeKeepBothWithTheLaterIdRenamed)
{
    // recorded tells whether the rename is queued for the server. That holds when the local
    // project was renamed, and not when the incoming one was.
    struct Case {
        const char* name;
        QString localId;
        QString incomingId;
        QStringList takenNames;
        QString renamedId;
        QString newName;
        bool recorded;
    };
    const Case cases[] = {
        {"the local project sorts later: renamed here and sent", QStringLiteral("pb"), QStringLiteral("pa"), {},
         QStringLiteral("pb"), QStringLiteral("Garden (2)"), true},
        {"the incoming project sorts later: renamed here only", QStringLiteral("pa"), QStringLiteral("pb"), {},
         QStringLiteral("pb"), QStringLiteral("Garden (2)"), false},
        {"the next free number", QStringLiteral("pb"), QStringLiteral("pa"), {QStringLiteral("garden (2)")},
         QStringLiteral("pb"), QStringLiteral("Garden (3)"), true},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            reopen();
        }
        first = false;
        addProject(c.localId, QStringLiteral("Garden"));
        setKnownVersion(SyncEntityType::project, c.localId, 1, QStringLiteral("acct"));
        // The third case holds the name in lower case, and "Garden (2)" still counts as taken, so
        // the next number is 3. Names are therefore compared without regard to case.
        for (const QString& taken : c.takenNames) {
            addProject(QStringLiteral("taken-") + taken, taken);
        }
        const SyncPullChange incoming =
            SyncPullChange::make(100, SyncEntityType::project, c.incomingId, QStringLiteral("create"), 1,
                                 std::nullopt, json(R"({"name":"Garden","createdAt":1,"updatedAt":1})"));
        EXPECT_EQ(apply(incoming), SyncPullApplyDisposition::applied);

        const auto name = [&](const QString& id) {
            return await(db->execute([id](SqlConnection& cn) { return ProjectRepository::getById(cn, id); }))->name;
        };
        // The project that was not renamed must keep the plain name, whether it is the local or
        // the incoming one.
        const QString otherId = c.renamedId == c.localId ? c.incomingId : c.localId;
        EXPECT_EQ(name(c.renamedId), c.newName);
        EXPECT_EQ(name(otherId), QStringLiteral("Garden"));
        const std::vector<PendingMutation> queued = outbox();
        // The queued rename is an ordinary update based on version 1, the version known for the
        // local project, and it carries the new name. When the incoming project was renamed,
        // nothing is queued.
        if (c.recorded) {
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_EQ(queued[0].entityId, c.renamedId);
            EXPECT_EQ(queued[0].operation, PendingMutationOperation::update);
            EXPECT_EQ(queued[0].baseRowVersion, 1);
            EXPECT_EQ(parseJson(queued[0].changedFieldsJson)["name"], toJsonString(c.newName));
        } else {
            EXPECT_TRUE(queued.empty());
        }
        const std::vector<ConflictStagingEntry> entries = staged();
        ASSERT_EQ(entries.size(), 1u);
        // The staged entry names the renamed project in each case, also when nothing was queued,
        // so the user can find which of the two has changed.
        EXPECT_EQ(entries[0].id, QStringLiteral("pull-uniquenessConflict:project:") + c.renamedId);
        EXPECT_EQ(entries[0].conflictKind, ConflictKind::uniquenessConflict);
    }
}
