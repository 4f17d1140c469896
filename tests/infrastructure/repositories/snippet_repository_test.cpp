/*
 * Runs the snippet and attachment repositories against the fixture's database and compares the
 * stored rows, the pending_mutations outbox and the values that watched queries deliver.
 * Repository calls are coroutines, so the tests wait for them with await, and they call settle
 * before reading a watched value so that its query has caught up. Time comes from a clock the
 * tests advance by hand, which lets timestamps be compared exactly. Several tests empty the outbox
 * between steps, so that the next call's record can be checked on its own.
 */
#include "core/utils/id_generator.h"
#include "infrastructure/repositories/attachment_repository.h"
#include "infrastructure/repositories/snippet_repository.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::idsOf;
using corvane::testing::countDeliveries;

namespace {

class SnippetRepositoryTest : public corvane::testing::LibraryTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the next line dereferences db.
        LibraryTest::SetUp();
        snippets = std::make_unique<SnippetRepository>(*db, ids, clock);
    }

    // As if the server had confirmed the snippet's create.
    void confirmCreate(const QString& id)
    {
        // This clears the whole outbox, not just this snippet's rows, so anything else a test
        // still wants to check must be read before. Together with the known version 1 it makes the
        // next save show up as a separate update.
        exec(QStringLiteral("DELETE FROM pending_mutations"));
        setKnownVersion(SyncEntityType::snippet, id, 1);
    }

    // Reads the index table directly instead of searching, so a stale entry is seen even when the
    // snippet's own row is gone. One row is expected after a save and none after a delete.
    qint64 ftsRows(const QString& id)
    {
        return count(QStringLiteral("SELECT COUNT(*) AS n FROM snippet_fts WHERE snippet_id = ?"), {id});
    }

    // Held by pointer because it can only be built in SetUp, once db exists.
    std::unique_ptr<SnippetRepository> snippets;
};

TEST_F(SnippetRepositoryTest, CreatingStoresTrimmedTitleRecordsItsFieldsWithTheTimesAndIndexes)
{
    // The empty last member means "create"; passing an id there means "update that row". Title and
    // content are both padded on purpose: the title is trimmed, while the content must keep its
    // spaces and its CRLF unchanged.
    const QString id = await(snippets->saveSnippet({QStringLiteral("  Greeting \n"), QStringLiteral("  Hello\r\n  "),
                                                   true, 3, std::nullopt}));
    const Snippet row = *await(snippets->getById(id));
    EXPECT_EQ(row.title, QStringLiteral("Greeting"));
    EXPECT_EQ(row.content, QStringLiteral("  Hello\r\n  "));
    EXPECT_TRUE(row.includeInNewPrompts);
    EXPECT_EQ(row.includeOrder, 3);
    EXPECT_EQ(row.usageCount, 0);
    EXPECT_EQ(row.createdAt, clock.nowMs());
    EXPECT_EQ(row.updatedAt, clock.nowMs());
    EXPECT_EQ(row.lastUsedAt, std::nullopt);
    const auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operation, PendingMutationOperation::create);
    EXPECT_EQ(rows[0].entityType, SyncEntityType::snippet);
    // The JSON is compared as text, so the order of the keys is checked along with their values.
    // One arg call fills both %1 places, which means createdAt and updatedAt must be the same
    // instant.
    EXPECT_EQ(rows[0].changedFieldsJson,
              QStringLiteral(R"({"title":"Greeting","content":"  Hello\r\n  ","includeInNewPrompts":true,"includeOrder":3,)"
                             R"("createdAt":%1,"updatedAt":%1})")
                  .arg(clock.nowMs()));
    EXPECT_EQ(ftsRows(id), 1);

    // Without the flag the order is dropped, and recorded as 0.
    const QString other = await(snippets->saveSnippet({QStringLiteral("B"), QStringLiteral("b"), false, 3, std::nullopt}));
    EXPECT_EQ(await(snippets->getById(other))->includeOrder, std::nullopt);
    // Index 1 is this create, because the first one was left in the outbox.
    EXPECT_EQ(outbox()[1].changedFieldsJson,
              QStringLiteral(R"({"title":"B","content":"b","includeInNewPrompts":false,"includeOrder":0,)"
                             R"("createdAt":%1,"updatedAt":%1})")
                  .arg(clock.nowMs()));
}

TEST_F(SnippetRepositoryTest, UpdatesRecordExactlyTheChangedFields)
{
    const QString id = await(snippets->saveSnippet({QStringLiteral("Title"), QStringLiteral("body"), true, 2, std::nullopt}));
    confirmCreate(id);

    // Moving the clock makes updatedAt differ from the stored one, yet the expected record holds
    // the title alone: an update does not list its new updatedAt among the changed fields.
    clock.advanceMs(10);
    await(snippets->saveSnippet({QStringLiteral(" Renamed "), QStringLiteral("body"), true, 2, id}));
    auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operation, PendingMutationOperation::update);
    EXPECT_EQ(rows[0].changedFieldsJson, QStringLiteral(R"({"title":"Renamed"})"));

    confirmCreate(id);
    // The caller still passes order 2, but switching the flag off drops it, so the order changes
    // too, from 2 to the recorded 0. One changed input therefore gives two recorded fields.
    await(snippets->saveSnippet({QStringLiteral("Renamed"), QStringLiteral("body"), false, 2, id}));
    rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].changedFieldsJson, QStringLiteral(R"({"includeInNewPrompts":false,"includeOrder":0})"));

    // An unchanged save records nothing but still moves the snippet up.
    confirmCreate(id);
    // The clock has not been advanced since the last save of id, so both rows carry the same
    // updatedAt. That newer comes first below is thus decided by a tie-break and not by the update
    // time.
    const QString newer = await(snippets->saveSnippet({QStringLiteral("Newer"), QStringLiteral("x"), false, {}, {}}));
    auto watched = snippets->watchSnippets();
    settle();
    EXPECT_EQ(idsOf(watched->value()), (QStringList{newer, id}));
    exec(QStringLiteral("DELETE FROM pending_mutations"));
    clock.advanceMs(10);
    // The order 7 does not count as a change: with the flag off it is dropped before the
    // comparison, just as the 2 was earlier. The save still writes updatedAt, 10 ms later than
    // newer's, and that puts id in front.
    await(snippets->saveSnippet({QStringLiteral("Renamed"), QStringLiteral("body"), false, 7, id}));
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(await(snippets->getById(id))->updatedAt, clock.nowMs());
    settle();
    EXPECT_EQ(idsOf(watched->value()), (QStringList{id, newer}));
}

// Saving an id that no row has fails loudly instead of reporting success.
TEST_F(SnippetRepositoryTest, SavingAVanishedSnippetFailsAndWritesNothing)
{
    EXPECT_THROW(await(snippets->saveSnippet({QStringLiteral("T"), QStringLiteral("c"), false, {}, QStringLiteral("gone")})),
                 SnippetNotFoundError);
    EXPECT_EQ(await(snippets->getById(QStringLiteral("gone"))), std::nullopt);
    EXPECT_TRUE(outbox().empty());

    // A create needs a new id, and this generator makes the save fail instead of supplying one.
    // The count below shows that no row is left behind by the failed create.
    RefusingIdGenerator refusing;
    SnippetRepository applier(*db, refusing, clock);
    EXPECT_THROW(await(applier.saveSnippet({QStringLiteral("T"), QStringLiteral("c"), false, {}, std::nullopt})),
                 UnsupportedOperationError);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM snippets")), 0);
}

// Two uses started together both count: the increment is one statement.
TEST_F(SnippetRepositoryTest, UsesCountAtomicallyAndRecordNothing)
{
    const QString id = await(snippets->saveSnippet({QStringLiteral("A"), QStringLiteral("a"), false, {}, {}}));
    clock.advanceMs(5);
    const QString other = await(snippets->saveSnippet({QStringLiteral("B"), QStringLiteral("b"), false, {}, {}}));
    exec(QStringLiteral("DELETE FROM pending_mutations"));
    clock.advanceMs(5);
    // Both tasks are started before either is awaited, so the two uses can overlap. If the count
    // were read first and written afterwards, both could read 0 and write 1; the expected result
    // is 2.
    QCoro::Task<> first = snippets->incrementUsage(id);
    QCoro::Task<> second = snippets->incrementUsage(id);
    await(std::move(first));
    await(std::move(second));
    const Snippet used = *await(snippets->getById(id));
    EXPECT_EQ(used.usageCount, 2);
    EXPECT_EQ(used.lastUsedAt, clock.nowMs());
    // A use also moves updatedAt, which is why id, used at +10 ms, is listed ahead of other,
    // created at +5 ms. Usage stays local all the same, as the empty outbox shows.
    EXPECT_EQ(used.updatedAt, clock.nowMs());
    EXPECT_TRUE(outbox().empty());
    EXPECT_EQ(idsOf(await(db->execute([](SqlConnection& c) { return SnippetRepository::listSnippets(c); }))),
              (QStringList{id, other}));
    // Using an unknown id must finish without throwing, unlike saving one, which raises
    // SnippetNotFoundError.
    await(snippets->incrementUsage(QStringLiteral("missing")));
}

TEST_F(SnippetRepositoryTest, DeletingRemovesRowAndIndexAndRecordsOnePendingDelete)
{
    const QString id = await(snippets->saveSnippet({QStringLiteral("A"), QStringLiteral("a"), false, {}, {}}));
    confirmCreate(id);
    clock.advanceMs(7);
    await(snippets->deleteSnippet(id));
    EXPECT_EQ(await(snippets->getById(id)), std::nullopt);
    EXPECT_EQ(ftsRows(id), 0);
    auto rows = outbox();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operation, PendingMutationOperation::deleteEntity);
    EXPECT_EQ(rows[0].changedFieldsJson, QStringLiteral(R"({"deletedAt":%1})").arg(clock.nowMs()));
    EXPECT_TRUE(meta(SyncEntityType::snippet, id)->pendingDelete);
    // The second delete finds no row, so it must neither fail nor add another outbox entry; the
    // count stays at 1.
    await(snippets->deleteSnippet(id));
    EXPECT_EQ(outbox().size(), 1u);
}

TEST_F(SnippetRepositoryTest, NewPromptSnippetsSortByOrderTimeTitleAndId)
{
    // Inserts rows directly instead of calling saveSnippet, because the sort test needs fixed ids
    // and creation times, and a row that is included but has no order.
    const auto add = [&](const QString& id, const QString& title, std::optional<qint64> order, qint64 createdAt,
                         bool included = true, bool archived = false) {
        run([=](SqlConnection& c) {
            SnippetsCompanion row = SnippetsCompanion::insert(id, title, QStringLiteral("x"), createdAt, createdAt);
            row.includeInNewPrompts = included;
            row.includeOrder = order;
            if (archived) {
                row.archivedAt = std::optional<qint64>(1);
            }
            c.insert(row);
        });
    };
    add(QStringLiteral("null-30"), QStringLiteral("n"), std::nullopt, 30);
    add(QStringLiteral("one-10"), QStringLiteral("o"), 1, 10);
    add(QStringLiteral("zero-20"), QStringLiteral("z"), 0, 20);
    // Inserted before id-a, so that the expected order cannot come from insertion order.
    add(QStringLiteral("id-b"), QStringLiteral("same"), 5, 40);
    add(QStringLiteral("id-a"), QStringLiteral("same"), 5, 40);
    add(QStringLiteral("lower"), QStringLiteral("apple"), 5, 40);
    add(QStringLiteral("upper"), QStringLiteral("Zebra"), 5, 40);
    add(QStringLiteral("excluded"), QStringLiteral("e"), 0, 1, false);
    add(QStringLiteral("archived"), QStringLiteral("a"), 0, 1, true, true);

    // A null order sorts as 0, so null-30 follows zero-20 by time and precedes one-10, although
    // that row is older. The last four share order 5 and time 40, so the title decides: "Zebra"
    // comes before "apple" because upper-case letters compare lower, and then "same". The equal
    // titles are settled by id. The excluded and archived rows would sort to the front with order
    // 0 and time 1 if either filter failed.
    const QStringList expected = {"zero-20", "null-30", "one-10", "upper", "lower", "id-a", "id-b"};
    EXPECT_EQ(idsOf(await(snippets->listSnippetsIncludedInNewPrompts())), expected);
    auto watched = snippets->watchSnippetsIncludedInNewPrompts();
    settle();
    EXPECT_EQ(idsOf(watched->value()), expected);

    auto library = snippets->watchSnippets();
    settle();
    // Archiving hides a snippet from the lists, but a lookup by id must still find it.
    EXPECT_FALSE(idsOf(library->value()).contains(QStringLiteral("archived")));
    EXPECT_TRUE(await(snippets->getById(QStringLiteral("archived"))).has_value());
}

class AttachmentRepositoryTest : public corvane::testing::LibraryTest {};

TEST_F(AttachmentRepositoryTest, ListsCountsAndDeletesTheRecordsOfOneDialog)
{
    AttachmentRepository attachments(*db);
    addProject(QStringLiteral("p1"), QStringLiteral("Work"));
    addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("T"));
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("x"));
    addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("y"));
    EXPECT_EQ(await(attachments.countForDialog(QStringLiteral("d1"))), 0);

    auto watched = attachments.watchAttachments(QStringLiteral("d1"));
    int deliveries = 0;
    countDeliveries(watched.get(), &deliveries);
    settle();
    // The names are added out of order, so the sorted result cannot be accidental, and two of them
    // differ only in case. The d2 row is called 0.png so that it would come first if the dialog
    // filter let it through.
    addAttachment(QStringLiteral("a-b"), QStringLiteral("d1"), QStringLiteral("b.png"));
    addAttachment(QStringLiteral("a-A"), QStringLiteral("d1"), QStringLiteral("A.png"));
    addAttachment(QStringLiteral("a-a"), QStringLiteral("d1"), QStringLiteral("a.png"));
    addAttachment(QStringLiteral("other"), QStringLiteral("d2"), QStringLiteral("0.png"));
    settle();

    QStringList names;
    for (const Attachment& row : await(attachments.listAttachments(QStringLiteral("d1")))) {
        names << row.originalFilename;
    }
    EXPECT_EQ(names, (QStringList{"A.png", "a.png", "b.png"}));
    EXPECT_EQ(watched->value().size(), 3u);
    EXPECT_EQ(await(attachments.countForDialog(QStringLiteral("d1"))), 3);
    EXPECT_EQ(await(attachments.getById(QStringLiteral("a-A")))->dialogId, QStringLiteral("d1"));
    EXPECT_EQ(await(attachments.getById(QStringLiteral("none"))), std::nullopt);

    // The baseline is taken after the inserts have settled. Only an increase is required, since
    // the two deletes need not lead to a fixed number of deliveries.
    const int before = deliveries;
    // The result is the number of rows removed, so deleting the same id again gives 0 and is not
    // an error.
    EXPECT_EQ(await(attachments.deleteById(QStringLiteral("a-A"))), 1);
    EXPECT_EQ(await(attachments.deleteById(QStringLiteral("a-A"))), 0);
    settle();
    EXPECT_GT(deliveries, before);
    EXPECT_EQ(watched->value().size(), 2u);
}

}  // namespace
