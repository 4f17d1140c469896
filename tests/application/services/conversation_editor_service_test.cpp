#include "editor_test_fixture.h"

#include "core/utils/detached_task.h"
#include "core/utils/json.h"
#include "infrastructure/repositories/dialog_repository.h"

#include <QtTest/QSignalSpy>

using namespace corvane;
using namespace corvane::testing;

namespace {

class ConversationEditorServiceTest : public EditorTest {};

}  // namespace

// A task edited end to end without any view: the row after 400 ms, the
// derived columns, one outbox mutation after the 2 s checkpoint (a create,
// then an update of only the changed fields), the index, and undo and redo.
TEST_F(ConversationEditorServiceTest, TypingIsSavedCheckpointedIndexedAndUndoable)
{
    const QString taskId = await(editor->createConversationWithoutSelection(3));
    await(editor->selectConversation(taskId));
    ASSERT_TRUE(editor->context().has_value());
    const QString dialogId = editor->context()->dialogId;
    EXPECT_FALSE(editor->context()->isPersisted);

    type(QStringLiteral("Hello"));
    type(QStringLiteral("Hello world"));
    advance(399);
    EXPECT_FALSE(dialogRow(dialogId).has_value());
    EXPECT_TRUE(editor->context()->hasUnsavedChanges);
    advance(1);
    const std::optional<Dialog> created = dialogRow(dialogId);
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->draftText, QStringLiteral("Hello world"));
    EXPECT_EQ(created->status, QStringLiteral("OPEN"));
    EXPECT_EQ(created->sortOrder, 1);
    EXPECT_TRUE(editor->context()->isPersisted);
    EXPECT_FALSE(editor->context()->hasUnsavedChanges);
    const std::optional<Conversation> task = taskRow(taskId);
    EXPECT_EQ(task->previewText, QStringLiteral("Hello world"));
    EXPECT_EQ(task->dialogCount, 1);
    EXPECT_EQ(task->openDialogCount, 1);
    EXPECT_EQ(ftsDialogIds(QStringLiteral("world")), QStringList{dialogId});

    // No prompt mutation before the checkpoint, exactly one after it.
    EXPECT_TRUE(outboxFor(SyncEntityType::dialog, dialogId).empty());
    advance(1999);
    EXPECT_TRUE(outboxFor(SyncEntityType::dialog, dialogId).empty());
    advance(1);
    std::vector<PendingMutation> rows = outboxFor(SyncEntityType::dialog, dialogId);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operation, PendingMutationOperation::create);
    EXPECT_EQ(fieldsOf(rows[0])["draftText"], "Hello world");
    // The prompt's create waits for the task's own create.
    const std::vector<PendingMutation> taskRows = outboxFor(SyncEntityType::conversation, taskId);
    ASSERT_FALSE(taskRows.empty());
    EXPECT_EQ(rows[0].dependencyMutationId, std::optional<QString>(taskRows.front().clientMutationId));

    // Once the server knows the prompt, a change records only what differs.
    exec(QStringLiteral("DELETE FROM pending_mutations"), {}, {QStringLiteral("pending_mutations")});
    setKnownVersion(SyncEntityType::dialog, dialogId, 4);
    type(QStringLiteral("Hello brave world"));
    advance(400);
    EXPECT_EQ(dialogRow(dialogId)->draftText, QStringLiteral("Hello brave world"));
    EXPECT_TRUE(ftsDialogIds(QStringLiteral("brave")).isEmpty());  // the index follows 2 s after the write
    advance(2000);
    EXPECT_EQ(ftsDialogIds(QStringLiteral("brave")), QStringList{dialogId});
    rows = outboxFor(SyncEntityType::dialog, dialogId);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operation, PendingMutationOperation::update);
    EXPECT_EQ(keysOf(fieldsOf(rows[0])),
              (std::vector<std::string>{"draftText", "updatedAt", "completedAt", "reopenedAt"}));
    EXPECT_EQ(fieldsOf(rows[0])["draftText"], "Hello brave world");

    // The same text at the next checkpoint adds nothing.
    type(QStringLiteral("Hello brave world!"));
    type(QStringLiteral("Hello brave world"));
    advance(2400);
    EXPECT_EQ(outboxFor(SyncEntityType::dialog, dialogId).size(), 1u);

    // Undo and redo restore the text and are saved like typing.
    clock.advanceMs(600);
    type(QStringLiteral("Hello brave new world"));
    editor->undoComposer();
    EXPECT_EQ(editor->composerController()->text(), QStringLiteral("Hello brave world"));
    editor->redoComposer();
    EXPECT_EQ(editor->composerController()->text(), QStringLiteral("Hello brave new world"));
    editor->undoComposer();
    advance(400);
    EXPECT_EQ(dialogRow(dialogId)->draftText, QStringLiteral("Hello brave world"));
}

TEST_F(ConversationEditorServiceTest, WithoutASyncEndpointTypingRecordsNoPromptMutations)
{
    makeEditor(false);
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    type(QStringLiteral("text"));
    advance(5000);
    ASSERT_TRUE(dialogRow(dialogId).has_value());
    EXPECT_TRUE(outboxFor(SyncEntityType::dialog, dialogId).empty());
    EXPECT_FALSE(editor->pendingDialogSyncCheckpointId().has_value());
}

TEST_F(ConversationEditorServiceTest, ARowExistsOnlyWhileItHasMeaningfulContent)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;

    type(QStringLiteral("  \n\n "));
    advance(400);
    EXPECT_FALSE(dialogRow(dialogId).has_value());

    type(QStringLiteral("first"));
    advance(400);
    advance(2000);  // the sync checkpoint records the create
    ASSERT_TRUE(dialogRow(dialogId).has_value());
    ASSERT_EQ(outboxFor(SyncEntityType::dialog, dialogId).size(), 1u);

    // Clearing a prompt without version, attachment or tag removes its row
    // and takes back its create, which the server never saw.
    addDialog(QStringLiteral("other"), taskId, QStringLiteral("other prompt"), 5);
    type(QString());
    advance(400);
    EXPECT_FALSE(dialogRow(dialogId).has_value());
    EXPECT_FALSE(editor->context()->isPersisted);
    EXPECT_TRUE(outboxFor(SyncEntityType::dialog, dialogId).empty());
    EXPECT_TRUE(ftsDialogIds(QStringLiteral("first")).isEmpty());

    // Typing again recreates it under the same id, last in its task's order.
    type(QStringLiteral("again"));
    advance(400);
    const std::optional<Dialog> again = dialogRow(dialogId);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->sortOrder, 6);
}

TEST_F(ConversationEditorServiceTest, TextTypedJustBeforeTheWindowClosesIsWritten)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    type(QStringLiteral("typed just before closing"));
    advance(100);
    editor.reset();  // the workspace is torn down within the 400 ms
    const QString path = db->path();
    db->close();
    db = std::make_unique<AppDatabase>(path, DialogIndexRefresh::upkeep());
    await(db->ready());
    const std::optional<Dialog> row = dialogRow(dialogId);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->draftText, QStringLiteral("typed just before closing"));
    // The checkpoint that was still to come is recorded as well.
    EXPECT_EQ(outboxFor(SyncEntityType::dialog, dialogId).size(), 1u);
    EXPECT_EQ(ftsDialogIds(QStringLiteral("closing")), QStringList{dialogId});
}

TEST_F(ConversationEditorServiceTest, NothingIsWrittenAfterTheLibraryIsClosedForReplacement)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    type(QStringLiteral("before the import"));
    await(editor->closeForLibraryReplacement());
    EXPECT_EQ(dialogRow(dialogId)->draftText, QStringLiteral("before the import"));
    EXPECT_EQ(outboxFor(SyncEntityType::dialog, dialogId).size(), 1u);

    // The wipe removes the prompt; nothing pending may bring it back.
    exec(QStringLiteral("DELETE FROM dialogs"), {}, {QStringLiteral("dialogs")});
    type(QStringLiteral("typed during the import"));
    advance(5000);
    editor.reset();
    drain();
    EXPECT_FALSE(dialogRow(dialogId).has_value());
}

TEST_F(ConversationEditorServiceTest, AFailedAutosaveKeepsTheTextUnsavedAndIsReportedOnce)
{
    const QString taskId = newTask();
    addDialog(QStringLiteral("d1"), taskId, QStringLiteral("stored"));
    await(editor->openDialogForEditing(QStringLiteral("d1")));
    QSignalSpy failures(editor.get(), &ConversationEditorService::saveFailed);
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON dialogs BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));

    type(QStringLiteral("stored and more"));
    advance(400);
    type(QStringLiteral("stored and even more"));
    advance(400);
    EXPECT_EQ(failures.count(), 1);
    EXPECT_TRUE(editor->saveErrorMessage().contains(QStringLiteral("disk is full")));
    EXPECT_TRUE(editor->context()->hasUnsavedChanges);
    EXPECT_EQ(editor->composerController()->text(), QStringLiteral("stored and even more"));
    EXPECT_EQ(dialogRow(QStringLiteral("d1"))->draftText, QStringLiteral("stored"));

    exec(QStringLiteral("DROP TRIGGER refuse"));
    await(editor->flush());
    EXPECT_EQ(dialogRow(QStringLiteral("d1"))->draftText, QStringLiteral("stored and even more"));
    EXPECT_TRUE(editor->saveErrorMessage().isEmpty());
    EXPECT_FALSE(editor->context()->hasUnsavedChanges);
}

TEST_F(ConversationEditorServiceTest, ASaveStillRunningWhenTheUserMovesOnLandsInItsOwnPrompt)
{
    const QString taskId = newTask();
    addDialog(QStringLiteral("a"), taskId, QStringLiteral("text of a"), 1);
    addDialog(QStringLiteral("b"), taskId, QStringLiteral("text of b"), 2);
    await(editor->openDialogForEditing(QStringLiteral("a")));
    type(QStringLiteral("text of a, edited"));
    advance(400);  // the timer's save is under way
    type(QStringLiteral("text of a, edited twice"));
    runDetached(editor->flush());
    await(editor->openDialogForEditing(QStringLiteral("b")));
    drain();
    EXPECT_EQ(dialogRow(QStringLiteral("a"))->draftText, QStringLiteral("text of a, edited twice"));
    EXPECT_EQ(dialogRow(QStringLiteral("b"))->draftText, QStringLiteral("text of b"));
    EXPECT_EQ(editor->context()->dialogId, QStringLiteral("b"));
    EXPECT_EQ(editor->composerController()->text(), QStringLiteral("text of b"));
    EXPECT_FALSE(editor->context()->hasUnsavedChanges);
}

// A kill inside the 2 s after a save would leave a text the server never
// learns of; the next start records the checkpoint that was pending.
TEST_F(ConversationEditorServiceTest, TheNextStartRecordsACheckpointThatACrashLeftPending)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    type(QStringLiteral("saved, not yet checkpointed"));
    advance(400);
    ASSERT_TRUE(dialogRow(dialogId).has_value());
    const QString path = db->path();
    db->close();  // the process dies: nothing more reaches the file
    editor.reset();
    db = std::make_unique<AppDatabase>(path, DialogIndexRefresh::upkeep());
    await(db->ready());
    EXPECT_TRUE(outboxFor(SyncEntityType::dialog, dialogId).empty());
    makeEditor(true);
    await(editor->initialize());
    const std::vector<PendingMutation> rows = outboxFor(SyncEntityType::dialog, dialogId);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(fieldsOf(rows[0])["draftText"], "saved, not yet checkpointed");
    // A second start adds nothing.
    makeEditor(true);
    await(editor->initialize());
    EXPECT_EQ(outboxFor(SyncEntityType::dialog, dialogId).size(), 1u);
}

TEST_F(ConversationEditorServiceTest, ALifecycleBoundaryWritesEverythingPendingAndAsksForASync)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    type(QStringLiteral("going to the background"));
    emit lifecycle.stateChanged(AppLifecycleState::inactive);
    ASSERT_TRUE(processEventsUntil([&] { return dispatcher->flushes == 1; }));
    drain();
    EXPECT_TRUE(dialogRow(dialogId).has_value());
    EXPECT_EQ(outboxFor(SyncEntityType::dialog, dialogId).size(), 1u);
    EXPECT_FALSE(editor->pendingDialogSyncCheckpointId().has_value());
    emit lifecycle.stateChanged(AppLifecycleState::resumed);
    ASSERT_TRUE(processEventsUntil([&] { return dispatcher->flushes == 2; }));
}

// The event loop ends right after detached: the writes go to the worker at
// once, which runs them before the file closes.
TEST_F(ConversationEditorServiceTest, DetachingPostsThePendingTextAndIndexRefreshAtOnce)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    type(QStringLiteral("first draft"));
    advance(ConversationEditorService::autosaveDelayMs);
    type(QStringLiteral("second draft"));
    advance(ConversationEditorService::autosaveDelayMs);
    ASSERT_EQ(editor->pendingDialogIndexSyncId(), std::optional<QString>(dialogId));
    type(QStringLiteral("third draft"));
    emit lifecycle.stateChanged(AppLifecycleState::detached);
    EXPECT_FALSE(editor->pendingDialogIndexSyncId().has_value());
    EXPECT_FALSE(editor->pendingDialogSyncCheckpointId().has_value());
    const QString path = db->path();
    db->close();
    editor.reset();
    db = std::make_unique<AppDatabase>(path, DialogIndexRefresh::upkeep());
    await(db->ready());
    ASSERT_TRUE(dialogRow(dialogId).has_value());
    EXPECT_EQ(dialogRow(dialogId)->draftText, QStringLiteral("third draft"));
    EXPECT_EQ(ftsDialogIds(QStringLiteral("third")), QStringList{dialogId});
    EXPECT_TRUE(ftsDialogIds(QStringLiteral("second")).isEmpty());
}

TEST_F(ConversationEditorServiceTest, ASelectionStillRunningWhenTheWorkspaceIsTornDownTouchesNothing)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    type(QStringLiteral("a stored prompt"));
    advance(400);
    ASSERT_TRUE(dialogRow(dialogId).has_value());
    const QString emptyTaskId = newTask();

    // Each way of opening something waits for the database at least once;
    // the service is destroyed while it waits, and the step resumes after.
    using Open = std::function<QCoro::Task<>(ConversationEditorService&)>;
    const std::vector<std::pair<const char*, Open>> openings = {
        {"a task with a prompt", [&](ConversationEditorService& e) { return e.selectConversation(taskId); }},
        {"a task without prompts, seeded",
         [&](ConversationEditorService& e) { return e.selectConversation(emptyTaskId, std::nullopt, {.seedIncludedSnippets = true}); }},
        {"one prompt", [&](ConversationEditorService& e) { return e.openDialogForEditing(dialogId); }},
    };
    for (const auto& [what, open] : openings) {
        SCOPED_TRACE(what);
        makeEditor(false);
        QCoro::Task<> opening = open(*editor);
        editor.reset();
        await(std::move(opening));
        // Nothing was written for the gone workspace, and the library works on.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM dialogs")), 1);
        EXPECT_EQ(dialogRow(dialogId)->draftText, QStringLiteral("a stored prompt"));
    }
}

// A sync can remove the prompt open in the composer (its delete confirmed
// elsewhere, purged here). What the user types after that is never reported
// as saved nor written back as a new prompt: it stays in the composer with a
// save error that says why.
TEST_F(ConversationEditorServiceTest, APromptRemovedUnderTheComposerIsNeverReportedAsSaved)
{
    const QString taskId = newTask();
    addDialog(QStringLiteral("d1"), taskId, QStringLiteral("stored"));
    await(editor->openDialogForEditing(QStringLiteral("d1")));
    type(QStringLiteral("stored and saved"));
    advance(400);
    ASSERT_EQ(dialogRow(QStringLiteral("d1"))->draftText, QStringLiteral("stored and saved"));
    QSignalSpy failures(editor.get(), &ConversationEditorService::saveFailed);

    await(db->transaction([](SqlConnection& c) {
        LocalDeletePurgeService::purgeConfirmedDialogInCurrentTransaction(c, QStringLiteral("d1"));
    }));
    type(QStringLiteral("stored and saved, then typed on"));
    advance(400);
    type(QStringLiteral("stored and saved, then typed on and on"));
    advance(400);
    await(editor->flush());
    advance(2000);  // the sync checkpoint

    EXPECT_EQ(failures.count(), 1);
    EXPECT_EQ(editor->saveErrorMessage(), QString::fromUtf8(ConversationEditorService::removedDialogSaveMessage));
    EXPECT_TRUE(editor->context()->hasUnsavedChanges);
    EXPECT_EQ(editor->composerController()->text(), QStringLiteral("stored and saved, then typed on and on"));
    EXPECT_FALSE(dialogRow(QStringLiteral("d1")));
    EXPECT_TRUE(outboxFor(SyncEntityType::dialog, QStringLiteral("d1")).empty());
}

TEST_F(ConversationEditorServiceTest, ReselectingATaskNeverOpensAPromptWaitingForADelete)
{
    const QString taskId = newTask();
    addDialog(QStringLiteral("older"), taskId, QStringLiteral("older text"), 1, 1, 10);
    addDialog(QStringLiteral("deleted"), taskId, QStringLiteral("deleted text"), 2, 1, 20);
    setPendingDelete(SyncEntityType::dialog, QStringLiteral("deleted"), true);

    await(editor->selectConversation(taskId));
    ASSERT_TRUE(editor->context());
    EXPECT_EQ(editor->context()->dialogId, QStringLiteral("older"));
    EXPECT_EQ(editor->composerController()->text(), QStringLiteral("older text"));

    setPendingDelete(SyncEntityType::dialog, QStringLiteral("older"), true);
    await(editor->selectConversation(taskId));
    EXPECT_FALSE(editor->context()->isPersisted) << "a new draft, not a deleted prompt";
}
