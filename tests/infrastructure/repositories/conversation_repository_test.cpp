/*
 * Checks that each write on a task leaves the right row and the right entry in the outbox of
 * changes to be synced. Most tests start from a task with a known server version and an empty
 * outbox, make one edit, then compare the stored row and the exact recorded JSON. The clock moves
 * only when a test moves it, so timestamps can be matched exactly. Others cover which tasks count
 * as visible, how a watched row is delivered, and what happens when ids are refused or the
 * repository is destroyed early.
 */
#include "infrastructure/repositories/conversation_repository.h"
#include "repository_test_fixture.h"

#include <gtest/gtest.h>

#include <future>
#include <map>

using namespace corvane;
using corvane::testing::await;

namespace {

// Tasks can be created here although the fixture does not insert this project. A create records
// its id as it is, while a move into it is recorded as null.
const QString kDefaultProject = QStringLiteral("project_no_project");
// An empty optional means the recorded change waits for no other; one holding a mutation id makes
// it blocked.
const MutationDependency kNoDependency = std::optional<QString>();

// Pairs a repository under test with helpers that put rows in a known state and take recorded
// changes out of the outbox one at a time.
class ConversationRepositoryTest : public corvane::testing::RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        repository = std::make_unique<ConversationRepository>(*db, ids, clock);
        // Both projects must exist first, because creating a task in an unknown project throws.
        exec(QStringLiteral("INSERT INTO projects (id, name, normalized_name, created_at, updated_at) "
                            "VALUES ('p1', 'Work', 'work', 1, 1), ('p2', 'Home', 'home', 1, 1)"));
    }

    // A conversation the server already knows, with an empty outbox.
    QString knownConversation(const QString& projectId = QStringLiteral("p1"))
    {
        // The task goes through the real create, which also leaves an outbox row. That row is
        // cleared so a later check sees only the edit under test.
        const QString id = await(repository->createConversation(3, projectId, kNoDependency));
        exec(QStringLiteral("DELETE FROM pending_mutations"));
        setKnownVersion(SyncEntityType::conversation, id, 5);
        return id;
    }

    // The row must exist: an empty result would be dereferenced. Tests that expect no row call
    // getById themselves.
    Conversation row(const QString& id) { return *await(repository->getById(id)); }

    // The fields of the single outbox row, which the test then clears.
    QString takeOnlyMutation(PendingMutationOperation operation = PendingMutationOperation::update)
    {
        const auto rows = outbox();
        // A fatal gtest assertion cannot be used in a function that returns a value, so a wrong
        // count is reported as a failure and an empty string is returned, without clearing the
        // outbox.
        if (rows.size() != 1) {
            ADD_FAILURE() << "expected one outbox row, found " << rows.size();
            return {};
        }
        EXPECT_EQ(rows[0].operation, operation);
        EXPECT_EQ(rows[0].entityType, SyncEntityType::conversation);
        // Clearing here lets a test call this after each edit and still expect exactly one row.
        exec(QStringLiteral("DELETE FROM pending_mutations"));
        return rows[0].changedFieldsJson;
    }

    // Writes the row directly and records nothing in the outbox. The extra columns and values are
    // spliced into the statement, so each must begin with a comma and both must list the same
    // number of items. The activity time comes before the update time in the arguments, but after
    // it in the columns.
    void insertConversation(const QString& id, const QString& projectId, qint64 lastActivityAt, qint64 updatedAt,
                            const QString& extraColumns = {}, const QString& extraValues = {})
    {
        exec(QStringLiteral("INSERT INTO conversations (id, project_id, created_at, updated_at, last_activity_at%1) "
                            "VALUES (?, ?, 1, ?, ?%2)")
                 .arg(extraColumns, extraValues),
             {id, projectId, updatedAt, lastActivityAt});
    }

    std::unique_ptr<ConversationRepository> repository;
};

TEST_F(ConversationRepositoryTest, CreatesAnUntitledTaskAndRecordsItsCreateInKeyOrder)
{
    const QString id = await(repository->createConversation(4, kDefaultProject, kNoDependency));
    // The clock has not moved since the create, so this is the time every stamp must carry.
    const qint64 now = clock.nowMs();

    const Conversation created = row(id);
    EXPECT_EQ(created.projectId, kDefaultProject);
    EXPECT_EQ(created.title, std::nullopt);
    EXPECT_EQ(created.taskNotes, std::nullopt);
    EXPECT_EQ(created.status, QStringLiteral("OPEN"));
    // The stored title stays null; the placeholder appears only as the derived title and in the
    // recorded create.
    EXPECT_EQ(created.derivedTitle, QStringLiteral("Untitled conversation"));
    EXPECT_EQ(created.previewText, QString());
    EXPECT_EQ(created.dialogCount, 0);
    EXPECT_EQ(created.openDialogCount, 0);
    EXPECT_FALSE(created.pinned);
    EXPECT_EQ(created.priority, 4);
    EXPECT_EQ(created.createdAt, now);
    EXPECT_EQ(created.updatedAt, now);
    EXPECT_EQ(created.lastActivityAt, now);
    EXPECT_EQ(created.completedAt, std::nullopt);

    // The whole text is compared, so the order of the keys counts as well as their values.
    EXPECT_EQ(takeOnlyMutation(PendingMutationOperation::create),
              QStringLiteral(R"({"projectId":"project_no_project","title":"Untitled conversation","taskNotes":null,)"
                             R"("status":"OPEN","pinned":false,"priority":4,"createdAt":%1,"updatedAt":%1,)"
                             R"("lastActivityAt":%1,"completedAt":null})")
                  .arg(now));
}

TEST_F(ConversationRepositoryTest, AnOutOfRangePriorityIsStoredAndRecordedAsThree)
{
    // All three lie outside 1 to 5. A create falls back to 3, unlike setPriority, which leaves the
    // row alone.
    for (const qint64 priority : {9, 0, -2}) {
        const QString id = await(repository->createConversation(priority, QStringLiteral("p1"), kNoDependency));
        EXPECT_EQ(row(id).priority, 3) << priority;
        EXPECT_NE(takeOnlyMutation(PendingMutationOperation::create).indexOf(QStringLiteral(R"("priority":3,)")), -1);
    }
}

TEST_F(ConversationRepositoryTest, TheProjectDependencyBlocksTheCreate)
{
    // The id names a change that is not in the outbox, so the create is the only row and must
    // carry the dependency by itself.
    await(repository->createConversation(3, QStringLiteral("p1"), std::optional<QString>(QStringLiteral("m-proj"))));
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, PendingMutationStatus::blocked);
    EXPECT_EQ(rows[0].dependencyMutationId, QStringLiteral("m-proj"));
}

TEST_F(ConversationRepositoryTest, AnUnknownProjectFailsTheCreateAndLeavesNothing)
{
    EXPECT_THROW(await(repository->createConversation(3, QStringLiteral("nope"), kNoDependency)), SqlError);
    // The row and its outbox entry fail together: an entry left behind would announce a task that
    // was never stored.
    EXPECT_TRUE(outbox().empty());
    EXPECT_TRUE(await(repository->listConversationIdsForProject(QStringLiteral("nope"))).isEmpty());
}

TEST_F(ConversationRepositoryTest, TextEditsAreTrimmedAndOnlyChangesAreRecorded)
{
    const QString id = knownConversation();
    // One edit in a running sequence: the field to change, the raw input, and what must be stored
    // and recorded.
    struct Edit {
        bool title;
        QString input;
        std::optional<QString> stored;
        QString recorded;  // the changed fields before "updatedAt", empty when nothing is recorded
    };
    // The order matters, since whether an input counts as a change depends on what the previous
    // edit stored. The second title equals the first once trimmed, so nothing is recorded. Input
    // that is blank after trimming is stored as null, and the wide space U+3000 is trimmed like
    // any other.
    const std::vector<Edit> edits = {
        {true, QStringLiteral("  Plan the trip \u3000"), QStringLiteral("Plan the trip"), R"("title":"Plan the trip")"},
        {true, QStringLiteral("Plan the trip"), QStringLiteral("Plan the trip"), {}},
        {true, QStringLiteral(" \t\n"), std::nullopt, R"("title":null)"},
        {false, QStringLiteral("Buy \"tickets\"\n"), QStringLiteral("Buy \"tickets\""),
         R"("taskNotes":"Buy \"tickets\"")"},
        {false, QStringLiteral("Buy \"tickets\""), QStringLiteral("Buy \"tickets\""), {}},
        {false, QString(), std::nullopt, R"("taskNotes":null)"},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.input.toStdString());
        // Moving the clock gives each edit its own time, so a stamp left over from the previous
        // one cannot pass.
        clock.advanceMs(50);
        if (edit.title) {
            await(repository->renameConversation(id, edit.input));
        } else {
            await(repository->setTaskNotes(id, edit.input));
        }
        const Conversation after = row(id);
        EXPECT_EQ(edit.title ? after.title : after.taskNotes, edit.stored);
        // Even an edit that changes no text stamps the row; only the outbox entry is skipped.
        EXPECT_EQ(after.updatedAt, clock.nowMs());
        // Editing text is not activity, so this stays at the creation time.
        EXPECT_EQ(after.lastActivityAt, row(id).createdAt);
        EXPECT_EQ(after.derivedTitle, QStringLiteral("Untitled conversation"));
        if (edit.recorded.isEmpty()) {
            EXPECT_TRUE(outbox().empty());
        } else {
            EXPECT_EQ(takeOnlyMutation(),
                      QStringLiteral("{%1,\"updatedAt\":%2}").arg(edit.recorded).arg(clock.nowMs()));
        }
    }
}

TEST_F(ConversationRepositoryTest, PriorityChangesOutsideTheRangeAreIgnored)
{
    const QString id = knownConversation();
    // Holds the update stamp from before the ignored calls, which must leave it untouched.
    const qint64 createdAt = row(id).updatedAt;
    clock.advanceMs(10);
    await(repository->setPriority(id, 0));
    await(repository->setPriority(id, 6));
    EXPECT_EQ(row(id).priority, 3);
    EXPECT_EQ(row(id).updatedAt, createdAt);
    EXPECT_TRUE(outbox().empty());

    // Setting the value the row already has is within the range, so it stamps the row but records
    // nothing. This is how it differs from the ignored 0 and 6 above.
    await(repository->setPriority(id, 3));
    EXPECT_EQ(row(id).updatedAt, clock.nowMs());
    EXPECT_TRUE(outbox().empty());

    clock.advanceMs(10);
    await(repository->setPriority(id, 5));
    EXPECT_EQ(row(id).priority, 5);
    EXPECT_EQ(takeOnlyMutation(), QStringLiteral(R"({"priority":5,"updatedAt":%1})").arg(clock.nowMs()));
}

TEST_F(ConversationRepositoryTest, EditsOfAMissingConversationWriteNothing)
{
    const QString missing = QStringLiteral("missing");
    await(repository->renameConversation(missing, QStringLiteral("x")));
    await(repository->setTaskNotes(missing, QStringLiteral("x")));
    await(repository->setPriority(missing, 2));
    await(repository->moveToProject(missing, QStringLiteral("p1"), kNoDependency));
    await(repository->togglePinnedForConversation(missing));
    // Recording is asked for here on purpose: the missing row alone must be enough to keep the
    // outbox empty.
    await(repository->touchConversation(missing, {.at = 77, .recordSyncMutation = true}));
    EXPECT_TRUE(outbox().empty());
    // No sync bookkeeping may appear either for an id that has no row.
    EXPECT_FALSE(meta(SyncEntityType::conversation, missing).has_value());
    EXPECT_EQ(await(repository->getById(missing)), std::nullopt);
}

TEST_F(ConversationRepositoryTest, MovingRecordsTheTargetAndTheDefaultProjectAsNull)
{
    const QString id = knownConversation();
    const qint64 before = row(id).updatedAt;
    clock.advanceMs(10);
    // The task is already in p1. Unlike a rename to the same text, this does not even stamp the
    // row.
    await(repository->moveToProject(id, QStringLiteral("p1"), kNoDependency));
    EXPECT_EQ(row(id).updatedAt, before);
    EXPECT_TRUE(outbox().empty());

    await(repository->moveToProject(id, kDefaultProject, kNoDependency));
    EXPECT_EQ(row(id).projectId, kDefaultProject);
    EXPECT_EQ(takeOnlyMutation(), QStringLiteral(R"({"projectId":null,"updatedAt":%1})").arg(clock.nowMs()));

    clock.advanceMs(10);
    // The outbox was emptied by the check before, so the one row found next belongs to this move,
    // and its dependency makes it blocked.
    await(repository->moveToProject(id, QStringLiteral("p2"), std::optional<QString>(QStringLiteral("m-p2"))));
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].changedFieldsJson, QStringLiteral(R"({"projectId":"p2","updatedAt":%1})").arg(clock.nowMs()));
    EXPECT_EQ(rows[0].status, PendingMutationStatus::blocked);
    EXPECT_EQ(rows[0].dependencyMutationId, QStringLiteral("m-p2"));

    // The failed move must leave the task in p2, where the move before put it.
    EXPECT_THROW(await(repository->moveToProject(id, QStringLiteral("nope"), kNoDependency)), SqlError);
    EXPECT_EQ(row(id).projectId, QStringLiteral("p2"));
}

TEST_F(ConversationRepositoryTest, PinningActsOnTheVisibleConflictPack)
{
    // The pack has six members: the original and two visible copies, plus one archived and two
    // that are being deleted. Only copy-a starts pinned.
    const QString original = knownConversation();
    insertConversation(QStringLiteral("copy-a"), QStringLiteral("p1"), 5, 5,
                       QStringLiteral(", conflict_group_id, pinned"), QStringLiteral(", '%1', 1").arg(original));
    insertConversation(QStringLiteral("copy-b"), QStringLiteral("p1"), 5, 5, QStringLiteral(", conflict_group_id"),
                       QStringLiteral(", '%1'").arg(original));
    insertConversation(QStringLiteral("archived"), QStringLiteral("p1"), 5, 5,
                       QStringLiteral(", conflict_group_id, archived_at"), QStringLiteral(", '%1', 9").arg(original));
    insertConversation(QStringLiteral("deleting"), QStringLiteral("p1"), 5, 5, QStringLiteral(", conflict_group_id"),
                       QStringLiteral(", '%1'").arg(original));
    insertConversation(QStringLiteral("hidden"), QStringLiteral("p1"), 5, 5, QStringLiteral(", conflict_group_id"),
                       QStringLiteral(", '%1'").arg(original));
    for (const char* copy : {"copy-a", "copy-b", "deleting", "hidden"}) {
        setKnownVersion(SyncEntityType::conversation, QString::fromLatin1(copy), 2);
    }
    // The two deletions are marked in different ways: this one by the flag in its sync row, the
    // next by a delete entry in the outbox. Either must keep the copy out of the toggle, and the
    // outbox entry does so even though its status is failed.
    setPendingDelete(SyncEntityType::conversation, QStringLiteral("hidden"), true);
    exec(QStringLiteral("INSERT INTO pending_mutations (client_mutation_id, entity_type, entity_id, operation, "
                        "changed_fields_json, local_enqueue_seq, status, created_at, updated_at) VALUES "
                        "('del', 'conversation', 'deleting', 'deleteEntity', '{}', 100, 'failed', 1, 1)"));

    // The recorded pin changes by conversation, apart from the fixture's delete row.
    const auto takePinMutations = [&] {
        // Keyed by task id, because a toggle records one change for each member it altered and
        // their order does not matter here.
        std::map<QString, QString> fieldsById;
        for (const PendingMutation& mutation : outbox()) {
            if (mutation.clientMutationId != QLatin1String("del")) {
                fieldsById[mutation.entityId] = mutation.changedFieldsJson;
            }
        }
        // The delete entry has to stay: it is what keeps that copy out of the second toggle too.
        exec(QStringLiteral("DELETE FROM pending_mutations WHERE client_mutation_id <> 'del'"));
        return fieldsById;
    };

    // One pinned member: the whole pack is unpinned, recorded only where it changed.
    clock.advanceMs(10);
    // copy-b itself is unpinned, yet the result is an unpin, because one pinned visible member
    // decides for the pack. The original and copy-b already had that state, so only copy-a is
    // recorded.
    await(repository->togglePinnedForConversation(QStringLiteral("copy-b")));
    const QString unpinned = QStringLiteral(R"({"pinned":false,"updatedAt":%1})").arg(clock.nowMs());
    EXPECT_EQ(takePinMutations(), (std::map<QString, QString>{{"copy-a", unpinned}}));
    EXPECT_FALSE(row(QStringLiteral("copy-a")).pinned);

    // None pinned: every visible member is pinned.
    clock.advanceMs(10);
    // Now three members change and each gets its own entry with the same time.
    await(repository->togglePinnedForConversation(original));
    const QString pinned = QStringLiteral(R"({"pinned":true,"updatedAt":%1})").arg(clock.nowMs());
    EXPECT_EQ(takePinMutations(),
              (std::map<QString, QString>{{"copy-a", pinned}, {"copy-b", pinned}, {original, pinned}}));
    for (const char* untouched : {"archived", "deleting", "hidden"}) {
        EXPECT_FALSE(row(QString::fromLatin1(untouched)).pinned) << untouched;
        // The inserted stamp of 5 shows that neither toggle wrote to these rows.
        EXPECT_EQ(row(QString::fromLatin1(untouched)).updatedAt, 5) << untouched;
    }
    EXPECT_TRUE(row(original).pinned);
}

TEST_F(ConversationRepositoryTest, TouchingBumpsActivityAndRecordsOnlyWhenARowWasWritten)
{
    const QString id = knownConversation();
    // The given time is stored as it is, even when it is earlier than the one the row already has.
    await(repository->touchConversation(id, {.at = 5000, .recordSyncMutation = false}));
    EXPECT_EQ(row(id).updatedAt, 5000);
    EXPECT_EQ(row(id).lastActivityAt, 5000);
    EXPECT_TRUE(outbox().empty());

    await(repository->touchConversation(id, {.at = 6000, .recordSyncMutation = true}));
    EXPECT_EQ(row(id).lastActivityAt, 6000);
    EXPECT_EQ(takeOnlyMutation(), QStringLiteral(R"({"updatedAt":6000,"lastActivityAt":6000})"));

    // Without a row an outbox entry could only ever fail.
    await(repository->touchConversation(QStringLiteral("missing"), {.at = 7000, .recordSyncMutation = true}));
    EXPECT_TRUE(outbox().empty());

    // Called directly, this adds the activity entry and returns the id that the entry carries.
    const QString recordedId = await(repository->recordActivitySyncMutation(id, 8000));
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].clientMutationId, recordedId);
    EXPECT_EQ(rows[0].changedFieldsJson, QStringLiteral(R"({"updatedAt":8000,"lastActivityAt":8000})"));
}

TEST_F(ConversationRepositoryTest, LatestConversationSkipsHiddenTasksAndBreaksTiesByUpdateTime)
{
    // The hidden tasks get the highest activity, 900, 800 and 700, so a missing visibility rule
    // would make one of them win. Of the rest, 150 beats 100 across projects; inside p1 both stand
    // at 100 and the update time 20 beats 10.
    insertConversation(QStringLiteral("older"), QStringLiteral("p1"), 100, 10);
    insertConversation(QStringLiteral("tie-winner"), QStringLiteral("p1"), 100, 20);
    insertConversation(QStringLiteral("other-project"), QStringLiteral("p2"), 150, 10);
    insertConversation(QStringLiteral("archived"), QStringLiteral("p1"), 900, 10, QStringLiteral(", archived_at"),
                       QStringLiteral(", 5"));
    insertConversation(QStringLiteral("deleting"), QStringLiteral("p1"), 800, 10);
    insertConversation(QStringLiteral("in-deleted-project"), kDefaultProject, 700, 10);
    // One task is hidden by its own pending delete, another through the pending delete of its
    // project.
    setPendingDelete(SyncEntityType::conversation, QStringLiteral("deleting"), true);
    setPendingDelete(SyncEntityType::project, kDefaultProject, true);

    EXPECT_EQ(await(repository->latestConversation())->id, QStringLiteral("other-project"));
    EXPECT_EQ(await(repository->latestConversation(QStringLiteral("p1")))->id, QStringLiteral("tie-winner"));
    // A project id with no tasks gives an empty result, not an error.
    EXPECT_EQ(await(repository->latestConversation(QStringLiteral("empty"))), std::nullopt);

    // No visibility rule here: archived and hidden tasks are listed too.
    EXPECT_EQ(await(repository->listConversationIdsForProject(QStringLiteral("p1"))),
              (QStringList{"archived", "deleting", "tie-winner", "older"}));
    // Reading by id skips the visibility rule as well.
    EXPECT_EQ(await(repository->getById(QStringLiteral("deleting")))->id, QStringLiteral("deleting"));
}

TEST_F(ConversationRepositoryTest, WatchByIdEmitsAfterEveryConversationWrite)
{
    const QString id = knownConversation();
    auto watched = repository->watchById(id);
    auto missing = repository->watchById(QStringLiteral("missing"));
    int emissions = 0;
    // Connected before the first settle, so the initial delivery is counted as well.
    QObject::connect(watched.get(), &WatchedQueryBase::changed, [&] { ++emissions; });
    settle();
    ASSERT_EQ(emissions, 1);
    EXPECT_EQ(watched->value()->id, id);
    // A row that does not exist is still an answer: the watch has a value, and that value is
    // empty.
    ASSERT_TRUE(missing->hasValue());
    EXPECT_EQ(missing->value(), std::nullopt);

    // An unchanged row is emitted again.
    exec(QStringLiteral("UPDATE conversations SET title = title"), {}, {QStringLiteral("conversations")});
    settle();
    EXPECT_EQ(emissions, 2);
    await(repository->renameConversation(id, QStringLiteral("Named")));
    settle();
    EXPECT_EQ(emissions, 3);
    EXPECT_EQ(watched->value()->title, QStringLiteral("Named"));
}

TEST_F(ConversationRepositoryTest, ARefusingIdGeneratorFailsEveryRecordingWrite)
{
    const QString id = knownConversation();
    RefusingIdGenerator refusing;
    // Shares the database and clock with the fixture's repository, and differs only in its ids.
    // Writes that record a change need a new id, so they must throw.
    ConversationRepository applierRepository(*db, refusing, clock);
    EXPECT_THROW(await(applierRepository.createConversation(3, QStringLiteral("p1"), kNoDependency)),
                 UnsupportedOperationError);
    EXPECT_THROW(await(applierRepository.renameConversation(id, QStringLiteral("Renamed"))),
                 UnsupportedOperationError);
    // The rename must leave no trace: a title kept without its outbox entry would never be synced.
    EXPECT_EQ(row(id).title, std::nullopt);
    // Reads need no new id and still work. The list also shows that the refused create left no
    // row.
    EXPECT_EQ(await(applierRepository.listConversationIdsForProject(QStringLiteral("p1"))), (QStringList{id}));
    EXPECT_TRUE(outbox().empty());
}

}  // namespace

namespace {

// The workspace can be torn down while the database lives on: a job already
// posted must not reach back into its repository.
TEST_F(ConversationRepositoryTest, AQueuedJobOutlivesItsRepository)
{
    // This job waits on the gate and holds up the queue, so the create posted next cannot run yet.
    // The future is shared because that makes it copyable along with the job.
    std::promise<void> release;
    auto blocker = db->execute([gate = release.get_future().share()](SqlConnection&) { gate.wait(); });
    QCoro::Task<QString> create = repository->createConversation(4, QStringLiteral("p1"), kNoDependency);
    // The repository has to go before the gate opens; released first, the create could finish
    // while its repository was still alive.
    repository.reset();
    release.set_value();
    await(std::move(blocker));

    const QString id = await(std::move(create));
    // Reads through the static overload on the connection, since the repository object no longer
    // exists.
    const std::optional<Conversation> written =
        await(db->execute([id](SqlConnection& c) { return ConversationRepository::getById(c, id); }));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->projectId, QStringLiteral("p1"));
    EXPECT_EQ(written->createdAt, clock.nowMs());
    // The outbox entry is written along with the row, so the late job did its full work.
    EXPECT_EQ(outbox().size(), 1u);
}

}  // namespace
