/*
 * Runs the conversation editor's commands against a database and checks what they leave in the
 * rows, the sync outbox and the editor's own state. A test typically opens a task, types into the
 * composer, moves the test clock so delayed saves can run, awaits a command and reads the result
 * back through the repositories. Typed text reaches the database only after a wait or through a
 * command that writes it, so the advance() calls decide which state a command meets. Later tests
 * cover undo histories that outlive the open prompt, a low limit on bound parameters, and an
 * editor destroyed while its commands still run.
 */
#include "editor_test_fixture.h"

#include "application/services/canonical_sync_snapshot_applier.h"
#include "core/utils/json.h"
#include "infrastructure/repositories/sync/entity_sync_meta_repository.h"
#include "support/bound_parameter_limit.h"

#include <QtTest/QSignalSpy>

using namespace corvane;
using namespace corvane::testing;

namespace {

class EditorCommandsTest : public EditorTest {
protected:
    std::vector<DialogVersion> versions(const QString& dialogId)
    {
        return await(db->execute([dialogId](SqlConnection& c) { return DialogVersionRepository::listVersions(c, dialogId); }));
    }
    QStringList tagNames()
    {
        // The names come back sorted, so tests can compare the whole list without depending on the
        // order in which tags were stored.
        return await(db->execute([](SqlConnection& c) {
            QStringList names;
            for (const SqlRow& row : c.select(QStringLiteral("SELECT name FROM tags ORDER BY name"))) {
                names << row.text(QStringLiteral("name"));
            }
            return names;
        }));
    }
    // Writes a prompt in a new task of the project and leaves it for another
    // task, so its undo history stays behind while another task is open.
    std::pair<QString, QString> writeAndLeave(const QString& projectId)
    {
        const QString taskId = newTask(projectId);
        await(editor->selectConversation(taskId));
        const QString dialogId = editor->context()->dialogId;
        type(QStringLiteral("text for ") + dialogId);
        advance(600);
        // The second text gives the prompt something to undo. The wait of 400 ms after it is
        // enough for a draft to be stored, so the prompt has a row before the editor moves on to
        // the next task.
        type(QStringLiteral("more text for ") + dialogId);
        advance(400);
        const QString elsewhere = newTask();
        await(editor->selectConversation(elsewhere));
        // Guards the callers: if the history were already gone here, their later checks that a
        // deletion removed it would pass without proving anything.
        EXPECT_TRUE(editor->keepsEditHistory(dialogId));
        return std::make_pair(taskId, dialogId);
    }
};

}  // namespace

TEST_F(EditorCommandsTest, VersionsAreNumberedAndSavedOnlyWhenTheTextChanged)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    await(editor->saveVersion());  // empty draft: nothing
    const QString dialogId = editor->context()->dialogId;
    // A draft's id exists in the editor's context before any row does. Saving a version of an
    // empty draft must not create that row.
    EXPECT_FALSE(dialogRow(dialogId).has_value());

    type(QStringLiteral("first  text"));
    await(editor->saveVersion());
    // The earlier text has two spaces in the middle, this one has one there and one at the end.
    // The comparison ignores such differences, so this save adds nothing and three saves of text
    // yield two versions.
    type(QStringLiteral("first text "));  // only white space differs
    await(editor->saveVersion());
    type(QStringLiteral("second text"));
    await(editor->saveVersion());
    const std::vector<DialogVersion> saved = versions(dialogId);
    ASSERT_EQ(saved.size(), 2u);  // newest first
    EXPECT_EQ(saved[0].versionNumber, 2);
    // Versions form a chain: the second was written on top of version 1, while the first has no
    // predecessor and so holds no number, not 0.
    EXPECT_EQ(saved[0].basedOnVersionNumber, std::optional<qint64>(1));
    EXPECT_EQ(saved[1].versionNumber, 1);
    EXPECT_FALSE(saved[1].basedOnVersionNumber.has_value());
    EXPECT_EQ(saved[0].reason, QStringLiteral("MANUAL_SAVE_VERSION"));
    EXPECT_EQ(dialogRow(dialogId)->currentVersionNumber, 2);
    // The open context must move along with the row. It is the editor's in-memory note of the
    // version the text now stands on, so both have to read 2 after the second save.
    EXPECT_EQ(editor->context()->originalVersionNumber, std::optional<qint64>(2));
    // Saving a version records no prompt mutation and drops the pending checkpoint.
    EXPECT_TRUE(outboxFor(SyncEntityType::dialog, dialogId).empty());
    EXPECT_FALSE(editor->pendingDialogSyncCheckpointId().has_value());
}

TEST_F(EditorCommandsTest, TaggingAnEmptyDraftCreatesItsRowAndClearingPrunesOrphanedTags)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    // Names are trimmed and blank ones dropped, but their case is kept: these three inputs end as
    // the two tags Bug and ui.
    await(editor->replaceCurrentTags({QStringLiteral(" Bug "), QStringLiteral(""), QStringLiteral("ui")}));
    const std::optional<Dialog> row = dialogRow(dialogId);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->status, QStringLiteral("OPEN"));
    // A null QString equals an empty one in Qt, so this checks that the row made for the tags
    // holds no text, whichever of the two is stored.
    EXPECT_EQ(row->draftText, QString());
    EXPECT_EQ(editor->currentTagNames(), (QStringList{"Bug", "ui"}));
    // Tags are not synced, but the prompt they made is: its create is recorded at once.
    ASSERT_EQ(outboxFor(SyncEntityType::dialog, dialogId).size(), 1u);
    EXPECT_EQ(outboxFor(SyncEntityType::dialog, dialogId)[0].operation, PendingMutationOperation::create);

    await(editor->removeTagFromDialog(dialogId, QStringLiteral("bug")));  // case-sensitive: nothing
    EXPECT_EQ(editor->currentTagNames().size(), 2);
    await(editor->removeTagFromDialog(dialogId, QStringLiteral("Bug")));
    EXPECT_EQ(editor->currentTagNames(), QStringList{"ui"});
    // Removing the last link to a tag also removes the tag's own row. The check above reads the
    // editor's list, this one the table, and both must agree.
    EXPECT_EQ(tagNames(), QStringList{"ui"});
    await(editor->replaceCurrentTags({}));
    EXPECT_TRUE(tagNames().isEmpty());

    // An unpersisted draft: clearing its tags stores nothing.
    await(editor->startNewDialogInSelectedConversation());
    const QString draftId = editor->context()->dialogId;
    await(editor->replaceCurrentTags({}));
    EXPECT_FALSE(dialogRow(draftId).has_value());
}

TEST_F(EditorCommandsTest, SnippetsAreAppendedAsTheirOwnUndoStepAndSeedNewTasks)
{
    addSnippet(QStringLiteral("s1"), QStringLiteral("Checks"), QStringLiteral("Run the tests."));
    // No WHERE is needed yet, as s1 is the only snippet stored. The blank s2 is flagged separately
    // below, so its absence from the composition comes from its text and not from a missing flag.
    exec(QStringLiteral("UPDATE snippets SET include_in_new_prompts = 1"), {}, {QStringLiteral("snippets")});
    addSnippet(QStringLiteral("s2"), QStringLiteral("Blank"), QStringLiteral("   "));
    exec(QStringLiteral("UPDATE snippets SET include_in_new_prompts = 1 WHERE id = 's2'"), {},
         {QStringLiteral("snippets")});
    const InitialSnippetComposition composition = await(editor->loadInitialSnippetComposition());
    EXPECT_EQ(composition.snippetTexts, QStringList{"Run the tests."});

    await(editor->createConversation(3));
    // The seeded text starts with a blank line and the cursor stays at 0, so the user types above
    // the snippet.
    EXPECT_EQ(editor->composerController()->text(), QStringLiteral("\n\nRun the tests."));
    EXPECT_EQ(editor->composerController()->cursorPosition(), 0);

    await(editor->startNewDialogInSelectedConversation());
    // A draft of only white space counts as empty: the snippet follows it directly, without the
    // blank line that real text gets. The two spaces themselves are kept.
    type(QStringLiteral("  "));
    await(editor->insertSnippet(QStringLiteral("s1")));
    EXPECT_EQ(editor->composerController()->text(), QStringLiteral("  Run the tests."));
    // type() replaces the whole composer text, which is why the snippet inserted before is gone
    // and appears just once below.
    type(QStringLiteral("Fix it"));
    // Only 10 ms pass between typing and inserting, yet the undo below takes back the snippet
    // alone. The insertion must not merge with the typing just before it.
    clock.advanceMs(10);
    await(editor->insertSnippet(QStringLiteral("s1")));
    EXPECT_EQ(editor->composerController()->text(), QStringLiteral("Fix it\n\nRun the tests."));
    editor->undoComposer();
    EXPECT_EQ(editor->composerController()->text(), QStringLiteral("Fix it"));
    // Two insertions give a count of 2. Seeding the new task does not count as a use, and undoing
    // an insertion does not take its use back.
    EXPECT_EQ(await(db->execute([](SqlConnection& c) {
                  return SnippetRepository::getById(c, QStringLiteral("s1"))->usageCount;
              })),
              2);
}

TEST_F(EditorCommandsTest, DeletesAreHardUntilTheServerKnowsAndPendingAfterwards)
{
    const QString taskId = await(editor->createConversationWithoutSelection(3));
    await(editor->selectConversation(taskId));
    const QString typedId = editor->context()->dialogId;
    type(QStringLiteral("typed a moment ago"));
    advance(400);
    advance(2000);  // saved and checkpointed: its create is queued, never attempted
    ASSERT_EQ(outboxFor(SyncEntityType::dialog, typedId).size(), 1u);
    // The create was never attempted, so the server cannot know this prompt. Row and queued create
    // go together, and no delete has to be sent.
    await(editor->deleteDialog(typedId));
    EXPECT_FALSE(dialogRow(typedId).has_value());
    EXPECT_TRUE(outboxFor(SyncEntityType::dialog, typedId).empty());
    // The edited prompt was deleted: the task is selected again with a new draft.
    EXPECT_EQ(editor->selectedConversationId(), std::optional<QString>(taskId));
    EXPECT_NE(editor->context()->dialogId, typedId);

    const QString task2 = newTask();
    addDialog(QStringLiteral("known"), task2, QStringLiteral("known text"), 1, 1, 5);
    addDialog(QStringLiteral("local"), task2, QStringLiteral("local text"), 2, 1, 6);
    // This known server version is what separates the two prompts: deleting this one has to reach
    // the server, so its row must outlive the command.
    setKnownVersion(SyncEntityType::dialog, QStringLiteral("known"), 3);
    await(editor->deleteDialog(QStringLiteral("known")));
    EXPECT_TRUE(dialogRow(QStringLiteral("known")).has_value());
    const std::vector<PendingMutation> rows = outboxFor(SyncEntityType::dialog, QStringLiteral("known"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].operation, PendingMutationOperation::deleteEntity);
    // The queued delete carries its deletion time as a changed field, and the sync metadata marks
    // the row as waiting. The row, the mutation and the mark have to agree.
    EXPECT_TRUE(fieldsOf(rows[0]).contains("deletedAt"));
    EXPECT_TRUE(meta(SyncEntityType::dialog, QStringLiteral("known"))->pendingDelete);
    // The task still has two prompt rows, but the one waiting for its delete is left out. That
    // gives a count of 1 and moves the preview on to the remaining text.
    EXPECT_EQ(taskRow(task2)->dialogCount, 1);  // hidden from the counts
    EXPECT_EQ(taskRow(task2)->previewText, QStringLiteral("local text"));

    // A task holding a prompt the server knows is deleted pending as a whole.
    await(editor->deleteConversation(task2));
    EXPECT_TRUE(taskRow(task2).has_value());
    // On its own this prompt would be removed at once, as the server never saw it. It stays
    // because its task is now waiting for a delete too.
    EXPECT_TRUE(dialogRow(QStringLiteral("local")).has_value());
    // Earlier mutations of the task may still be queued, so only the last one is checked: the
    // delete has to come after them.
    EXPECT_EQ(outboxFor(SyncEntityType::conversation, task2).back().operation, PendingMutationOperation::deleteEntity);
    EXPECT_TRUE(meta(SyncEntityType::conversation, task2)->pendingDelete);
    EXPECT_EQ(editor->selectedConversationId(), std::optional<QString>(taskId));

    // Deleting the selected task selects the most recently active one, or nothing.
    await(editor->deleteConversation(taskId));
    // With its only server-unknown prompts this task goes at once. The other task still has a row,
    // but it is waiting for its delete and may not be selected, so nothing is left to select.
    EXPECT_FALSE(taskRow(taskId).has_value());
    EXPECT_FALSE(editor->selectedConversationId().has_value());
}

TEST_F(EditorCommandsTest, DeletingAProjectWritesTheOpenTextFirstAndTheDefaultProjectStays)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Side project"));
    const QString taskId = newTask(QStringLiteral("p1"));
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    // The clock is not moved after this, so the text is still only in the composer when the
    // deletions start.
    type(QStringLiteral("unsaved words"));
    // The default project is refused with an empty result and nothing else happens: the same task
    // is still open for the next deletion to act on.
    EXPECT_FALSE(await(editor->deleteProject(QStringLiteral("project_no_project"))).has_value());
    const std::optional<ProjectDeletionResult> result = await(editor->deleteProject(QStringLiteral("p1")));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->project.name, QStringLiteral("Side project"));
    EXPECT_FALSE(editor->selectedConversationId().has_value());
    // Never synced: purged at once, with the text written before.
    EXPECT_FALSE(taskRow(taskId).has_value());
    EXPECT_FALSE(dialogRow(dialogId).has_value());
    // A late save may not bring the deleted prompt back.
    advance(5000);
    editor.reset();
    drain();
    EXPECT_FALSE(dialogRow(dialogId).has_value());
}

TEST_F(EditorCommandsTest, DeletedPromptsTakeTheirUndoHistoriesWithThem)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Side project"));
    // Four prompts are left behind with histories. Three are then deleted, each by a different
    // command, and the fourth shows that the cleanup removes no more than it should.
    const auto [keptTask, kept] = writeAndLeave(QStringLiteral("project_no_project"));
    const auto [promptTask, prompt] = writeAndLeave(QStringLiteral("project_no_project"));
    const auto [task, inTask] = writeAndLeave(QStringLiteral("project_no_project"));
    const auto [projectTask, inProject] = writeAndLeave(QStringLiteral("p1"));

    await(editor->deleteDialog(prompt));
    await(editor->deleteConversation(task));
    ASSERT_TRUE(await(editor->deleteProject(QStringLiteral("p1"))).has_value());
    EXPECT_FALSE(dialogRow(inProject).has_value());
    for (const QString& gone : {prompt, inTask, inProject}) {
        EXPECT_FALSE(editor->keepsEditHistory(gone)) << gone.toStdString();
    }
    // A prompt that stays keeps its history: it undoes once opened again.
    EXPECT_TRUE(editor->keepsEditHistory(kept));
    await(editor->selectConversation(keptTask));
    EXPECT_EQ(editor->context()->dialogId, kept);
    EXPECT_TRUE(editor->canUndoComposer());
}

TEST_F(EditorCommandsTest, PromptsASyncRemovedTakeTheirUndoHistoriesWithThemWhenTheSyncEnds)
{
    makeEditor(false);  // no outbox work of its own: the server's deletion purges the prompt
    const auto [removedTask, removed] = writeAndLeave(QStringLiteral("project_no_project"));
    const auto [keptTask, kept] = writeAndLeave(QStringLiteral("project_no_project"));
    setKnownVersion(SyncEntityType::dialog, removed, 3, QStringLiteral("acct"));
    LocalDeletePurgeService purge(*db, {});
    // The applier works on the database and is not handed the editor, so the editor's histories
    // have to be cleaned by the separate call that follows.
    CanonicalSyncSnapshotApplier applier(*db, purge, ids, clock);
    const SyncPullChange deletion = SyncPullChange::make(100, SyncEntityType::dialog, removed,
                                                         QStringLiteral("deleteEntity"), 4, 50,
                                                         {{"id", toJsonString(removed)}});
    ASSERT_EQ(await(applier.applyChange({.accountId = QStringLiteral("acct"), .change = deletion,
                                         .deviceId = QStringLiteral("other-device")}))
                  .disposition,
              SyncPullApplyDisposition::applied);
    // The row must really be gone first, as forgetRemovedDialogs is tested here on a prompt that
    // no longer has one.
    ASSERT_FALSE(dialogRow(removed).has_value());

    await(editor->forgetRemovedDialogs());
    EXPECT_FALSE(editor->keepsEditHistory(removed));
    EXPECT_TRUE(editor->keepsEditHistory(kept));
    // The open draft has no row yet and keeps its session.
    ASSERT_FALSE(dialogRow(editor->context()->dialogId).has_value());
    EXPECT_TRUE(editor->keepsEditHistory(editor->context()->dialogId));
}

// The library's connections bind at most 16 parameters, as a library of
// 260,000 prompts outgrows SQLite's own limit.
class EditorOnALowParameterLimitTest : public EditorCommandsTest {
    // As a member it holds from the fixture's construction to its destruction, and so covers the
    // whole test body.
    BoundParameterLimit limit_{16};
};

TEST_F(EditorOnALowParameterLimitTest, AProjectWithMorePromptsThanOneStatementMayBindIsDeletedWhole)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Big project"));
    const QString taskId = newTask(QStringLiteral("p1"));
    run([taskId](SqlConnection& c) {
        // Forty ids do not fit one statement that may bind 16. Split into full batches they take
        // three, of 16, 16 and 8, so an unsplit list or a lost last batch would leave rows behind.
        for (int i = 0; i < 40; ++i) {
            const QString id = QStringLiteral("d%1").arg(i);
            DialogsCompanion row = DialogsCompanion::insert(id, taskId, 1, 1);
            row.draftText = QStringLiteral("text %1").arg(i);
            c.insert(row);
            // Each prompt gets its own tag, link, attachment, sync metadata and index row, so the
            // dependent tables exceed the limit too and not just the prompts.
            c.insert(TagsCompanion::insert(QStringLiteral("tag%1").arg(i), QStringLiteral("Tag %1").arg(i),
                                           QStringLiteral("tag %1").arg(i), 1, 1));
            c.insert(DialogTagsCompanion::insert(id, QStringLiteral("tag%1").arg(i), 1));
            c.insert(AttachmentsCompanion::insert(QStringLiteral("a%1").arg(i), id, QStringLiteral("f.txt"), 1,
                                                  QStringLiteral("attachments/a%1").arg(i), 1, 1));
            EntitySyncMetaRepository::markDirty(c, SyncEntityType::dialog, id, 1);
            SearchRepository::syncDialogIndex(c, id);
        }
    });
    await(editor->selectConversation(taskId));
    type(QStringLiteral("typed last"));
    // Long enough for the typed text to be stored, so the open prompt is deleted as row 41 while
    // the editor still holds state for it.
    advance(600);

    ASSERT_TRUE(await(editor->deleteProject(QStringLiteral("p1"))).has_value());
    // Projects and conversations are filtered because rows outside p1 may stay. The other tables
    // were filled for this project alone and must end up empty.
    for (const QString table : {"projects WHERE id = 'p1'", "conversations WHERE project_id = 'p1'", "dialogs",
                                "tags", "dialog_tags", "attachments", "entity_sync_meta", "pending_mutations"}) {
        // SQL cannot bind a table name as a parameter, so the fixed names are joined into the
        // statement.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table), 0) << table.toStdString();
    }
    // All forty stored texts contain this word, so one search would reveal any index row that
    // outlived its prompt.
    EXPECT_TRUE(ftsDialogIds(QStringLiteral("text")).isEmpty());
    EXPECT_FALSE(editor->pendingDialogSyncCheckpointId().has_value());
    // The ids of prompts awaiting a sync checkpoint or an index refresh must be dropped as well,
    // or later work would run for a deleted prompt.
    EXPECT_FALSE(editor->pendingDialogIndexSyncId().has_value());
}

TEST_F(EditorCommandsTest, StatusTransitionsKeepFirstTimesAndCascadeToTheTask)
{
    const QString taskId = newTask();
    addDialog(QStringLiteral("d"), taskId, QStringLiteral("text"), 1);
    // Each step gets its own round time, so a stored value shows which transition wrote it.
    clock.setMs(10'000);
    await(editor->setDialogStatus(QStringLiteral("d"), QStringLiteral("executing")));  // unknown text
    EXPECT_EQ(dialogRow(QStringLiteral("d"))->status, QStringLiteral("OPEN"));
    await(editor->setDialogStatus(QStringLiteral("d"), QStringLiteral("EXECUTING")));
    EXPECT_EQ(dialogRow(QStringLiteral("d"))->reopenedAt, std::optional<qint64>(10'000));
    clock.setMs(20'000);
    await(editor->setDialogStatus(QStringLiteral("d"), QStringLiteral("DONE")));
    clock.setMs(30'000);
    // Reopening at 30,000 changes neither time: completedAt keeps 20,000 from DONE and reopenedAt
    // keeps 10,000 from the first EXECUTING.
    await(editor->setDialogStatus(QStringLiteral("d"), QStringLiteral("OPEN")));
    const Dialog row = *dialogRow(QStringLiteral("d"));
    EXPECT_EQ(row.completedAt, std::optional<qint64>(20'000));
    EXPECT_EQ(row.reopenedAt, std::optional<qint64>(10'000));
    EXPECT_EQ(taskRow(taskId)->status, QStringLiteral("OPEN"));

    // EXECUTING in a DONE task moves it to the top of the activity order.
    const QString other = newTask();
    // The other task's activity is set far ahead of the clock, which stands at 30,000. Using the
    // current time would therefore not be enough to put a task above it.
    exec(QStringLiteral("UPDATE conversations SET last_activity_at = 99999 WHERE id = ?"), {other},
         {QStringLiteral("conversations")});
    await(editor->setAllDialogsStatus(taskId, QStringLiteral("DONE")));
    EXPECT_EQ(taskRow(taskId)->status, QStringLiteral("DONE"));
    await(editor->setDialogStatus(QStringLiteral("d"), QStringLiteral("EXECUTING")));
    EXPECT_EQ(taskRow(taskId)->status, QStringLiteral("EXECUTING"));
    // The new value is one more than the highest activity, 99,999 + 1, and not the clock's 30,000.
    EXPECT_EQ(taskRow(taskId)->lastActivityAt, 100000);

    // All DONE when all are DONE changes no prompt and notifies only on a task change.
    await(editor->setAllDialogsStatus(taskId, QStringLiteral("DONE")));
    // The spy counts only signals sent after it is made. The call above already brought everything
    // to DONE, so just the repeated call is measured.
    QSignalSpy spy(editor.get(), &ConversationEditorService::changed);
    await(editor->setAllDialogsStatus(taskId, QStringLiteral("DONE")));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(EditorCommandsTest, TaskAttributesAndPromptOrderChange)
{
    addProject(QStringLiteral("p1"), QStringLiteral("Elsewhere"));
    const QString taskId = newTask();
    for (int i = 1; i <= 3; ++i) {
        // The prompts start at 10, 20 and 30. After one move the order reads 1, 2, 3, so a move
        // renumbers the whole task and does not just swap two values.
        addDialog(QStringLiteral("d%1").arg(i), taskId, QStringLiteral("text %1").arg(i), i * 10);
    }
    await(editor->moveDialogUp(QStringLiteral("d1")));  // first: nothing
    await(editor->moveDialogDown(QStringLiteral("d1")));
    const std::vector<Dialog> ordered = await(db->execute(
        [taskId](SqlConnection& c) { return DialogRepository::listDialogsForConversation(c, taskId); }));
    QStringList order;
    for (const Dialog& d : ordered) {
        order << d.id + QLatin1Char(':') + QString::number(d.sortOrder);
    }
    EXPECT_EQ(order, (QStringList{"d2:1", "d1:2", "d3:3"}));

    await(editor->setConversationPriority(taskId, 5));
    // Notes and title are both stored trimmed, which the checks below show by expecting them
    // without the outer spaces.
    await(editor->setConversationTaskNotes(taskId, QStringLiteral("  notes  ")));
    await(editor->renameConversation(taskId, QStringLiteral(" New title ")));
    await(editor->togglePinnedForConversation(taskId));
    const Conversation task = *taskRow(taskId);
    EXPECT_EQ(task.priority, 5);
    EXPECT_EQ(task.taskNotes, std::optional<QString>(QStringLiteral("notes")));
    EXPECT_EQ(task.title, std::optional<QString>(QStringLiteral("New title")));
    EXPECT_TRUE(task.pinned);

    await(editor->selectConversation(taskId));
    await(editor->moveConversationToProject(taskId, QStringLiteral("project_no_project")));  // its own: nothing
    EXPECT_TRUE(editor->selectedConversationId().has_value());
    // Moving the selected task to another project also ends its selection, whereas the move to its
    // own project above leaves it selected.
    await(editor->moveConversationToProject(taskId, QStringLiteral("p1")));
    EXPECT_EQ(taskRow(taskId)->projectId, QStringLiteral("p1"));
    EXPECT_FALSE(editor->selectedConversationId().has_value());
}

// The workspace closes while commands wait for the database: writes already
// under way land, and nothing after them touches the gone editor (its
// context, tags, notifications); a deletion still reading is dropped.
TEST_F(EditorCommandsTest, CommandsStillRunningWhenTheWorkspaceClosesFinishTheirWritesAndStop)
{
    const QString taskId = newTask();
    await(editor->selectConversation(taskId));
    const QString dialogId = editor->context()->dialogId;
    type(QStringLiteral("a prompt being worked on"));
    advance(400);
    // The prompt needs a stored row before the commands start, so that the status write below has
    // something to change.
    ASSERT_TRUE(dialogRow(dialogId).has_value());
    addDialog(QStringLiteral("other"), taskId, QStringLiteral("other text"), 2, 1, 5);

    // A QCoro task starts running when it is called, not when it is awaited. All four commands are
    // therefore under way, none of them awaited, when the editor is destroyed.
    QCoro::Task<> status = editor->setDialogStatus(dialogId, QStringLiteral("EXECUTING"));
    QCoro::Task<> all = editor->setAllDialogsStatus(taskId, QStringLiteral("EXECUTING"));
    QCoro::Task<> tags = editor->replaceCurrentTags({QStringLiteral("kept")});
    QCoro::Task<> removed = editor->deleteDialog(QStringLiteral("other"));
    editor.reset();
    // Lets the queued database work run to its end without the editor, so the rows read below are
    // final.
    drain();

    EXPECT_EQ(dialogRow(dialogId)->status, QStringLiteral("EXECUTING"));
    // This row shows two results at once: the status write for the whole task landed, and the
    // deletion of this prompt did not go through.
    EXPECT_EQ(dialogRow(QStringLiteral("other"))->status, QStringLiteral("EXECUTING"));
}
