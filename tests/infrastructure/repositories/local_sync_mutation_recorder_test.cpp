/*
 * Tests how local changes become rows of the outbox and how the sync metadata of an entity follows
 * them. A table of cases replays sequences of recordings on one dialog, with simulated send
 * attempts between them, and compares the whole outbox, the returned ids and the metadata. The
 * tests after it cover what the table cannot express: queue order across entities, accounts and
 * devices, refused ids, malformed payloads and the clearing of conflict codes. Each recording runs
 * in a transaction of its own, so a later one meets the committed rows of those before it.
 */
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "infrastructure/repositories/sync/local_sync_mutation_recorder.h"
#include "infrastructure/repositories/sync/pending_mutation_repository.h"
#include "repository_test_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;
using Op = PendingMutationOperation;
using Status = PendingMutationStatus;
using Dependency = MutationDependency;

namespace {

// Using one id throughout is what makes recordings of the same type meet and fold into each other.
const QString kEntity = QStringLiteral("entity-1");
// This states outright that the change waits for nothing. It differs from the default in record(),
// where the step passes no such statement.
const Dependency kNoDependency = MutationDependency::none();
Dependency dependsOn(const char* id)
{
    return MutationDependency::on(QString::fromLatin1(id));
}

// One move in a case. When attempt is set, the other fields are not read.
struct Step {
    bool attempt = false;  // hands the newest outbox row to the server instead of recording
    Op operation = Op::update;
    const char* fields = "{}";
    // A named id blocks the row it ends up in, even a create it is folded into, and none()
    // releases such a create again. A row already waiting behind an attempted one keeps that wait,
    // whichever of the two is given.
    Dependency dependency;
    bool pendingDelete = false;
};

// The pending-delete flag follows from the operation, so a case cannot record a delete and forget
// the flag.
Step record(Op operation, const char* fields, Dependency dependency = {})
{
    return {false, operation, fields, std::move(dependency), operation == Op::deleteEntity};
}
Step attempt()
{
    Step step;
    step.attempt = true;
    return step;
}

// One outbox row as it should stand after the last step. The fields are compared as text, so the
// order of the keys counts.
struct ExpectedRow {
    Op operation;
    Status status;
    const char* fields;
    // nullopt here is an expectation too: the row must carry no base version, as with a create or
    // a change that waits behind an attempted row.
    std::optional<qint64> base;
    const char* dependency = nullptr;  // an id, or "#k": the id of row k
    const char* errorCode = nullptr;
    qint64 attempts = 0;
};

// The metadata expected after the last step. The conflict code is the one left by the final
// recording, since each recording may clear an earlier one.
struct ExpectedMeta {
    bool dirty;
    bool pendingDelete;
    int lastQueuedRow;  // index into the rows, or -1 for none
    const char* conflictCode = nullptr;
};

// Row indexes start at 0, so -1 cannot be mistaken for one.
constexpr int kFirstResult = -1;

struct RecorderCase {
    const char* name;
    // Without a value no metadata is seeded, and the entity counts as one whose server version is
    // unknown. An update is then recorded as failed unless there is an unsent create to fold into
    // or an attempted one to wait behind.
    std::optional<qint64> knownVersion;
    // Attempts are steps as well but return nothing, so returns can be shorter than this list.
    std::vector<Step> steps;
    std::vector<ExpectedRow> rows;
    // Per recording step: the index of the row whose id it returned, or
    // kFirstResult when it returned the first recording's id (a dropped row).
    std::vector<int> returns;
    ExpectedMeta meta;
};

// GoogleTest finds this by its name and argument types and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const RecorderCase& c, std::ostream* os)
{
    *os << c.name;
}

// Unsent rows absorb later changes. A create with title "Untitled conversation" and pinned false,
// then titles "a" and "b", stays one create with title "b", pinned false and updatedAt 3: a
// replaced key keeps its place and a new one goes to the end. Once a row has been attempted it is
// left alone. With known version 7, an attempted "a" is followed by a second row for "b", blocked
// on the first and without a base version, and "c" then folds into that second row.
const std::vector<RecorderCase>& recorderCases()
{
    static const std::vector<RecorderCase> cases = {
        {"RenamesFoldIntoAnUnsentCreate",
         std::nullopt,
         {record(Op::create, R"({"title":"Untitled conversation","pinned":false})"),
          record(Op::update, R"({"title":"a","updatedAt":2})"), record(Op::update, R"({"title":"b","updatedAt":3})")},
         {{Op::create, Status::queued, R"({"title":"b","pinned":false,"updatedAt":3})", std::nullopt}},
         {0, 0, 0},
         {true, false, 0}},
        {"StatusChangeFoldsIntoCreateAndItsDependencyBlocksIt",
         std::nullopt,
         {record(Op::create, R"({"status":"OPEN"})"),
          record(Op::setDirectConversationStatus, R"({"status":"DONE","updatedAt":5,"completedAt":5})",
                 dependsOn("project-create"))},
         {{Op::create, Status::blocked, R"({"status":"DONE","updatedAt":5,"completedAt":5})", std::nullopt,
           "project-create"}},
         {0, 0},
         {true, false, 0}},
        {"NoneAsDependencyReleasesAFoldedCreate",
         std::nullopt,
         {record(Op::create, R"({"projectId":"p"})", dependsOn("project-create")),
          record(Op::update, R"({"projectId":null})", kNoDependency)},
         {{Op::create, Status::queued, R"({"projectId":null})", std::nullopt}},
         {0, 0},
         {true, false, 0}},
        {"DeletingANeverPushedCreateDropsEveryRow",
         std::nullopt,
         {record(Op::create, R"({"title":"t"})"), record(Op::update, R"({"title":"u"})"),
          record(Op::deleteEntity, R"({"deletedAt":9})")},
         {},
         {kFirstResult, kFirstResult, kFirstResult},
         {false, false, -1}},
        {"AnAttemptedCreateIsNotFoldedInto",
         std::nullopt,
         {record(Op::create, R"({"title":"t"})"), attempt(), record(Op::update, R"({"title":"u"})")},
         {{Op::create, Status::processing, R"({"title":"t"})", std::nullopt, nullptr, nullptr, 1},
          {Op::update, Status::blocked, R"({"title":"u"})", std::nullopt, "#0"}},
         {0, 1},
         {true, false, 1}},
        {"ADeleteAfterAnAttemptedCreateWaitsBehindIt",
         std::nullopt,
         {record(Op::create, R"({"title":"t"})"), attempt(), record(Op::deleteEntity, R"({"deletedAt":4})")},
         {{Op::create, Status::processing, R"({"title":"t"})", std::nullopt, nullptr, nullptr, 1},
          {Op::deleteEntity, Status::blocked, R"({"deletedAt":4})", std::nullopt, "#0"}},
         {0, 1},
         {true, true, 1}},
        {"UpdatesOfAKnownEntityCarryItsVersionAndCoalesce",
         7,
         {record(Op::update, R"({"title":"a","updatedAt":1})"),
          record(Op::update, R"({"taskNotes":"n","updatedAt":2})")},
         {{Op::update, Status::queued, R"({"title":"a","updatedAt":2,"taskNotes":"n"})", 7}},
         {0, 0},
         {true, false, 0}},
        {"UpdatesBehindAProcessingRowWaitAndJoinEachOther",
         7,
         {record(Op::update, R"({"title":"a"})"), attempt(), record(Op::update, R"({"title":"b"})"),
          record(Op::update, R"({"title":"c"})")},
         {{Op::update, Status::processing, R"({"title":"a"})", 7, nullptr, nullptr, 1},
          {Op::update, Status::blocked, R"({"title":"c"})", std::nullopt, "#0"}},
         {0, 1, 1},
         {true, false, 1}},
        {"NoneAsDependencyKeepsARowWaitingForItsBaseBlocked",
         7,
         {record(Op::update, R"({"title":"a"})"), attempt(), record(Op::update, R"({"title":"b"})"),
          record(Op::update, R"({"projectId":null})", kNoDependency)},
         {{Op::update, Status::processing, R"({"title":"a"})", 7, nullptr, nullptr, 1},
          {Op::update, Status::blocked, R"({"title":"b","projectId":null})", std::nullopt, "#0"}},
         {0, 1, 1},
         {true, false, 1}},
        {"ADependencyIdDoesNotReplaceTheWaitForABase",
         7,
         {record(Op::update, R"({"title":"a"})"), attempt(), record(Op::update, R"({"title":"b"})"),
          record(Op::update, R"({"projectId":"p"})", dependsOn("project-create"))},
         {{Op::update, Status::processing, R"({"title":"a"})", 7, nullptr, nullptr, 1},
          {Op::update, Status::blocked, R"({"title":"b","projectId":"p"})", std::nullopt, "#0"}},
         {0, 1, 1},
         {true, false, 1}},
        {"TwoDeletesKeepTheFirstDeleteTime",
         7,
         {record(Op::deleteEntity, R"({"deletedAt":100})"), record(Op::deleteEntity, R"({"deletedAt":200})")},
         {{Op::deleteEntity, Status::queued, R"({"deletedAt":100})", 7}},
         {0, 0},
         {true, true, 0}},
        {"ChangesAfterADeleteAreIgnored",
         7,
         {record(Op::deleteEntity, R"({"deletedAt":100})"), record(Op::update, R"({"title":"x"})"),
          record(Op::setDirectConversationStatus, R"({"status":"DONE"})")},
         {{Op::deleteEntity, Status::queued, R"({"deletedAt":100})", 7}},
         {0, 0, 0},
         {true, true, 0}},
        {"ADeleteReplacesAnUnsentUpdate",
         7,
         {record(Op::update, R"({"title":"x","updatedAt":5})"), record(Op::deleteEntity, R"({"deletedAt":9})")},
         {{Op::deleteEntity, Status::queued, R"({"deletedAt":9})", 7}},
         {0, 0},
         {true, true, 0}},
        {"ADeleteReplacingABlockedUpdateStaysBehindTheProcessingRow",
         7,
         {record(Op::update, R"({"title":"a"})"), attempt(), record(Op::update, R"({"title":"b"})"),
          record(Op::deleteEntity, R"({"deletedAt":9})")},
         {{Op::update, Status::processing, R"({"title":"a"})", 7, nullptr, nullptr, 1},
          {Op::deleteEntity, Status::blocked, R"({"deletedAt":9})", std::nullopt, "#0"}},
         {0, 1, 1},
         {true, true, 1}},
        {"AChangeWithoutAKnownVersionIsRecordedAsFailed",
         std::nullopt,
         {record(Op::setDirectConversationStatus, R"({"status":"DONE"})")},
         {{Op::setDirectConversationStatus, Status::failed, R"({"status":"DONE"})", std::nullopt, nullptr,
           "missing_base_row_version"}},
         {0},
         {true, false, 0, "missing_base_row_version"}},
        {"TheNextRecordingClearsTheConflictCode",
         std::nullopt,
         {record(Op::update, R"({"title":"x"})"), record(Op::create, R"({"title":"y"})")},
         {{Op::update, Status::failed, R"({"title":"x"})", std::nullopt, nullptr, "missing_base_row_version"},
          {Op::create, Status::queued, R"({"title":"y"})", std::nullopt}},
         {0, 1},
         {true, false, 1}},
        {"ADeleteOfAKnownEntityIsQueuedWithItsVersion",
         3,
         {record(Op::deleteEntity, R"({"deletedAt":3})")},
         {{Op::deleteEntity, Status::queued, R"({"deletedAt":3})", 3}},
         {0},
         {true, true, 0}},
        {"AnUpdateGivenADependencyIsBlocked",
         3,
         {record(Op::update, R"({"title":"x"})", dependsOn("other"))},
         {{Op::update, Status::blocked, R"({"title":"x"})", 3, "other"}},
         {0},
         {true, false, 0}},
    };
    return cases;
}

// Deletes have rules of their own. Deleting a create that was never attempted drops its row and
// leaves the metadata clean. Otherwise the delete takes over an unsent update, keeping its id but
// none of its fields: title "x" and updatedAt 5 become just deletedAt 9. After that, later updates
// are ignored, and a second delete at 200 leaves the first time, 100, in place.
class RecorderFoldingTest : public corvane::testing::RepositoryTest,
                            public ::testing::WithParamInterface<RecorderCase> {};

TEST_P(RecorderFoldingTest, LeavesTheExpectedOutboxAndMetadata)
{
    const RecorderCase& c = GetParam();
    // The seeding comes before the first recording, because the recorder takes the base version of
    // a new row from what is known by then.
    if (c.knownVersion) {
        setKnownVersion(SyncEntityType::dialog, kEntity, *c.knownVersion);
    }
    const WriteContext recorder = context();

    std::vector<QString> results;
    for (const Step& step : c.steps) {
        // Time moves before each step, so no two recordings share a timestamp.
        clock.advanceMs(10);
        if (step.attempt) {
            // Stands in for the sender: the row with the highest sequence number becomes
            // "processing" and its attempt count goes up by one. The continue below keeps the step
            // out of results.
            exec(QStringLiteral("UPDATE pending_mutations SET status = 'processing', attempt_count = attempt_count + 1 "
                                "WHERE local_enqueue_seq = (SELECT MAX(local_enqueue_seq) FROM pending_mutations)"));
            continue;
        }
        const LocalMutation mutation{.entityType = SyncEntityType::dialog,
                                     .entityId = kEntity,
                                     .operation = step.operation,
                                     .changedFields = parseJson(QByteArray(step.fields)),
                                     .dependency = step.dependency,
                                     .pendingDelete = step.pendingDelete};
        // The lambda holds copies, and the wait makes sure that this recording is committed before
        // the next step looks at the outbox.
        results.push_back(await(db->transaction([recorder, mutation](SqlConnection& connection) {
            return LocalSyncMutationRecorder::recordMutation(connection, recorder, mutation);
        })));
    }

    const std::vector<PendingMutation> rows = outbox();
    // The checks below index into rows, so a wrong count has to end the test here.
    ASSERT_EQ(rows.size(), c.rows.size());
    // Turns a reference from the table into a stored id: nullptr gives nullopt, "#0" the id of the
    // first row, and anything else itself. One digit is read after the '#', which limits a case to
    // ten rows. Error codes go through it as well, since none of them starts with '#'.
    const auto idOf = [&](const char* reference) -> std::optional<QString> {
        if (reference == nullptr) {
            return std::nullopt;
        }
        if (reference[0] == '#') {
            return rows.at(static_cast<size_t>(reference[1] - '0')).clientMutationId;
        }
        return QString::fromLatin1(reference);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const ExpectedRow& expected = c.rows[i];
        const PendingMutation& row = rows[i];
        // A failure in this loop prints the actual row, which says more than an index into the
        // case.
        SCOPED_TRACE(row.toString().toStdString());
        EXPECT_EQ(row.entityType, SyncEntityType::dialog);
        EXPECT_EQ(row.entityId, kEntity);
        EXPECT_EQ(row.operation, expected.operation);
        EXPECT_EQ(row.status, expected.status);
        EXPECT_EQ(row.changedFieldsJson, QString::fromUtf8(expected.fields));
        EXPECT_EQ(row.baseRowVersion, expected.base);
        EXPECT_EQ(row.dependencyMutationId, idOf(expected.dependency));
        EXPECT_EQ(row.lastErrorCode, idOf(expected.errorCode));
        EXPECT_EQ(row.attemptCount, expected.attempts);
    }
    ASSERT_EQ(results.size(), c.returns.size());
    for (size_t i = 0; i < results.size(); ++i) {
        // In the case where every row was dropped there is no row to compare with, so each
        // recording must have returned the same id as the first one. Elsewhere the id must belong
        // to a surviving row, which shows that folding returns the id of the row it changed.
        EXPECT_EQ(results[i], c.returns[i] == kFirstResult ? results.front() : rows.at(c.returns[i]).clientMutationId)
            << "recording " << i;
    }

    const std::optional<EntitySyncMeta> m = meta(SyncEntityType::dialog, kEntity);
    // The metadata has to exist even when the outbox ended up empty. It is then expected to be not
    // dirty and to name no queued mutation.
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->dirty, c.meta.dirty);
    EXPECT_EQ(m->pendingDelete, c.meta.pendingDelete);
    // A failed row still counts as the last queued one, so the case without a known version
    // expects index 0 here, not nullopt.
    EXPECT_EQ(m->lastQueuedMutationId,
              c.meta.lastQueuedRow < 0 ? std::nullopt : std::optional(rows.at(c.meta.lastQueuedRow).clientMutationId));
    EXPECT_EQ(m->lastConflictCode, idOf(c.meta.conflictCode));
    // Recording leaves the known server version as it was, and an unknown one stays unknown.
    EXPECT_EQ(m->lastKnownServerRowVersion, c.knownVersion);
}

// The case names become part of the test names, so each has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sequences, RecorderFoldingTest, ::testing::ValuesIn(recorderCases()),
                         [](const ::testing::TestParamInfo<RecorderCase>& info) { return info.param.name; });

class RecorderTest : public corvane::testing::RepositoryTest {
protected:
    // Records a change on kEntity in its own transaction and returns the id of the mutation. The
    // four fields set below overwrite whatever options holds. What a caller can pass through it is
    // the rest, such as the account, the device or the pending-delete flag.
    QString recordOn(const WriteContext& recorder, const char* fields, Op operation, LocalMutation options = {},
                     SyncEntityType type = SyncEntityType::project)
    {
        options.entityType = type;
        options.entityId = kEntity;
        options.operation = operation;
        options.changedFields = parseJson(QByteArray(fields));
        return await(db->transaction([recorder, options](SqlConnection& connection) {
            return LocalSyncMutationRecorder::recordMutation(connection, recorder, options);
        }));
    }
};

TEST_F(RecorderTest, SequenceNumbersStartAtOneAndAreNeverReused)
{
    const WriteContext recorder = context();

    recordOn(recorder, R"({"name":"a"})", Op::create);
    ASSERT_EQ(outbox().size(), 1u);
    EXPECT_EQ(outbox().front().localEnqueueSeq, 1);
    // The clock is not moved in this test, so the times must match exactly.
    EXPECT_EQ(outbox().front().createdAt, clock.nowMs());
    EXPECT_EQ(outbox().front().updatedAt, clock.nowMs());

    // With the table empty, a number taken from the highest remaining row would start at 1 again.
    // The expected 2 shows that the counter outlives the rows. The second recording uses another
    // entity type, so the metadata left by the first has no part in it.
    exec(QStringLiteral("DELETE FROM pending_mutations"));
    recordOn(recorder, R"({"name":"b"})", Op::create, {}, SyncEntityType::snippet);
    ASSERT_EQ(outbox().size(), 1u);
    EXPECT_EQ(outbox().front().localEnqueueSeq, 2);
}

// A delete that takes the place of an unsent update of a task or project is
// sent after what was recorded under it in the meantime: at the update's
// place, a prompt typed into the task since would reach the server after the
// task's delete and stay there under a deleted task.
TEST_F(RecorderTest, ADeleteReplacingAnUnsentUpdateIsSentAfterRowsRecordedSince)
{
    for (const SyncEntityType parent : {SyncEntityType::conversation, SyncEntityType::project}) {
        SCOPED_TRACE(toName(parent).toStdString());
        // Both passes use the same entity id, so the rows and metadata of the first are removed.
        // Sequence numbers are not reset, which is why the checks below look at the order and not
        // at the numbers.
        exec(QStringLiteral("DELETE FROM pending_mutations"));
        exec(QStringLiteral("DELETE FROM entity_sync_meta"));
        setKnownVersion(parent, kEntity, 3);
        const WriteContext recorder = context();
        const QString update = recordOn(recorder, R"({"title":"a"})", Op::update, {}, parent);
        // The child sits one level below the parent: a dialog under a conversation, a conversation
        // under a project.
        const SyncEntityType child = parent == SyncEntityType::conversation ? SyncEntityType::dialog
                                                                            : SyncEntityType::conversation;
        const QString childCreate = await(db->transaction([recorder, child](SqlConnection& connection) {
            return LocalSyncMutationRecorder::recordMutation(connection, recorder,
                                                             {.entityType = child,
                                                              .entityId = QStringLiteral("child-1"),
                                                              .operation = Op::create,
                                                              .changedFields = parseJson(QByteArray("{}"))});
        }));
        LocalMutation options;
        // recordOn does not derive this flag from the operation as record() does, so it is set by
        // hand.
        options.pendingDelete = true;
        // The delete returns the id of the update it replaced. The row keeps its identity and
        // changes its place: recorded as update, then child, the queue now reads child, then
        // delete.
        EXPECT_EQ(recordOn(recorder, R"({"deletedAt":5})", Op::deleteEntity, options, parent), update);

        const std::vector<PendingMutation> rows = outbox();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].clientMutationId, childCreate);
        EXPECT_EQ(rows[1].clientMutationId, update);
        EXPECT_EQ(rows[1].operation, Op::deleteEntity);
        EXPECT_EQ(rows[1].status, Status::queued);
        // The move does not cost the row its base version: it is still the known version 3, and
        // the row is ready to send.
        EXPECT_EQ(rows[1].baseRowVersion, 3);
        // The outbox order alone would not prove the sending order, so the rows are also fetched
        // the way they are picked for processing. Both have to be ready, with the delete last.
        const std::vector<PendingMutation> ready = await(db->execute([](SqlConnection& c) {
            return PendingMutationRepository::listReadyForProcessing(
                c, {.now = 1'000'000, .staleProcessingBefore = 0, .ignoreRetryAfter = false, .limit = 100});
        }));
        ASSERT_EQ(ready.size(), 2u);
        EXPECT_EQ(ready[1].clientMutationId, update) << "the delete goes last";
    }
}

TEST_F(RecorderTest, NewRowsCarryTheGivenAccountAndDeviceAndTheMetadataKeepsItsAccount)
{
    // The metadata starts with an account and the first recording gives none. The row then carries
    // no account, since it isn't filled in from the metadata, and the metadata keeps "acc-known".
    setKnownVersion(SyncEntityType::project, kEntity, 4, QStringLiteral("acc-known"));
    const WriteContext recorder = context();

    recordOn(recorder, R"({"name":"a"})", Op::update);
    EXPECT_EQ(meta(SyncEntityType::project, kEntity)->accountId, QStringLiteral("acc-known"));
    EXPECT_EQ(outbox().at(0).accountId, std::nullopt);

    // Marking the row as attempted forces the next recording into a row of its own. Otherwise it
    // would fold into this one, and there would be no new row to check.
    exec(QStringLiteral("UPDATE pending_mutations SET status = 'processing', attempt_count = 1"));
    LocalMutation options;
    options.accountId = QStringLiteral("acc-fork");
    options.deviceId = QStringLiteral("device-1");
    recordOn(recorder, R"({"name":"b"})", Op::update, options);
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].accountId, QStringLiteral("acc-fork"));
    EXPECT_EQ(rows[1].deviceId, QStringLiteral("device-1"));
    // An account that is given replaces the known one in the metadata, while one left out, as
    // above, does not erase it.
    EXPECT_EQ(meta(SyncEntityType::project, kEntity)->accountId, QStringLiteral("acc-fork"));
}

TEST_F(RecorderTest, RefusingIdGeneratorFailsBeforeAnythingIsWritten)
{
    RefusingIdGenerator refusing;
    // The context holds pointers, so the generator and the clock have to outlive the recordings
    // made with it.
    const WriteContext recorder{&refusing, &clock};
    // The message is checked as well as the type, which EXPECT_THROW could not do. FAIL() ends the
    // test if nothing was thrown.
    try {
        recordOn(recorder, R"({"name":"a"})", Op::create);
        FAIL() << "expected the refusal";
    } catch (const UnsupportedOperationError& error) {
        EXPECT_STREQ(error.what(), "Snapshot appliers do not generate ids.");
    }
    // Neither the outbox nor the metadata may show a trace of the recording, so a failed id leaves
    // nothing half written.
    EXPECT_TRUE(outbox().empty());
    EXPECT_FALSE(meta(SyncEntityType::project, kEntity).has_value());
}

TEST_F(RecorderTest, AStoredPayloadThatIsNoObjectFailsTheRecordingAndRollsBack)
{
    const WriteContext recorder = context();
    recordOn(recorder, R"({"name":"a"})", Op::create);
    // An array is valid JSON but has no keys to merge into. The update below would fold into this
    // unsent create, so it has to decode the stored payload first.
    exec(QStringLiteral("UPDATE pending_mutations SET changed_fields_json = '[1]'"));
    // Taken after the first recording and compared as a whole, so any metadata field changed by
    // the failed one would show.
    const auto before = meta(SyncEntityType::project, kEntity);

    try {
        recordOn(recorder, R"({"name":"b"})", Op::update);
        FAIL() << "expected a format error";
    } catch (const JsonFormatError& error) {
        EXPECT_STREQ(error.what(), "pending_mutations.changed_fields_json must decode to a JSON object.");
    }
    EXPECT_EQ(outbox().at(0).changedFieldsJson, QStringLiteral("[1]"));
    EXPECT_EQ(meta(SyncEntityType::project, kEntity), before);
}

TEST_F(RecorderTest, InvalidJsonIsRefusedBeforeWritingWithTheLabel)
{
    const WriteContext writer = context();
    // Goes straight to the outbox repository, because the recorder takes parsed fields and could
    // not be handed broken text.
    const auto enqueue = [&](const QString& text) {
        await(db->transaction([writer, text](SqlConnection& connection) {
            PendingMutationRepository::enqueueMutationInCurrentTransaction(connection, writer,
                                                                           {.clientMutationId = QStringLiteral("m1"),
                                                                            .entityType = SyncEntityType::snippet,
                                                                            .entityId = kEntity,
                                                                            .operation = Op::create,
                                                                            .changedFieldsJson = text});
        }));
    };
    try {
        enqueue(QStringLiteral("{\"title\": "));
        FAIL() << "expected a format error";
    } catch (const JsonFormatError& error) {
        // Only the prefix is fixed. The detail after it comes with the particular error, so it is
        // shown on failure but not compared.
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(
            QStringLiteral("Invalid JSON for pending_mutations.changed_fields_json: ")))
            << error.what();
    }
    EXPECT_TRUE(outbox().empty());

    // Any JSON value passes the check.
    enqueue(QStringLiteral("42"));
    EXPECT_EQ(outbox().size(), 1u);
    // Replacing the payload of an existing row goes through the same check. The refused text must
    // leave the stored "42" untouched.
    EXPECT_THROW(await(db->transaction([writer](SqlConnection& connection) {
                     PendingMutationRepository::updateMutationPayloadInCurrentTransaction(
                         connection, writer,
                         {.clientMutationId = QStringLiteral("m1"),
                          .operation = Op::create,
                          .changedFieldsJson = QStringLiteral("nope"),
                          .dependency = MutationDependency::absent()});
                 })),
                 JsonFormatError);
    EXPECT_EQ(outbox().at(0).changedFieldsJson, QStringLiteral("42"));
}

TEST_F(RecorderTest, ClearingAConflictCodeKeepsEverythingElseAndSkipsUnknownEntities)
{
    const WriteContext writer = context();
    // Every field gets a telling value before the code is cleared, so one that was lost or reset
    // would show in the checks below.
    await(db->transaction([writer](SqlConnection& connection) {
        EntitySyncMetaRepository::upsertMetadata(connection, writer,
                                                 {.entityType = SyncEntityType::dialog,
                                                  .entityId = kEntity,
                                                  .accountId = QStringLiteral("acc"),
                                                  .lastKnownServerRowVersion = 9,
                                                  .dirty = true,
                                                  .pendingDelete = true,
                                                  .lastQueuedMutationId = QStringLiteral("m-7"),
                                                  .lastConflictCode = QStringLiteral("stale_row_version")});
        EntitySyncMetaRepository::clearConflictCode(connection, writer, SyncEntityType::dialog, kEntity);
        // Clearing the code of an entity without metadata must neither throw, which would undo the
        // whole transaction, nor create a row. The last check of the test confirms the second
        // part.
        EntitySyncMetaRepository::clearConflictCode(connection, writer, SyncEntityType::dialog,
                                                    QStringLiteral("unknown"));
    }));
    const auto m = meta(SyncEntityType::dialog, kEntity);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->accountId, QStringLiteral("acc"));
    EXPECT_EQ(m->lastKnownServerRowVersion, 9);
    EXPECT_TRUE(m->dirty);
    EXPECT_TRUE(m->pendingDelete);
    EXPECT_EQ(m->lastQueuedMutationId, QStringLiteral("m-7"));
    EXPECT_EQ(m->lastConflictCode, std::nullopt);
    EXPECT_FALSE(meta(SyncEntityType::dialog, QStringLiteral("unknown")).has_value());
}

}  // namespace
