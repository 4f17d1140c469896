/*
 * Checks how stored conversations become summaries, list records and scope cards, how conflict
 * packs are ordered, and what the watched queries deliver after a write. The database tests write
 * rows with plain SQL and read them back directly or through a stream; a stream's value and count
 * are looked at after settle(), which lets pending deliveries arrive. The order and diff tests
 * work on records in memory and need no database. Small hand-written cases fix the order's rules,
 * and the full sort then serves as the measure for the patched one.
 */
#include "domain/models/conflict_pack_order.h"
#include "infrastructure/repositories/conversation_repository.h"
#include "repository_test_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

// GCC 12 warns about members left to their default initializers in the case tables.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace corvane;
using corvane::testing::await;
using corvane::testing::idsOf;

namespace {

class ConversationSummariesTest : public corvane::testing::RepositoryTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because the repository is built on the db that the next line
        // dereferences.
        RepositoryTest::SetUp();
        repository = std::make_unique<ConversationRepository>(*db, ids, clock);
        exec(QStringLiteral("INSERT INTO projects (id, name, normalized_name, created_at, updated_at) "
                            "VALUES ('p1', 'Work', 'work', 1, 1)"));
    }

    // Both texts are pasted behind the fixed columns and values, so each must start with a comma
    // and they must match in number: ", title" with ", 'One'" ends the statement in "3, 'One')".
    // The id alone is bound as a parameter.
    void insert(const QString& id, const QString& columns = {}, const QString& values = {})
    {
        // The last argument names the table written. Streams are woken by that declaration and not
        // by the SQL itself, which later tests use to write behind their backs.
        exec(QStringLiteral("INSERT INTO conversations (id, project_id, created_at, updated_at, last_activity_at%1) "
                            "VALUES (?, 'p1', 1, 2, 3%2)")
                 .arg(columns, values),
             {id}, {QStringLiteral("conversations")});
    }

    // Reads straight from the database, past the streams, so the stream tests can use it as the
    // measure of what a delivery should hold.
    std::vector<ConversationSummary> summaries()
    {
        return await(db->execute([](SqlConnection& c) {
            return ConversationRepository::sortConversationSummaries(
                ConversationRepository::conversationSummaries(c, std::nullopt));
        }));
    }

    std::unique_ptr<ConversationRepository> repository;
};

TEST_F(ConversationSummariesTest, TitlesFallBackToUntitledTaskWhileTheStoredTitleStaysRaw)
{
    // Four forms of the stored title: NULL, empty, blank, and a name with spaces around it. The
    // derived title replaces the first two and keeps the blanks as they are, while
    // explicitTitleOrFallback() trims first and so replaces the third as well.
    insert(QStringLiteral("a-null"));
    insert(QStringLiteral("b-empty"), QStringLiteral(", title"), QStringLiteral(", ''"));
    insert(QStringLiteral("c-blank"), QStringLiteral(", title"), QStringLiteral(", '  '"));
    insert(QStringLiteral("d-named"), QStringLiteral(", title, task_notes, preview_text, dialog_count, "
                                                     "open_dialog_count, status, pinned, priority, completed_at, "
                                                     "conflict_group_id, conflict_origin_conversation_id, "
                                                     "conflict_source_device_id, conflict_source_device_name, "
                                                     "conflict_created_at, conflict_reason"),
           QStringLiteral(", ' Named ', 'notes', 'preview', 4, 2, 'DONE', 1, 5, 9, 'g', 'origin', 'dev', 'Laptop', 7, "
                          "'both edited'"));

    std::map<QString, ConversationSummary> byId;
    for (const ConversationSummary& summary : summaries()) {
        byId[summary.id] = summary;
    }
    // Must stop the test on failure, since operator[] below would quietly create an empty summary
    // for a missing id.
    ASSERT_EQ(byId.size(), 4u);
    EXPECT_EQ(byId["a-null"].derivedTitle, QStringLiteral("Untitled task"));
    EXPECT_EQ(byId["a-null"].explicitTitle, std::nullopt);
    EXPECT_EQ(byId["b-empty"].derivedTitle, QStringLiteral("Untitled task"));
    // The optional holds an empty string here, which is not equal to the nullopt that a NULL title
    // gives.
    EXPECT_EQ(byId["b-empty"].explicitTitle, QString());
    EXPECT_EQ(byId["c-blank"].derivedTitle, QStringLiteral("  "));
    for (const char* untitled : {"a-null", "b-empty", "c-blank"}) {
        EXPECT_EQ(byId[QLatin1String(untitled)].explicitTitleOrFallback(), QStringLiteral("Untitled task"));
        EXPECT_EQ(byId[QLatin1String(untitled)].taskNotes, QString());
    }

    // Compared as a whole, so a column read into the wrong field shows up; the times differ for
    // that reason to count (created 1, updated 2, activity 3, completed 9, conflict 7).
    ConversationSummary expected;
    expected.id = QStringLiteral("d-named");
    expected.projectId = QStringLiteral("p1");
    expected.projectName = QStringLiteral("Work");
    expected.status = QStringLiteral("DONE");
    expected.derivedTitle = QStringLiteral(" Named ");
    expected.explicitTitle = QStringLiteral(" Named ");
    expected.taskNotes = QStringLiteral("notes");
    expected.previewText = QStringLiteral("preview");
    expected.createdAt = 1;
    expected.updatedAt = 2;
    expected.lastActivityAt = 3;
    expected.completedAt = 9;
    expected.pinned = true;
    expected.priority = 5;
    expected.openDialogCount = 2;
    expected.dialogCount = 4;
    expected.conflictGroupId = QStringLiteral("g");
    expected.conflictOriginConversationId = QStringLiteral("origin");
    expected.conflictSourceDeviceId = QStringLiteral("dev");
    expected.conflictSourceDeviceName = QStringLiteral("Laptop");
    expected.conflictCreatedAt = 7;
    expected.conflictReason = QStringLiteral("both edited");
    EXPECT_EQ(byId["d-named"], expected);
    EXPECT_EQ(byId["d-named"].explicitTitleOrFallback(), QStringLiteral("Named"));

    // The cards and the list records come from reads of their own, yet must derive the same title
    // as the summaries. They are matched by id, so this check does not depend on their order.
    const auto cards = await(db->execute(&ConversationRepository::conversationSidebarScopeCards));
    const auto records = await(db->execute(&ConversationRepository::conversationListOrder));
    ASSERT_EQ(cards.size(), 4u);
    ASSERT_EQ(records.size(), 4u);
    for (size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i].derivedTitle, byId[cards[i].id].derivedTitle);
    }
    for (const ConversationListOrderRecord& record : records) {
        EXPECT_EQ(record.derivedTitle, byId[record.id].derivedTitle);
        EXPECT_EQ(record.status, byId[record.id].status);
    }
}

// A stored value of the wrong type fails the whole read with the column's
// name, in the summaries and in the list alike, and a well-typed library reads.
TEST_F(ConversationSummariesTest, AValueOfTheWrongTypeFailsTheReadNamingItsColumn)
{
    insert(QStringLiteral("fine"));
    // Shows that the library reads well before the odd row goes in, so the failures below can be
    // put down to that row.
    EXPECT_EQ(summaries().size(), 1u);
    // SQLite keeps text that is no number as text even in an integer column, so the insert
    // succeeds and the trouble first appears on reading.
    insert(QStringLiteral("odd"), QStringLiteral(", completed_at"), QStringLiteral(", 'soon'"));
    // Returns the message of the SqlError, or an empty string if the read succeeds; the empty
    // string then fails the contains() checks. An exception of another type is not caught and
    // fails the test by itself.
    const auto failure = [&](auto read) {
        try {
            await(db->execute(read));
        } catch (const SqlError& error) {
            return QString::fromUtf8(error.what());
        }
        return QString();
    };
    const QString summaryError = failure([](SqlConnection& c) {
        return ConversationRepository::conversationSummaries(c, std::nullopt).size();
    });
    const QString listError =
        failure([](SqlConnection& c) { return ConversationRepository::conversationListOrder(c).size(); });
    EXPECT_TRUE(summaryError.contains(QStringLiteral("completed_at"))) << qPrintable(summaryError);
    EXPECT_TRUE(listError.contains(QStringLiteral("completed_at"))) << qPrintable(listError);
}

TEST_F(ConversationSummariesTest, ATaskWithoutItsProjectRowIsOnlyLeftOutOfTheSummaries)
{
    await(db->execute([](SqlConnection& c) {
        c.executeScript(QStringLiteral(
            "PRAGMA foreign_keys = OFF;"
            "INSERT INTO conversations (id, project_id, created_at, updated_at, last_activity_at) "
            "VALUES ('orphan', 'gone', 1, 1, 1);"
            "PRAGMA foreign_keys = ON;"));
    }));
    // A summary carries its project's name and drops out without the project row; the list order
    // and the cards still show the task.
    EXPECT_TRUE(summaries().empty());
    EXPECT_EQ(idsOf(await(db->execute(&ConversationRepository::conversationListOrder))), QStringList{"orphan"});
    EXPECT_EQ(idsOf(await(db->execute(&ConversationRepository::conversationSidebarScopeCards))), QStringList{"orphan"});
}

// --- Conflict-pack order -----------------------------------------------------

struct Row {
    // The cases fill these fields by position, so their order here matters. With the defaults two
    // rows tie on everything but the id, and a case spells out just the fields that decide it.
    const char* id;
    // A null group or origin stands for a NULL column; toRecord() then leaves the optional unset.
    const char* group = nullptr;
    const char* origin = nullptr;
    bool pinned = false;
    qint64 priority = 3;
    qint64 lastActivityAt = 10;
    qint64 updatedAt = 10;
    qint64 createdAt = 1;
    std::optional<qint64> conflictCreatedAt;
};

struct PackOrderCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits or underscores.
    const char* name;
    std::vector<Row> rows;  // in the order the database returns them
    QStringList expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PackOrderCase. Failures then show the case's name instead of a dump of its contents.
void PrintTo(const PackOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

ConversationListOrderRecord toRecord(const Row& row)
{
    ConversationListOrderRecord record;
    record.id = QString::fromLatin1(row.id);
    // The check matters: fromLatin1() turns a null pointer into an empty string, and assigning
    // that would give the record a group with an empty id instead of none.
    if (row.group) {
        record.conflictGroupId = QString::fromLatin1(row.group);
    }
    if (row.origin) {
        record.conflictOriginConversationId = QString::fromLatin1(row.origin);
    }
    record.pinned = row.pinned;
    record.priority = row.priority;
    record.lastActivityAt = row.lastActivityAt;
    record.updatedAt = row.updatedAt;
    record.createdAt = row.createdAt;
    record.conflictCreatedAt = row.conflictCreatedAt;
    return record;
}

class PackOrderTest : public ::testing::TestWithParam<PackOrderCase> {};

// Rows that share a group form a pack, and a row without a group belongs to the pack named by its
// own id, which is how an original and its copies meet. The pack is placed as a unit, then its
// members are ordered among themselves.
TEST_P(PackOrderTest, PlacesEachPackByItsStrongestMemberWithTheOriginalFirst)
{
    std::vector<ConversationListOrderRecord> records;
    for (const Row& row : GetParam().rows) {
        records.push_back(toRecord(row));
    }
    QStringList order;
    for (const auto& record : ConversationRepository::sortConversationListRecords(records)) {
        order << record.id;
    }
    EXPECT_EQ(order, GetParam().expected);

    // The result does not depend on the order the rows came in.
    std::reverse(records.begin(), records.end());
    QStringList reversedOrder;
    for (const auto& record : ConversationRepository::sortConversationListRecords(records)) {
        reversedOrder << record.id;
    }
    EXPECT_EQ(reversedOrder, GetParam().expected);
}

// In the first case the pinned copy, with activity 5, lifts its unpinned original above "busy"
// with 100. A row with activity 0 and update 500 counts as 500 and beats 400. Copies go by
// conflict time, or by creation where that is unset: "copy-created" has 20, "copy-late" 30
// (although created at 1), and the two at 40 fall back to their ids. In the last case "solo" has
// an origin, so it gets no first place in its pack and its 10 comes after its copy's 5; pack
// "gone" precedes pack "solo" by key.
INSTANTIATE_TEST_SUITE_P(
    Cases, PackOrderTest,
    ::testing::Values(
        PackOrderCase{"APinnedCopyPinsItsPack",
                      {{"busy", nullptr, nullptr, false, 3, 100}, {"orig"}, {"copy", "orig", "orig", true, 3, 5}},
                      {"orig", "copy", "busy"}},
        PackOrderCase{"HigherPriorityBeatsActivity",
                      {{"recent", nullptr, nullptr, false, 4, 1000}, {"urgent", nullptr, nullptr, false, 5, 1}},
                      {"urgent", "recent"}},
        PackOrderCase{"ZeroActivityCountsWithTheUpdateTime",
                      {{"active", nullptr, nullptr, false, 3, 400, 400},
                       {"updated", nullptr, nullptr, false, 3, 0, 500}},
                      {"updated", "active"}},
        PackOrderCase{"LaterUpdateThenSmallerKeyBreakTies",
                      {{"b"}, {"a"}, {"c", nullptr, nullptr, false, 3, 10, 11}},
                      {"c", "a", "b"}},
        PackOrderCase{"CopiesFollowByConflictTimeThenCreationThenId",
                      {{"copy-late", "orig", "orig", false, 3, 10, 10, 1, 30},
                       {"copy-created", "orig", "orig", false, 3, 10, 10, 20},
                       {"copy-y", "orig", "orig", false, 3, 10, 10, 40},
                       {"copy-x", "orig", "orig", false, 3, 10, 10, 40},
                       {"orig", nullptr, nullptr, false, 3, 10, 10, 50}},
                      {"orig", "copy-created", "copy-late", "copy-x", "copy-y"}},
        PackOrderCase{"ARowWithOnlyAnOriginIsNoOriginal",
                      {{"solo", nullptr, "x", false, 3, 10, 10, 10},
                       {"solo-copy", "solo", "solo", false, 3, 10, 10, 5},
                       {"gone-b", "gone", "gone", false, 3, 10, 10, 3},
                       {"gone-a", "gone", "gone", false, 3, 10, 10, 4}},
                      {"gone-b", "gone-a", "solo-copy", "solo"}}),
    [](const ::testing::TestParamInfo<PackOrderCase>& info) { return info.param.name; });

TEST(ConversationListOrderRecordTest, ConflictCopyLabelNamesTheTrimmedDevice)
{
    ConversationListOrderRecord record;
    EXPECT_EQ(record.conflictCopyLabel(), std::nullopt);
    // The origin is what makes a record a copy for the label; no group is set here.
    record.conflictOriginConversationId = QStringLiteral("o");
    EXPECT_EQ(record.conflictCopyLabel(), QStringLiteral("Conflict copy"));
    // Nothing is left of this name after trimming, so the label must read as if no device were
    // known, without a dangling "from".
    record.conflictSourceDeviceName = QStringLiteral(" \t ");
    EXPECT_EQ(record.conflictCopyLabel(), QStringLiteral("Conflict copy"));
    record.conflictSourceDeviceName = QStringLiteral("  Studio Mac ");
    EXPECT_EQ(record.conflictCopyLabel(), QStringLiteral("Conflict copy from Studio Mac"));

    // Equal records must hash alike for hashed containers to find them, and a single differing
    // field must be enough to break equality.
    ConversationListOrderRecord equal = record;
    EXPECT_EQ(qHash(equal), qHash(record));
    equal.pinned = true;
    EXPECT_NE(equal, record);
}

// --- Watched streams ---------------------------------------------------------

template<typename T>
struct Recorder {
    // Owns the query and counts its changed signals from here on. The template argument is deduced
    // from the pointer passed in, so the tests can write plain Recorder.
    explicit Recorder(std::unique_ptr<WatchedQuery<T>> query) : watched(std::move(query))
    {
        // The lambda keeps this, so a Recorder must not be moved or copied after construction. The
        // connection ends with its sender, which the Recorder owns.
        QObject::connect(watched.get(), &WatchedQueryBase::changed, [this] { ++emissions; });
    }
    std::unique_ptr<WatchedQuery<T>> watched;
    int emissions = 0;
};

TEST_F(ConversationSummariesTest, StreamsRunOnTheirOwnTablesAndDropRepeatsAsTheySay)
{
    insert(QStringLiteral("t1"), QStringLiteral(", title"), QStringLiteral(", 'One'"));
    insert(QStringLiteral("t2"), QStringLiteral(", title, pinned"), QStringLiteral(", 'Two', 1"));
    insert(QStringLiteral("archived"), QStringLiteral(", archived_at"), QStringLiteral(", 4"));
    Recorder all(repository->watchConversationSummaries());
    Recorder one(repository->watchConversationSummaryById(QStringLiteral("t1")));
    Recorder order(repository->watchConversationListOrder());
    Recorder cards(repository->watchConversationSidebarScopeCards());
    // Brings in the first delivery of the four streams; the counts below start from exactly one
    // each.
    settle();
    ASSERT_EQ(all.emissions, 1);
    ASSERT_EQ(one.emissions, 1);
    ASSERT_EQ(order.emissions, 1);
    ASSERT_EQ(cards.emissions, 1);
    // Both tasks have the same times and priority, so t2 comes first by its pin alone.
    EXPECT_EQ(idsOf(all.watched->value()), (QStringList{"t2", "t1"}));
    EXPECT_EQ(idsOf(order.watched->value()), (QStringList{"t2", "t1"}));
    EXPECT_EQ(one.watched->value()->derivedTitle, QStringLiteral("One"));
    // Checked by size and content, not by position, so no order is demanded of the cards.
    EXPECT_EQ(idsOf(cards.watched->value()).size(), 2);
    EXPECT_FALSE(idsOf(cards.watched->value()).contains(QStringLiteral("archived")));
    Recorder archived(repository->watchConversationSummaryById(QStringLiteral("archived")));
    settle();
    ASSERT_EQ(archived.emissions, 1);
    // A task that may not be shown still brings one delivery, holding nullopt, so a listener can
    // tell "read and not there" from "not read yet".
    EXPECT_EQ(archived.watched->value(), std::nullopt);

    // A conversation write that changes nothing these reads show.
    exec(QStringLiteral("UPDATE conversations SET derived_title = 'stored only'"), {},
         {QStringLiteral("conversations")});
    settle();
    // The declared table makes the streams read again, and the results are equal to the last ones.
    // The whole list is delivered regardless; the other three drop the repeat and stay at 1.
    EXPECT_EQ(all.emissions, 2);
    EXPECT_EQ(one.emissions, 1);
    EXPECT_EQ(order.emissions, 1);
    EXPECT_EQ(cards.emissions, 1);

    // A project write alone: only the summaries run. The title change is
    // declared for no table, so only a stream that runs can show it.
    await(db->transaction([](SqlConnection& c) {
        // Both updates sit in one transaction, so a stream woken by the second one also sees the
        // first.
        c.execute(QStringLiteral("UPDATE conversations SET title = 'Renamed' WHERE id = 't1'"), {}, {});
        c.execute(QStringLiteral("UPDATE projects SET name = 'Office' WHERE id = 'p1'"), {},
                  {QStringLiteral("projects")});
    }));
    settle();
    EXPECT_EQ(all.emissions, 3);
    EXPECT_EQ(one.emissions, 2);
    EXPECT_EQ(one.watched->value()->projectName, QStringLiteral("Office"));
    EXPECT_EQ(one.watched->value()->derivedTitle, QStringLiteral("Renamed"));
    EXPECT_EQ(order.emissions, 1);
    // Still the old title: this stream was not woken, and its kept value stays stale until a table
    // it listens to is declared as written.
    EXPECT_EQ(order.watched->value().back().derivedTitle, QStringLiteral("One"));
    EXPECT_EQ(cards.emissions, 1);

    // Marking the task for deletion hides it from every stream.
    setPendingDelete(SyncEntityType::conversation, QStringLiteral("t1"), true);
    settle();
    EXPECT_EQ(idsOf(all.watched->value()), QStringList{"t2"});
    EXPECT_EQ(idsOf(order.watched->value()), QStringList{"t2"});
    ASSERT_EQ(cards.watched->value().size(), 1u);
    EXPECT_EQ(cards.watched->value().front().id, QStringLiteral("t2"));
    // The step from a summary to nullopt counts as a change, which makes this the third delivery
    // after "One" and "Renamed".
    EXPECT_EQ(one.emissions, 3);
    EXPECT_EQ(one.watched->value(), std::nullopt);

    // So does marking its project; a pending delete of the project hides t2 too.
    setPendingDelete(SyncEntityType::project, QStringLiteral("p1"), true);
    settle();
    EXPECT_TRUE(all.watched->value().empty());
    EXPECT_TRUE(order.watched->value().empty());
    EXPECT_TRUE(cards.watched->value().empty());
}

// The whole-list stream hands a task that did not change on as the strings of
// the list before (the board lets the old list go without freeing them); a
// changed task, wherever it moved, never keeps old values.
TEST_F(ConversationSummariesTest, TheWholeListStreamSharesTheStringsOfUnchangedTasks)
{
    insert(QStringLiteral("t1"), QStringLiteral(", title"), QStringLiteral(", 'One'"));
    insert(QStringLiteral("t2"), QStringLiteral(", title, last_activity_at"), QStringLiteral(", 'Two', 5"));
    Recorder all(repository->watchConversationSummaries());
    settle();
    // Returns a copy, but QString shares its buffer between copies, so comparing constData() of
    // the results still tells whether two lists hold the same string. The id must be in the list,
    // since the iterator is dereferenced unchecked.
    const auto byId = [](const std::vector<ConversationSummary>& list, const char* id) {
        return *std::find_if(list.begin(), list.end(), [&](const auto& s) { return s.id == QLatin1String(id); });
    };
    ASSERT_EQ(idsOf(all.watched->value()), (QStringList{"t1", "t2"}));
    // The copy keeps the first list's strings alive. Without it a freed buffer could be handed out
    // again, and the address comparisons below would prove nothing.
    const std::vector<ConversationSummary> first = all.watched->value();

    exec(QStringLiteral("UPDATE conversations SET title = 'Uno' WHERE id = 't1'"), {}, {QStringLiteral("conversations")});
    settle();
    const std::vector<ConversationSummary> second = all.watched->value();
    EXPECT_EQ(byId(second, "t1").derivedTitle, QStringLiteral("Uno"));
    EXPECT_EQ(byId(second, "t2").derivedTitle.constData(), byId(first, "t2").derivedTitle.constData());
    // Even the id, whose text is the same, sits in a new buffer: a changed task is taken over from
    // the new read as a whole and not field by field.
    EXPECT_NE(byId(second, "t1").id.constData(), byId(first, "t1").id.constData());

    // Pinning t2 moves it first: t1 is found by its id and still shared.
    exec(QStringLiteral("UPDATE conversations SET pinned = 1 WHERE id = 't2'"), {}, {QStringLiteral("conversations")});
    settle();
    const std::vector<ConversationSummary>& third = all.watched->value();
    ASSERT_EQ(idsOf(third), (QStringList{"t2", "t1"}));
    EXPECT_TRUE(byId(third, "t2").pinned);
    EXPECT_EQ(byId(third, "t1").derivedTitle.constData(), byId(second, "t1").derivedTitle.constData());
    // Sharing must not cost correctness, so the delivered list is also compared with one read
    // afresh.
    EXPECT_EQ(third, summaries());
}

// A board opened again before anything was written takes the list read last
// as it is; any write since, even one no watch hears of, reads it again.
TEST_F(ConversationSummariesTest, TheSharedListIsReadAgainOnlyAfterAWrite)
{
    insert(QStringLiteral("t1"), QStringLiteral(", title"), QStringLiteral(", 'One'"));
    using Shared = std::shared_ptr<const std::vector<ConversationSummary>>;
    // Opens a stream, takes its first delivery and closes it again on return. The shared_ptr
    // returned keeps the list alive after the stream is gone.
    const auto readOnce = [&] {
        Recorder shared(repository->watchSharedConversationSummaries());
        settle();
        EXPECT_EQ(shared.emissions, 1);
        return shared.watched->value();
    };
    const Shared first = readOnce();
    ASSERT_EQ(idsOf(*first), QStringList{"t1"});
    // Compares addresses and not contents: an equal list that was read a second time would fail
    // here.
    EXPECT_EQ(readOnce().get(), first.get());

    // The empty table set means no watch is told of this write, yet the list kept from before must
    // not be served again.
    exec(QStringLiteral("UPDATE conversations SET title = 'Uno' WHERE id = 't1'"), {}, {});
    const Shared second = readOnce();
    // Holding on to the first list makes this reliable, as the new one cannot land at the same
    // address.
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(*second, summaries());
    EXPECT_EQ(second->front().derivedTitle, QStringLiteral("Uno"));

    // While it watches, each write it hears of brings a list read anew.
    Recorder shared(repository->watchSharedConversationSummaries());
    settle();
    EXPECT_EQ(shared.watched->value().get(), second.get());
    exec(QStringLiteral("UPDATE conversations SET title = 'Eins' WHERE id = 't1'"), {}, {QStringLiteral("conversations")});
    settle();
    // One delivery for the list taken over at the start and one for the declared write.
    EXPECT_EQ(shared.emissions, 2);
    EXPECT_EQ(shared.watched->value()->front().derivedTitle, QStringLiteral("Eins"));
    // The list a live stream has read becomes the one that the next stream opened takes over.
    EXPECT_EQ(readOnce().get(), shared.watched->value().get());
}

// The list-order watch patches its kept list with the changed rows: the
// patched order must be the full sort's, for any changes, packs included.
TEST(ConversationListOrderResortTest, PatchedOrderIsTheFullSortsForRandomChanges)
{
    std::mt19937 random(34);
    // Takes the generator's output modulo n without a standard distribution; mt19937's sequence is
    // fixed by the C++ standard, so a failing round comes back with any standard library. n must
    // be above zero.
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    // Small ranges, so that every ordering field ties often.
    const auto makeRecord = [&](const QString& id, int population) {
        ConversationListOrderRecord r;
        r.id = id;
        if (pick(4) == 0) {
            // A copy of another task, which may or may not be listed.
            const QString group = QStringLiteral("r%1").arg(pick(population + 3));
            // Listed ids run from r0 to r(population - 1), so the last three possible groups have
            // no original in the list. The draw may also hit the record's own id.
            r.conflictGroupId = group;
            r.conflictOriginConversationId = group;
            if (pick(2) == 0) {
                r.conflictCreatedAt = pick(4);
            }
        } else if (pick(10) == 0) {
            // An origin without a group: the record stays in the pack of its own id but cannot
            // count as that pack's original.
            r.conflictOriginConversationId = QStringLiteral("elsewhere");
        }
        r.pinned = pick(8) == 0;
        r.priority = pick(6);
        // Runs from -1 to 3, so zero and negative times turn up as well.
        r.lastActivityAt = pick(5) - 1;
        r.updatedAt = pick(5);
        r.createdAt = pick(3);
        return r;
    };
    using Records = std::vector<ConversationListOrderRecord>;
    for (int round = 0; round < 400; ++round) {
        const int population = 1 + pick(60);
        Records all;
        for (int i = 0; i < population; ++i) {
            all.push_back(makeRecord(QStringLiteral("r%1").arg(i), population));
        }
        // Stands for the list a watch has kept; resortConflictPacks() is given it in sorted order,
        // unlike the full sort, which takes its rows in any order.
        const Records sorted = sortByConflictPacks(all);
        QSet<QString> leaving;
        Records arriving;
        const int changes = pick(6);
        for (int c = 0; c < changes; ++c) {
            // The range goes four ids past the population, so an arriving record may be new and a
            // leaving id may name a task that was not in the list.
            const QString id = QStringLiteral("r%1").arg(pick(population + 4));
            if (pick(3) == 0) {
                // An id may end up both here and among the arriving records. The arriving record
                // then wins: the old one goes and the new one is listed, as the expected input
                // below is built.
                leaving.insert(id);
            } else if (std::none_of(arriving.begin(), arriving.end(),
                                    [&id](const ConversationListOrderRecord& r) { return r.id == id; })) {
                // The check above keeps ids unique among the arriving records; two with one id
                // would put the same task in the list twice.
                arriving.push_back(makeRecord(id, population));
            }
        }
        // Applies the changes in the plainest way, dropping the old records that left or were
        // replaced and appending the arrivals, so that the full sort can give the expected order.
        Records expectedInput;
        for (const ConversationListOrderRecord& record : all) {
            if (!leaving.contains(record.id)
                && std::none_of(arriving.begin(), arriving.end(),
                                [&record](const ConversationListOrderRecord& r) { return r.id == record.id; })) {
                expectedInput.push_back(record);
            }
        }
        expectedInput.insert(expectedInput.end(), arriving.begin(), arriving.end());
        const Records expected = sortByConflictPacks(expectedInput);
        const Records patched = resortConflictPacks(sorted, leaving, arriving);
        // The ids come first as one readable line, which shows a misplaced record at a glance. The
        // comparison of whole records after it catches one that is in the right place with old
        // values.
        ASSERT_EQ(idsOf(patched).join(QLatin1Char(' ')).toStdString(), idsOf(expected).join(QLatin1Char(' ')).toStdString())
            << "round " << round;
        ASSERT_EQ(patched, expected) << "round " << round;
    }
}

// The sidebar's stream says what changed since its last delivery by index,
// hands unchanged records on as the previous list's (their texts shared),
// and sends nothing when the list is the same.
TEST(ConversationListOrderDiffTest, NamesTheChangedRecordsAndSharesTheRest)
{
    const auto record = [](const char* id, qint64 activity, const char* title = "T") {
        ConversationListOrderRecord r;
        r.id = QString::fromLatin1(id);
        r.lastActivityAt = activity;
        r.derivedTitle = QString::fromLatin1(title);
        return r;
    };
    using Records = std::vector<ConversationListOrderRecord>;
    // Held by a shared_ptr because a delivery refers to its predecessor weakly; this variable
    // keeps it alive for the lock() checks below.
    const auto previous = std::make_shared<const Records>(Records{record("a", 3), record("b", 2), record("c", 1)});
    struct Case {
        const char* name;
        Records next;
        // For each index of the previous list, where the same unchanged record now stands, or -1
        // if it changed or went. When b moves to the top with a new activity, a, b, c give 1, -1,
        // 2.
        std::vector<int> nextIndexOfPrevious;
        // Indexes into the new list of records that are new or differ from before. A record that
        // went leaves no entry here, and neither does one that merely moved.
        std::vector<int> changedInNext;
    } cases[] = {
        {"one record bumped to the top", {record("b", 9), record("a", 3), record("c", 1)}, {1, -1, 2}, {0}},
        {"one record renamed in place", {record("a", 3), record("b", 2, "U"), record("c", 1)}, {0, -1, 2}, {1}},
        {"one record gone", {record("a", 3), record("c", 1)}, {0, -1, 1}, {}},
        {"one record new", {record("d", 4), record("a", 3), record("b", 2), record("c", 1)}, {1, 2, 3}, {0}},
        {"the same records in another order", {record("c", 1), record("b", 2), record("a", 3)}, {2, 1, 0}, {}},
    };
    for (const Case& c : cases) {
        const ConversationListOrderDelivery d = ConversationRepository::diffConversationListOrder(previous, c.next);
        ASSERT_TRUE(d.records) << c.name;
        EXPECT_EQ(d.previous.lock(), previous) << c.name;
        EXPECT_EQ(*d.records, c.next) << c.name;
        EXPECT_EQ(d.nextIndexOfPrevious, c.nextIndexOfPrevious) << c.name;
        EXPECT_EQ(d.changedInNext, c.changedInNext) << c.name;
        for (size_t j = 0; j < previous->size(); ++j) {
            if (const int i = d.nextIndexOfPrevious[j]; i >= 0) {
                // Equal addresses show that the new list shares the previous list's strings;
                // entries of -1 have no counterpart to compare.
                EXPECT_EQ((*d.records)[size_t(i)].id.constData(), (*previous)[j].id.constData()) << c.name;
            }
        }
    }
    // Nothing changed: the previous list itself, which the watch does not send again.
    const ConversationListOrderDelivery same = ConversationRepository::diffConversationListOrder(
        previous, Records{record("a", 3), record("b", 2), record("c", 1)});
    // Compares the pointers, so the very same list object has to come back and not an equal copy
    // of it.
    EXPECT_EQ(same.records, previous);
    EXPECT_TRUE(same == ConversationListOrderDelivery{previous});
    // The first delivery has nothing to measure against.
    const ConversationListOrderDelivery first = ConversationRepository::diffConversationListOrder(nullptr, *previous);
    EXPECT_FALSE(first.previous.lock());
    EXPECT_TRUE(first.nextIndexOfPrevious.empty());
}

}  // namespace
