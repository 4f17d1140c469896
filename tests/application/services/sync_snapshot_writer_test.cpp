/*
 * Writes server snapshots over a test library and checks what lands in the local tables. The tests
 * build snapshots as JSON, pass them to writeSnapshot on a database connection and read the result
 * back through the repositories or with counting SQL. Columns that a snapshot does not own, such
 * as archive state, usage count and prompt version, must keep their local value, while previews,
 * counts and full-text rows must follow the new data. A malformed snapshot must fail with a
 * message naming its field before anything is stored.
 */
#include "application/services/sync_snapshot_writer.h"

#include "application/services/conversation_summary_sync_service.h"
#include "infrastructure/database/sql_value.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/library_fixture.h"
#include "infrastructure/repositories/project_repository.h"
#include "infrastructure/repositories/snippet_repository.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::testing;

namespace {

// Accepts a bare scalar as well as an object; the timestamp test relies on this to get a number or
// a quoted string as a single value.
OrderedJson json(const char* text)
{
    return parseJson(QByteArray(text));
}

// A complete task that the writer accepts, from which tests change or erase single keys. It names
// project p1, so tests that do not add that project drop or null projectId first. The times
// differ, so a stored 150 or 200 shows which one became the last activity.
OrderedJson taskSnapshot()
{
    return json(R"({"title":"Remote","projectId":"p1","taskNotes":"n","status":"EXECUTING","pinned":true,)"
                R"("priority":4,"createdAt":100,"updatedAt":200,"lastActivityAt":150,"completedAt":null})");
}

// The task id is a parameter because a prompt can only be stored under an existing task. No
// currentVersionNumber is included; the one test that needs it adds it.
OrderedJson promptSnapshot(const char* conversationId)
{
    OrderedJson snapshot = json(R"({"draftText":"pulled text","status":"OPEN","sortOrder":2,"createdAt":10,"updatedAt":20})");
    snapshot["conversationId"] = conversationId;
    return snapshot;
}

class SyncSnapshotWriterTest : public LibraryTest {
protected:
    void write(SyncEntityType type, const QString& id, const OrderedJson& snapshot)
    {
        // The lambda copies its arguments, so the job holds no references to the caller's values.
        // An exception thrown in the job has to come out of run, because refusal and the foreign
        // key test catch it from this call.
        run([=](SqlConnection& c) { SyncSnapshotWriter::writeSnapshot(c, type, id, snapshot); });
    }
    // The format error of a refused snapshot, or "<written>".
    QString refusal(SyncEntityType type, const QString& id, const OrderedJson& snapshot)
    {
        // Only format errors become text. Another exception, such as one from the database, passes
        // through and fails the test instead of looking like a refusal.
        try {
            write(type, id, snapshot);
        } catch (const JsonFormatError& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("<written>");
    }
    // Like the three readers below, gives nullopt for a row that does not exist, so tests can
    // check for absence as well as for values.
    std::optional<Conversation> task(const QString& id)
    {
        return await(db->execute([id](SqlConnection& c) { return ConversationRepository::getById(c, id); }));
    }
    std::optional<Dialog> prompt(const QString& id)
    {
        return await(db->execute([id](SqlConnection& c) { return DialogRepository::getById(c, id); }));
    }
    std::optional<Project> project(const QString& id)
    {
        return await(db->execute([id](SqlConnection& c) { return ProjectRepository::getById(c, id); }));
    }
    std::optional<Snippet> snippet(const QString& id)
    {
        return await(db->execute([id](SqlConnection& c) { return SnippetRepository::getById(c, id); }));
    }
};

}  // namespace

TEST_F(SyncSnapshotWriterTest, TaskSnapshotKeepsLocalColumnsThenRecomputesPreviewAndCounts)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Work"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Local"));
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("hello there"));
    // Preview and count get values that cannot be right for one prompt saying "hello there", so a
    // writer that merely kept them would be caught. archived_at is the opposite case: the snapshot
    // has no such key, and 55 has to survive.
    exec(QStringLiteral("UPDATE conversations SET preview_text = 'stale', dialog_count = 7, archived_at = 55"), {},
         {QStringLiteral("conversations")});

    write(SyncEntityType::conversation, QStringLiteral("t1"), taskSnapshot());

    const Conversation row = *task(QStringLiteral("t1"));
    EXPECT_EQ(row.title, QStringLiteral("Remote"));
    EXPECT_EQ(row.derivedTitle, QStringLiteral("Remote"));
    EXPECT_EQ(row.projectId, QStringLiteral("p1"));
    EXPECT_EQ(row.status, QStringLiteral("EXECUTING"));
    EXPECT_TRUE(row.pinned);
    EXPECT_EQ(row.priority, 4);
    // The snapshot's own lastActivityAt wins over its updatedAt of 200 when both are present.
    EXPECT_EQ(row.lastActivityAt, 150);
    EXPECT_EQ(row.archivedAt, 55);
    EXPECT_EQ(row.previewText, QStringLiteral("hello there"));
    EXPECT_EQ(row.dialogCount, 1);
    EXPECT_EQ(row.openDialogCount, 1);
}

TEST_F(SyncSnapshotWriterTest, NewTaskFillsWhatTheSnapshotLeavesOut)
{
    OrderedJson snapshot = taskSnapshot();
    snapshot.erase("projectId");
    snapshot.erase("lastActivityAt");
    // A blank title is stored exactly as sent, but the derived title treats it as missing and
    // falls back to a placeholder.
    snapshot["title"] = "   ";
    snapshot["priority"] = 9;
    write(SyncEntityType::conversation, QStringLiteral("t2"), snapshot);

    const Conversation row = *task(QStringLiteral("t2"));
    EXPECT_EQ(row.projectId, QStringLiteral("project_no_project"));
    EXPECT_EQ(row.title, QStringLiteral("   "));
    EXPECT_EQ(row.derivedTitle, QStringLiteral("Untitled conversation"));
    // With no lastActivityAt in the snapshot, updatedAt (200) is used rather than createdAt (100).
    EXPECT_EQ(row.lastActivityAt, 200);
    EXPECT_EQ(row.priority, 3);  // outside 1-5: stored as the lists read it
    EXPECT_EQ(row.previewText, QString());
    EXPECT_EQ(row.dialogCount, 0);
}

TEST_F(SyncSnapshotWriterTest, PromptKeepsItsVersionNumberAndMovingItRefreshesBothTasks)
{
    addTask(QStringLiteral("t1"), QStringLiteral("project_no_project"), QStringLiteral("One"));
    addTask(QStringLiteral("t2"), QStringLiteral("project_no_project"), QStringLiteral("Two"));
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("local text"));
    // The local version number differs from both the default and the 99 sent below, so the final
    // value shows where it came from.
    exec(QStringLiteral("UPDATE dialogs SET current_version_number = 4"), {}, {QStringLiteral("dialogs")});
    indexDialogs({QStringLiteral("d1")});
    // Brings the old task's stored count up to 1 before the move. Without this starting point, the
    // 0 expected afterwards would not prove that the task losing the prompt was refreshed.
    run([](SqlConnection& c) { ConversationSummarySyncService::syncForConversation(c, QStringLiteral("t1")); });
    ASSERT_EQ(task(QStringLiteral("t1"))->dialogCount, 1);

    OrderedJson moved = promptSnapshot("t2");
    // A version number sent by the server is ignored: the local row stays at 4.
    moved["currentVersionNumber"] = 99;
    write(SyncEntityType::dialog, QStringLiteral("d1"), moved);

    const Dialog row = *prompt(QStringLiteral("d1"));
    EXPECT_EQ(row.currentVersionNumber, 4);
    EXPECT_EQ(row.conversationId, QStringLiteral("t2"));
    EXPECT_EQ(row.plainTextSearchBody, QStringLiteral("pulled text"));
    EXPECT_EQ(task(QStringLiteral("t1"))->dialogCount, 0);
    EXPECT_EQ(task(QStringLiteral("t2"))->dialogCount, 1);
    EXPECT_EQ(task(QStringLiteral("t2"))->previewText, QStringLiteral("pulled text"));
    // All three conditions must hold on one index row, so it has to carry both the new task and
    // the new text.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialog_fts WHERE dialog_id = 'd1' AND "
                                   "conversation_id = 't2' AND body = 'pulled text'")),
              1);

    // A prompt with no local row has no version to keep and starts at 0.
    write(SyncEntityType::dialog, QStringLiteral("d2"), promptSnapshot("t2"));
    EXPECT_EQ(prompt(QStringLiteral("d2"))->currentVersionNumber, 0);
}

TEST_F(SyncSnapshotWriterTest, ProjectKeepsItsArchiveStateAndDefaultFlag)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Work"));
    exec(QStringLiteral("UPDATE projects SET archived_at = 77 WHERE id = 'p1'"), {}, {QStringLiteral("projects")});
    write(SyncEntityType::project, QStringLiteral("p1"), json(R"({"name":"  Deep   Work ","createdAt":1,"updatedAt":2})"));
    // This project exists in every test library from the start. Neither snapshot mentions the
    // default flag, so it must stay set here and stay clear on p1.
    write(SyncEntityType::project, QStringLiteral("project_no_project"),
          json(R"({"name":"Inbox","createdAt":1,"updatedAt":2})"));

    const Project renamed = *project(QStringLiteral("p1"));
    // The name keeps its spacing, while the normalized name is trimmed, lower-cased and has inner
    // runs of spaces reduced to one: "  Deep   Work " gives "deep work".
    EXPECT_EQ(renamed.name, QStringLiteral("  Deep   Work "));
    EXPECT_EQ(renamed.normalizedName, QStringLiteral("deep work"));
    EXPECT_EQ(renamed.archivedAt, 77);
    EXPECT_FALSE(renamed.isDefaultNoProject);
    EXPECT_TRUE(project(QStringLiteral("project_no_project"))->isDefaultNoProject);
}

TEST_F(SyncSnapshotWriterTest, SnippetIncludeOrderOnlyWhenIncludedAndDeletionDropsItsIndexRow)
{
    addSnippet(QStringLiteral("s1"), QStringLiteral("Old"), QStringLiteral("old"));
    exec(QStringLiteral("UPDATE snippets SET usage_count = 6"), {}, {QStringLiteral("snippets")});
    // An order of 3 arrives together with includeInNewPrompts false, and the order is dropped. The
    // second write differs only in that flag and does store 3.
    write(SyncEntityType::snippet, QStringLiteral("s1"),
          json(R"({"includeInNewPrompts":false,"title":"New","content":"fresh","includeOrder":3,"createdAt":1,"updatedAt":2})"));
    Snippet row = *snippet(QStringLiteral("s1"));
    EXPECT_EQ(row.includeOrder, std::nullopt);
    // The usage count is local and absent from the snapshot, so the 6 set above remains.
    EXPECT_EQ(row.usageCount, 6);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM snippet_fts WHERE snippet_id = 's1' AND content = 'fresh'")), 1);

    write(SyncEntityType::snippet, QStringLiteral("s1"),
          json(R"({"includeInNewPrompts":true,"title":"New","content":"fresh","includeOrder":3,"createdAt":1,"updatedAt":2})"));
    EXPECT_EQ(snippet(QStringLiteral("s1"))->includeOrder, 3);

    run([](SqlConnection& c) { SyncSnapshotWriter::deleteSnippet(c, QStringLiteral("s1")); });
    EXPECT_EQ(snippet(QStringLiteral("s1")), std::nullopt);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM snippet_fts WHERE snippet_id = 's1'")), 0);
}

TEST_F(SyncSnapshotWriterTest, CreationTimeReadsTheSameFromEveryTimestampForm)
{
    // The first two forms parse as JSON numbers; the last two keep their quotes inside the raw
    // literal and parse as strings. A float is accepted when it has no fractional part, unlike the
    // 1.5 refused in the next test.
    for (const char* createdAt : {"1700000000123", "1700000000123.0", R"("1700000000123")", R"("2023-11-14T22:13:20.123Z")"}) {
        OrderedJson snapshot = taskSnapshot();
        // Project p1 is not added in this test, so the task must not refer to it.
        snapshot["projectId"] = nullptr;
        snapshot["createdAt"] = json(createdAt);
        write(SyncEntityType::conversation, QStringLiteral("t"), snapshot);
        EXPECT_EQ(task(QStringLiteral("t"))->createdAt, 1'700'000'000'123) << createdAt;
    }
}

TEST_F(SyncSnapshotWriterTest, RefusedSnapshotsNameTheFieldAndWriteNothing)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Work"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Local"));
    struct Case {
        SyncEntityType type;
        OrderedJson snapshot;
        const char* message;
    };
    // Changes one key of a valid task, so only that key can cause the refusal. The lambda hides
    // the fixture method of the same name, which is why the check after the loop says this->task.
    const auto task = [](const char* key, OrderedJson value) {
        OrderedJson snapshot = taskSnapshot();
        if (value.is_discarded()) {
            snapshot.erase(key);
        } else {
            snapshot[key] = std::move(value);
        }
        return snapshot;
    };
    // A discarded value marks a key to erase. Null could not serve, because it is a legal value
    // for several fields and must be distinguishable from a missing key.
    const OrderedJson missing = OrderedJson(OrderedJson::value_t::discarded);
    // Messages are compared in full. A missing key gives the same message as a wrong type, as the
    // status case shows, and a field that allows null says so in its text.
    const std::vector<Case> cases = {
        {SyncEntityType::conversation, task("pinned", "true"), R"(sync pull snapshot field "pinned" must be a boolean.)"},
        {SyncEntityType::conversation, task("projectId", 5), R"(sync pull field "projectId" must be a string or null.)"},
        {SyncEntityType::conversation, task("status", missing), R"(sync pull snapshot field "status" must be a string.)"},
        {SyncEntityType::conversation, task("title", 5), R"(sync pull snapshot field "title" must be a string or null.)"},
        {SyncEntityType::conversation, task("priority", "4"), R"(sync pull snapshot field "priority" must be an integer.)"},
        {SyncEntityType::conversation, task("createdAt", 1.5),
         R"(sync pull snapshot field "createdAt" must be an integer or ISO-8601 timestamp.)"},
        {SyncEntityType::conversation, task("completedAt", "soon"),
         R"(sync pull snapshot field "completedAt" must be an integer, ISO-8601 timestamp, or null.)"},
        // The last key read: nothing of the task may have been written before it failed.
        {SyncEntityType::conversation, task("conflictReason", false),
         R"(sync pull snapshot field "conflictReason" must be a string or null.)"},
        {SyncEntityType::dialog, json(R"({"draftText":"x","status":"OPEN","sortOrder":1,"createdAt":1,"updatedAt":1})"),
         R"(sync pull snapshot field "conversationId" must be a string.)"},
        {SyncEntityType::dialog, [] { OrderedJson s = promptSnapshot("t1"); s["sortOrder"] = 1.25; return s; }(),
         R"(sync pull snapshot field "sortOrder" must be an integer.)"},
        {SyncEntityType::snippet, json(R"({"includeInNewPrompts":true,"title":"t","content":"c","includeOrder":"1","createdAt":1,"updatedAt":1})"),
         R"(sync pull snapshot field "includeOrder" must be an integer or null.)"},
        {SyncEntityType::project, json(R"({"name":null,"createdAt":1,"updatedAt":1})"),
         R"(sync pull snapshot field "name" must be a string.)"},
    };
    for (const Case& c : cases) {
        // Task cases aim at the existing t1, where a partial write would change the title. The
        // other types use an unused id, where a partial write would add a row and raise the total
        // counted below.
        const QString id = c.type == SyncEntityType::conversation ? QStringLiteral("t1") : QStringLiteral("new");
        EXPECT_EQ(refusal(c.type, id, c.snapshot), QString::fromUtf8(c.message)) << c.snapshot.dump();
    }
    EXPECT_EQ(this->task(QStringLiteral("t1"))->title, QStringLiteral("Local"));
    // No prompt or snippet exists, so the sum is just the two projects: p1 and project_no_project.
    EXPECT_EQ(count(QStringLiteral("SELECT (SELECT COUNT(*) FROM dialogs) + (SELECT COUNT(*) FROM snippets) + "
                                   "(SELECT COUNT(*) FROM projects) AS n")),
              2);
}

TEST_F(SyncSnapshotWriterTest, PromptOfAnUnknownTaskFailsOnTheForeignKey)
{
    // The snapshot itself is well formed, so the refusal comes from the database and not from the
    // field checks. The test accepts any standard exception and then checks that no row was left
    // behind.
    EXPECT_THROW(write(SyncEntityType::dialog, QStringLiteral("d9"), promptSnapshot("nowhere")), std::exception);
    EXPECT_EQ(prompt(QStringLiteral("d9")), std::nullopt);
}

TEST_F(SyncSnapshotWriterTest, TypesNotAppliedFromTheServerWriteNothing)
{
    // These calls must also return without throwing, even for an empty object: the field checks of
    // the applied types do not run for them.
    write(SyncEntityType::tag, QStringLiteral("x"), json(R"({"name":"t"})"));
    write(SyncEntityType::attachment, QStringLiteral("x"), json("{}"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM tags")), 0);
}
