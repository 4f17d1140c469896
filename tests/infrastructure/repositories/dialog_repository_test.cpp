/*
 * Runs the dialog and version repositories against the fixture's database. Rows are seeded through
 * the fixture helpers, then read back by an awaited one-shot call or by a watched query, whose
 * value is checked only after settle(). The tests that count deliveries keep to one order: attach
 * the counter, settle for the first result, then write and settle again. A raw SQL write has to
 * name the tables it touches when a live watcher should hear of it.
 */
#include "infrastructure/repositories/dialog_repository.h"
#include "infrastructure/repositories/dialog_version_repository.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::testing::await;
using corvane::testing::countDeliveries;

namespace {

class DialogRepositoryTest : public corvane::testing::LibraryTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first, because both repositories are built on *db.
        LibraryTest::SetUp();
        dialogs = std::make_unique<DialogRepository>(*db);
        versions = std::make_unique<DialogVersionRepository>(*db);
        // A dialog can't be stored without its task, so the parents that nearly every test uses
        // are written here, project before task.
        addProject(QStringLiteral("p1"), QStringLiteral("Work"));
        addTask(QStringLiteral("t1"), QStringLiteral("p1"), QStringLiteral("Task one"));
    }

    static QStringList ids(const std::vector<Dialog>& rows) { return corvane::testing::idsOf(rows); }

    // The watched list yields items that wrap a dialog. The ids come out in list order, so a
    // comparison checks the sorting as well as the membership.
    static QStringList ids(const std::vector<DialogListItem>& items)
    {
        QStringList result;
        for (const DialogListItem& item : items) {
            result << item.dialog.id;
        }
        return result;
    }

    // Both repositories work on the fixture's db and are rebuilt for each test. As members of the
    // derived class they are destroyed before the members of the base.
    std::unique_ptr<DialogRepository> dialogs;
    std::unique_ptr<DialogVersionRepository> versions;
};

TEST_F(DialogRepositoryTest, NextSortOrderCountsEveryDialogOfTheTask)
{
    // A task without dialogs starts at 1, not 0.
    EXPECT_EQ(await(dialogs->nextSortOrder(QStringLiteral("t1"))), 1);
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("a"), 1);
    addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("b"), 2);
    addDialog(QStringLiteral("d7"), QStringLiteral("t1"), QStringLiteral("c"), 7);
    // The dialog waiting for its delete still holds its place: the highest order is 7, so the next
    // is 7 + 1 = 8. Counting rows would give 4, and skipping the hidden dialog would give 3.
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d7"), true);
    EXPECT_EQ(await(dialogs->nextSortOrder(QStringLiteral("t1"))), 8);
}

// One task per hiding condition, each with one dialog, plus a control.
TEST_F(DialogRepositoryTest, HiddenDialogsAreReadByIdButLeftOutOfEveryVisibleRead)
{
    addProject(QStringLiteral("p-deleted"), QStringLiteral("Deleted"));
    addProject(QStringLiteral("p-archived"), QStringLiteral("Archived"));
    // Each string is both the name of the condition and the id of the task it applies to. The
    // task's only dialog is "d-" plus that id.
    const QStringList tasks = {QStringLiteral("dialog-deleted"), QStringLiteral("task-deleted"),
                               QStringLiteral("project-deleted"), QStringLiteral("task-archived"),
                               QStringLiteral("project-archived")};
    for (const QString& task : tasks) {
        // The two project conditions get projects of their own. Marking p1 as deleted would hide
        // the dialogs of the other tasks too and blur which condition did it.
        const QString project = task == QStringLiteral("project-deleted")    ? QStringLiteral("p-deleted")
                                : task == QStringLiteral("project-archived") ? QStringLiteral("p-archived")
                                                                              : QStringLiteral("p1");
        addTask(task, project, task);
        addDialog(QStringLiteral("d-") + task, task, QStringLiteral("text"));
    }
    // Three of the conditions are a pending delete, on the dialog, its task or its project. Tasks
    // are stored as conversations, hence the entity type used for the second one.
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d-dialog-deleted"), true);
    setPendingDelete(SyncEntityType::conversation, QStringLiteral("task-deleted"), true);
    setPendingDelete(SyncEntityType::project, QStringLiteral("p-deleted"), true);
    exec(QStringLiteral("UPDATE conversations SET archived_at = 5 WHERE id = 'task-archived'"));
    exec(QStringLiteral("UPDATE projects SET archived_at = 5 WHERE id = 'p-archived'"));

    for (const QString& task : tasks) {
        SCOPED_TRACE(task.toStdString());
        const QString dialogId = QStringLiteral("d-") + task;
        // The archived project is the control: archiving a task hides its dialogs, archiving the
        // project around it does not.
        const bool visible = task == QStringLiteral("project-archived");
        // Reading by id and the plain list ignore all five conditions, so a hidden dialog can
        // still be reached by code that knows its id or its task.
        EXPECT_TRUE(await(dialogs->getById(dialogId)).has_value());
        EXPECT_EQ(await(dialogs->listDialogsForConversation(task)).size(), 1u);
        // A prompt waiting for its own delete is never reopened.
        EXPECT_EQ(await(dialogs->latestOpenDialog(task)).has_value(), task != QStringLiteral("dialog-deleted"));
        EXPECT_EQ(await(dialogs->listVisibleDialogsForConversation(task)).size(), visible ? 1u : 0u);

        // The watchers are created after the changes, so their first result already reflects them.
        // That is why the two UPDATE statements above need no table names.
        auto list = dialogs->watchDialogsForConversation(task);
        auto item = dialogs->watchDialogListItemById(dialogId);
        auto scope = dialogs->watchDialogQuickSearchScope(task);
        settle();
        ASSERT_TRUE(list->hasValue() && item->hasValue() && scope->hasValue());
        EXPECT_EQ(list->value().size(), visible ? 1u : 0u);
        // A hidden dialog is still a delivered result: the watcher has a value, and the item
        // inside it is empty. Waiting for hasValue() to turn false would not detect hiding.
        EXPECT_EQ(item->value().item.has_value(), visible) << item->lastError().toStdString();
        EXPECT_EQ(scope->value().size(), visible ? 1u : 0u);
    }
}

TEST_F(DialogRepositoryTest, ListItemsCarryTagsLatestVersionAndAttachmentCount)
{
    // The last two arguments are sort order and creation time. d3 (1, 5) comes before d2 (1, 20),
    // and d1 (2, 10) is last although it was created before d2.
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("first"), 2, 10);
    addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("second"), 1, 20);
    addDialog(QStringLiteral("d3"), QStringLiteral("t1"), QStringLiteral("third"), 1, 5);
    for (const char* name : {"beta", "Alpha", "gamma", "x||y"}) {
        tagDialog(QStringLiteral("d1"), QString::fromLatin1(name));
    }
    // Numbers decide, not creation times.
    addVersion(QStringLiteral("d1"), 1, QStringLiteral("v1"), 300);
    addVersion(QStringLiteral("d1"), 3, QStringLiteral("v3"), 100);
    addVersion(QStringLiteral("d1"), 2, QStringLiteral("v2"), 200);
    addAttachment(QStringLiteral("a1"), QStringLiteral("d1"), QStringLiteral("a.png"));
    addAttachment(QStringLiteral("a2"), QStringLiteral("d1"), QStringLiteral("b.png"));

    auto list = dialogs->watchDialogsForConversation(QStringLiteral("t1"));
    settle();
    ASSERT_TRUE(list->hasValue());
    // Equal sort orders fall back to creation time.
    EXPECT_EQ(ids(list->value()), (QStringList{"d3", "d2", "d1"}));
    // Index 2 is d1, which holds all the extras, and index 0 is d3, which has none.
    const DialogListItem& tagged = list->value()[2];
    // Four tags give five names, because "x||y" is expected back as "x" and "y". The names are
    // sorted, not listed in the order they were linked, which began with "beta".
    EXPECT_EQ(tagged.tagNames, (QStringList{"Alpha", "beta", "gamma", "x", "y"}));
    EXPECT_EQ(tagged.latestSavedText, QStringLiteral("v3"));
    EXPECT_EQ(tagged.attachmentCount, 2);
    const DialogListItem& bare = list->value()[0];
    EXPECT_TRUE(bare.tagNames.isEmpty());
    // In a list item a missing version reads as an empty text, while latestVersion below reports
    // it as nullopt.
    EXPECT_EQ(bare.latestSavedText, QString());
    EXPECT_EQ(bare.attachmentCount, 0);

    EXPECT_EQ(await(versions->latestVersion(QStringLiteral("d1")))->content, QStringLiteral("v3"));
    EXPECT_EQ(await(versions->latestVersion(QStringLiteral("d2"))), std::nullopt);
    auto history = versions->watchVersions(QStringLiteral("d1"));
    settle();
    ASSERT_TRUE(history->hasValue());
    QList<qint64> numbers;
    for (const DialogVersion& version : history->value()) {
        numbers << version.versionNumber;
    }
    // The history runs from the highest number down, although the rows were inserted as 1, 3, 2.
    EXPECT_EQ(numbers, (QList<qint64>{3, 2, 1}));
    // The id "dup" is new, so what collides is the pair of dialog d1 and number 2: a version
    // number can be used once per dialog.
    EXPECT_THROW(await(versions->insert(DialogVersionsCompanion::insert(QStringLiteral("dup"), QStringLiteral("d1"), 2,
                                                                        QStringLiteral("x"),
                                                                        QStringLiteral("MANUAL_SAVE_VERSION"), 1))),
                 SqlError);
}

TEST_F(DialogRepositoryTest, ListItemByIdIgnoresACompletionTimeChangeOnly)
{
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QStringLiteral("text"));
    auto item = dialogs->watchDialogListItemById(QStringLiteral("d1"));
    int emissions = 0;
    // The counter is attached before the first settle(), so the initial result counts as delivery
    // 1 and the later numbers build on it.
    countDeliveries(item.get(), &emissions);
    settle();
    ASSERT_EQ(emissions, 1);

    // Passing the table name makes the watcher run its query again. The returned number is the
    // running total, not the deliveries of this one write.
    const auto change = [&](const QString& sql, const QString& table) {
        exec(sql, {}, {table});
        settle();
        return emissions;
    };
    // The query runs again here, but a new completion time alone is not delivered, so the total
    // stays at 1. The reopening time on the next line does count.
    EXPECT_EQ(change(QStringLiteral("UPDATE dialogs SET completed_at = 99"), QStringLiteral("dialogs")), 1);
    EXPECT_EQ(change(QStringLiteral("UPDATE dialogs SET reopened_at = 99"), QStringLiteral("dialogs")), 2);
    EXPECT_EQ(change(QStringLiteral("UPDATE dialogs SET draft_text = 'new'"), QStringLiteral("dialogs")), 3);
    // Tag names, latest saved text and attachment count are all part of the item, so each of the
    // next three writes adds one delivery. Tagging inserts a tag and a link in one transaction and
    // still counts once.
    tagDialog(QStringLiteral("d1"), QStringLiteral("tag"));
    settle();
    EXPECT_EQ(emissions, 4);
    addVersion(QStringLiteral("d1"), 1, QStringLiteral("saved"));
    settle();
    EXPECT_EQ(emissions, 5);
    addAttachment(QStringLiteral("a1"), QStringLiteral("d1"), QStringLiteral("f.txt"));
    settle();
    EXPECT_EQ(emissions, 6);
    EXPECT_EQ(item->value().item->attachmentCount, 1);
    // An unrelated write re-runs the query but delivers nothing new.
    EXPECT_EQ(change(QStringLiteral("UPDATE conversations SET title = title"), QStringLiteral("conversations")), 6);
    // Hiding the dialog delivers once more, this time with an empty item, so a view that shows it
    // learns that it is gone.
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("d1"), true);
    settle();
    EXPECT_EQ(emissions, 7);
    EXPECT_FALSE(item->value().item.has_value());
}

TEST_F(DialogRepositoryTest, QuickSearchScopeFallsBackToTheLatestVersionOnlyForAnEmptyDraft)
{
    // d1 has no draft and takes version 3 over version 2. d2 holds three spaces, which count as a
    // draft, so its version stays unused. d3 has neither and yields an empty text.
    addDialog(QStringLiteral("d1"), QStringLiteral("t1"), QString(), 1);
    addDialog(QStringLiteral("d2"), QStringLiteral("t1"), QStringLiteral("   "), 2);
    addDialog(QStringLiteral("d3"), QStringLiteral("t1"), QString(), 3);
    addVersion(QStringLiteral("d1"), 2, QStringLiteral("two"));
    addVersion(QStringLiteral("d1"), 3, QStringLiteral("three"));
    addVersion(QStringLiteral("d2"), 1, QStringLiteral("unused"));

    auto scope = dialogs->watchDialogQuickSearchScope(QStringLiteral("t1"));
    int emissions = 0;
    countDeliveries(scope.get(), &emissions);
    settle();
    ASSERT_EQ(emissions, 1);
    EXPECT_EQ(scope->value(), (std::vector<DialogQuickSearchScopeItem>{{QStringLiteral("d1"), QStringLiteral("three")},
                                                                       {QStringLiteral("d2"), QStringLiteral("   ")},
                                                                       {QStringLiteral("d3"), QString()}}));
    // A scope item holds only an id and a text, so a tag, an attachment and a status change
    // together leave the count at 1.
    tagDialog(QStringLiteral("d1"), QStringLiteral("tag"));
    addAttachment(QStringLiteral("a1"), QStringLiteral("d1"), QStringLiteral("f.txt"));
    exec(QStringLiteral("UPDATE dialogs SET status = 'DONE'"), {}, {QStringLiteral("dialogs")});
    settle();
    EXPECT_EQ(emissions, 1);
    exec(QStringLiteral("UPDATE dialogs SET draft_text = 'typed' WHERE id = 'd3'"), {}, {QStringLiteral("dialogs")});
    settle();
    EXPECT_EQ(emissions, 2);
    // Index 2 is d3, the dialog with sort order 3. A typed draft replaces its empty text.
    EXPECT_EQ(scope->value()[2].sourceText, QStringLiteral("typed"));
}

TEST_F(DialogRepositoryTest, LatestOpenDialogPrefersNewerUpdatesThenNewerCreations)
{
    // The last two arguments are creation and update time. "older" and "newer" tie at update time
    // 50, so creation time 20 beats 10. "done" has the latest update, 90, and would win if
    // finished dialogs were considered.
    addDialog(QStringLiteral("older"), QStringLiteral("t1"), QStringLiteral("a"), 1, 10, 50);
    addDialog(QStringLiteral("newer"), QStringLiteral("t1"), QStringLiteral("b"), 2, 20, 50);
    addDialog(QStringLiteral("done"), QStringLiteral("t1"), QStringLiteral("c"), 3, 30, 90);
    exec(QStringLiteral("UPDATE dialogs SET status = 'DONE' WHERE id = 'done'"));
    EXPECT_EQ(await(dialogs->latestOpenDialog(QStringLiteral("t1")))->id, QStringLiteral("newer"));
    EXPECT_EQ(await(dialogs->latestOpenDialog(QStringLiteral("none"))), std::nullopt);
}

TEST_F(DialogRepositoryTest, WritesChangeOnlyWhatTheChangeSetHolds)
{
    // Only the ids and the two times are required. Status and version number are left out here and
    // come back as "OPEN" and 0.
    DialogsCompanion insert = DialogsCompanion::insert(QStringLiteral("d1"), QStringLiteral("t1"), 10, 10);
    insert.draftText = QStringLiteral("draft");
    insert.sortOrder = qint64{4};
    await(dialogs->upsert(insert));
    const Dialog fresh = *await(dialogs->getById(QStringLiteral("d1")));
    EXPECT_EQ(fresh.status, QStringLiteral("OPEN"));
    EXPECT_EQ(fresh.currentVersionNumber, 0);
    EXPECT_EQ(fresh.sortOrder, 4);

    // The second upsert meets the existing row. It carries no draft and no sort order, so "draft"
    // and 4 survive, while the status and the update time 20 are replaced.
    DialogsCompanion again = DialogsCompanion::insert(QStringLiteral("d1"), QStringLiteral("t1"), 10, 20);
    again.status = QStringLiteral("DONE");
    await(dialogs->upsert(again));
    const Dialog upserted = *await(dialogs->getById(QStringLiteral("d1")));
    EXPECT_EQ(upserted.status, QStringLiteral("DONE"));
    EXPECT_EQ(upserted.updatedAt, 20);
    EXPECT_EQ(upserted.draftText, QStringLiteral("draft"));
    EXPECT_EQ(upserted.sortOrder, 4);

    // A change set with one field touches one column. The update time stays at 20, so a caller
    // that wants it moved has to set it. The result is the number of rows changed, 0 for an
    // unknown id.
    DialogsCompanion move;
    move.sortOrder = qint64{9};
    EXPECT_EQ(await(dialogs->updateById(QStringLiteral("d1"), move)), 1);
    EXPECT_EQ(await(dialogs->updateById(QStringLiteral("missing"), move)), 0);
    const Dialog moved = *await(dialogs->getById(QStringLiteral("d1")));
    EXPECT_EQ(moved.sortOrder, 9);
    EXPECT_EQ(moved.updatedAt, 20);

    // The task does not exist, so the database refuses the row.
    EXPECT_THROW(await(dialogs->upsert(DialogsCompanion::insert(QStringLiteral("d2"), QStringLiteral("no-task"), 1, 1))),
                 SqlError);

    addVersion(QStringLiteral("d1"), 1, QStringLiteral("v"));
    auto history = versions->watchVersions(QStringLiteral("d1"));
    int emissions = 0;
    countDeliveries(history.get(), &emissions);
    settle();
    // The result counts the dialog alone, not the version deleted along with it. The watcher saw
    // one version first and now sees an empty list, which makes two deliveries.
    EXPECT_EQ(await(dialogs->deleteById(QStringLiteral("d1"))), 1);
    settle();
    // The delete cascades to the versions, and their watchers are told.
    EXPECT_EQ(emissions, 2);
    EXPECT_TRUE(history->value().empty());
    EXPECT_EQ(await(dialogs->deleteById(QStringLiteral("d1"))), 0);
}

}  // namespace
